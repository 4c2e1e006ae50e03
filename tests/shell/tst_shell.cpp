/*
 * Drives the window shell through real Qt events and checks what its windows and controls do in
 * answer. Every test works on two probe windows, a and b, which init creates hidden in a freshly
 * started shell. A test shows them, sends focus changes, keys, clicks or closes, and then compares
 * the probes' counters with the expected numbers. Errors and halts do not escape: the fixture
 * collects them in its errors list and halts count. Functions ending in _data supply rows, and the
 * test of the same name runs once for each row.
 */
#include "GameFixture.h"
#include "core/Errors.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QCloseEvent>
#include <QSessionManager>
#include <QTest>
#include <QWindow>
#include <optional>

using namespace shell;

namespace {

// A window that counts what the shell runs in it.
class Probe : public Form {
  public:
    // The outer size of the next probe made.
    static inline QSize nextOuter{240, 160};

    // Takes no argument, so the outer size has to come in through nextOuter. The click handlers
    // only count; a test may put its own handler in their place.
    Probe()
        : Form({.caption = QStringLiteral("probe"),
                .outerSize = nextOuter,
                .background = Qt::darkCyan}) {
        // The order of creation matters: Tab walks edit, the three buttons and then memo, and
        // tabOrderWrapsAndSkipsUnselectedRadios expects just that.
        edit = new Edit(client(), {8, 8, 100, 21});
        ok = new Button(client(), {8, 40, 75, 25}, ButtonKind::OK);
        quit = new Button(client(), {90, 40, 75, 25}, ButtonKind::None, QStringLiteral("&Quit"));
        // The letter after the ampersand is the Cyrillic capital, not a Latin B. accessKeys
        // depends on it.
        exit = new Button(client(), {8, 70, 105, 25}, ButtonKind::None, QStringLiteral("&Выход"));
        memo = new Memo(client(), {8, 100, 150, 30}, ScrollBars::None);
        ok->OnClick = [this] { ++okClicks; };
        quit->OnClick = [this] { ++quitClicks; };
        exit->OnClick = [this] { ++exitClicks; };
    }

    Edit* edit;
    Button* ok;
    Button* quit;
    Button* exit;
    Memo* memo;
    int activations = 0;
    int closes = 0;
    int okClicks = 0;
    int quitClicks = 0;
    int exitClicks = 0;
    std::function<void()> onActivate;
    std::function<void()> onHide;

  protected:
    // Counts before the callback runs, so an activation whose callback throws is counted too.
    void FormActivate() override {
        ++activations;
        if (onActivate)
            onActivate();
    }
    void FormClose() override { ++closes; }
    // The base class handles the event first. onHide then sees the other windows as they are at
    // the moment of hiding, which is how returnActivatesTheCallerOnce tells the two orders apart.
    void hideEvent(QHideEvent* event) override {
        Form::hideEvent(event);
        if (onHide)
            onHide();
    }
};

// Sends key code and text separately, straight to the target. That allows a letter such as a
// Cyrillic one, whose text cannot be derived from a Latin key name.
void sendKey(QWidget* target, Qt::Key key, const QString& text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Press, target, key, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, target, key, text, modifiers);
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so no counter
// or window state carries over from one row to the next.
class ShellTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    // Runs after a failed check as well, where the test function has returned early.
    void cleanup() { shell.stop(); }

    void activationRunsInsideShowAndHide();
    void noActivationForTheFocusWindow();
    void hideWithoutEnabledWindowActivatesNothing();
    void returnActivatesTheCallerOnce_data();
    void returnActivatesTheCallerOnce();
    void focusingHiddenOrDisabledWindowFails_data();
    void focusingHiddenOrDisabledWindowFails();
    void errorInActivationEndsOnlyTheActivation();
    void errorBoxText_data();
    void errorBoxText();
    void haltEndsEveryNestedHandler();
    void haltAtTheSessionsEndOnly_data();
    void haltAtTheSessionsEndOnly();
    void disabledWindowTakesNoInputAndLooksTheSame();
    void clickOnDisabledCallerHandsOnOnce();
    void closeRunsHandlerThenHides();
    void enter_data();
    void enter();
    void spaceClicksFocusedButton();
    void outlineGoesWhereEnterGoes_data();
    void outlineGoesWhereEnterGoes();
    void disablingTheFocusedButtonFocusesNoOtherButton_data();
    void disablingTheFocusedButtonFocusesNoOtherButton();
    void accessKeys_data();
    void accessKeys();
    void tabOrderWrapsAndSkipsUnselectedRadios();
    void placement();

