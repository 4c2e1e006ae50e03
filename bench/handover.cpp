// Times the hand-overs between the game's windows: from the input event that starts one to the
// first frame that the window taking over paints. The whole game runs in a scratch folder with
// its data file; the input comes as a player's does, through the windows' QWindow (QTest)
// offscreen and through the X server (xdotool, XTEST) on X.
//   handover full   every hand-over once, in one round of play, with a full data file
//   handover big    the main window's first show, the records window and back, with a 1 MB file
// Prints a line for each hand-over: its name, the nanoseconds from the input event to the end
// of the first frame, and the nanoseconds of these that passed before Qt had the event.
#include "FirstPaint.h"
#include "InProcessGame.h"
#include "Program.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit7.h"
#include "info/Unit8.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "shell/Application.h"
#include "shell/Display.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <valgrind/callgrind.h>
#include <vector>

namespace {

qint64 monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "handover: %s\n", what);
    std::fflush(stdout);
    std::_Exit(4);
}

// Once armed, the next input event of the trigger's type that reaches a window starts the
// clock, and the target window's next frame stops it.
class FrameClock : public bench::FrameApplication {
  public:
    using FrameApplication::FrameApplication;

    struct Span {
        qint64 total;
        qint64 beforeQt;
    };

    void arm(QEvent::Type trigger, const QWidget* target, std::function<void(Span)> done) {
        trigger_ = trigger;
        target_ = target;
        done_ = std::move(done);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (done_ && event->type() == trigger_ && receiver->isWindowType() && event->spontaneous())
            startAt(*static_cast<const QInputEvent*>(event));
        return FrameApplication::notify(receiver, event);
    }

  private:
    // An X event carries the X server's time of day in milliseconds, on the monotonic clock;
    // offscreen, the event is made at the moment it arrives.
    void startAt(const QInputEvent& event) {
        received_ = monotonicNow();
        start_ = platformName() == QLatin1String("xcb")
                     ? qint64{static_cast<quint32>(event.timestamp())} * 1'000'000
                     : received_;
        if (received_ < start_ - 1'000'000 || received_ - start_ > 1'000'000'000)
            fail("the input event's time stamp is not on the monotonic clock");
        trigger_ = QEvent::None;
        CALLGRIND_ZERO_STATS;
        watchFrame([this] { return target_; }, [this] { stop(); });
    }

    void stop() {
        const Span span{monotonicNow() - start_, received_ - start_};
        CALLGRIND_DUMP_STATS;
        const auto done = std::move(done_);
        done_ = nullptr;
        done(span);
    }

    QEvent::Type trigger_ = QEvent::None;
    const QWidget* target_ = nullptr;
    std::function<void(Span)> done_;
    qint64 start_ = 0;
    qint64 received_ = 0;
};

// A player's hands: QTest's events to the QWindow offscreen, xdotool's through the X server.
class Input {
  public:
    Input()
        : x_(QGuiApplication::platformName() == QLatin1String("xcb")) {}

    void press(const QWidget* control, QPoint at, Qt::MouseButton button) {
        if (!x_)
            return QTest::mousePress(windowOf(control), button, {}, inWindow(control, at));
        xdotool(moveTo(control, at) << "mousedown" << xButton(button));
    }

    void release(const QWidget* control, QPoint at, Qt::MouseButton button) {
        if (!x_)
            return QTest::mouseRelease(windowOf(control), button, {}, inWindow(control, at));
        xdotool({"mouseup", xButton(button)});
    }

    void click(const QWidget* control, QPoint at, Qt::MouseButton button) {
        if (!x_)
            return QTest::mouseClick(windowOf(control), button, {}, inWindow(control, at));
        xdotool(moveTo(control, at) << "click" << xButton(button));
    }

    // Keys go to the window that has the keyboard focus.
    void key(Qt::Key key, const QString& text, const char* keysym) {
        if (!x_) {
            QWindow* window = QGuiApplication::focusWindow();
            QTest::sendKeyEvent(QTest::Press, window, key, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, key, text, Qt::NoModifier);
            return;
        }
        xdotool({"key", QString::fromLatin1(keysym)});
    }

