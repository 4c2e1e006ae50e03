#pragma once

#include <QSize>
#include <utility>

class QPainter;

// Every scaling question in one place. The layouts are in logical pixels: Qt's device-pixel
// ratio carries the screen's scale; the contents grow besides only for a font dpi of their own.
// Lines, bevels and pixel art are drawn in whole device pixels.
namespace shell::scale {

// Before Qt starts: QT_FONT_DPI becomes a setting of the fonts alone. Qt would take it for the
// screen's scale, which comes from the screen.
void takeDpiSetting();

// The factor the contents grow by: the height of the window font on this screen, in logical
// pixels, divided by its 13 pixels at 96 dots per inch. Read from the primary screen once.
double content();
// The same for a font dpi of the player's own (0 for none), a screen's ratio and its dpi.
double contentFor(int fontDpi, double deviceRatio, double logicalDpi);
// A length of the design grown by a factor, in whole logical pixels.
int scaled(int pixels, double factor);

// Device pixels to a logical one where the painter paints; a widget rendered into an image
// paints at the image's ratio, whatever its screen.
double deviceRatio(const QPainter& painter);
// A logical size on the device, in whole device pixels.
QSize onDevice(const QSize& logical, double ratio);

// One line of a frame, an outline or a radio ring, in device pixels.
int lineWidth(double ratio);
// The two lines of a classic bevel, two logical pixels together: the outer as wide as a line,
// the inner up to where the contents start.
struct Bevel {
    int outer;
    int inner;
};
Bevel bevel(double ratio);

// The whole factor that pixel art is drawn again at (Scale2x, Scale3x, Scale2x twice) before
// a ratio in between is reached by smooth scaling: the next larger one, 1 to 4.
int artFactor(double ratio);

// Whether a picture is shown from its copy drawn at twice the resolution, where it has one.
bool showsFinerPicture(double ratio);

// Whether a design fits an area: at a fractional ratio the window system's whole device pixels
// can leave the area a logical pixel short, no reason for scroll bars.
bool fits(const QSize& design, const QSize& area);

} // namespace shell::scale
