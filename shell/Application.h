#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QSocketNotifier;

namespace shell {

class Form;

// Shows an error message to the player; tests put a recorder in its place.
class ErrorBox {
  public:
    virtual ~ErrorBox() = default;
    virtual void show(const QString& caption, const QString& text) = 0;
};

// The message as the error box shows it: a full stop is added after a last character
// that sorts after ".".
QString errorBoxText(const QString& message);

// The character a key event types, also for Alt combinations.
QString typedText(const QKeyEvent& event);

// Thrown by a halt that tests have replaced with a recorder, so that the halting handler's
// remaining steps still do not run. The outermost error boundary swallows it.
struct Halted {};

// The program: its title, its windows in creation order, the focus window and the stacking
// order. Activation handlers are driven from here, synchronously, never by Qt's own
// activation events, which only keep the window system in step.
class Application {
  public:
    // Needs a QApplication; owns the windows it creates until it is destroyed.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& instance();

    QString Title;

    // Creates one window, stores it in its global pointer and keeps it until the halt.
    template <class T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        adopt(std::move(form), [&reference] { reference = nullptr; });
    }
    const std::vector<std::unique_ptr<Form>>& forms() const { return forms_; }

    int Run();

    // Ends the process with exit code 0 at once; runs no handler and never returns.
    [[noreturn]] void Halt();
    void setHaltHandler(std::function<void()> handler) { haltHandler_ = std::move(handler); }
    void setErrorBox(std::unique_ptr<ErrorBox> box);

    // Runs one handler inside the error boundary.
    void guard(const std::function<void()>& handler);
    void showError(const QString& message);

    Form* focusWindow() const { return focusWindow_; }
    // While a rewrite of the data file waits for another copy of the game: the windows keep
    // painting, but take no input, and close requests are ignored.
    bool waitsForAnotherCopy() const { return waitingForAnotherCopy_; }
    // The visible windows, bottom first.
    const std::vector<Form*>& stack() const { return stack_; }
    // How often an activation of a disabled window was handed on to the window in front.
    int activationsHandedOn() const { return activationsHandedOn_; }

  private:
    friend class Form;
    void adopt(std::unique_ptr<Form> form, std::function<void()> forget);
    void raiseToTop(Form* form);
    void removeFromStack(Form* form);
    Form* topmostEnabled() const;
    void enterFocus(Form* form);
    Form* formOf(const QObject* object) const;
    bool swallowsInput(QObject* object, const QEvent* event) const;
    void handOnActivation(const QObject* object);
    void watchTerminationSignals();

    class InputFilter;
    class LockWaiting;
    std::vector<std::unique_ptr<Form>> forms_;
    std::vector<std::function<void()>> forgetters_;
    std::vector<Form*> stack_;
    Form* focusWindow_ = nullptr;
    int guardDepth_ = 0;
    int activationsHandedOn_ = 0;
    std::function<void()> haltHandler_;
    std::unique_ptr<ErrorBox> errorBox_;
    std::unique_ptr<InputFilter> filter_;
    std::unique_ptr<LockWaiting> lockWaiting_;
    bool waitingForAnotherCopy_ = false;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

} // namespace shell
