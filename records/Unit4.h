/*
 * Declares the name entry window, where Edit1Change enables the button according to the text,
 * BitBtn1Click saves the record and FormClose leaves without saving.
 */
#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

// The record entry window: asks the record holder's name.
class TForm4 : public shell::Form {
    Q_OBJECT
  public:
    TForm4();

    shell::Label* Label1;
    shell::Label* Label2;
    shell::Label* Label5;
    shell::Edit* Edit1;
    shell::Button* BitBtn1;
    shell::Label* Label3;
    shell::Label* Label4;

    void Edit1Change();
    void BitBtn1Click();

  protected:
    void FormActivate() override;
    void FormClose() override;
};

extern TForm4* Form4;
