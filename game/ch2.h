#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <array>
#include <cstdint>

class QMenu;
class QAction;

// The level choice window "Числовик!" (Form2): the first window of a run and the application's
// main window, where the player picks the range of the secret number.
class TForm2 : public shell::Form {
    Q_OBJECT
  public:
    TForm2();

    // the heading "Выберите уровень сложности:"
    shell::Label* Label1;
    // the frame "Диапозон значений загадуемого числа" behind the levels
    shell::GroupFrame* box;
    // level 1: "(1) От 1 до 100"
    shell::RadioButton* rb1;
    // level 2: "(2) От 1 до 1000", chosen at start
    shell::RadioButton* rb2;
    // level 3: from 1 to 10000
    shell::RadioButton* rb3;
    // level 4: from 1 to 100000
    shell::RadioButton* rb4;
    // level 5: from 1 to 1000000
    shell::RadioButton* rb5;
    // level 6: from 1 to 10000000
    shell::RadioButton* rb6;
    // level 7: from 1 to 100000000
    shell::RadioButton* rb7;
    // level 8: from 1 to 1000000000
    shell::RadioButton* rb8;
    // "Выход из игры": closes the window, which ends the game
    shell::Button* BitBtn2;
    // OK: takes the level, on to the splash or the main window
    shell::Button* BitBtn1;
    // "Любой из выше перечисленных": a level drawn at each OK
    shell::RadioButton* rb11;
    // the window's context menu
    QMenu* PopupMenu1;
    // the context menu's "Об игре": the about window
    QAction* N1;

    // the chosen level's bound of the secret number
    std::int32_t rangeBound = 0;
    // whether an OK has led to the splash window already
    bool splashShown = false;

    // The about window's return target lives in the OK button's tag.
    std::int32_t& aboutReturnTarget() { return BitBtn1->Tag; }

    void BitBtn1Click();
    void N1Click();

  protected:
    void FormClose() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::array<shell::RadioButton*, 8> levelButtons() const;
};

extern TForm2* Form2;