  private:
    Probe* make(const QString& caption, QSize outer = {240, 160});
    ShellFixture shell;
    // Room for four probes in one test: init takes two places, which leaves two for the test
    // itself. make does not check the bound, so a test that needs more must enlarge the array.
    std::array<Probe*, 4> slots_{};
    std::size_t used_ = 0;
    Probe* a = nullptr;
    Probe* b = nullptr;
};

Probe* ShellTest::make(const QString& caption, QSize outer) {
    // A reference, because CreateForm stores the new window through it; the lines below already
    // use the result.
    Probe*& probe = slots_[used_++];
    // Must come before CreateForm, whose constructor call reads it. The value is static and would
    // otherwise still be that of the previous probe.
    Probe::nextOuter = outer;
    shell.application->CreateForm(probe);
    probe->setWindowTitle(caption);
    return probe;
}

void ShellTest::init() {
    // The places are used again from the start; without this the third test would run past the end
    // of the array.
    used_ = 0;
    shell.start();
    a = make(QStringLiteral("a"));
    b = make(QStringLiteral("b"));
}

// Nothing waits between a call and its check, so the activation must be over when Show or Hide
// returns. Window a counts 1 for its own Show and 2 when b hides and the focus falls back to it.
void ShellTest::activationRunsInsideShowAndHide() {
    a->Show();
    QCOMPARE(a->activations, 1);
    b->Show();
    QCOMPARE(b->activations, 1);
    QCOMPARE(shell.application->focusWindow(), b);
    b->Hide();
    QCOMPARE(a->activations, 2);
    QCOMPARE(shell.application->focusWindow(), a);
}

// Once shown, a is the focus window. Asking for the focus again, or moving it among its controls,
// is no change of window and leaves the count at 1.
void ShellTest::noActivationForTheFocusWindow() {
    a->Show();
    a->SetFocus();
    a->FocusControl(a->edit);
    QCOMPARE(a->activations, 1);
    // Qt's own activation events, however they come, run nothing.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(a, &activate);
    // Gives queued events time to arrive, so that a late activation would still be caught by the
    // next check.
    QTest::qWait(20);
    QCOMPARE(a->activations, 1);
}

// The only other window is disabled when b hides, so the shell is left with no focus window at
// all. Once a is enabled and asks for the focus, its second activation comes.
void ShellTest::hideWithoutEnabledWindowActivatesNothing() {
    a->Show();
    a->SetEnabled(false);
    b->Show();
    b->Hide();
    QCOMPARE(a->activations, 1);
    QVERIFY(!shell.application->focusWindow());
    a->SetEnabled(true);
    a->SetFocus();
    QCOMPARE(a->activations, 2);
    QVERIFY(a->Active());
}

// The two orders differ in what the caller looks like while b is hiding: still disabled with
// HideFirst, already enabled with EnableFirst.
void ShellTest::returnActivatesTheCallerOnce_data() {
    QTest::addColumn<ReturnOrder>("order");
    QTest::addColumn<bool>("callerEnabledAtHide");
    QTest::newRow("hide first") << ReturnOrder::HideFirst << false;
    QTest::newRow("enable first") << ReturnOrder::EnableFirst << true;
}

// Whatever the order, the end state is the same: b hidden, a enabled and active, with one
// activation from its Show and one from the return. A second one on the way back would make the
// count 3.
void ShellTest::returnActivatesTheCallerOnce() {
    QFETCH(ReturnOrder, order);
    QFETCH(bool, callerEnabledAtHide);
    a->Show();
    a->SetEnabled(false);
    b->Show();
    // Stays empty if b never hides. An empty optional equals neither true nor false, so that case
    // fails the comparison instead of passing for "disabled".
    std::optional<bool> enabledAtHide;
    b->onHide = [this, &enabledAtHide] { enabledAtHide = a->Enabled(); };
    b->ReturnTo(*a, order);
    QCOMPARE(enabledAtHide, callerEnabledAtHide);
    QVERIFY(!b->Visible());
    QVERIFY(a->Enabled());
    QVERIFY(a->Active());
    QCOMPARE(a->activations, 2);
    QCOMPARE(b->activations, 1);
}

void ShellTest::focusingHiddenOrDisabledWindowFails_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("hidden") << false << true;
    QTest::newRow("disabled") << true << false;
    QTest::newRow("hidden and disabled") << false << false;
}

