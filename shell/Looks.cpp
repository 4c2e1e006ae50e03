#include "shell/Looks.h"

#include "shell/Scale.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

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

namespace shell::looks {
namespace {

// The classic 3-D colours: face, highlight, light, shadow, dark shadow.
const QColor face{192, 192, 192};
const QColor highlight{255, 255, 255};
const QColor light{223, 223, 223};
const QColor shadow{128, 128, 128};
const QColor darkShadow{0, 0, 0};

// One ring of a bevel: its top and left in one colour, its bottom and right in another.
struct Ring {
    QColor topLeft;
    QColor bottomRight;
};

// The rectangle on the device, its edges rounded to whole device pixels, so that rectangles
// that meet in logical pixels meet on the device too.
QRect onDevice(const QPainter& painter, const QRect& rect) {
    const QRectF mapped = painter.deviceTransform().mapRect(QRectF(rect));
    const auto edge = [](double at) { return int(std::floor(at + 0.5)); };
    return QRect(QPoint(edge(mapped.left()), edge(mapped.top())),
                 QPoint(edge(mapped.right()) - 1, edge(mapped.bottom()) - 1));
}

// Paints in device pixels, unscaled and unsmoothed, for as long as it lives.
class DevicePixels {
  public:
    explicit DevicePixels(QPainter* painter)
        : painter_(painter) {
        painter_->save();
        // The device's own scale and offset lie beneath the world transform.
        const QTransform beneath =
            painter_->worldTransform().inverted() * painter_->deviceTransform();
        painter_->setWorldTransform(beneath.inverted());
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setPen(Qt::NoPen);
    }
    ~DevicePixels() { painter_->restore(); }
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

