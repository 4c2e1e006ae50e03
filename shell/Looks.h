#pragma once

#include <QColor>
#include <QFont>

namespace shell::colours {
inline const QColor aqua{0, 255, 255};
inline const QColor blue{0, 0, 255};
inline const QColor fuchsia{255, 0, 255};
inline const QColor green{0, 128, 0};
inline const QColor lime{0, 255, 0};
inline const QColor maroon{128, 0, 0};
inline const QColor navy{0, 0, 128};
inline const QColor purple{128, 0, 128};
inline const QColor red{255, 0, 0};
inline const QColor teal{0, 128, 128};
inline const QColor yellow{255, 255, 0};
} // namespace shell::colours

namespace shell::looks {
// Buttons, frames, radio buttons and scroll bars with classic 3-D bevels in the system's 3-D
// greys, the same on every window's background. Needs a QApplication, before any window.
void install();
} // namespace shell::looks

namespace shell::fonts {
enum Style { Regular = 0, Italic = 1, Bold = 2 };
// Sizes are em heights in pixels at 96 dots per inch.
QFont window();
QFont arial(int pixels, int style = Regular);
QFont timesNewRoman(int pixels, int style = Regular);
} // namespace shell::fonts