void ShellTest::focusingHiddenOrDisabledWindowFails() {
    QFETCH(bool, shown);
    QFETCH(bool, enabled);
    b->Show();
    if (shown)
        a->Show();
    a->SetEnabled(enabled);
    // In the row that shows a, the focus went there. It returns to b first, so that the guarded
    // call really asks for a change of window.
    b->SetFocus();
    // Taken only now, because showing a has already activated it once in one of the rows.
    const int before = a->activations;
    shell.application->guard([this] { a->SetFocus(); });
    QCOMPARE(shell.errors,
             QStringList{QStringLiteral("Cannot focus a disabled or invisible window.")});
    QCOMPARE(a->activations, before);
}

// The error thrown in b's activation is reported inside Show and goes no further: the guarded
// handler carries on with its next step and b stays visible. Exactly one message arrives, with its
// full stop.
void ShellTest::errorInActivationEndsOnlyTheActivation() {
    a->Show();
    bool stepAfterShow = false;
    b->onActivate = [] { throw core::InOutError::withCode(core::FileAccessDenied); };
    shell.application->guard([&] {
        b->Show();
        stepAfterShow = true;
    });
    QVERIFY(stepAfterShow);
    QVERIFY(b->Visible());
    QCOMPARE(shell.errors, QStringList{QStringLiteral("File access denied.")});
}

// A full stop is added when the last character sorts after it. The full stop is 46: "3" (51) and
// "?" (63) lie above and get one, while "-" (45) and ")" (41) lie below and do not. A text already
// ending in a full stop and an empty text stay as they are.
void ShellTest::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found"
                            << "File not found.";
    QTest::newRow("digit") << "I/O error 103"
                           << "I/O error 103.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("question mark sorts after") << "Why?"
                                               << "Why?.";
    QTest::newRow("hyphen sorts before") << "a-"
                                         << "a-";
    QTest::newRow("bracket sorts before") << "(x)"
                                          << "(x)";
    QTest::newRow("cyrillic") << "Ошибка"
                              << "Ошибка.";
    QTest::newRow("empty") << ""
                           << "";
}

void ShellTest::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(shell::errorBoxText(message), shown);
}

// Halt leaves both guards at once, so neither line after it runs. It is no error: the list of
// messages stays empty, and one halt is counted despite the nesting.
void ShellTest::haltEndsEveryNestedHandler() {
    bool innerGoesOn = false;
    bool outerGoesOn = false;
    shell.application->guard([&] {
        shell.application->guard([&] {
            shell.application->Halt();
            innerGoesOn = true;
        });
        outerGoesOn = true;
    });
    QCOMPARE(shell.halts, 1);
    QVERIFY(!innerGoesOn);
    QVERIFY(!outerGoesOn);
    QVERIFY(shell.errors.isEmpty());
}

// The ways in which a session's events reach the application. The first two leave the program
// running, the last two halt it.
enum class SessionEvent { CommitData, SaveState, Quit, AboutToQuit };
Q_DECLARE_METATYPE(SessionEvent)

void ShellTest::haltAtTheSessionsEndOnly_data() {
    QTest::addColumn<SessionEvent>("event");
    QTest::addColumn<int>("halts");
    // A session manager asks for data and state at every checkpoint, not only at the log-out.
    QTest::newRow("commit data at a checkpoint") << SessionEvent::CommitData << 0;
    QTest::newRow("save state at a checkpoint") << SessionEvent::SaveState << 0;
    // Its "die" is a Quit event sent to the application.
    QTest::newRow("the session manager's die") << SessionEvent::Quit << 1;
    QTest::newRow("the loop ends") << SessionEvent::AboutToQuit << 1;
}

void ShellTest::haltAtTheSessionsEndOnly() {
    QFETCH(SessionEvent, event);
    a->Show();
    b->Show();
    // The requests take a reference to a session manager, so the application's own one is looked
    // up among its children and checked before use.
    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    switch (event) {
    case SessionEvent::CommitData:
        emit qApp->commitDataRequest(*manager);
        break;
    case SessionEvent::SaveState:
        emit qApp->saveStateRequest(*manager);
        break;
    case SessionEvent::Quit: {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        break;
    }
    case SessionEvent::AboutToQuit:
        // aboutToQuit is a private signal of Qt and cannot be emitted from here, so it is invoked
        // by name. The direct connection makes its slots run before the checks below.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        break;
    }
    QFETCH(int, halts);
    QCOMPARE(shell.halts, halts);
    // The halt runs no handler: no window was closed on the way.
    QCOMPARE(a->closes + b->closes, 0);
    QVERIFY(a->Visible() && b->Visible());
    QVERIFY(shell.errors.isEmpty());
}

