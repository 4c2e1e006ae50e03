/*
 * Runs the rounds of the guessing game in the main window. The move counter drives a round: at 0,
 * the next OK draws a new secret number from the range chosen in Form2, and each numeric entry
 * then raises the counter and adds a history line. A correct guess is compared with the best
 * result in the data file and leads either to Form4 or to a cleared display for another round.
 * Restarting just sets the counter back to 0. The menus open the other windows with this one
 * disabled.
 */
#include "game/Unit1.h"

#include "core/Credits.h"
#include "core/IntegerText.h"
#include "core/Levels.h"
#include "core/Random.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit8.h"
#include "records/DataFile.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "shell/Accessibility.h"
#include "shell/Application.h"
#include "shell/Looks.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>

TForm1* Form1 = nullptr;

using namespace shell;

namespace {

const QString designLevelCaption = QStringLiteral("Уровень сложности :");
const QString soundOn = QStringLiteral("Звук (вкл.)");
const QString soundOff = QStringLiteral("Звук (выкл.)");

// The gaps are fixed rather than padded, so longer numbers push the rest to the right: move 3 with
// guess 50 is 4 spaces, "3", 20 spaces, "50", 14 spaces and the word.
QString historyLine(std::int32_t moveCount, std::int32_t guess, const QString& word) {
    return QStringLiteral("    ") + QString::number(moveCount) + QString(20, u' ') +
           QString::number(guess) + QString(14, u' ') + word;
}

} // namespace

TForm1::TForm1()
    : Form({.caption = QStringLiteral("Числовик..."),
            .outerSize = {254, 395},
            .placement = Placement::DesktopCentre,
            .background = colours::fuchsia,
            .menuBar = true}) {
    QWidget* area = client();
    Label1 = new Label(area, {8, 8}, QStringLiteral(" Как вы думаете, какое число я загадал? "));
    Label1->setColours(colours::yellow, colours::purple);
    Label1->setTextFont(fonts::arial(12));
    pole = new Edit(area, {60, 32, 121, 21});
    BitBtn3 = new Button(area, {34, 64, 75, 25}, ButtonKind::Ignore, QStringLiteral("Сначала"));
    BitBtn1 = new Button(area, {130, 64, 75, 25}, ButtonKind::OK);
    // The input field starts empty; poleChange enables the button once there is text.
    BitBtn1->setEnabled(false);
    BitBtn2 =
        new Button(area, {67, 104, 105, 25}, ButtonKind::None, QStringLiteral("Выход из игры"));
    BitBtn2->setGlyph(QStringLiteral(":/glyphs/exit.xpm"));
    Label5 = new Label(area, {56, 136}, designLevelCaption);
    lab = new Label(area, {35, 152}, {});
    outt = new Label(area, {96, 152}, {});
    outt->setColours({}, colours::teal);
    outt->setTextFont(fonts::arial(12, fonts::Italic));
    Label4 = new Label(area, {8, 168}, QStringLiteral("Номер хода"));
    Label2 = new Label(area, {88, 168}, QStringLiteral("Ход"));
    Label3 = new Label(area, {136, 168}, QStringLiteral("Результат хода"));
    memo1 = new Memo(area, {0, 186, 246, 163}, ScrollBars::Both);
    memo1->setColours(colours::aqua, colours::navy);
    memo1->setTextFont(fonts::arial(12));
    pole->setAccessibleName(Label1->caption().trimmed());
    memo1->setAccessibleName(QStringLiteral("История ходов"));

    // The tab order differs from the creation order, so it is chained explicitly, from BitBtn1
    // through to pole.
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, memo1);
    setTabOrder(memo1, pole);

    pole->OnChange = [this] { poleChange(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    buildMenus();
}

void TForm1::buildMenus() {
    // Ties a menu action to a handler and runs it through Application::guard. Passing this as the
    // context object ends the connection with the window.
    const auto command = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] {
            Application::instance().guard([this, handler] { (this->*handler)(); });
        });
    };
    N1 = menuBar()->addMenu(QStringLiteral("&Игра"));
    N3 = N1->addAction(QStringLiteral("&Сначала"));
    N4 = N1->addAction(QStringLiteral("С&начала (выбор уровня сложности)"));
    N5 = N1->addAction(QStringLiteral("&Рекорды"));
    N6 = N1->addAction(QStringLiteral("&Выход из игры"));
    N2 = menuBar()->addMenu(QStringLiteral("&Помощь"));
    N7 = N2->addAction(QStringLiteral("&Об игре "));
    N8 = N2->addAction(QStringLiteral("Помощь по и&гре"));
    N9 = menuBar()->addAction(QStringLiteral("&Звук (вкл.)"));
    // Although hidden, the action's text still holds the sound state that N9Click reads.
    N9->setVisible(false);
    popupmenu = new QMenu(this);
    N10 = popupmenu->addAction(QStringLiteral("Ну и что сейчас нужно делать? (Хороший вопрос.)"));
    N11 = popupmenu->addAction(QStringLiteral("Об игре"));

    command(N9, &TForm1::N9Click);
    command(N3, &TForm1::N3Click);
    command(N4, &TForm1::N4Click);
    command(N5, &TForm1::N5Click);
    command(N6, &TForm1::N6Click);
    command(N7, &TForm1::N7Click);
    command(N8, &TForm1::N8Click);
    command(N10, &TForm1::N10Click);
    command(N11, &TForm1::N11Click);
}

