#include "GameFixture.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit6.h"
#include "info/Unit8.h"
#include "records/Unit3.h"
#include "shell/Controls.h"
#include "shell/Scale.h"

#include <QApplication>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Runs on a screen of 144 dots per inch (see the test's environment).
class ScalingTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { game.startGame(); }
    void cleanup() { game.stopGame(); }

    void contentsScaleAndFramesStay();
    void textBoxesScaleWithTheRest_data();
    void textBoxesScaleWithTheRest();
    void viewFollowsTheFocus_data();
    void viewFollowsTheFocus();
    void windowOpensAtItsTopLeft_data();
    void windowOpensAtItsTopLeft();
    void menusScaleWithTheRest();

  private:
    GameFixture game;
};

void ScalingTest::contentsScaleAndFramesStay() {
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 144.0);
    const double factor = shell::scale::content();
    QCOMPARE(factor, 20.0 / 13.0);
    // The level choice window was shown at start-up: its controls grew, its frame did not.
    QCOMPARE(Form2->size(), QSize(230, 308));
    QCOMPARE(Form2->BitBtn1->geometry(), QRect(qRound(8 * factor), qRound(272 * factor),
                                               qRound(75 * factor), qRound(25 * factor)));
    QCOMPARE(Form2->rb1->font().pixelSize(), qRound(11 * factor));
    const auto* scroller = Form2->findChild<QScrollArea*>();
    QVERIFY(scroller);
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroller->focusPolicy(), Qt::NoFocus);
}

using Pick = std::function<shell::Memo*()>;
Q_DECLARE_METATYPE(Pick)

void ScalingTest::textBoxesScaleWithTheRest_data() {
    // Qt Test fills the table before init() runs for a row, so each row holds a function that
    // reads the form pointer when the row runs, not a pointer taken too early.
    QTest::addColumn<Pick>("textBox");
    QTest::addColumn<int>("designPixels");
    QTest::newRow("main window's memo1") << Pick([] { return Form1->memo1; }) << 12;
    QTest::newRow("records window's Me") << Pick([] { return Form3->Me; }) << 11;
    QTest::newRow("help window's Memo1") << Pick([] { return Form6->Memo1; }) << 13;
    QTest::newRow("hint window's Memo1") << Pick([] { return Form8->Memo1; }) << 16;
}

// At its first showing every control of a window scales by one factor, text boxes included.
void ScalingTest::textBoxesScaleWithTheRest() {
    QFETCH(Pick, textBox);
    QFETCH(int, designPixels);
    shell::Memo* memo = textBox();
    auto* form = static_cast<shell::Form*>(memo->window());
    form->Show();
    const int expected = qRound(designPixels * shell::scale::content());
    QCOMPARE(memo->font().pixelSize(), expected);
    QCOMPARE(memo->document()->defaultFont().pixelSize(), expected);
    // and the window's first button, for the same factor
    const auto* ok = form->defaultButton();
    QVERIFY(ok);
    QCOMPARE(ok->font().pixelSize(), qRound(11 * shell::scale::content()));
    QCOMPARE(ok->width(), qRound(75 * shell::scale::content()));
}

using Keys = QList<Qt::Key>;
using PickControl = std::function<QWidget*()>;
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(PickControl)

void ScalingTest::viewFollowsTheFocus_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<PickControl>("focused");
    // The test starts at rb2, so six steps down end at rb8; seven steps up from there end at rb1.
    const Keys toLevel8(6, Qt::Key_Down);
    QTest::newRow("Down to level 8") << toLevel8 << PickControl([] { return Form2->rb8; });
    QTest::newRow("Down to level 8, Up to level 1")
        << toLevel8 + Keys(7, Qt::Key_Up) << PickControl([] { return Form2->rb1; });
    QTest::newRow("Tab to the exit button")
        << Keys{Qt::Key_Tab} << PickControl([] { return Form2->BitBtn2; });
    QTest::newRow("Tab to OK") << Keys{Qt::Key_Tab, Qt::Key_Tab}
                               << PickControl([] { return Form2->BitBtn1; });
    // Going back with Shift+Tab must return to the selected level, not to the first radio button
    // of the group.
    QTest::newRow("Down to level 8, Shift+Tab back")
        << toLevel8 + Keys{Qt::Key_Tab, Qt::Key_Backtab} << PickControl([] { return Form2->rb8; });
}

// In a window that scrolls, every key that moves the focus (or the selected level with it)
// brings the newly focused control into view.
void ScalingTest::viewFollowsTheFocus() {
    QFETCH(Keys, keys);
    QFETCH(PickControl, focused);
    const auto* scroller = Form2->findChild<QScrollArea*>();
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QVERIFY(QTest::qWaitForWindowActive(Form2, patienceMs));
    Form2->FocusControl(Form2->rb2);
    for (const Qt::Key key : keys)
        QTest::keyClick(Form2->ActiveControl(), key);
    QWidget* control = focused();
    QCOMPARE(Form2->ActiveControl(), control);
    const QRect inView(control->mapTo(scroller->viewport(), QPoint()), control->size());
    // wholly, or its left part where it is wider than the view
    const QRect view = scroller->viewport()->rect();
    QVERIFY2(inView.top() >= 0 && inView.bottom() <= view.bottom() && inView.left() >= 0 &&
                 (inView.right() <= view.right() || inView.width() > view.width()),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in a view of %6x%7")
                            .arg(control->objectName())
                            .arg(inView.x())
                            .arg(inView.y())
                            .arg(inView.width())
                            .arg(inView.height())
                            .arg(scroller->viewport()->width())
                            .arg(scroller->viewport()->height())));
}

using PickForm = std::function<shell::Form*()>;
Q_DECLARE_METATYPE(PickForm)

void ScalingTest::windowOpensAtItsTopLeft_data() {
    QTest::addColumn<PickForm>("form");
    // The focus goes to the records' text box, which ends below the view, and to the main
    // window's input field, which ends right of it.
    QTest::newRow("records window") << PickForm([] { return Form3; });
    QTest::newRow("main window") << PickForm([] { return Form1; });
}

// A window whose focused control does not fit opens with the top left of its layout on view.
void ScalingTest::windowOpensAtItsTopLeft() {
    QFETCH(PickForm, form);
    shell::Form* window = form();
    Form2->Hide();
    window->Show();
    QVERIFY(QTest::qWaitForWindowActive(window, patienceMs));
    QVERIFY(window->ActiveControl());
    QCOMPARE(QApplication::focusWidget(), window->ActiveControl());
    const auto* scroller = window->findChild<QScrollArea*>();
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroller->horizontalScrollBar()->value(), 0);
    QCOMPARE(scroller->verticalScrollBar()->value(), 0);
}

// The menu bar, the menus and the error box grow with the window font.
void ScalingTest::menusScaleWithTheRest() {
    const double factor = shell::scale::content();
    QCOMPARE(QApplication::font().pixelSize(), qRound(11 * factor));
    const auto* bar = Form1->findChild<QMenuBar*>();
    QVERIFY(bar);
    Form1->Show();
    QCOMPARE(bar->font().pixelSize(), qRound(11 * factor));
    QCOMPARE(bar->height(), qRound(19 * factor));
    const auto* scroller = Form1->findChild<QScrollArea*>();
    QCOMPARE(scroller->geometry().top(), bar->height());
    QCOMPARE(scroller->geometry().bottom(), Form1->height() - 1);
}

QTEST_MAIN(ScalingTest)
#include "tst_scaling.moc"
