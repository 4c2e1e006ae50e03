/*
 * Drives the level choice window Form2 with simulated clicks, keys and native close requests, then
 * checks the bound it stores in rangeBound and which window comes up next. QtTest runs init() and
 * cleanup() around each test function and each data row, so every case begins with a newly started
 * game and nothing carries over. The form pointers are therefore read inside the tests, not in the
 * data functions, which run before init().
 */
#include "GameFixture.h"
#include "core/Levels.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit7.h"

#include <QTest>
#include <QWindow>
#include <array>

class LevelChoiceTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { game.startGame(); }
    void cleanup() { game.stopGame(); }

    void startsWithOnlyThisWindow();
    void okWithoutTouchingChoosesLevelTwoAndSplash();
    void everyRadioButtonStoresItsBound_data();
    void everyRadioButtonStoresItsBound();
    void randomLevelIsUniform();
    void laterOkGoesStraightToMainWindow();
    void aboutReturnsHere();
    void enterOnRadioButtonPressesOk();
    void exits_data();
    void exits();

  private:
    GameFixture game;
};

void LevelChoiceTest::startsWithOnlyThisWindow() {
    QCOMPARE(game.application->forms().size(), std::size_t(8));
    QCOMPARE(game.application->forms().front().get(), Form2);
    for (const auto& form : game.application->forms())
        QCOMPARE(form->Visible(), form.get() == Form2);
    QVERIFY(Form2->Active());
    QCOMPARE(game.application->Title, QStringLiteral("Игра \"Числовик\""));
    QVERIFY(!QFile::exists(game.path("Chidata.vll")));
}

void LevelChoiceTest::okWithoutTouchingChoosesLevelTwoAndSplash() {
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    // No radio button was clicked, so 1000 comes from the preselected level. The bounds rise
    // tenfold a level: 10000 for rb3 and 100000 for rb4 below.
    QCOMPARE(Form2->rangeBound, 1000);
    QVERIFY(Form2->splashShown);
    QVERIFY(!Form2->Visible());
    QVERIFY(Form7->Visible());
    QVERIFY(!Form1->Visible());
}

void LevelChoiceTest::everyRadioButtonStoresItsBound_data() {
    QTest::addColumn<int>("level");
    for (int level = 1; level <= 8; ++level)
        QTest::addRow("rb%d", level) << level;
}

