#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QStringList>

// The hint window "Что сейчас нужно делать?" (Form8), from the main window's context menu: the
// short hint of what to do now.
class TForm8 : public shell::Form {
    Q_OBJECT
  public:
    TForm8();

    // the hint text
    shell::Memo* Memo1;
    // "Чтобы узнать больше выберите <Помощь\Помощь по игре> главного меню."
    shell::Label* Label1;
    // OK: back to the main window
    shell::Button* BitBtn1;

    void BitBtn1Click();

  protected:
    void FormClose() override;

  private:
    void returnToMainWindow();
};

extern TForm8* Form8;

extern const QStringList hintText;
