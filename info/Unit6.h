#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QStringList>

// The help window "Помощь по игре" (Form6) with the rules of the game, from the main window's
// help menu.
class TForm6 : public shell::Form {
    Q_OBJECT
  public:
    TForm6();

    // the help text
    shell::Memo* Memo1;
    // OK: back to the main window
    shell::Button* BitBtn1;

    void BitBtn1Click();

  protected:
    void FormClose() override;

  private:
    void returnToMainWindow();
};

extern TForm6* Form6;

extern const QStringList helpText;