  private:
    QPainter* painter_;
};

// The bottom and right go over the top and left, so the two far corners take the bottom
// colour, as in the classic bevels.
void fillRing(QPainter* painter, const QRect& rect, int width, const Ring& ring) {
    painter->fillRect(rect.left(), rect.top(), rect.width(), width, ring.topLeft);
    painter->fillRect(rect.left(), rect.top(), width, rect.height(), ring.topLeft);
    painter->fillRect(rect.left(), rect.bottom() - width + 1, rect.width(), width,
                      ring.bottomRight);
    painter->fillRect(rect.right() - width + 1, rect.top(), width, rect.height(), ring.bottomRight);
}

// Two rings inside a rectangle already on the device, and the fill inside them.
void fillBevel(QPainter* painter, QRect device, double ratio, const Ring& outer, const Ring& inner,
               const QBrush* fill) {
    const auto [outerWidth, innerWidth] = scale::bevel(ratio);
    fillRing(painter, device, outerWidth, outer);
    device.adjust(outerWidth, outerWidth, -outerWidth, -outerWidth);
    fillRing(painter, device, innerWidth, inner);
    if (fill)
        painter->fillRect(device.adjusted(innerWidth, innerWidth, -innerWidth, -innerWidth), *fill);
}

void drawBevel(QPainter* painter, const QRect& rect, const Ring& outer, const Ring& inner,
               const QBrush* fill = nullptr) {
    const double ratio = scale::deviceRatio(*painter);
    const QRect device = onDevice(*painter, rect);
    const DevicePixels pixels(painter);
    fillBevel(painter, device, ratio, outer, inner, fill);
}

void drawSunkenPanel(QPainter* painter, const QRect& rect, const QPalette& palette,
                     const QBrush* fill = nullptr) {
    drawBevel(painter, rect, {palette.dark().color(), palette.light().color()},
              {palette.shadow().color(), palette.midlight().color()}, fill);
}

// A push button as the Windows style draws it: raised, pressed (or on) sunken, neither flat;
// a default button has an outline in the window-frame colour and, pressed, is flat inside it
// with one line of the 3-D shadow. The bevel starts where the outline's device pixels end.
void drawPushButton(QPainter* painter, const QStyleOption* option, bool outlined) {
    const QPalette& palette = option->palette;
    const bool sunken = option->state & QStyle::State_Sunken;
    const bool on = option->state & QStyle::State_On;
    const QBrush fill =
        on && !sunken ? QBrush(palette.light().color(), Qt::Dense4Pattern) : palette.button();
    const double ratio = scale::deviceRatio(*painter);
    const int line = scale::lineWidth(ratio);
    QRect device = onDevice(*painter, option->rect);
    const DevicePixels pixels(painter);
    if (outlined) {
        fillRing(painter, device, line,
                 {palette.windowText().color(), palette.windowText().color()});
        device.adjust(line, line, -line, -line);
    }
    if (outlined && sunken) {
        painter->fillRect(device, fill);
        fillRing(painter, device, line, {palette.dark().color(), palette.dark().color()});
    } else if (!(option->state &
                 (QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_On))) {
        painter->fillRect(device, fill);
    } else if (sunken || on) {
        fillBevel(painter, device, ratio, {palette.shadow().color(), palette.light().color()},
                  {palette.dark().color(), palette.button().color()}, &fill);
    } else {
        fillBevel(painter, device, ratio, {palette.light().color(), palette.shadow().color()},
                  {palette.button().color(), palette.dark().color()}, &fill);
    }
}

// Menus and the buttons of scroll bars swap the face and the highlight of a raised button.
void drawRaisedPanel(QPainter* painter, const QRect& rect, const QPalette& palette) {
    drawBevel(painter, rect, {palette.button().color(), palette.shadow().color()},
              {palette.light().color(), palette.dark().color()});
}

// A pressed scroll bar button is flat, in one line of the 3-D shadow.
void drawFlatFrame(QPainter* painter, const QRect& rect, const QPalette& palette) {
    const int width = scale::lineWidth(scale::deviceRatio(*painter));
    const QRect device = onDevice(*painter, rect);
    const DevicePixels pixels(painter);
    fillRing(painter, device, width, {palette.dark().color(), palette.dark().color()});
}

// Four discs, each split along the diagonal from bottom left to top right like the bevels:
// a closed circle at every size, where Qt draws the classic indicator as 12-pixel arcs.
void drawRadioIndicator(QPainter* painter, const QStyleOption* option) {
    const QPalette& palette = option->palette;
    const bool enabled = option->state & QStyle::State_Enabled;
    // Nothing covers the inner ring, so both are a whole line wide.
    const int line = scale::lineWidth(scale::deviceRatio(*painter));
    const int side = std::min(option->rect.width(), option->rect.height());
    QRect device = onDevice(*painter, QRect(option->rect.topLeft(), QSize(side, side)));
    device.setSize(QSize(1, 1) * std::min(device.width(), device.height()));
    const DevicePixels pixels(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    const auto disc = [painter](const QRect& rect, const Ring& ring) {
        painter->setBrush(ring.topLeft);
        painter->drawPie(rect, 45 * 16, 180 * 16);
        painter->setBrush(ring.bottomRight);
        painter->drawPie(rect, 225 * 16, 180 * 16);
    };
    disc(device, {palette.dark().color(), palette.light().color()});
    device.adjust(line, line, -line, -line);
    disc(device, {palette.shadow().color(), palette.midlight().color()});
    device.adjust(line, line, -line, -line);
    const bool pressed = option->state & QStyle::State_Sunken;
    painter->setBrush(enabled && !pressed ? palette.base() : palette.button());
    painter->drawEllipse(device);
    if (option->state & QStyle::State_On) {
        const int dot = std::max(2, qRound(device.width() / 2.0));
        painter->setBrush(enabled ? palette.text() : palette.dark());
        QRect centre(0, 0, dot, dot);
        centre.moveCenter(device.center());
        painter->drawEllipse(centre);
    }
}

// Qt's Windows style draws the classic bevels, but takes the window's colour for the inner
// light line of a sunken frame, the trough of a scroll bar, the corner between two scroll bars
// and the menu bar beside its entries; on a maroon window a sunken border would be maroon at
// the bottom and right. Here those come from the 3-D colours as well. Its lines are one device
// pixel wide whatever the ratio, which leaves window colour between them above a ratio of 1;
// here every edge is drawn in whole device pixels, as wide as the ratio makes a line.
class Classic3D : public QProxyStyle {
  public:
    Classic3D()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        case PE_Frame:
            if (!(option->state & State_Sunken))
                break;
            [[fallthrough]];
        case PE_FrameLineEdit:
            drawSunkenPanel(painter, option->rect, option->palette);
            return;
        case PE_PanelLineEdit:
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
                frame && frame->lineWidth > 0)
                drawSunkenPanel(painter, option->rect, option->palette, &option->palette.base());
            else
                painter->fillRect(option->rect, option->palette.base());
            return;
        case PE_PanelButtonCommand:
        case PE_PanelButtonBevel:
            drawPushButton(painter, option, false);
            return;
        case PE_FrameMenu:
            drawRaisedPanel(painter, option->rect, option->palette);
            return;
        case PE_IndicatorRadioButton:
            // Qt's own is the classic one, drawn for 1.
            if (scale::deviceRatio(*painter) == 1)
                break;
            drawRadioIndicator(painter, option);
            return;
        default:
            break;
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
        // The outline of a default button and its bevel together, so that they meet.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && element == CE_PushButtonBevel) {
            drawPushButton(painter, option, button->features & QStyleOptionButton::DefaultButton);
            return;
        }
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The trough is a dither over the window colour, from the palette or the painter's
        // background (a scroll bar with nothing to scroll).
        QStyleOptionSlider trough(*slider);
        if (isTrough(element))
            trough.palette.setBrush(QPalette::Window, trough.palette.button());
        painter->save();
        painter->setBackground(trough.palette.button());
        QProxyStyle::drawControl(element, &trough, painter, widget);
        painter->restore();
        // The arrow buttons and the slider keep Qt's arrows and fill, with the edges again in
        // whole device pixels.
        if (!hasButtonEdges(element, *slider))
            return;
        if (element != CE_ScrollBarSlider && (option->state & State_Sunken))
            drawFlatFrame(painter, option->rect, option->palette);
        else
            drawRaisedPanel(painter, option->rect, option->palette);
    }

  private:
    static bool hasButtonEdges(ControlElement element, const QStyleOptionSlider& bar) {
        if (element == CE_ScrollBarSlider)
            return (bar.state & State_Enabled) && bar.maximum > bar.minimum;
        return element == CE_ScrollBarAddLine || element == CE_ScrollBarSubLine;
    }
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
