/*
 * Drives the main game window through simulated keys, clicks and menu actions and compares its
 * labels, history and counters with what the game should show. Before each test the shared fixture
 * starts the game, and the set-up walks from the level choice over the splash window to the main
 * window at level 1. The random clock is replaced by one that counts its readings, so a test can
 * tell whether a move drew a new secret. Some tests overwrite the secret after the first move,
 * because that move draws it.
 */
#include "GameFixture.h"
#include "core/Credits.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit7.h"
#include "info/Unit8.h"
#include "records/Unit3.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

// Builds the expected history line from fixed runs of blanks, not aligned columns, so a longer
// guess pushes the word to the right. Move 1 with guess 5000 gives 4 blanks, 1, 20 blanks, 5000,
// 14 blanks and the word.
QString historyLine(int move, const QString& guess, const QString& word) {
    // The number fills %1 first; the four strings then fill %2 to %5 in one pass.
    return QStringLiteral("    %1%2%3%4%5")
        .arg(move)
        .arg(QString(20, u' '), guess, QString(14, u' '), word);
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with init() and cleanup() around
// each test and around each row of its data table. One object serves the whole run, so members
// keep their values from test to test unless init() resets them.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    // Runs after a failed check too, so the next init() can start the game again.
    void cleanup() { game.stopGame(); }

    void okFollowsTheField();
    void enterMakesAMove();
    void nextGuessGoesIntoTheField_data();
    void nextGuessGoesIntoTheField();
    void answers_data();
    void answers();
    void entryThatIsNoNumber();
    void roundStartSetsLevelLabel();
    void activationRunsOnceAtEveryReturn_data();
    void activationRunsOnceAtEveryReturn();
    void restart_data();
    void restart();
    void restartWithLevelChoice();
    void creditSequence_data();
    void creditSequence();
    void historyIsReadOnly();
    void onlyTheHistoryFollowsAResize();
    void exits_data();
    void exits();
    void activationResets_data();
    void activationResets();
    void secretSpansTheRange_data();
    void secretSpansTheRange();

  private:
    // These helpers are not slots, so the test runner does not take them for tests.
    void type(const QString& text);
    void move(const QString& text);
    GameFixture game;
    // Readings of the random clock since init(); the tests reckon one reading for each secret
    // drawn.
    int draws = 0;
};

