#pragma once

#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <array>
#include <cstdint>

class QMenu;
class QAction;

// The level choice window: the first window of a run, the application's main window.
class TForm2 : public shell::Form {
    Q_OBJECT
  public:
    TForm2();

    shell::Label* Label1;
    shell::GroupFrame* box;
    shell::RadioButton* rb1;
    shell::RadioButton* rb2;
    shell::RadioButton* rb3;
    shell::RadioButton* rb4;
    shell::RadioButton* rb5;
    shell::RadioButton* rb6;
    shell::RadioButton* rb7;
    shell::RadioButton* rb8;
    shell::Button* BitBtn2;
    shell::Button* BitBtn1;
    shell::RadioButton* rb11;
    QMenu* PopupMenu1;
    QAction* N1;

    std::int32_t rangeBound = 0;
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
