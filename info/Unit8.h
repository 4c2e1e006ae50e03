#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QStringList>

// The short hint of what to do now.
class TForm8 : public shell::Form {
    Q_OBJECT
  public:
    TForm8();

    shell::Memo* Memo1;
    shell::Label* Label1;
    shell::Button* BitBtn1;

    void BitBtn1Click();

  protected:
    void FormClose() override;

  private:
    void returnToMainWindow();
};

extern TForm8* Form8;

extern const QStringList hintText;