    void type(const QString& text) {
        if (!x_) {
            for (const QChar c : text)
                key(Qt::Key(QTest::asciiToKey(c.toLatin1())), QString(c), nullptr);
            return;
        }
        xdotool({"type", "--", text});
    }

    bool idle() const { return !running_; }

  private:
    static QWindow* windowOf(const QWidget* control) { return control->window()->windowHandle(); }
    static QPoint inWindow(const QWidget* control, QPoint at) {
        return control->mapTo(control->window(), at);
    }
    static QStringList moveTo(const QWidget* control, QPoint at) {
        const QPoint global = control->mapToGlobal(at);
        return {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())};
    }

    static QString xButton(Qt::MouseButton button) {
        return QString::number(button == Qt::LeftButton ? 1 : 3);
    }

    // One xdotool at a time, so that its events reach the X server in their order.
    void xdotool(const QStringList& arguments) {
        if (running_)
            fail("input sent before the last was through");
        running_ = new QProcess(qApp);
        QObject::connect(running_, &QProcess::finished, running_, [this] {
            running_->deleteLater();
            running_ = nullptr;
        });
        running_->start(QStringLiteral("xdotool"), arguments);
    }

    bool x_;
    QProcess* running_ = nullptr;
};

// One step of the round. A hand-over has a name, the input event that starts it and the window
// that takes over; a step without a name only leads to the next hand-over and is done once its
// outcome shows (a menu open, a button down, a text typed), so that the hand-over's event meets
// the program ready for it.
struct Step {
    const char* name = nullptr;
    std::function<void()> input = {};
    std::function<bool()> done = {};
    QEvent::Type trigger = QEvent::None;
    const QWidget* target = nullptr;
};

// Plays the steps one after the other, with a pause after each as a player makes.
class Player {
  public:
    Player(FrameClock& clock, Input& input, std::vector<Step> steps)
        : clock_(clock)
        , input_(input)
        , steps_(std::move(steps)) {}

    void start() { next(); }

  private:
    // Long enough for the window manager to have placed and activated a new window.
    static constexpr int Settle = 150;
    static constexpr int Poll = 5;

    void next() {
        if (!input_.idle())
            return QTimer::singleShot(Poll, [this] { next(); });
        if (current_ == steps_.size()) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        const Step& step = steps_[current_++];
        since_ = monotonicNow();
        measuring_ = step.name != nullptr;
        if (measuring_)
            clock_.arm(step.trigger, step.target,
                       [this](FrameClock::Span span) { measured(span); });
        step.input();
        QTimer::singleShot(Poll, [this, number = current_] { wait(number); });
    }

    void measured(FrameClock::Span span) {
        measuring_ = false;
        const Step& step = steps_[current_ - 1];
        if (shell::Application::instance().focusWindow() != step.target)
            fail(step.name);
        std::printf("%s\t%lld\t%lld\n", step.name, static_cast<long long>(span.total),
                    static_cast<long long>(span.beforeQt));
        QTimer::singleShot(Settle, [this] { next(); });
    }

    // Until the step's input has been sent and has shown its outcome, or its frame.
    void wait(std::size_t number) {
        if (number != current_)
            return;
        const Step& step = steps_[current_ - 1];
        // Under valgrind everything takes some fifty times as long.
        const qint64 patience = RUNNING_ON_VALGRIND ? 60'000'000'000 : 3'000'000'000;
        if (monotonicNow() - since_ > patience) {
            std::fprintf(stderr, "handover: step %zu of %zu\n", current_, steps_.size());
            fail(step.name ? step.name : "a step on the way");
        }
        if (!step.name && input_.idle() && (!step.done || step.done()))
            return QTimer::singleShot(Settle, [this] { next(); });
        if (!step.name || measuring_)
            QTimer::singleShot(Poll, [this, number] { wait(number); });
    }

    FrameClock& clock_;
    Input& input_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    qint64 since_ = 0;
    bool measuring_ = false;
};

