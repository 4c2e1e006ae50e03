#include "shell/Form.h"

#include "core/Errors.h"
#include "shell/Application.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Display.h"
#include "shell/Looks.h"
#include "shell/PixelArt.h"
#include "shell/Scale.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace shell {
namespace {

// The old platform's frame: 4-pixel borders and a 19-pixel caption (and menu bar).
constexpr int FrameWidth = 8;
constexpr int CaptionHeight = 27;
constexpr int MenuBarHeight = 19;

Qt::WindowFlags flagsFor(const Frame& frame) {
    Qt::WindowFlags flags = frame.called ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (frame.systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

int centred(int area, int size) {
    return std::max(0, (area - size) / 2);
}

// Tab moves the focus as every other key does: the form brings the new control into view.
class Scroller : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

Form::Form(const Frame& frame)
    : QWidget(nullptr, flagsFor(frame))
    , frame_(frame) {
    setWindowTitle(frame.caption);
    // Only a called window that says it is modal to its caller keeps a Wayland compositor from
    // handing the caller a click or a key, and Qt says so only for a window with Qt's modality.
    // Qt's blocking of the caller then stands beside the shell's own, which still decides. X11
    // window managers keep a transient window above its caller without it.
    if (frame.called && display::onWaylandCompositor())
        setWindowModality(Qt::WindowModal);
    static const QIcon icon = pixelArtIcon(QImage(QStringLiteral(":/icon/chislovik.png")));
    setWindowIcon(icon);
    setFont(fonts::window());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, frame.background);
    setPalette(palette);

    const int menuHeight = frame.menuBar ? MenuBarHeight : 0;
    const QSize clientSize = frame.outerSize - QSize(FrameWidth, CaptionHeight + menuHeight);
    if (frame.menuBar) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setNativeMenuBar(false);
        menuBar_->setGeometry(0, 0, clientSize.width(), menuHeight);
    }
    // Where the controls no longer fit, as on a screen that scales them up, scroll bars appear.
    scroller_ = new Scroller(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setGeometry(0, menuHeight, clientSize.width(), clientSize.height());
    scroller_->viewport()->setAutoFillBackground(false);
    client_ = new QWidget;
    client_->resize(clientSize);
    scroller_->setWidget(client_);
    designClientSize_ = clientSize;
    resize(clientSize.width(), clientSize.height() + menuHeight);
    // The outline marks the focused button, or the default one while Enter would click it.
    focusOutline_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if ((old && old->window() == this) || (now && now->window() == this))
                for (Button* button : findChildren<Button*>())
                    button->update();
            // Where the window scrolls, the view follows the focus, whichever key moved it. A
            // window that gets the focus from elsewhere keeps its view: it opens with the top
            // left of its layout on view, and comes back as it was left.
            if (now && client_->isAncestorOf(now) && old && old->window() == this)
                scrollIntoView(*now);
        });
}

// The controls give up the keyboard focus as they go, after this window has stopped being a
// Form; the outline must not be asked for then.
Form::~Form() {
    disconnect(focusOutline_);
}

void Form::scaleContents() {
    const double factor = scale::content();
    if (factor == 1.0)
        return;
    using scale::scaled;
    const auto scaledRect = [](QRect place, double across, double down) {
        return QRect(scaled(place.x(), across), scaled(place.y(), down),
                     scaled(place.width(), across), scaled(place.height(), down));
    };
    const auto scaledFont = [factor](QFont font) {
        if (font.pixelSize() > 0)
            font.setPixelSize(scaled(font.pixelSize(), factor));
        return font;
    };
    for (QWidget* control : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect place = control->geometry();
        // Fonts come in whole pixels and lines in whole pixels of height: a text box grows as
        // much as its text does, across and down, so that the lines that fill it at 96 dpi
        // fill it still. (It takes its own font only when it first shows, which is after this.)
        if (auto* memo = qobject_cast<Memo*>(control)) {
            const QFont font = memo->textFont();
            const QFont grown = scaledFont(font);
            memo->setTextFont(grown);
            const auto lineHeight = [](const QFont& f) {
                return std::ceil(QFontMetricsF(f).lineSpacing());
            };
            memo->setGeometry(scaledRect(place, double(grown.pixelSize()) / font.pixelSize(),
                                         lineHeight(grown) / lineHeight(font)));
            continue;
        }
        control->setFont(scaledFont(control->font()));
        control->setGeometry(scaledRect(place, factor, factor));
        if (auto* label = qobject_cast<Label*>(control))
            label->setCaption(label->caption());
    }
    designClientSize_ = {scaled(designClientSize_.width(), factor),
                         scaled(designClientSize_.height(), factor)};
    if (menuBar_) {
        menuBar_->setFont(scaledFont(menuBar_->font()));
        const int menuHeight = scaled(MenuBarHeight, factor);
        menuBar_->resize(width(), menuHeight);
        scroller_->setGeometry(0, menuHeight, width(), height() - menuHeight);
    }
    fitClient();
}

void Form::fitClient() {
    const QSize area = scroller_->size();
    const bool fits = scale::fits(designClientSize_, area);
    const auto policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    scroller_->setHorizontalScrollBarPolicy(policy);
    scroller_->setVerticalScrollBarPolicy(policy);
    client_->resize(designClientSize_.expandedTo(fits ? area : scroller_->viewport()->size()));
}

