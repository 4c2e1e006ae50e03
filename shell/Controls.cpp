#include "shell/Controls.h"

#include "shell/Application.h"
#include "shell/Scale.h"

#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

namespace shell {

Label::Label(QWidget* parent, QPoint position, const QString& caption)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    move(position);
    setCaption(caption);
}

void Label::setCaption(const QString& caption) {
    setText(caption);
    fitText();
}

void Label::setColours(const QColor& background, const QColor& text) {
    QPalette colours = palette();
    if (background.isValid())
        colours.setColor(QPalette::Window, background);
    if (text.isValid())
        colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
}

void Label::setTextFont(const QFont& font) {
    setFont(font);
    fitText();
}

// Measuring loads the font, which a hidden window's labels leave until it first shows.
void Label::fitText() {
    fitted_ = isVisible();
    if (!fitted_)
        return;
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

void Label::showEvent(QShowEvent* event) {
    if (!fitted_)
        fitText();
    QLabel::showEvent(event);
}

namespace {

// A click is a left press and release over the same control.
bool clickEnds(QWidget* control, QMouseEvent* event, const std::function<void()>& onClick) {
    if (!onClick || event->button() != Qt::LeftButton)
        return false;
    if (event->type() == QEvent::MouseButtonRelease && control->rect().contains(event->pos()))
        Application::instance().guard(onClick);
    return true;
}

} // namespace

void Label::mousePressEvent(QMouseEvent* event) {
    if (!clickEnds(this, event, OnClick))
        QLabel::mousePressEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickEnds(this, event, OnClick))
        QLabel::mouseReleaseEvent(event);
}

Image::Image(QWidget* parent, QRect geometry, QString picture)
    : QLabel(parent)
    , picture_(std::move(picture)) {
    setGeometry(geometry);
}

namespace {

// "pictures/about.jpg" drawn for twice the resolution: "pictures/about@2x.jpg".
QString finerCopy(const QString& picture) {
    const qsizetype dot = picture.lastIndexOf(u'.');
    return picture.left(dot) + QStringLiteral("@2x") + picture.mid(dot);
}

} // namespace

// At its natural size on every screen: the picture itself at a ratio of 1; above it the copy
// drawn at twice the resolution, or failing that the picture, scaled smoothly to the ratio.
QPixmap Image::pictureFor(double ratio) const {
    if (!scale::showsFinerPicture(ratio))
        return QPixmap(picture_);
    const QString finer = finerCopy(picture_);
    QImage source(QFile::exists(finer) ? finer : picture_);
    const QSize natural = QImageReader(picture_).size();
    const QSize size = scale::onDevice(natural, ratio);
    if (source.size() != size)
        source = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    source.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(source);
}

void Image::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double ratio = scale::deviceRatio(painter);
    if (shown_.isNull() || shownRatio_ != ratio) {
        shown_ = pictureFor(ratio);
        shownRatio_ = ratio;
    }
    painter.drawPixmap(0, 0, shown_);
}

void Image::mousePressEvent(QMouseEvent* event) {
    if (!clickEnds(this, event, OnClick))
        QLabel::mousePressEvent(event);
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickEnds(this, event, OnClick))
        QLabel::mouseReleaseEvent(event);
}

Edit::Edit(QWidget* parent, QRect geometry)
    : QLineEdit(parent) {
    setGeometry(geometry);
    // The window's own Russian pop-up menu, not Qt's English editing menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            Application::instance().guard(OnChange);
    });
}

Memo::Memo(QWidget* parent, QRect geometry, ScrollBars scrollBars)
    : QPlainTextEdit(parent) {
    setGeometry(geometry);
    setContextMenuPolicy(Qt::NoContextMenu);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // The old text boxes kept their text about a pixel from the border.
    document()->setDocumentMargin(1);
    setFocusPolicy(Qt::StrongFocus);
    const auto policy =
        scrollBars == ScrollBars::Both ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

// Qt's search for word boundaries grows with the square of a line's length; a line this long
// (a pasted name, say) breaks anywhere, which keeps it quick.
constexpr qsizetype LongLine = 4096;

void Memo::add(const QString& line) {
    if (line.size() > LongLine)
        setWordWrapMode(QTextOption::WrapAnywhere);
    appendPlainText(line);
}

void Memo::setLines(const QStringList& lines) {
    const bool anyLong = std::any_of(lines.begin(), lines.end(),
                                     [](const QString& line) { return line.size() > LongLine; });
    setWordWrapMode(anyLong ? QTextOption::WrapAnywhere
                            : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Set on the document: the box's own setPlainText lays the last row out once more to carry
    // the character format over, which a row of a hundred thousand characters feels.
    document()->setPlainText(lines.join(u'\n'));
    // As after adding the lines one by one: the cursor at the end, in view. Scrolled there
    // first, since finding the cursor lays out every row from the top one in view down to it;
    // and without updates, since a scroll that repaints lays out every row it scrolls past.
    if (isVisible()) {
        setUpdatesEnabled(false);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        setUpdatesEnabled(true);
    }
    moveCursor(QTextCursor::End);
}

void Memo::setTextFont(const QFont& font) {
    if (isVisible())
        setFont(font);
    else
        pendingFont_ = font;
}

void Memo::showEvent(QShowEvent* event) {
    if (pendingFont_) {
        setFont(*pendingFont_);
        pendingFont_.reset();
    }
    QPlainTextEdit::showEvent(event);
}

void Memo::clear() {
    QPlainTextEdit::clear();
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QStringList Memo::lines() const {
    QStringList result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        result << block.text();
    if (result == QStringList{QString()})
        return {};
    return result;
}

void Memo::setColours(const QColor& background, const QColor& text) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::Text, text);
    setPalette(colours);
}

void Memo::setBorder(bool sunken) {
    setFrameStyle(sunken ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void Memo::keyPressEvent(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
    // The box is read-only but still takes every key but Tab, Enter and Escape included.
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab &&
        !(event->modifiers() & Qt::AltModifier))
        event->accept();
}

RadioButton::RadioButton(QWidget* parent, QRect geometry, const QString& caption)
    : QRadioButton(caption, parent) {
    setGeometry(geometry);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QRadioButton::toggled, this,
            [this](bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); });
}

GroupFrame::GroupFrame(QWidget* parent, QRect geometry, const QString& caption)
    : QGroupBox(caption, parent) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace shell
