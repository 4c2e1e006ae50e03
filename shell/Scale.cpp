#include "shell/Scale.h"

#include "shell/Display.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace shell::scale {
namespace {

int dpiSetting = 0;

// The window font's height at 96 dots per inch.
constexpr int WindowFontPixels = 13;
constexpr int FitAllowance = 1;
constexpr int LargestArtFactor = 4;

} // namespace

void takeDpiSetting() {
    dpiSetting = qEnvironmentVariableIntValue("QT_FONT_DPI");
    qunsetenv("QT_FONT_DPI");
}

double contentFor(int fontDpi, double deviceRatio, double logicalDpi) {
    // The fonts are sized in pixels, which the device-pixel ratio scales with everything else;
    // they grow on their own only for a dpi of their own (or Qt's scaling switched off).
    const double dpi = fontDpi > 0 ? fontDpi / deviceRatio : logicalDpi;
    return qRound(WindowFontPixels * dpi / 96.0) / double(WindowFontPixels);
}

double content() {
    static double factor = 0;
    if (factor == 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return 1.0;
        // A Wayland screen's ratio is the next whole one above the compositor's scale, which
        // each window learns only once it is on the screen; and the scale there is no dpi, so
        // a font dpi there is one of logical pixels, as Qt itself takes it.
        factor = contentFor(dpiSetting,
                            display::onWaylandCompositor() ? 1.0 : screen->devicePixelRatio(),
                            screen->logicalDotsPerInchY());
    }
    return factor;
}

int scaled(int pixels, double factor) {
    return qRound(pixels * factor);
}

double deviceRatio(const QPainter& painter) {
    return std::max(1.0, painter.deviceTransform().m11());
}

QSize onDevice(const QSize& logical, double ratio) {
    return {qRound(logical.width() * ratio), qRound(logical.height() * ratio)};
}

int lineWidth(double ratio) {
    return std::max(1, qRound(ratio));
}

Bevel bevel(double ratio) {
    const int outer = lineWidth(ratio);
    return {outer, std::max(1, int(std::ceil(2 * ratio - 0.01)) - outer)};
}

int artFactor(double ratio) {
    return std::clamp(int(std::ceil(ratio - 0.01)), 1, LargestArtFactor);
}

bool showsFinerPicture(double ratio) {
    return ratio > 1;
}

bool fits(const QSize& design, const QSize& area) {
    return design.width() <= area.width() + FitAllowance &&
           design.height() <= area.height() + FitAllowance;
}

} // namespace shell::scale
