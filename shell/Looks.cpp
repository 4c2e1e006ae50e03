#include "shell/Looks.h"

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
