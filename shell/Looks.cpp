#include "shell/Looks.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

namespace shell::fonts {
namespace {

QFont font(const QString& family, int pixels, int style) {
    QFont result(family);
    result.setPixelSize(pixels);
    result.setItalic(style & Italic);
    result.setBold(style & Bold);
    return result;
}

int dpiSetting = 0;

} // namespace

void takeDpiSetting() {
    dpiSetting = qEnvironmentVariableIntValue("QT_FONT_DPI");
    qunsetenv("QT_FONT_DPI");
}

double contentScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // The fonts are sized in pixels, which the device-pixel ratio scales with everything else;
    // they grow on their own only for a dpi of their own (or Qt's scaling switched off).
    const double dpi =
        dpiSetting > 0 ? dpiSetting / screen->devicePixelRatio() : screen->logicalDotsPerInchY();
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

namespace shell::looks {
namespace {

// The classic 3-D colours: face, highlight, light, shadow, dark shadow.
const QColor face{192, 192, 192};
const QColor highlight{255, 255, 255};
const QColor light{223, 223, 223};
const QColor shadow{128, 128, 128};
const QColor darkShadow{0, 0, 0};

// Qt's Windows style draws the classic bevels, but takes the window's colour for the inner
// light line of a sunken frame, the trough of a scroll bar, the corner between two scroll bars
// and the menu bar beside its entries; on a maroon window a sunken border would be maroon at
// the bottom and right. Here those come from the 3-D colours as well.
class Classic3D : public QProxyStyle {
  public:
    Classic3D()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_Frame && (option->state & State_Sunken)) {
            qDrawWinPanel(painter, option->rect, option->palette, true);
            return;
        }
        if (element == PE_PanelScrollAreaCorner) {
            painter->fillRect(option->rect, option->palette.button());
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The menu bar is in the menu colour all along, not only under its entries.
        if (element == CE_MenuBarEmptyArea) {
            painter->fillRect(option->rect, option->palette.button());
            return;
        }
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider || !isTrough(element)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The trough is a dither over the window colour, from the palette or the painter's
        // background (a scroll bar with nothing to scroll).
        QStyleOptionSlider trough(*slider);
        trough.palette.setBrush(QPalette::Window, trough.palette.button());
        painter->save();
        painter->setBackground(trough.palette.button());
        QProxyStyle::drawControl(element, &trough, painter, widget);
        painter->restore();
    }

  private:
    static bool isTrough(ControlElement element) {
        return element == CE_ScrollBarAddPage || element == CE_ScrollBarSubPage ||
               element == CE_ScrollBarSlider;
    }
};

} // namespace

void install() {
    QApplication::setStyle(new Classic3D);
    QPalette palette = QApplication::palette();
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, face},       {QPalette::Button, face},
        {QPalette::Light, highlight},   {QPalette::Midlight, light},
        {QPalette::Dark, shadow},       {QPalette::Mid, shadow},
        {QPalette::Shadow, darkShadow}, {QPalette::ButtonText, Qt::black}};
    for (const auto& [role, colour] : roles)
        palette.setColor(role, colour);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, shadow);
    QApplication::setPalette(palette);
}

} // namespace shell::looks
