#include "shell/Application.h"

#include "shell/Accessibility.h"
#include "shell/Errors.h"
#include "shell/Form.h"
#include "shell/Looks.h"
#include "shell/Waiting.h"
#include "shell/XSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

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
        if (const double scale = fonts::contentScale(); scale != 1.0) {
            const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
            box.setIconPixmap(box.style()
                                  ->standardIcon(QStyle::SP_MessageBoxCritical)
                                  .pixmap(qRound(side * scale)));
            if (QLayout* layout = box.layout()) {
                const QMargins margins = layout->contentsMargins();
                layout->setContentsMargins(
                    qRound(margins.left() * scale), qRound(margins.top() * scale),
                    qRound(margins.right() * scale), qRound(margins.bottom() * scale));
                layout->setSpacing(qRound(layout->spacing() * scale));
            }
            for (QAbstractButton* button : box.buttons())
                button->setMinimumSize(qRound(75 * scale), qRound(25 * scale));
        }
        // Wide enough for the whole caption beside the window manager's buttons.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(box.fontMetrics().horizontalAdvance(caption) + 120);
        // Ctrl+C takes the message along, as the old platform's boxes did.
        const QShortcut copy(QKeySequence::Copy, &box,
                             [&text] { QGuiApplication::clipboard()->setText(text); });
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

// Qt aborts when the X server named by DISPLAY does not answer; it connects as this does.
// Where the server answers but refuses, libxcb writes the server's reason to stderr, in lines
// of its own with an empty one after; the reason is caught here, for the game's one line.
bool xDisplayAnswers(QByteArray& refusal) {
    int pipe[2];
    const int saved = ::dup(STDERR_FILENO);
    const bool catching = saved >= 0 && ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (catching)
        ::dup2(pipe[1], STDERR_FILENO);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (catching) {
        ::dup2(saved, STDERR_FILENO);
        ::close(pipe[1]);
        char buffer[512];
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            refusal.append(buffer, got);
        ::close(pipe[0]);
    }
    if (saved >= 0)
        ::close(saved);
    refusal = refusal.simplified();
    return answers;
}

// The compositor's socket, found as Wayland clients find it.
bool waylandAnswers() {
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        return false;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool answers =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

bool qtHasWayland() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

// A desktop's Qt integration (GTK's or GNOME's theme, Plasma's, qt6ct, the portal's) brings keys
// of its own (on GTK desktops Enter presses a focused radio button), a palette that reaches
// whatever the windows do not colour themselves, and, with GTK's theme, GTK's accessibility bridge
// beside Qt's: a second, empty application on the bus. The keys and looks are the game's own on
// every desktop: Qt's plain Unix theme. The screen's scale, the keyboard, the cursor theme and
// the X settings still come from the X server. Qt tries a plugin for every theme name the desktop
// suggests before its own themes, so the desktop's names must not be asked for at all.
void useQtsOwnTheme() {
    QGuiApplication::setDesktopSettingsAware(false);
    qputenv("QT_QPA_PLATFORMTHEME", "generic");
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
class Application::LockWaiting : public shell::Waiting {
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
    installWaiting(lockWaiting_.get());
    installAccessibility();
    takeXSettings();
    // The program ends by the halt alone, never because Qt saw its last window go.
    QApplication::setQuitOnLastWindowClosed(false);
    // Menus and message boxes in the windows' own font, scaled as their contents are.
    QFont font = fonts::window();
    font.setPixelSize(qRound(font.pixelSize() * fonts::contentScale()));
    QApplication::setFont(font);
    looks::install();
    qApp->installEventFilter(filter_.get());
    watchTerminationSignals();
    // Logging off or shutting down ends the loop: the session manager's "die" arrives as a Quit
    // event (see the filter). Its save requests are no end: they also come for checkpoints.
    // (The filter is the context, so that the connection ends with this object.)
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, filter_.get(),
                     [this] { guard([this] { Halt(); }); });
}

Application::~Application() {
    installWaiting(nullptr);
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

bool Application::prepareDisplay() {
    // The windows' pixels are logical ones: Qt's device-pixel ratio, unrounded, carries the
    // screen's scale (Xft.dpi, QT_SCREEN_SCALE_FACTORS), and the fonts scale on their own only
    // for a font dpi of their own.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    fonts::takeDpiSetting();
    useQtsOwnTheme();
    // QT_SCALE_FACTOR, as players set it for a 200 % screen, is the whole scale; Qt would
    // multiply it by the one it reads from Xft.dpi.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_FONT_DPI", "96");
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    QByteArray refusal;
    if (!display.isEmpty() && xDisplayAnswers(refusal)) {
        // The windows place themselves, which native Wayland does not allow.
        if (wayland)
            qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    // Without X the game still runs on the compositor itself, its windows placed by it.
    if (wayland && waylandAnswers() && qtHasWayland()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    if (!display.isEmpty() && !refusal.isEmpty())
        std::fprintf(stderr,
                     "rrrrr: the X display \"%s\" (DISPLAY) refused the connection: %s; start "
                     "the game in a desktop session.\n",
                     display.constData(), refusal.constData());
    else if (!display.isEmpty())
        std::fprintf(stderr,
                     "rrrrr: cannot reach the X display \"%s\" (DISPLAY); start the game in a "
                     "desktop session.\n",
                     display.constData());
    else if (!wayland)
        std::fputs("rrrrr: no X display (DISPLAY is not set); start the game in a desktop "
                   "session.\n",
                   stderr);
    else if (!waylandAnswers())
        std::fprintf(stderr,
                     "rrrrr: no X display (DISPLAY is not set), and no Wayland compositor "
                     "answers at \"%s\" (WAYLAND_DISPLAY); start the game in a desktop "
                     "session.\n",
                     qgetenv("WAYLAND_DISPLAY").constData());
    else
        std::fputs("rrrrr: this Wayland session has no X11 support (DISPLAY is not set); "
                   "install or enable XWayland.\n",
                   stderr);
    return false;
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
    } catch (const Exception& error) {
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
