#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

// The about window; it returns to whichever window opened it.
class TForm5 : public shell::Form {
    Q_OBJECT
  public:
    TForm5();

    shell::Image* Image1;
    shell::Label* Label2;
    shell::Label* Label1;
    shell::Label* Label3;
    shell::Button* BitBtn1;

    void BitBtn1Click();

  protected:
    void FormClose() override;

  private:
    void returnToCaller();
};

extern TForm5* Form5;
