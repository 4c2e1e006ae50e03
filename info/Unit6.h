#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QStringList>

// The help window with the rules of the game.
class TForm6 : public shell::Form {
    Q_OBJECT
  public:
    TForm6();

    shell::Memo* Memo1;
    shell::Button* BitBtn1;

    void BitBtn1Click();

  protected:
    void FormClose() override;

  private:
    void returnToMainWindow();
};

extern TForm6* Form6;

extern const QStringList helpText;
