#include "shell/Looks.h"

#include <QGuiApplication>
#include <QScreen>

namespace shell::fonts {
namespace {

QFont font(const QString& family, int pixels, int style) {
    QFont result(family);
    result.setPixelSize(pixels);
    result.setItalic(style & Italic);
    result.setBold(style & Bold);
    return result;
}

} // namespace

double contentScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return qRound(13.0 * dpi / 96.0) / 13.0;
}

QFont window() {
    return font(QStringLiteral("Liberation Sans"), 11, Regular);
}

QFont arial(int pixels, int style) {
    return font(QStringLiteral("Liberation Sans"), pixels, style);
}

QFont timesNewRoman(int pixels, int style) {
    return font(QStringLiteral("Liberation Serif"), pixels, style);
}

} // namespace shell::fonts
