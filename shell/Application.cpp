#include "shell/Application.h"

#include "core/Errors.h"
#include "records/Waiting.h"
#include "shell/Accessibility.h"
#include "shell/Display.h"
#include "shell/Form.h"
#include "shell/Looks.h"
#include "shell/MenuKeys.h"
#include "shell/Scale.h"
#include "shell/XSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {
namespace {

Application* current = nullptr;
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

class MessageBoxErrorBox : public ErrorBox {
  public:
    void show(const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        // A font dpi of its own scales the box as it scales the windows' contents.
        if (const double factor = scale::content(); factor != 1.0) {
            const auto grown = [factor](int pixels) { return scale::scaled(pixels, factor); };
            const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
            box.setIconPixmap(
                box.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(grown(side)));
            if (QLayout* layout = box.layout()) {
                const QMargins margins = layout->contentsMargins();
                layout->setContentsMargins(grown(margins.left()), grown(margins.top()),
                                           grown(margins.right()), grown(margins.bottom()));
                layout->setSpacing(grown(layout->spacing()));
            }
            for (QAbstractButton* button : box.buttons())
                button->setMinimumSize(grown(75), grown(25));
        }
        // Wide enough for the whole caption beside the window manager's buttons.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(box.fontMetrics().horizontalAdvance(caption) + 120);
        // Ctrl+C takes the message along, as the old platform's boxes did.
        const QShortcut copy(QKeySequence::Copy, &box,
                             [&text] { QGuiApplication::clipboard()->setText(text); });
        // On Wayland the box is a child of the window in front, as a called window is of its
        // caller, so that the compositor keeps it above that window.
        const auto& stack = Application::instance().stack();
        if (display::onWaylandCompositor() && !stack.empty()) {
            box.winId();
            box.windowHandle()->setTransientParent(stack.back()->windowHandle());
        }
        box.exec();
    }
};

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isKeyEvent(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
           type == QEvent::ShortcutOverride || type == QEvent::Shortcut ||
           type == QEvent::InputMethod;
}

} // namespace

QString typedText(const QKeyEvent& event) {
    if (!event.text().isEmpty())
        return event.text();
    // With Alt held some keyboards report the key alone; the letter's case comes from Shift.
    const int key = event.key();
    if (key <= 0 || key > 0xFFFF)
        return {};
    const QChar letter(key);
    return event.modifiers() & Qt::ShiftModifier ? QString(letter.toUpper())
                                                 : QString(letter.toLower());
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

class Application::InputFilter : public QObject {
  public:
    explicit InputFilter(Application& application)
        : application_(application) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt would first close every window, running their close handlers, and give up at the
        // first window that refuses; the end of the session halts before any of that.
        if (event->type() == QEvent::Quit && watched == qApp) {
            application_.guard([this] { application_.Halt(); });
            return true;
        }
        if (event->type() == QEvent::WindowActivate) {
            application_.handOnActivation(watched);
            return false;
        }
        return application_.swallowsInput(watched, event);
    }

  private:
    Application& application_;
};

// The wait for another copy's rewrite runs the event loop, so that the windows repaint, with the
// wait cursor. The player's input stays queued meanwhile: it reaches the window it was meant for
// once the handler is done. What else comes may run, a signal's halt among it: the wait comes
// before the rewrite has made anything that the halt would leave behind.
class Application::LockWaiting : public records::Waiting {
  public:
    explicit LockWaiting(Application& application)
        : application_(application) {}