// Takes a picture of the enabled window and compares it with the disabled one, before and after
// trying each way in: mouse, typing, Space, an access key, and closing by window and by event.
void ShellTest::disabledWindowTakesNoInputAndLooksTheSame() {
    a->Show();
    a->edit->setText(QStringLiteral("x"));
    QVERIFY(QTest::qWaitForWindowExposed(a, patienceMs));
    const QImage before = a->grab().toImage();
    a->SetEnabled(false);
    QCOMPARE(a->grab().toImage(), before);

    // Real clicks come through the window, which is where they must stop: a click sent to
    // the widget itself has already moved the focus before any filter runs.
    const QPoint onOk = a->ok->mapTo(a, QPoint(5, 5));
    QTest::mouseClick(a->windowHandle(), Qt::LeftButton, {}, onOk);
    QTest::keyClick(a->edit, Qt::Key_Y);
    QTest::keyClick(a->ok, Qt::Key_Space);
    sendKey(a->edit, Qt::Key_Q, QStringLiteral("q"), Qt::AltModifier);
    a->windowHandle()->close();
    QCloseEvent close;
    QApplication::sendEvent(a, &close);

    QCOMPARE(a->okClicks, 0);
    QCOMPARE(a->quitClicks, 0);
    QCOMPARE(a->edit->text(), QStringLiteral("x"));
    QCOMPARE(a->closes, 0);
    QVERIFY(a->Visible());
    QCOMPARE(a->grab().toImage(), before);

    a->SetEnabled(true);
    // The same click at the same point now counts. This shows that the point does hit the button,
    // and that the zero above came from the disabling.
    QTest::mouseClick(a->windowHandle(), Qt::LeftButton, {}, onOk);
    QCOMPARE(a->okClicks, 1);
}

// The window system activates the caller the player clicked; Qt tells each of its controls.
void ShellTest::clickOnDisabledCallerHandsOnOnce() {
    a->Show();
    a->SetEnabled(false);
    b->Show();
    // b must be active in the window system first; otherwise the last wait could not tell that it
    // became active again.
    QVERIFY(QTest::qWaitForWindowActive(b, patienceMs));
    a->windowHandle()->requestActivate();
    // The window system answers in its own time, so the test waits for the first hand-over and
    // then for b to be active again. Only then does the exact count of 1 mean something.
    QTRY_VERIFY_WITH_TIMEOUT(shell.application->activationsHandedOn() > 0, patienceMs);
    QVERIFY(QTest::qWaitForWindowActive(b, patienceMs));
    QCOMPARE(shell.application->activationsHandedOn(), 1);
    QCOMPARE(shell.application->focusWindow(), b);
    // Handing the window system's activation on to b is no new activation for the shell, so b's
    // handler does not run again.
    QCOMPARE(b->activations, 1);
}

// A close from the window system runs FormClose once and hides b, and the focus falls back to a as
// after Hide: 1 activation from Show, 2 now.
void ShellTest::closeRunsHandlerThenHides() {
    a->Show();
    b->Show();
    b->windowHandle()->close();
    QCOMPARE(b->closes, 1);
    QVERIFY(!b->Visible());
    QCOMPARE(a->activations, 2);
}

// Names the control that is to have the focus. Rows cannot hold the widgets themselves, because Qt
// Test fills the table before init creates the window.
enum class Focus { Edit, Quit, Memo };
Q_DECLARE_METATYPE(Focus)

void ShellTest::enter_data() {
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("okClicks");
    QTest::addColumn<int>("quitClicks");
    // The click counts in these rows are for one key press; the test presses two keys and doubles
    // them.
    QTest::newRow("field clicks default")
        << Focus::Edit << true << Qt::KeyboardModifiers() << 1 << 0;
    QTest::newRow("disabled default") << Focus::Edit << false << Qt::KeyboardModifiers() << 0 << 0;
    QTest::newRow("shift held") << Focus::Edit << true << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                << 0 << 0;
    QTest::newRow("ctrl held") << Focus::Edit << true << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << 0 << 0;
    QTest::newRow("focused button") << Focus::Quit << true << Qt::KeyboardModifiers() << 0 << 1;
    QTest::newRow("text box takes it") << Focus::Memo << true << Qt::KeyboardModifiers() << 0 << 0;
}

