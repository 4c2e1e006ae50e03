#pragma once

#include "records/DataFile.h"
#include "records/TextFile.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

// The records window "Список рекордсменов" (Form3): the best result of every level, called
// from the main window's game menu.
class TForm3 : public shell::Form {
    Q_OBJECT
  public:
    TForm3();

    // "Уровень", with Label5 the level column's heading
    shell::Label* Label2;
    // "сложности", the heading's second line
    shell::Label* Label5;
    // "Имя", the name column's heading
    shell::Label* Label1;
    // "Количество ходов", the move-count column's heading
    shell::Label* Label3;
    // the records, a row per level
    shell::Memo* Me;
    // OK: back to the main window
    shell::Button* BitBtn1;

    void BitBtn1Click();

    // Open for reading from the activation until the window is dismissed.
    records::TextFile dataFile{QString::fromLatin1(records::DataFileName)};

  protected:
    void FormActivate() override;
    void FormClose() override;

  private:
    void returnToMainWindow();
};

extern TForm3* Form3;
