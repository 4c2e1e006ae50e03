#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

// The record entry window "Как тебя зовут?" (Form4): after a win in fewer moves than the
// level's record, asks the record holder's name.
class TForm4 : public shell::Form {
    Q_OBJECT
  public:
    TForm4();

    // "Вы отгадали загаданное число за самое меньшее количество попыток!"
    shell::Label* Label1;
    // "Введите ваше имя, чтобы записаться в числе рекордсменов."
    shell::Label* Label2;
    // the question "Так как вас величают?"
    shell::Label* Label5;
    // the record holder's name
    shell::Edit* Edit1;
    // OK: stores the record, back to the main window
    shell::Button* BitBtn1;
    // where the records are seen, first line: "<Игра\Рекорды>"
    shell::Label* Label3;
    // its second line, "главного меню игры)."
    shell::Label* Label4;

    void Edit1Change();
    void BitBtn1Click();

  protected:
    void FormActivate() override;
    void FormClose() override;
};

extern TForm4* Form4;