// Return and the keypad's Enter must do the same. With the field focused and the default button
// enabled, the row's 1 becomes 2 clicks on ok; with quit focused, ok gets 0 and quit 2.
void ShellTest::enter() {
    QFETCH(Focus, focus);
    QFETCH(bool, okEnabled);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    a->Show();
    a->ok->setEnabled(okEnabled);
    // The casts give the branches a common type: Edit, Button and Memo pointers do not convert to
    // one another.
    QWidget* target = focus == Focus::Edit   ? static_cast<QWidget*>(a->edit)
                      : focus == Focus::Quit ? static_cast<QWidget*>(a->quit)
                                             : a->memo;
    a->FocusControl(target);
    QTest::keyClick(target, Qt::Key_Return, modifiers);
    QTest::keyClick(target, Qt::Key_Enter, modifiers | Qt::KeypadModifier);
    QFETCH(int, okClicks);
    QFETCH(int, quitClicks);
    QCOMPARE(a->okClicks, 2 * okClicks);
    QCOMPARE(a->quitClicks, 2 * quitClicks);
}

// Space belongs to the button that has the focus, never to the default one, so ok stays at 0.
void ShellTest::spaceClicksFocusedButton() {
    a->Show();
    a->FocusControl(a->quit);
    QTest::keyClick(a->quit, Qt::Key_Space);
    QCOMPARE(a->quitClicks, 1);
    QCOMPARE(a->okClicks, 0);
}

// Follows the table for Enter: the outlined button is the one a plain Enter would click, and where
// Enter clicks nothing, no button is outlined.
void ShellTest::outlineGoesWhereEnterGoes_data() {
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<bool>("okOutlined");
    QTest::addColumn<bool>("quitOutlined");
    QTest::newRow("field: the default button") << Focus::Edit << true << true << false;
    QTest::newRow("field, default disabled") << Focus::Edit << false << false << false;
    QTest::newRow("focused button") << Focus::Quit << true << false << true;
    QTest::newRow("text box takes Enter") << Focus::Memo << true << false << false;
}

// As the player sees it: what the window last painted, after the focus came from elsewhere.
void ShellTest::outlineGoesWhereEnterGoes() {
    QFETCH(Focus, focus);
    QFETCH(bool, okEnabled);
    a->ok->setEnabled(okEnabled);
    a->Show();
    QVERIFY(QTest::qWaitForWindowExposed(a, patienceMs));
    QWidget* target = focus == Focus::Edit   ? static_cast<QWidget*>(a->edit)
                      : focus == Focus::Quit ? static_cast<QWidget*>(a->quit)
                                             : a->memo;
    // Puts the focus on some other control first, so that moving it to the target is a real change
    // and the buttons have to repaint for it.
    a->FocusControl(focus == Focus::Edit ? static_cast<QWidget*>(a->exit) : a->edit);
    QTest::qWait(20);
    a->FocusControl(target);
    QTest::qWait(20);
    // Reads the pixels already on the screen. Grabbing the widget would paint it afresh and hide a
    // repaint that never happened.
    const QImage shown = a->screen()->grabWindow(a->winId()).toImage();
    const auto outlined = [&](const Button* button) {
        // One pixel is enough: the middle of the left edge, which is (0, 12) in a button 25 high.
        // It has the text colour only when the outline is drawn.
        const QPoint leftEdge = button->mapTo(a, QPoint(0, button->height() / 2));
        return shown.pixelColor(leftEdge) == button->palette().color(QPalette::WindowText);
    };
    QFETCH(bool, okOutlined);
    QFETCH(bool, quitOutlined);
    QCOMPARE(outlined(a->ok), okOutlined);
    QCOMPARE(outlined(a->quit), quitOutlined);
}

void ShellTest::disablingTheFocusedButtonFocusesNoOtherButton_data() {
    QTest::addColumn<bool>("withField");
    QTest::newRow("the input field takes it") << true;
    QTest::newRow("no input field: no control takes it") << false;
}

// The button disables itself in its own click. Qt would by itself move the focus to the next
// control, here another button, and the following Enter or Space would click that one. The focus
// must go to the edit field or, if that is hidden, nowhere; memo does not take it either.
void ShellTest::disablingTheFocusedButtonFocusesNoOtherButton() {
    QFETCH(bool, withField);
    a->edit->setVisible(withField);
    a->ok->OnClick = [this] { a->ok->setEnabled(false); };
    a->Show();
    a->FocusControl(a->ok);
    // Keys go to the window rather than to a control, so they end up wherever the focus really is,
    // even when no control has it.
    QTest::keyClick(a->windowHandle(), Qt::Key_Space);
    QVERIFY(!a->ok->isEnabled());
    QCOMPARE(a->focusWidget(), withField ? static_cast<QWidget*>(a->edit) : nullptr);
    QTest::keyClick(a->windowHandle(), Qt::Key_Return);
    QTest::keyClick(a->windowHandle(), Qt::Key_Space);
    QCOMPARE(a->quitClicks + a->exitClicks, 0);
}