void LevelChoiceTest::everyRadioButtonStoresItsBound() {
    QFETCH(int, level);
    const std::array buttons{Form2->rb1, Form2->rb2, Form2->rb3, Form2->rb4,
                             Form2->rb5, Form2->rb6, Form2->rb7, Form2->rb8};
    QTest::mouseClick(buttons[level - 1], Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QCOMPARE(Form2->rangeBound, core::boundOf(level));
}

void LevelChoiceTest::randomLevelIsUniform() {
    std::int64_t millisecond = 0;
    // The clock moves on by one at each reading, so the draws see different times however fast the
    // loop runs.
    core::setRandomClock([&millisecond] { return ++millisecond; });
    Form2->rb11->setChecked(true);
    constexpr int draws = 8000;
    std::array<int, 8> counts{};
    for (int i = 0; i < draws; ++i) {
        // The handler is called directly because the first OK hides Form2, and a simulated click
        // needs a visible button.
        Form2->BitBtn1Click();
        const auto level = core::levelOf(Form2->rangeBound);
        QVERIFY(level);
        ++counts[*level - 1];
    }
    // Pearson's sum over the eight levels, each expected 8000 / 8 = 1000 times. A level drawn 1050
    // times adds 50 * 50 / 1000 = 2.5.
    double chiSquare = 0;
    for (const int count : counts) {
        const double expected = draws / 8.0;
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    // 7 degrees of freedom, significance 0.001.
    QVERIFY2(chiSquare < 24.32, qPrintable(QString::number(chiSquare)));
    QVERIFY(std::ranges::all_of(counts, [](int count) { return count > 0; }));
}

// The first OK goes by way of the splash window and sets splashShown; after the return through N4
// the second OK must skip it. The earlier choice, rb5, has to be still checked on return.
void LevelChoiceTest::laterOkGoesStraightToMainWindow() {
    QTest::mouseClick(Form2->rb5, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    Form7->FormKeyPress();
    QVERIFY(Form1->Active());
    Form1->N4->trigger();
    QVERIFY(Form2->Visible());
    QVERIFY(Form2->rb5->isChecked());
    QTest::mouseClick(Form2->rb3, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QVERIFY(!Form7->Visible());
    QVERIFY(Form1->Active());
    QCOMPARE(Form2->rangeBound, 10000);
}

void LevelChoiceTest::aboutReturnsHere() {
    QTest::mouseClick(Form2->rb7, Qt::LeftButton);
    Form2->N1->trigger();
    QVERIFY(!Form2->Enabled());
    QVERIFY(Form2->Visible());
    QVERIFY(Form5->Active());
    QCOMPARE(Form2->aboutReturnTarget(), 1);

    // Meanwhile the level choice window takes no input.
    const QPoint onOk = Form2->BitBtn1->mapTo(Form2, QPoint(5, 5));
    // Sent to the native window at the button's position, so the click takes the same route as a
    // real one and meets the disabled window.
    QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, onOk);
    // In exits() this same request ends the game; here it must be refused while the about window
    // is open.
    Form2->windowHandle()->close();
    QVERIFY(Form2->Visible());
    QCOMPARE(game.halts, 0);

    Form5->windowHandle()->close();
    QVERIFY(!Form5->Visible());
    QVERIFY(Form2->Enabled());
    QVERIFY(Form2->Active());
    QVERIFY(!Form1->Visible());
    QVERIFY(Form2->rb7->isChecked());
    QVERIFY(!Form2->splashShown);
}

void LevelChoiceTest::enterOnRadioButtonPressesOk() {
    QTest::mouseClick(Form2->rb4, Qt::LeftButton);
    QCOMPARE(Form2->focusWidget(), Form2->rb4);
    // The key goes to the radio button, not to BitBtn1, so the window itself has to turn Enter
    // into OK.
    QTest::keyClick(Form2->rb4, Qt::Key_Return);
    QCOMPARE(Form2->rangeBound, 100000);
    QVERIFY(Form7->Visible());
}

enum class Exit { CloseBox, ExitButton, AccessKey, SpaceOnExit };
Q_DECLARE_METATYPE(Exit)

void LevelChoiceTest::exits_data() {
    QTest::addColumn<Exit>("exit");
    QTest::newRow("close box") << Exit::CloseBox;
    QTest::newRow("exit button") << Exit::ExitButton;
    QTest::newRow("Alt+В") << Exit::AccessKey;
    QTest::newRow("Space on the exit button") << Exit::SpaceOnExit;
}

void LevelChoiceTest::exits() {
    QFETCH(Exit, exit);
    switch (exit) {
    case Exit::CloseBox:
        Form2->windowHandle()->close();
        break;
    case Exit::ExitButton:
        QTest::mouseClick(Form2->BitBtn2, Qt::LeftButton);
        break;
    case Exit::AccessKey:
        // The key is sent to a radio button, so the access key must work wherever the focus is.
        QTest::sendKeyEvent(QTest::Click, Form2->rb2, Qt::Key(0x412), QStringLiteral("В"),
                            Qt::AltModifier | Qt::ShiftModifier);
        break;
    case Exit::SpaceOnExit:
        // Space presses the button that has the focus, so the focus is moved first.
        Form2->FocusControl(Form2->BitBtn2);
        QTest::keyClick(Form2->BitBtn2, Qt::Key_Space);
        break;
    }
    // Each way out must halt exactly once, without showing the main window or creating the data
    // file.
    QCOMPARE(game.halts, 1);
    QVERIFY(!Form1->Visible());
    QVERIFY(!QFile::exists(game.path("Chidata.vll")));
}

QTEST_MAIN(LevelChoiceTest)
#include "tst_ch2.moc"
