#pragma once

#include <QByteArray>
#include <map>

namespace shell {

// The integer settings of an XSETTINGS property (the desktop's settings for every program on
// X11), by name; strings and colours are left out, and so is what follows a malformed entry.
std::map<QByteArray, int> xSettingsIntegers(const QByteArray& property);

// The double-click time and the caret's blinking as the desktop publishes them in XSETTINGS
// (GNOME, Xfce, Cinnamon, MATE), where Qt's plain Unix theme does not read them itself (before
// Qt 6.5 only the desktops' own themes did). Needs a QGuiApplication; off X11 it does nothing.
void takeXSettings();

} // namespace shell
