#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

// The about window 'Об игре "Числовик"' (Form5), from the level choice's or the main window's
// menus; it returns to whichever window opened it.
class TForm5 : public shell::Form {
    Q_OBJECT
  public:
    TForm5();

    // the game picture
    shell::Image* Image1;
    // the game's name and version, "Игра \"Числовик 1.1\""
    shell::Label* Label2;
    // the credit line: the author and the maker
    shell::Label* Label1;
    // "Желаю приятной игры (и работы)...."
    shell::Label* Label3;
    // OK: back to the window that opened this one
    shell::Button* BitBtn1;

    void BitBtn1Click();

  protected:
    void FormClose() override;

  private:
    void returnToCaller();
};

extern TForm5* Form5;