    void begin() override {
        application_.waitingForAnotherCopy_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void pause(std::chrono::milliseconds duration) override {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    void end() override {
        QApplication::restoreOverrideCursor();
        application_.waitingForAnotherCopy_ = false;
    }

  private:
    Application& application_;
};

Application::Application()
    : errorBox_(std::make_unique<MessageBoxErrorBox>())
    , filter_(std::make_unique<InputFilter>(*this))
    , lockWaiting_(std::make_unique<LockWaiting>(*this)) {
    current = this;
    records::installWaiting(lockWaiting_.get());
    installAccessibility();
    followXSettings();
    // The program ends by the halt alone, never because Qt saw its last window go.
    QApplication::setQuitOnLastWindowClosed(false);
    // Menus and message boxes in the windows' own font, scaled as their contents are.
    QFont font = fonts::window();
    font.setPixelSize(scale::scaled(font.pixelSize(), scale::content()));
    QApplication::setFont(font);
    looks::install();
    qApp->installEventFilter(filter_.get());
    // after the input filter, so that it sees every key first
    keepMenusFromLateAlt();
    watchTerminationSignals();
    // Logging off or shutting down ends the loop: the session manager's "die" arrives as a Quit
    // event (see the filter). Its save requests are no end: they also come for checkpoints.
    // (The filter is the context, so that the connection ends with this object.)
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, filter_.get(),
                     [this] { guard([this] { Halt(); }); });
}

Application::~Application() {
    records::installWaiting(nullptr);
    qApp->removeEventFilter(filter_.get());
    stack_.clear();
    focusWindow_ = nullptr;
    // Windows go in reverse creation order; their global pointers with them.
    while (!forms_.empty()) {
        forms_.pop_back();
        forgetters_.back()();
        forgetters_.pop_back();
    }
    current = nullptr;
}

Application& Application::instance() {
    return *current;
}

void Application::adopt(std::unique_ptr<Form> form, std::function<void()> forget) {
    forms_.push_back(std::move(form));
    forgetters_.push_back(std::move(forget));
}

int Application::Run() {
    qApp->exec();
    Halt();
}

void Application::Halt() {
    if (haltHandler_) {
        haltHandler_();
        throw Halted{};
    }
    for (const auto& form : forms_)
        form->QWidget::hide();
    std::fflush(nullptr);
    std::_Exit(0);
}

void Application::setErrorBox(std::unique_ptr<ErrorBox> box) {
    errorBox_ = std::move(box);
}

void Application::guard(const std::function<void()>& handler) {
    QString failure;
    bool failed = false;
    ++guardDepth_;
    try {
        handler();
    } catch (const Halted&) {
        if (--guardDepth_ > 0)
            throw;
        return;
    } catch (const core::Exception& error) {
        failed = true;
        failure = error.message();
    } catch (const std::exception& error) {
        failed = true;
        failure = QString::fromLocal8Bit(error.what());
    }
    --guardDepth_;
    if (failed)
        showError(failure);
}

void Application::showError(const QString& message) {
    errorBox_->show(Title, errorBoxText(message));
}

void Application::raiseToTop(Form* form) {
    removeFromStack(form);
    stack_.push_back(form);
}

void Application::removeFromStack(Form* form) {
    std::erase(stack_, form);
}

Form* Application::topmostEnabled() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if ((*it)->Enabled())
            return *it;
    return nullptr;
}

void Application::enterFocus(Form* form) {
    const bool entering = focusWindow_ != form;
    focusWindow_ = form;
    raiseToTop(form);
    form->focusActiveControl();
    form->syncWindowSystem();
    if (entering)
        guard([form] { form->FormActivate(); });
}

Form* Application::formOf(const QObject* object) const {
    if (const auto* widget = qobject_cast<const QWidget*>(object))
        return dynamic_cast<Form*>(widget->window());
    if (const auto* window = qobject_cast<const QWindow*>(object)) {
        for (const auto& form : forms_)
            if (form->windowHandle() == window)
                return form.get();
    }
    return nullptr;
}

bool Application::swallowsInput(QObject* object, const QEvent* event) const {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && !isInputEvent(type))
        return false;
    Form* form = formOf(object);
    if (!form)
        return false;
    // Keys typed into a window that a handler hid before they came are the hidden window's
    // alone.
    if (!form->Enabled() || (!form->isVisible() && isKeyEvent(type))) {
        if (type == QEvent::ShortcutOverride)
            const_cast<QEvent*>(event)->accept();
        return true;
    }
    // Alt with an access letter clicks the button before any control can take the key.
    if (type == QEvent::KeyPress && qobject_cast<QWidget*>(object)) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((modifiers == Qt::AltModifier || modifiers == (Qt::AltModifier | Qt::ShiftModifier)) &&
            !key->isAutoRepeat())
            return form->clickAccessKey(typedText(*key));
    }
    return false;
}

// The window system activated a window that is waiting for a called window: hand the
// activation on to the window in front of it. Nothing of ours runs. Qt passes the event on to
// every control of the window as well; the window alone answers.
void Application::handOnActivation(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || !widget->isWindow())
        return;
    const Form* form = formOf(widget);
    if (!form || form->Enabled())
        return;
    if (Form* front = topmostEnabled()) {
        ++activationsHandedOn_;
        front->syncWindowSystem();
    }
}

void Application::watchTerminationSignals() {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] { Halt(); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace shell