void TForm1::poleChange() {
    BitBtn1->setEnabled(!pole->text().isEmpty());
}

// Abandons any round in progress: with the counter at 0 the next OK draws a new number. The sound
// setting is read again from the data file, which is closed before returning.
void TForm1::FormActivate() {
    creditCount = 0;
    memo1->clear();
    memo1->add(guessLine);
    records::openOrCreate(dataFile);
    soundFlag = records::readSoundFlag(dataFile);
    showSoundFlag();
    moveCount() = 0;
    FocusControl(pole);
    dataFile.close();
}

// A flag other than 1 or 2 leaves the menu text as it is.
void TForm1::showSoundFlag() {
    if (soundFlag == 1)
        N9->setText(soundOff);
    if (soundFlag == 2)
        N9->setText(soundOn);
}

void TForm1::N9Click() {
    // The menu text, not soundFlag, decides which way to switch. The lambda hands back the new
    // flag to store, or nullopt when the text is neither of the two captions.
    records::rewriteSoundFlag([this]() -> std::optional<std::int32_t> {
        if (N9->text() == soundOn) {
            N9->setText(soundOff);
            soundFlag = 1;
            return 1;
        }
        if (N9->text() == soundOff) {
            N9->setText(soundOn);
            soundFlag = 2;
            return 2;
        }
        return std::nullopt;
    });
}

// Makes one move. The word says where the secret number lies relative to the guess: with 40 as the
// secret, a guess of 50 answers "Меньше!".
void TForm1::BitBtn1Click() {
    lab->setCaption({});
    // A rejected entry does not raise the counter, so if the first entry is no number, the next OK
    // draws the secret again.
    if (moveCount() == 0)
        startRound();
    const auto guess = core::parseInteger(pole->text());
    if (!guess) {
        rejectEntry();
        return;
    }
    lastGuess = *guess;
    // Runs before the comparison, so a guess that is too low can still advance the credit stage
    // before the count is reset below.
    followCredits();
    if (lastGuess > secretNumber) {
        answer(QStringLiteral("Меньше!"));
    } else if (lastGuess < secretNumber) {
        creditCount = 0;
        answer(QStringLiteral("Больше!"));
    } else {
        answer(QStringLiteral("Вы угадали!"));
        checkBestResult();
    }
}

void TForm1::checkBestResult() {
    // Level 3, for example, has its best result at index 6.
    bestLineIndex = 2 * levelNumber;
    records::openOrCreate(dataFile);
    // answer() has already counted the winning move, so moveCount() is the full number of tries.
    // Equalling the best is not a record; it must be beaten.
    const auto best = records::readStoredBest(dataFile, bestLineIndex);
    // A damaged best counts as no record at all, so the win is one.
    if (!best || moveCount() < *best) {
        // The file is closed before Form4 opens. The counter is left standing on this path, unlike
        // the one below.
        dataFile.close();
        SetEnabled(false);
        Form4->Show();
        return;
    }
    resetRoundDisplay();
    tell(QStringLiteral("             Поздравляю, Вы угадали!!!"));
    tell(againLine);
    dataFile.close();
}