// Level 1 (rb1) limits the secret to 0 to 99, and Space dismisses the splash window. If the main
// window is not active at the end, Qt Test skips the test itself.
void MainWindowTest::init() {
    draws = 0;
    game.startGame();
    // Installed after the start of the game, so only later readings count. The first reading
    // returns 1, the next 2, which keeps the clock the same from run to run.
    core::setRandomClock([this] { return ++draws; });
    QTest::mouseClick(Form2->rb1, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QTest::keyClick(Form7, Qt::Key_Space);
    QVERIFY(Form1->Active());
}

// Sends the keys straight to the field, whatever has the focus. Key code and text are passed
// separately: for "a" the code is that of A while the text stays lower-case.
void MainWindowTest::type(const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, Form1->pole, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// Checks nothing itself, so it serves for entries that are no number as well.
void MainWindowTest::move(const QString& text) {
    type(text);
    QTest::keyClick(Form1->pole, Qt::Key_Return);
}

// A single blank is enough to enable OK: the button follows whether the field holds text, not
// whether that text is a number. With the field empty, Enter must neither count a move nor draw a
// secret, and the history keeps its opening line.
void MainWindowTest::okFollowsTheField() {
    QVERIFY(!Form1->BitBtn1->isEnabled());
    type(QStringLiteral(" "));
    QVERIFY(Form1->BitBtn1->isEnabled());
    QTest::keyClick(Form1->pole, Qt::Key_Backspace);
    QVERIFY(!Form1->BitBtn1->isEnabled());
    QTest::keyClick(Form1->pole, Qt::Key_Return);
    QCOMPARE(Form1->moveCount(), 0);
    QCOMPARE(draws, 0);
    QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
}

void MainWindowTest::enterMakesAMove() {
    // 5000 lies above the level 1 range, so the answer is Меньше! whatever secret was drawn.
    move(QStringLiteral("5000"));
    QCOMPARE(Form1->moveCount(), 1);
    QCOMPARE(Form1->outt->caption(), QStringLiteral("Меньше!"));
    QVERIFY(Form1->pole->text().isEmpty());
    QVERIFY(!Form1->BitBtn1->isEnabled());
    QCOMPARE(Form1->memo1->lines().last(), historyLine(1, "5000", "Меньше!"));
}

void MainWindowTest::nextGuessGoesIntoTheField_data() {
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("a click on OK") << true;
    QTest::newRow("Tab, then Space") << false;
}

// The move empties the field, which disables the focused OK; the next guess typed at once must
// land in the field, and its Enter must count a move, not reach the exit button.
void MainWindowTest::nextGuessGoesIntoTheField() {
    QFETCH(bool, byMouse);
    QWindow* window = Form1->windowHandle();
    // Keys go to the window, so Qt hands them to the control that has the focus. type() would
    // reach the field in any case and so hide a lost focus. For digits the key code equals the
    // character code.
    const auto typeIntoWindow = [window](const QString& keys) {
        for (const QChar c : keys)
            QTest::keyClick(window, Qt::Key(c.unicode()));
    };
    typeIntoWindow(QStringLiteral("5000"));
    if (byMouse) {
        // The click goes to the window as well, so the centre of the button is converted to the
        // coordinates of the form.
        const QPoint onOk = Form1->BitBtn1->mapTo(Form1, Form1->BitBtn1->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, onOk);
    } else {
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(Form1->focusWidget(), Form1->BitBtn1);
        QTest::keyClick(window, Qt::Key_Space);
    }
    QCOMPARE(Form1->moveCount(), 1);
    QCOMPARE(Form1->focusWidget(), Form1->pole);
    typeIntoWindow(QStringLiteral("7000"));
    QCOMPARE(Form1->pole->text(), QStringLiteral("7000"));
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(Form1->moveCount(), 2);
    QCOMPARE(game.halts, 0);
}

// Each row gives the typed text, the number the history must show and the answer for a secret of
// 42. The word tells where the secret lies as seen from the guess: 100 gets Меньше!, 7 gets
// Больше!.
void MainWindowTest::answers_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("word");
    QTest::newRow("hit with blanks") << "  42  "
                                     << "42"
                                     << "Вы угадали!";
    QTest::newRow("plus sign") << "+7"
                               << "7"
                               << "Больше!";
    QTest::newRow("leading zeros") << "007"
                                   << "7"
                                   << "Больше!";
    // A dollar sign introduces hexadecimal digits: $1F is 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal") << "$1F"
                                 << "31"
                                 << "Больше!";
    QTest::newRow("range bound") << "100"
                                 << "100"
                                 << "Меньше!";
    QTest::newRow("negative") << "-5"
                              << "-5"
                              << "Больше!";
    QTest::newRow("minus zero") << "-0"
                                << "0"
                                << "Больше!";
    // This row and the next use the ends of the signed 32-bit range. A comparison by subtraction
    // would overflow there, since -2147483648 - 42 does not fit.
    QTest::newRow("largest") << "2147483647"
                             << "2147483647"
                             << "Меньше!";
    QTest::newRow("smallest") << "-2147483648"
                              << "-2147483648"
                              << "Больше!";
    // Eight hexadecimal digits fill all 32 bits and are read as a signed number, so $FFFFFFFF
    // becomes -1, which is below 42.
    QTest::newRow("wrapped hexadecimal") << "$FFFFFFFF"
                                         << "-1"
                                         << "Больше!";
}

void MainWindowTest::answers() {
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    QFETCH(QString, word);
    // This move draws a secret, which is then replaced by 42; set any earlier, the 42 would be
    // lost to the draw. The tested entry is therefore move 2, and draws stays at 1 because a round
    // under way keeps its secret.
    move(QStringLiteral("99"));
    Form1->secretNumber = 42;
    move(entry);
    QCOMPARE(Form1->outt->caption(), word);
    const QStringList lines = Form1->memo1->lines();
    // The opening line, move 1 and the tested move.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(2), historyLine(2, shown, word));
    QCOMPARE(Form1->lastGuess, shown.toInt());
    QCOMPARE(draws, 1);
}

void MainWindowTest::entryThatIsNoNumber() {
    move(QStringLiteral("12"));
    const QString answer = Form1->outt->caption();
    // moveCount() gives access to the counter itself. Back at 0, it makes the next entry the first
    // of a round again.
    Form1->moveCount() = 0;
    // Blanks around a number are accepted, but one between digits makes the entry invalid.
    move(QStringLiteral("4 2"));
    QCOMPARE(Form1->lab->caption(), QStringLiteral("Нет, здесь нужно ввести число!"));
    QVERIFY(Form1->outt->caption().isEmpty());
    QVERIFY(Form1->pole->text().isEmpty());
    QCOMPARE(Form1->focusWidget(), Form1->pole);
    QCOMPARE(Form1->moveCount(), 0);
    // The failed entry started a round, hence the second draw, but counted no move: the last guess
    // is still 12, and the history holds only the opening line and the move with 12.
    QCOMPARE(Form1->lastGuess, 12);
    QCOMPARE(Form1->memo1->lines().size(), 2);
    QCOMPARE(draws, 2);
    // The round never got a counted move, so the next entry draws again.
    move(QStringLiteral("13"));
    QCOMPARE(draws, 3);
    // A valid number clears the message again.
    QVERIFY(Form1->lab->caption().isEmpty());
    Q_UNUSED(answer);
}

void MainWindowTest::roundStartSetsLevelLabel() {
    QCOMPARE(Form1->Label5->caption(), QStringLiteral("Уровень сложности :"));
    // The text is no number, yet it starts the round, and that start writes the level to the
    // label.
    move(QStringLiteral("abc"));
    QCOMPARE(Form1->Label5->caption(), QStringLiteral("Уровень сложости : 1"));
    QCOMPARE(Form1->levelNumber, 1);
}

enum class Called { Records, AboutMenu, AboutPopup, Help, Hint };
Q_DECLARE_METATYPE(Called)

void MainWindowTest::activationRunsOnceAtEveryReturn_data() {
    QTest::addColumn<Called>("called");
    QTest::addColumn<bool>("byCloseBox");
    // Crosses the five commands with both ways of closing, which gives ten rows.
    for (const bool box : {false, true}) {
        const char* how = box ? "close box" : "OK";
        QTest::addRow("records, %s", how) << Called::Records << box;
        QTest::addRow("about menu, %s", how) << Called::AboutMenu << box;
        QTest::addRow("about popup, %s", how) << Called::AboutPopup << box;
        QTest::addRow("help, %s", how) << Called::Help << box;
        QTest::addRow("hint, %s", how) << Called::Hint << box;
    }
}

// Two moves come first, so that there is a move count of 2 and a drawn secret for the return to
// discard. While the other window is open the main window stays visible but disabled.
void MainWindowTest::activationRunsOnceAtEveryReturn() {
    QFETCH(Called, called);
    QFETCH(bool, byCloseBox);
    move(QStringLiteral("5000"));
    move(QStringLiteral("6000"));
    QAction* command = nullptr;
    shell::Form* window = nullptr;
    shell::Button* ok = nullptr;
    switch (called) {
    case Called::Records:
        command = Form1->N5, window = Form3, ok = Form3->BitBtn1;
        break;
    case Called::AboutMenu:
        command = Form1->N7, window = Form5, ok = Form5->BitBtn1;
        break;
    case Called::AboutPopup:
        command = Form1->N11, window = Form5, ok = Form5->BitBtn1;
        break;
    case Called::Help:
        command = Form1->N8, window = Form6, ok = Form6->BitBtn1;
        break;
    case Called::Hint:
        command = Form1->N10, window = Form8, ok = Form8->BitBtn1;
        break;
    }
    command->trigger();
    QVERIFY(window->Active());
    QVERIFY(!Form1->Enabled());
    QVERIFY(Form1->Visible());
    // The about window can be opened from the level choice window too, so the target tells it
    // where to return; opened from the main window, it must be 0.
    if (window == Form5)
        QCOMPARE(Form2->aboutReturnTarget(), 0);

    // Created only now, so the spy counts the changes made by the return and not those of the two
    // moves.
    QSignalSpy historyChanges(Form1->memo1, &QPlainTextEdit::textChanged);
    if (byCloseBox)
        window->windowHandle()->close();
    else
        QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!window->Visible());
    QVERIFY(Form1->Active());
    QVERIFY(holdsTheKeyboard(Form1));
    // One activation: the history cleared and its one line written.
    QCOMPARE(historyChanges.count(), 2);
    QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
    // The last answer stays on show although the history and the move count start afresh.
    QCOMPARE(Form1->outt->caption(), QStringLiteral("Меньше!"));
    QCOMPARE(Form1->moveCount(), 0);
    QCOMPARE(game.errors.join("; "), QString());
    move(QStringLiteral("7000"));
    // The first draw belonged to the round before the window was opened; with the count back at 0,
    // the next move draws again.
    QCOMPARE(draws, 2);
    QCOMPARE(Form1->moveCount(), 1);
}

