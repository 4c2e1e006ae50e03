#include "shell/Button.h"

#include "shell/Application.h"
#include "shell/Controls.h"
#include "shell/Form.h"
#include "shell/PixelArt.h"
#include "shell/Scale.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace shell {
namespace {

constexpr int GlyphSize = 18;
constexpr int GlyphGap = 4;

QString glyphFor(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::OK:
        return QStringLiteral(":/glyphs/ok.xpm");
    case ButtonKind::Close:
        return QStringLiteral(":/glyphs/close.xpm");
    case ButtonKind::Ignore:
        return QStringLiteral(":/glyphs/ignore.xpm");
    case ButtonKind::None:
        break;
    }
    return {};
}

bool isLatinLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// One half of a glyph with its transparent colour removed, drawn for the device-pixel ratio;
// the disabled half maps white and grey to the palette's 3-D highlight and shadow.
QPixmap glyphImage(const QImage& glyph, int half, const QPalette* disabled, double ratio) {
    const QRgb transparent = glyph.pixel(0, glyph.height() - 1);
    QImage image = glyph.copy(half * GlyphSize, 0, GlyphSize, GlyphSize)
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x] | 0xFF000000u;
            if (pixel == (transparent | 0xFF000000u))
                row[x] = 0;
            else if (disabled && pixel == qRgb(255, 255, 255))
                row[x] = disabled->color(QPalette::Active, QPalette::Light).rgb();
            else if (disabled && pixel == qRgb(128, 128, 128))
                row[x] = disabled->color(QPalette::Active, QPalette::Dark).rgb();
        }
    }
    return QPixmap::fromImage(pixelArtFor(image, ratio));
}

} // namespace

Button::Button(QWidget* parent, QRect geometry, ButtonKind kind, const QString& caption)
    : QPushButton(parent)
    , kind_(kind)
    , caption_(caption.isEmpty() && kind == ButtonKind::OK ? QStringLiteral("OK") : caption) {
    setGeometry(geometry);
    setFocusPolicy(Qt::StrongFocus);
    accessIndex_ = caption_.indexOf(u'&');
    shownText_ = caption_;
    if (accessIndex_ >= 0 && accessIndex_ + 1 < caption_.size()) {
        accessKey_ = caption_.at(accessIndex_ + 1);
        shownText_.remove(accessIndex_, 1);
    } else {
        accessIndex_ = -1;
    }
    // Plain text for accessibility; the "&" is handled here, not by Qt's shortcuts.
    setText(shownText_);
    if (const QString glyph = glyphFor(kind); !glyph.isEmpty())
        setGlyph(glyph);
    connect(this, &QPushButton::clicked, this, [this] { clickedByPlayer(); });
}

bool Button::matchesAccessKey(const QString& typed) const {
    if (accessKey_.isNull() || typed.size() != 1)
        return false;
    const QChar c = typed.front();
    if (isLatinLetter(accessKey_))
        return c.toLower() == accessKey_.toLower();
    return c == accessKey_;
}

void Button::setGlyph(const QString& picture) {
    glyphPicture_ = picture;
    glyph_ = {};
    glyphRatio_ = 0;
    update();
}

// At the first paint, so that the buttons of hidden windows cost nothing at start-up, and
// again when the button is painted at another device-pixel ratio.
void Button::loadGlyph(double ratio) {
    if (!glyphPicture_.isEmpty()) {
        glyph_ = QImage(glyphPicture_);
        glyphPicture_.clear();
    }
    if (glyph_.isNull() || ratio == glyphRatio_)
        return;
    glyphRatio_ = ratio;
    enabledGlyph_ = glyphImage(glyph_, 0, nullptr, ratio);
    disabledGlyph_ = glyphImage(glyph_, 1, &palette(), ratio);
}

Form* Button::form() const {
    return dynamic_cast<Form*>(window());
}

bool Button::isDefaultNow() const {
    const Form* owner = form();
    if (kind_ != ButtonKind::OK || !owner || !isEnabled())
        return false;
    // A text box takes Enter itself, and a focused button is the one that Enter clicks.
    const QWidget* focused = owner->focusWidget();
    return !qobject_cast<const Button*>(focused) && !qobject_cast<const Memo*>(focused);
}

void Button::clickedByPlayer() {
    Form* owner = form();
    Application::instance().guard([this, owner] {
        if (kind_ == ButtonKind::Close) {
            owner->Close();
            return;
        }
        if (owner && kind_ == ButtonKind::OK)
            owner->Result = ModalResult::OK;
        if (owner && kind_ == ButtonKind::Ignore)
            owner->Result = ModalResult::Ignore;
        if (OnClick)
            OnClick();
    });
}

void Button::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// Qt calls this on a focused button that has just been disabled, to pass the focus on to the
// next tab stop: another button, which the next Enter would click. After a move made with the
// mouse or with Space the player types the next guess straight away, so the field takes it.
bool Button::focusNextPrevChild(bool next) {
    if (isEnabled())
        return QPushButton::focusNextPrevChild(next);
    const Form* owner = form();
    if (QWidget* field = owner ? owner->firstInputField() : nullptr)
        field->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
    return true;
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = {};
    // The style draws a default button's outline with the bevel inside it, as classic buttons
    // are drawn; here every button that Enter would click or that has the focus has it.
    const bool outlined = hasFocus() || isDefaultNow() || (form() && form()->focusWidget() == this);
    if (outlined)
        option.features |= QStyleOptionButton::DefaultButton;
    else
        option.features &= ~QStyleOptionButton::DefaultButton;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    loadGlyph(scale::deviceRatio(painter));
    const QPixmap& glyph = isEnabled() ? enabledGlyph_ : disabledGlyph_;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shownText_);
    const int glyphWidth = glyph.isNull() ? 0 : GlyphSize + GlyphGap;
    const int shift = isDown() ? 1 : 0;
    int x = (width() - glyphWidth - textWidth) / 2 + shift;
    if (!glyph.isNull()) {
        painter.drawPixmap(x, (height() - GlyphSize) / 2 + shift, glyph);
        x += glyphWidth;
    }
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent() + shift;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(x, baseline, shownText_);
    if (accessIndex_ >= 0) {
        const int left = x + metrics.horizontalAdvance(shownText_.left(accessIndex_));
        const int right = left + metrics.horizontalAdvance(shownText_.at(accessIndex_));
        const int underline = baseline + metrics.underlinePos();
        painter.drawLine(left, underline, right - 1, underline);
    }
}

} // namespace shell