void TForm1::startRound() {
    const std::int32_t bound = Form2->rangeBound;
    // For a bound of 1000 the secret is 0 to 999 and the level becomes 2. A bound outside the
    // table would leave levelNumber unchanged.
    secretNumber = core::Random(bound);
    if (const auto level = core::levelOf(bound))
        levelNumber = *level;
    Label5->setCaption(QStringLiteral("Уровень сложости : ") + QString::number(levelNumber));
    announce(Label5, Label5->caption());
}

// Not counted as a move and not added to the history; the message stays until the next OK clears
// it.
void TForm1::rejectEntry() {
    lab->setCaption(QStringLiteral("Нет, здесь нужно ввести число!"));
    announce(lab, lab->caption());
    pole->clear();
    FocusControl(pole);
    outt->setCaption({});
}

// Each step needs the full count, and the stages must come in order. A low guess resets the count
// but not the stage, so the counting value can be entered four times again and the sequence
// continued from there.
void TForm1::followCredits() {
    using namespace core::credits;
    if (lastGuess == countingValue)
        ++creditCount;
    if (lastGuess == firstStageValue && creditCount == countNeeded)
        creditStage = CreditStage::First;
    if (lastGuess == secondStageValue && creditCount == countNeeded &&
        creditStage == CreditStage::First)
        creditStage = CreditStage::Second;
    if (lastGuess == signatureValue && creditCount == countNeeded &&
        creditStage == CreditStage::Second)
        tell(signature);
}

// Prints lastGuess because the field has been cleared by then, and raises the counter first so
// that the first move is numbered 1.
void TForm1::answer(const QString& word) {
    outt->setCaption(word);
    announce(outt, word);
    pole->clear();
    ++moveCount();
    memo1->add(historyLine(moveCount(), lastGuess, word));
}

void TForm1::resetRoundDisplay() {
    memo1->clear();
    pole->clear();
    outt->setCaption({});
    // This is what ends the round; secretNumber keeps its old value until the next OK replaces it.
    moveCount() = 0;
    FocusControl(pole);
}

void TForm1::tell(const QString& line) {
    memo1->add(line);
    // The leading spaces only position the line in the memo, so they are dropped from what is
    // announced.
    announce(memo1, line.trimmed());
}

// Form2's rangeBound is untouched, so the next round uses the same range. The reset comes first
// because it clears the memo that tell() writes to.
void TForm1::restart() {
    resetRoundDisplay();
    tell(againLine);
}

void TForm1::BitBtn3Click() {
    restart();
}

void TForm1::N3Click() {
    restart();
}

void TForm1::N4Click() {
    resetRoundDisplay();
    Hide();
    Form2->Show();
    // Removes the old level from the label; startRound fills it in again at the first move.
    Label5->setCaption(designLevelCaption);
}

// Disables this window while the called one is up.
void TForm1::call(Form* window) {
    SetEnabled(false);
    window->Show();
}

void TForm1::N5Click() {
    call(Form3);
}

void TForm1::N7Click() {
    call(Form5);
    // Tells the about window to come back here: 0 stands for Form1, 1 for Form2. It is read when
    // that window is left, so setting it after Show() is in time.
    Form2->aboutReturnTarget() = 0;
}

void TForm1::N11Click() {
    call(Form5);
    Form2->aboutReturnTarget() = 0;
}

void TForm1::N8Click() {
    call(Form6);
}

void TForm1::N10Click() {
    call(Form8);
}

void TForm1::BitBtn2Click() {
    Application::instance().Halt();
}

void TForm1::N6Click() {
    Application::instance().Halt();
}

// Closing this window ends the whole program, since the level choice window is merely hidden.
void TForm1::FormClose() {
    Application::instance().Halt();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    popUp(popupmenu, *event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    // memo1 keeps to the bottom edge across the whole width.
    const QWidget* area = client();
    // Only the top edge and width change. With a client area 349 high and a memo 163 high, the top
    // is 186, the position given in the constructor.
    memo1->setGeometry(0, area->height() - memo1->height(), area->width(), memo1->height());
}