using Place = std::function<QPoint()>;

Place centreOf(const QWidget* control) {
    return [control] { return control->rect().center(); };
}

// The round of play: the steps that lead to each hand-over and the hand-over's input event.
// The windows and the input exist already and outlive the steps; places are taken when the
// step comes.
class Round {
  public:
    explicit Round(Input& input)
        : input_(input) {}

    std::vector<Step> steps;

    // Until the window is shown, active in the window system, and exposed.
    void ready(const QWidget* window) {
        steps.push_back({.input = [] {},
                         .done =
                             [window] {
                                 return window->isActiveWindow() &&
                                        window->windowHandle()->isExposed();
                             }});
    }

    // The left button pressed on a button, and released as the hand-over.
    void click(const char* name, const QAbstractButton* button, const QWidget* target) {
        const Place at = centreOf(button);
        steps.push_back(
            {.input = [input = &input_, button, at] { input->press(button, at(), Qt::LeftButton); },
             .done = [button] { return button->isDown(); }});
        handOver(
            name, [input = &input_, button, at] { input->release(button, at(), Qt::LeftButton); },
            QEvent::MouseButtonRelease, target);
    }

    // A command of the menu that a click on `opener` pops up, pressed and released.
    void menu(const char* name, const QWidget* opener, const Place& at, Qt::MouseButton button,
              const QMenu* menu, QAction* command, const QWidget* target) {
        steps.push_back(
            {.input = [input = &input_, opener, at, button] { input->click(opener, at(), button); },
             .done = [menu] { return menu->isVisible(); }});
        const Place item = [menu, command] { return menu->actionGeometry(command).center(); };
        steps.push_back(
            {.input = [input = &input_, menu, item] { input->press(menu, item(), Qt::LeftButton); },
             .done = [menu, command] { return menu->activeAction() == command; }});
        handOver(
            name, [input = &input_, menu, item] { input->release(menu, item(), Qt::LeftButton); },
            QEvent::MouseButtonRelease, target);
    }

    void mainMenu(const char* name, const QMenu* menu, QAction* command, const QWidget* target) {
        const QMenuBar* bar = Form1->menuBar();
        this->menu(
            name, bar, [bar, menu] { return bar->actionGeometry(menu->menuAction()).center(); },
            Qt::LeftButton, menu, command, target);
    }

    // Typed into an empty field.
    void type(const QLineEdit* field, const std::function<QString()>& text) {
        steps.push_back({.input = [input = &input_, text] { input->type(text()); },
                         .done = [field, text] { return field->text() == text(); }});
    }

    void key(const char* name, Qt::Key key, const QString& text, const char* keysym,
             const QWidget* target) {
        handOver(
            name, [input = &input_, key, text, keysym] { input->key(key, text, keysym); },
            QEvent::KeyPress, target);
    }

    void enter(const char* name, const QWidget* target) {
        key(name, Qt::Key_Return, QStringLiteral("\r"), "Return", target);
    }

  private:
    void handOver(const char* name, std::function<void()> input, QEvent::Type trigger,
                  const QWidget* target) {
        steps.push_back(
            {.name = name, .input = std::move(input), .trigger = trigger, .target = target});
        ready(target);
    }

    Input& input_;
};

// A guess that is never the secret, which is never negative.
QString miss() {
    return QStringLiteral("-5");
}