void Form::scrollIntoView(const QWidget& control) {
    const QRect place(control.mapTo(client_, QPoint()), control.size());
    const QSize view = scroller_->viewport()->size();
    // Of a control wider or taller than the view, its start is enough: where its text begins.
    const auto follow = [](QScrollBar* bar, int start, int length, int viewLength) {
        const int end = length > viewLength ? start + 1 : start + length;
        if (start < bar->value())
            bar->setValue(start);
        else if (end > bar->value() + viewLength)
            bar->setValue(end - viewLength);
    };
    follow(scroller_->horizontalScrollBar(), place.x(), place.width(), view.width());
    follow(scroller_->verticalScrollBar(), place.y(), place.height(), view.height());
}

bool Form::Active() const {
    return Application::instance().focusWindow() == this && isVisible();
}

void Form::Show() {
    if (isVisible())
        return;
    Application& application = Application::instance();
    if (!shownBefore_)
        scaleContents();
    move(shownBefore_ ? lastPosition_ : firstPosition());
    shownBefore_ = true;
    if (frame_.called && !application.stack().empty()) {
        winId();
        windowHandle()->setTransientParent(application.stack().back()->windowHandle());
    }
    QWidget::show();
    application.enterFocus(this);
}

void Form::Hide() {
    if (!isVisible())
        return;
    Application& application = Application::instance();
    const bool wasActive = application.focusWindow() == this;
    lastPosition_ = pos();
    QWidget::hide();
    application.removeFromStack(this);
    if (!wasActive)
        return;
    application.focusWindow_ = nullptr;
    if (Form* next = application.topmostEnabled())
        application.enterFocus(next);
}

void Form::SetFocus() {
    if (Active())
        return;
    if (!isVisible() || !enabled_)
        throw core::Exception(QStringLiteral("Cannot focus a disabled or invisible window"));
    Application::instance().enterFocus(this);
}

void Form::SetEnabled(bool enabled) {
    enabled_ = enabled;
}

void Form::ReturnTo(Form& caller, ReturnOrder order) {
    // A Wayland compositor hands the focus on only for a token asked for by the window that has
    // it, with the player's last input; once hidden, this window can ask for none.
    if (display::onWaylandCompositor()) {
        caller.activateWindow();
        caller.activationAskedFor_ = true;
    }
    if (order == ReturnOrder::EnableFirst) {
        caller.SetEnabled(true);
        Hide();
    } else {
        Hide();
        caller.SetEnabled(true);
    }
    caller.SetFocus();
}

void Form::FocusControl(QWidget* control) {
    control->setFocus(Qt::OtherFocusReason);
    if (!Active())
        SetFocus();
}

void Form::Close() {
    FormClose();
    Hide();
}

Button* Form::defaultButton() const {
    const auto buttons = findChildren<Button*>();
    const auto it = std::find_if(buttons.begin(), buttons.end(),
                                 [](const Button* b) { return b->kind() == ButtonKind::OK; });
    return it == buttons.end() ? nullptr : *it;
}

bool Form::clickAccessKey(const QString& typed) {
    for (Button* button : findChildren<Button*>()) {
        if (button->isVisible() && button->isEnabled() && button->matchesAccessKey(typed)) {
            button->click();
            return true;
        }
    }
    return false;
}

void Form::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isEnterKey(event->key())) {
        // Reaches the window only when the focused control did not take Enter itself.
        Button* button = defaultButton();
        if (modifiers == Qt::NoModifier && button && button->isEnabled() && button->isVisible())
            button->click();
        return;
    }
    // A letter alone reaches the window only from a control that types nothing.
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
        if (clickAccessKey(event->text()))
            return;
    QWidget::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
    // Every close goes through the shell, so the hide is one of ours.
    event->ignore();
    if (enabled_ && !Application::instance().waitsForAnotherCopy())
        Application::instance().guard([this] { Close(); });
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int top = scroller_->y();
    if (menuBar_)
        menuBar_->resize(width(), menuBar_->height());
    scroller_->resize(width(), height() - top);
    fitClient();
}

QPoint Form::firstPosition() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize outer = frame_.outerSize;
    switch (frame_.placement) {
    case Placement::Designed:
        return frame_.designedPosition;
    case Placement::ScreenCentre: {
        const QSize area = screen->geometry().size();
        return {centred(area.width(), outer.width()), centred(area.height(), outer.height())};
    }
    case Placement::DesktopCentre:
        break;
    }
    const QSize area = screen->virtualSize();
    return {centred(area.width(), outer.width()), centred(area.height(), outer.height())};
}

QWidget* Form::firstTabStop(bool inputFieldsOnly) const {
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled() &&
            w->window() == this && (!inputFieldsOnly || qobject_cast<Edit*>(w)))
            return w;
    }
    return nullptr;
}

QWidget* Form::firstInputField() const {
    return firstTabStop(true);
}

void Form::syncWindowSystem() {
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise)
        raise();
    if (!std::exchange(activationAskedFor_, false))
        activateWindow();
}

void Form::focusActiveControl() {
    QWidget* control = focusWidget();
    if (!control)
        control = firstTabStop();
    if (control)
        control->setFocus(Qt::ActiveWindowFocusReason);
    else
        setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace shell
