#pragma once

#include "records/DataFile.h"
#include "records/TextFile.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <cstdint>

class QAction;
class QMenu;

// The main window "Числовик..." (Form1), where the rounds are played: the guesses, the move
// history and the game's menus.
class TForm1 : public shell::Form {
    Q_OBJECT
  public:
    TForm1();

    // the question "Как вы думаете, какое число я загадал?"
    shell::Label* Label1;
    // the input field for a guess
    shell::Edit* pole;
    // "Сначала": a new round at the same level
    shell::Button* BitBtn3;
    // OK, the default button: makes a move
    shell::Button* BitBtn1;
    // "Выход из игры": ends the game
    shell::Button* BitBtn2;
    // "Уровень сложности :" and the round's level
    shell::Label* Label5;
    // the message for an entry that is no number
    shell::Label* lab;
    // the last move's result word: "Больше!", "Меньше!" …
    shell::Label* outt;
    // the history's first heading, "Номер хода"
    shell::Label* Label4;
    // the history's second heading, "Ход"
    shell::Label* Label2;
    // the history's third heading, "Результат хода"
    shell::Label* Label3;
    // the move history, a line per move
    shell::Memo* memo1;

    // the game menu "Игра" (N3 … N6)
    QMenu* N1;
    // "Сначала": a new round at the same level
    QAction* N3;
    // "Сначала (выбор уровня сложности)": back to the level choice
    QAction* N4;
    // "Рекорды": the records window
    QAction* N5;
    // "Выход из игры": ends the game
    QAction* N6;
    // the help menu "Помощь" (N7, N8)
    QMenu* N2;
    // "Об игре": the about window
    QAction* N7;
    // "Помощь по игре": the help window
    QAction* N8;
    // "Звук (вкл.)": the sound setting, hidden in the menu bar
    QAction* N9;
    // the window's context menu (N10, N11)
    QMenu* popupmenu;
    // "Ну и что сейчас нужно делать?…": the hint window
    QAction* N10;
    // "Об игре": the about window
    QAction* N11;

    enum class CreditStage : std::uint8_t { None, First, Second };

    // the data-file line of the level's best move count
    std::int32_t bestLineIndex = 0;
    // the number the player guesses this round
    std::int32_t secretNumber = 0;
    // the round's level, 1 … 8; 0 before the first round
    std::int32_t levelNumber = 0;
    // the sound setting: 1 off, 2 on
    std::int32_t soundFlag = 0;
    // the counter of the hidden credits
    std::int32_t creditCount = 0;
    // the last entry that was a number
    std::int32_t lastGuess = 0;
    // how far the hidden credits have come
    CreditStage creditStage = CreditStage::None;

    // The data file, for the activation, the best-result check and the sound toggle.
    records::TextFile dataFile{QString::fromLatin1(records::DataFileName)};

    // The move counter lives in the OK button's tag.
    std::int32_t& moveCount() { return BitBtn1->Tag; }

    // memo1, pole and outt cleared, moveCount 0, focus to pole.
    void resetRoundDisplay();
    // A history line that is news, not a move: the screen reader speaks it too.
    void tell(const QString& line);

    void poleChange();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N10Click();
    void N11Click();
    void N9Click();

  protected:
    void FormActivate() override;
    void FormClose() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildMenus();
    void startRound();
    void rejectEntry();
    void followCredits();
    void answer(const QString& word);
    void checkBestResult();
    void showSoundFlag();
    void restart();
    void call(shell::Form* window);
};

extern TForm1* Form1;

inline const QString guessLine = QStringLiteral("                      Угадайте число...");
inline const QString againLine = QStringLiteral("        Играем заново. Угадайте число...");