std::vector<Step> fullRound(Input& input) {
    Round round(input);
    const Place levelChoiceBackground = [] { return QPoint(97, 284); };
    const Place mainBackground = [] { return QPoint(20, 120); };
    const auto secret = [] { return QString::number(Form1->secretNumber); };
    round.ready(Form2);
    round.menu("level choice → about, its first show (context menu)", Form2->client(),
               levelChoiceBackground, Qt::RightButton, Form2->PopupMenu1, Form2->N1, Form5);
    round.click("about → level choice (OK)", Form5->BitBtn1, Form2);
    round.click("level choice → splash (OK)", Form2->BitBtn1, Form7);
    round.key("splash → main, its first show (a typed key)", Qt::Key_A, QStringLiteral("a"), "a",
              Form1);
    round.type(Form1->pole, miss);
    round.click("main: a move (OK → the answer painted)", Form1->BitBtn1, Form1);
    round.mainMenu("main → records (menu), 16 lines of long names", Form1->N1, Form1->N5, Form3);
    round.click("records → main (OK)", Form3->BitBtn1, Form1);
    round.mainMenu("main → about (menu), shown before", Form1->N2, Form1->N7, Form5);
    round.click("about → main (OK)", Form5->BitBtn1, Form1);
    round.mainMenu("main → help (menu)", Form1->N2, Form1->N8, Form6);
    round.click("help → main (OK)", Form6->BitBtn1, Form1);
    round.menu("main → hint (context menu)", Form1->client(), mainBackground, Qt::RightButton,
               Form1->popupmenu, Form1->N10, Form8);
    round.click("hint → main (OK)", Form8->BitBtn1, Form1);
    round.type(Form1->pole, miss);
    round.enter("main: a move (Enter → the answer painted)", Form1);
    round.type(Form1->pole, secret);
    round.enter("main → record entry (Enter, a new best)", Form4);
    round.type(Form4->Edit1, [] { return QStringLiteral("Tester"); });
    round.click("record entry → main (OK, the record stored)", Form4->BitBtn1, Form1);
    round.mainMenu("main → level choice (menu)", Form1->N1, Form1->N4, Form2);
    round.click("level choice → main (OK)", Form2->BitBtn1, Form1);
    return round.steps;
}

std::vector<Step> bigRound(Input& input) {
    Round round(input);
    round.ready(Form2);
    round.click("level choice → splash (OK), 1 MB data file", Form2->BitBtn1, Form7);
    round.key("splash → main, its first show (a typed key), 1 MB data file", Qt::Key_A,
              QStringLiteral("a"), "a", Form1);
    round.mainMenu("main → records (menu), 1 MB data file", Form1->N1, Form1->N5, Form3);
    round.click("records → main (OK), 1 MB data file", Form3->BitBtn1, Form1);
    return round.steps;
}

// Windows-1251 bytes of a text of Latin and basic Cyrillic letters.
QByteArray windows1251(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text)
        bytes += c.unicode() >= 0x410 && c.unicode() <= 0x44f ? char(c.unicode() - 0x410 + 0xc0)
                                                              : c.toLatin1();
    return bytes;
}

QByteArray dataFile(const std::function<QString(int level)>& name) {
    QByteArray bytes;
    for (int level = 1; level <= 8; ++level)
        bytes += windows1251(name(level)) + "\r\n" + QByteArray::number(10 * level + 5) + "\r\n";
    return bytes + "2\r\n" + windows1251(QStringLiteral("DATA fail of 'Числовик'  //// . ,")) +
           "\r\n   ....\r\nEND.\r\n";
}

// Every level held, by names too long for a row of the records window.
QByteArray fullDataFile() {
    return dataFile([](int level) {
        return QStringLiteral("Победитель уровня %1 с именем длиннее строки таблицы рекордов")
            .arg(level);
    });
}

QByteArray bigDataFile() {
    return dataFile([](int level) {
        return QString::number(level) + QStringLiteral("Очень длинное имя").repeated(1 << 13);
    });
}

} // namespace

int main(int argc, char* argv[]) {
    const QByteArray kind = argc == 2 ? argv[1] : "";
    if (kind != "full" && kind != "big") {
        std::fprintf(stderr, "usage: %s full | big\n", argv[0]);
        return 2;
    }
    if (!shell::display::prepare())
        return 1;
    FrameClock qt(argc, argv);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    bench::writeDataFile(kind == "full" ? fullDataFile() : bigDataFile());
    shell::Application application;
    application.setErrorBox(bench::fatalErrorBox());
    CreateForms(application);
    Input input;
    Player player(qt, input, kind == "full" ? fullRound(input) : bigRound(input));
    player.start();
    return application.Run();
}
