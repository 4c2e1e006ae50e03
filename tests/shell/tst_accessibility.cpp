/*
 * Checks what a screen reader gets from the shell: announce() is called on controls of a real,
 * shown form, and a recorder in the accessibility layer tells what came out. The fixture starts
 * and stops the shell around each test, while the recorder lives for the whole run and is emptied
 * through take(). Besides the text itself, the tests pin that announcing leaves the picture and
 * the tab order alone, and which role a window reports.
 */
#include "AnnouncementRecorder.h"
#include "GameFixture.h"
#include "shell/Accessibility.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QApplication>
#include <QTest>

using namespace shell;

namespace {

// The form the tests speak through: an edit and a label give two different sources within one
// window. Both flags go to the form unchanged and matter for the role test.
class Window : public Form {
  public:
    explicit Window(bool called = false, bool menuBar = false)
        : Form({.caption = QStringLiteral("window"),
                .outerSize = {240, 160},
                .background = Qt::darkCyan,
                .called = called,
                .menuBar = menuBar}) {
        edit = new Edit(client(), {8, 8, 100, 21});
        label = new Label(client(), {8, 40}, QStringLiteral("label"));
    }
    Edit* edit;
    Label* label;
};

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
  private slots:
    // A failure here ends the run before the first test. Without a listening recorder, the
    // comparisons with an empty list would pass for the wrong reason.
    void initTestCase() { QVERIFY(heard.listening()); }
    void init() { shell.start(); }
    void cleanup() { shell.stop(); }

    void announcementsOfOnePassAreSpokenTogether();
    void laterPassesAreSpokenAgain();
    void eachWindowSpeaksForItself();
    void emptyTextSaysNothing();
    void announcingShowsNothing();
    void answersReachTheAccessibilityLayerAsThisQtSpeaks();
    void windowRoles_data();
    void windowRoles();

  private:
    ShellFixture shell;
    AnnouncementRecorder heard;
};

void AccessibilityTest::announcementsOfOnePassAreSpokenTogether() {
    Window window;
    window.Show();
    announce(window.label, QStringLiteral("Уровень 1"));
    announce(window.edit, QStringLiteral("Меньше!"));
    // Nothing runs the event loop between the two calls, so both texts come out as one
    // announcement, joined by a line feed in call order although they come from different
    // controls.
    QCOMPARE(heard.take({&window}), QStringList{QStringLiteral("Уровень 1\nМеньше!")});
}

void AccessibilityTest::laterPassesAreSpokenAgain() {
    Window window;
    window.Show();
    announce(window.label, QStringLiteral("Больше!"));
    QCOMPARE(heard.take({&window}), QStringList{QStringLiteral("Больше!")});
    QCOMPARE(heard.take({&window}), QStringList{});
    // The same text must be spoken again: repeats are not filtered out, and the empty take above
    // shows that the first one was not simply left over.
    announce(window.label, QStringLiteral("Больше!"));
    QCOMPARE(heard.take({&window}), QStringList{QStringLiteral("Больше!")});
}

void AccessibilityTest::eachWindowSpeaksForItself() {
    Window first;
    Window second(true);
    first.Show();
    second.Show();
    announce(first.label, QStringLiteral("first"));
    announce(second.edit, QStringLiteral("second"));
    QCOMPARE(heard.take({&first}), QStringList{QStringLiteral("first")});
    QCOMPARE(heard.take({&second}), QStringList{QStringLiteral("second")});
}

void AccessibilityTest::emptyTextSaysNothing() {
    Window window;
    window.Show();
    // Counts plain objects, not just widgets, so a timer or other helper made for an empty text
    // would be noticed too.
    const auto before = window.findChildren<QObject*>().size();
    announce(window.label, {});
    QCOMPARE(heard.take({&window}), QStringList{});
    QCOMPARE(window.findChildren<QObject*>().size(), before);
}

// The announcing object is for the screen reader alone: not drawn, never in the tab order.
void AccessibilityTest::announcingShowsNothing() {
    // On a real display the field's cursor would blink between two grabs.
    QApplication::setCursorFlashTime(0);
    Window window;
    window.Show();
    QCoreApplication::processEvents();
    const QImage before = window.grab().toImage();
    // Two grabs without an announcement must match first; otherwise a difference further down
    // could come from the window itself.
    QCOMPARE(window.grab().toImage(), before);
    announce(window.label, QStringLiteral("Меньше!"));
    // The result is not needed: the call is there so that the announcement has gone out before the
    // next grab.
    heard.take({&window});
    QCOMPARE(window.grab().toImage(), before);
    window.edit->setFocus();
    // The focus chain is a ring, so the walk ends back at the edit. A hidden widget that accepts
    // Tab fails with its class name.
    for (QWidget* w = window.edit->nextInFocusChain(); w != window.edit; w = w->nextInFocusChain())
        QVERIFY2(!(w->focusPolicy() & Qt::TabFocus) || w->isVisibleTo(&window),
                 qPrintable(w->metaObject()->className()));
}

// Qt 6.8 and later announce the text itself; before, a hidden notification that holds it is
// shown, which is what Orca speaks away from the focus there.
void AccessibilityTest::answersReachTheAccessibilityLayerAsThisQtSpeaks() {
    Window window;
    window.Show();
    const auto before = window.findChildren<QWidget*>().size();
    announce(window.label, QStringLiteral("Меньше!"));
    QCoreApplication::processEvents();
    QCOMPARE(heard.heard().size(), 1u);
    const auto& spoken = heard.heard().front();
    QCOMPARE(spoken.window, &window);
    QCOMPARE(spoken.text, QStringLiteral("Меньше!"));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QCOMPARE(spoken.kind, QAccessible::Announcement);
    QCOMPARE(window.findChildren<QWidget*>().size(), before);
#else
    QCOMPARE(spoken.kind, QAccessible::ObjectShow);
    QCOMPARE(window.findChildren<QWidget*>().size(), before + 1);
#endif
}

void AccessibilityTest::windowRoles_data() {
    QTest::addColumn<bool>("called");
    QTest::addColumn<bool>("menuBar");
    QTest::addColumn<QAccessible::Role>("role");
    // A dialog's labels are read when it opens.
    QTest::newRow("called window") << true << false << QAccessible::Dialog;
    QTest::newRow("other window") << false << false << QAccessible::Dialog;
    // Only the menu bar makes the difference: without it, both a called and an uncalled window are
    // dialogs.
    QTest::newRow("main window") << false << true << QAccessible::Window;
}

void AccessibilityTest::windowRoles() {
    QFETCH(bool, called);
    QFETCH(bool, menuBar);
    QFETCH(QAccessible::Role, role);
    Window window(called, menuBar);
    // named as it opens: from Qt 6.11 on a window's name is its native window's
    window.Show();
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), role);
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->text(QAccessible::Name),
             QStringLiteral("window"));
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