// A letter needs Alt while a field or text box has the focus, but works alone on a button. Latin
// letters match in either case, Cyrillic ones only in the case the caption has.
void ShellTest::accessKeys_data() {
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("quitClicks");
    QTest::addColumn<int>("exitClicks");
    const auto none = Qt::KeyboardModifiers();
    const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
    const auto altShift = Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier);
    QTest::newRow("alt latin lower") << Focus::Edit << "q" << alt << 1 << 0;
    QTest::newRow("alt latin upper") << Focus::Edit << "Q" << altShift << 1 << 0;
    QTest::newRow("letter alone on a button") << Focus::Quit << "q" << none << 1 << 0;
    QTest::newRow("letter alone in a field types") << Focus::Edit << "q" << none << 0 << 0;
    QTest::newRow("letter alone in a text box") << Focus::Memo << "q" << none << 0 << 0;
    QTest::newRow("alt cyrillic same case") << Focus::Edit << "В" << altShift << 0 << 1;
    QTest::newRow("alt cyrillic other case") << Focus::Edit << "в" << alt << 0 << 0;
    QTest::newRow("cyrillic alone on a button") << Focus::Quit << "В" << none << 0 << 1;
    QTest::newRow("other letter") << Focus::Quit << "z" << none << 0 << 0;
}

void ShellTest::accessKeys() {
    QFETCH(Focus, focus);
    QFETCH(QString, typed);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    a->Show();
    QWidget* target = focus == Focus::Edit   ? static_cast<QWidget*>(a->edit)
                      : focus == Focus::Quit ? static_cast<QWidget*>(a->quit)
                                             : a->memo;
    a->FocusControl(target);
    // The key code is that of the capital, the text keeps its case: "q" goes out as Key_Q with the
    // text "q". The typed text must not be empty, since its first character is read.
    sendKey(target, static_cast<Qt::Key>(typed.front().toUpper().unicode()), typed, modifiers);
    QFETCH(int, quitClicks);
    QFETCH(int, exitClicks);
    QCOMPARE(a->quitClicks, quitClicks);
    QCOMPARE(a->exitClicks, exitClicks);
}

// From edit, six Tabs visit ok, quit, exit, memo and the selected radio button and come back to
// edit. The unselected one stands before the selected one in the order and is passed over, as it
// has no Tab focus.
void ShellTest::tabOrderWrapsAndSkipsUnselectedRadios() {
    auto* first = new RadioButton(a->client(), {120, 8, 60, 17}, QStringLiteral("one"));
    auto* second = new RadioButton(a->client(), {120, 26, 60, 17}, QStringLiteral("two"));
    second->setChecked(true);
    QWidget::setTabOrder(a->memo, first);
    QWidget::setTabOrder(first, second);
    a->Show();
    QCOMPARE(a->focusWidget(), a->edit);
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(a->focusWidget(), Qt::Key_Tab);
        visited << a->focusWidget()->metaObject()->className();
    }
    QCOMPARE(visited, (QStringList{"shell::Button", "shell::Button", "shell::Button", "shell::Memo",
                                   "shell::RadioButton", "shell::Edit"}));
    QCOMPARE(first->focusPolicy() & Qt::TabFocus, 0);
}

void ShellTest::placement() {
    // On a desktop of 1920 by 1080, centring would give x = (1920 - 5000) / 2 = -1540, which
    // becomes 0, and y = (1080 - 100) / 2 = 490.
    Probe* wide = make(QStringLiteral("wide"), {5000, 100});
    // The frame is wider than any screen: the window goes to 0, not to a negative place.
    wide->Show();
    QCOMPARE(wide->pos(),
             QPoint(0, (QGuiApplication::primaryScreen()->virtualSize().height() - 100) / 2));
    a->Show();
    a->move(37, 41);
    QTest::qWait(10);
    // A window that was moved keeps its place when it is hidden and shown again; it is not centred
    // a second time.
    a->Hide();
    a->Show();
    QCOMPARE(a->pos(), QPoint(37, 41));
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