void MainWindowTest::restart_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu") << true;
}

// Builds up a counted move, the message for an invalid entry and unfinished text in the field. The
// restart clears the history, the answer, the field and the move count, but the message and the
// level label stay.
void MainWindowTest::restart() {
    QFETCH(bool, byMenu);
    move(QStringLiteral("5000"));
    move(QStringLiteral("oops"));
    type(QStringLiteral("12"));
    if (byMenu)
        Form1->N3->trigger();
    else
        QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
    QCOMPARE(Form1->memo1->lines(), QStringList{againLine});
    QVERIFY(Form1->pole->text().isEmpty());
    QVERIFY(Form1->outt->caption().isEmpty());
    QCOMPARE(Form1->lab->caption(), QStringLiteral("Нет, здесь нужно ввести число!"));
    QCOMPARE(Form1->Label5->caption(), QStringLiteral("Уровень сложости : 1"));
    QCOMPARE(Form1->moveCount(), 0);
    QCOMPARE(Form1->focusWidget(), Form1->pole);
}

// Unlike the plain restart, this one empties the history altogether and resets the level label.
// Confirming the new level leads straight to the main window, without the splash window that
// init() has to pass.
void MainWindowTest::restartWithLevelChoice() {
    move(QStringLiteral("5000"));
    Form1->N4->trigger();
    QVERIFY(!Form1->Visible());
    QVERIFY(Form2->Active());
    QVERIFY(Form1->memo1->lines().isEmpty());
    QCOMPARE(Form1->Label5->caption(), QStringLiteral("Уровень сложности :"));
    QTest::mouseClick(Form2->rb8, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QVERIFY(!Form7->Visible());
    QVERIFY(Form1->Active());
    QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
    QCOMPARE(Form1->Label5->caption(), QStringLiteral("Уровень сложности :"));
    // The label shows level 8 only after this entry, because the start of the round writes it.
    move(QStringLiteral("5"));
    QCOMPARE(Form1->Label5->caption(), QStringLiteral("Уровень сложости : 8"));
}

// The signature needs four counting values, then the first stage, second stage and signature
// values in that order. Other entries that get Меньше! or are no number, such as 50 and x, may
// stand between.
void MainWindowTest::creditSequence_data() {
    using namespace core::credits;
    const QString counting = QString::number(countingValue);
    const QString first = QString::number(firstStageValue);
    const QString second = QString::number(secondStageValue);
    const QString sign = QString::number(signatureValue);
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("expectSignature");
    QTest::newRow("shortest path")
        << QStringList{counting, counting, counting, counting, first, second, sign} << true;
    QTest::newRow("other moves between")
        << QStringList{counting, "50", counting, counting, "x", counting, first, "70", second, sign}
        << true;
    // The fifth counting value spoils the sequence. The row after this one adds -1 and four fresh
    // counts and goes straight to the second stage, which would bring the signature only if the
    // first stage value had been accepted after five.
    QTest::newRow("five counting entries")
        << QStringList{counting, counting, counting, counting, counting, first, second, sign}
        << false;
    // Exactly four counts open the first stage: five leave it shut, counted again or not.
    QTest::newRow("five counting entries, then four after Больше!")
        << QStringList{counting, counting, counting, counting, counting, first, "-1",
                       counting, counting, counting, counting, second,   sign}
        << false;
    // -1 is below the secret of 0 and gets Больше!, so two counting values before it and two after
    // it do not add up to four.
    QTest::newRow("Больше! resets the count")
        << QStringList{counting, counting, "-1", counting, counting, first, second, sign} << false;
    QTest::newRow("count again after Больше!")
        << QStringList{counting, "-1", counting, counting, counting, counting, first, second, sign}
        << true;
    QTest::newRow("stages out of order")
        << QStringList{counting, counting, counting, counting, second, first, sign} << false;
}

void MainWindowTest::creditSequence() {
    QFETCH(QStringList, entries);
    QFETCH(bool, expectSignature);
    // Uses up the draw of the round, so the secret of 0 set next stays in place. Positive entries
    // then get Меньше! and keep the sequence alive.
    move(QStringLiteral("0"));
    Form1->secretNumber = 0;
    for (const QString& entry : entries)
        move(entry);
    const QStringList lines = Form1->memo1->lines();
    QCOMPARE(lines.contains(core::credits::signature), expectSignature);
    if (expectSignature) {
        // The signature comes before the move's own history line.
        QCOMPARE(lines.at(lines.size() - 2), core::credits::signature);
        QVERIFY(lines.last().endsWith(QStringLiteral("Меньше!")));
    }
}

void MainWindowTest::historyIsReadOnly() {
    move(QStringLiteral("5000"));
    // Text in the field enables OK, so an Enter that slipped from the history to the button would
    // count a second move and fail the last check.
    type(QStringLiteral("1"));
    Form1->FocusControl(Form1->memo1);
    const QStringList before = Form1->memo1->lines();
    QTest::keyClicks(Form1->memo1, QStringLiteral("abc"));
    QTest::keyClick(Form1->memo1, Qt::Key_Return);
    QTest::keyClick(Form1->memo1, Qt::Key_Escape);
    QCOMPARE(Form1->memo1->lines(), before);
    QCOMPARE(Form1->moveCount(), 1);
}

void MainWindowTest::onlyTheHistoryFollowsAResize() {
    QCOMPARE(Form1->memo1->geometry(), QRect(0, 186, 246, 163));
    const QRect field = Form1->pole->geometry();
    Form1->resize(Form1->width() + 40, Form1->height() + 60);
    // The history keeps its left edge and its height, widens with the window from 246 to 286 and
    // moves its top from 186 down to 246.
    QCOMPARE(Form1->memo1->geometry(), QRect(0, 186 + 60, 246 + 40, 163));
    QCOMPARE(Form1->pole->geometry(), field);
}

enum class Exit { Button, EnterOnButton, Menu, CloseBox };
Q_DECLARE_METATYPE(Exit)

void MainWindowTest::exits_data() {
    QTest::addColumn<Exit>("exit");
    QTest::newRow("exit button") << Exit::Button;
    QTest::newRow("Enter on the exit button") << Exit::EnterOnButton;
    QTest::newRow("game menu") << Exit::Menu;
    QTest::newRow("close box") << Exit::CloseBox;
}

// The fixture records the halt and the test carries on, so the count can be compared afterwards.
// Each way out must halt exactly once.
void MainWindowTest::exits() {
    QFETCH(Exit, exit);
    switch (exit) {
    case Exit::Button:
        QTest::mouseClick(Form1->BitBtn2, Qt::LeftButton);
        break;
    case Exit::EnterOnButton:
        Form1->FocusControl(Form1->BitBtn2);
        QTest::keyClick(Form1->BitBtn2, Qt::Key_Return);
        break;
    case Exit::Menu:
        Form1->N6->trigger();
        break;
    case Exit::CloseBox:
        Form1->windowHandle()->close();
        break;
    }
    QCOMPARE(game.halts, 1);
}

void MainWindowTest::activationResets_data() {
    QTest::addColumn<bool>("dataFileFails");
    QTest::newRow("back from the help window") << false;
    QTest::newRow("back from the help window, data file unreadable") << true;
}

// The activation puts the credit count back and starts a fresh history before it reads the
// data file, and ends the round only after: when the read fails, the round goes on.
void MainWindowTest::activationResets() {
    QFETCH(bool, dataFileFails);
    move(QStringLiteral("5000"));
    move(QStringLiteral("6000"));
    // A value other than 0 shows that the activation really resets it. It is set after the moves,
    // so they cannot change it.
    Form1->creditCount = 3;
    Form1->N8->trigger();
    // A directory under the name of the data file makes the read fail. It is put there while help
    // is open, so the start of the game still finds the file.
    if (dataFileFails) {
        QVERIFY(QFile::remove(game.path(records::DataFileName)));
        QVERIFY(QDir().mkdir(game.path(records::DataFileName)));
    }
    QTest::mouseClick(Form6->BitBtn1, Qt::LeftButton);
    QVERIFY(Form1->Active());
    QCOMPARE(game.errors, dataFileFails ? QStringList{"File access denied."} : QStringList{});
    QCOMPARE(Form1->creditCount, 0);
    QCOMPARE(Form1->memo1->lines(), QStringList{guessLine});
    // After a failed read both moves still count, and the next is move 3 with the same secret, one
    // draw in all. After a good read the count starts at 0 and the next move makes the second
    // draw.
    QCOMPARE(Form1->moveCount(), dataFileFails ? 2 : 0);
    move(QStringLiteral("7000"));
    QCOMPARE(Form1->moveCount(), dataFileFails ? 3 : 1);
    QCOMPARE(draws, dataFileFails ? 1 : 2);
}

void MainWindowTest::secretSpansTheRange_data() {
    QTest::addColumn<int>("secret");
    // Level 1: 0 … 99.
    QTest::newRow("0") << 0;
    QTest::newRow("range bound - 1") << 99;
}

// Looks for a clock reading that makes core::Random return the wanted secret, then freezes the
// clock there, so the draw made by the game gives the same number.
void MainWindowTest::secretSpansTheRange() {
    QFETCH(int, secret);
    std::int64_t seed = 0;
    // Captured by reference, so the clock follows the loop below. It replaces the clock from
    // init(), so draws no longer counts here.
    core::setRandomClock([&seed] { return seed; });
    // The loop has no upper limit, so a row must hold a value from 0 to rangeBound - 1.
    while (core::Random(Form2->rangeBound) != secret)
        ++seed;
    // Captured by value, because the clock stays installed after the local seed is gone.
    core::setRandomClock([seed] { return seed; });
    move(QString::number(secret));
    QCOMPARE(Form1->outt->caption(), QStringLiteral("Вы угадали!"));
    QCOMPARE(Form1->memo1->lines().at(1), historyLine(1, QString::number(secret), "Вы угадали!"));
}

// Supplies main(), which creates the one test object and runs it. The include below is needed
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "tst_unit1.moc"
