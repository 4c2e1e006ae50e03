#pragma once

#include "shell/Controls.h"
#include "shell/Form.h"

// The splash window "Числовик!" (Form7) between the first level choice and the main window; a
// click or a key goes on.
class TForm7 : public shell::Form {
    Q_OBJECT
  public:
    TForm7();

    // the game picture; a click on it goes on
    shell::Image* Image1;
    // "Кликните, чтобы начать."; a click on it goes on
    shell::Label* Label1;

    void Image1Click();
    void Label1Click();
    void FormClick();
    void FormKeyPress();

  protected:
    void FormClose() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void goToMainWindow();
};

extern TForm7* Form7;
