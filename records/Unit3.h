#pragma once

#include "records/DataFile.h"
#include "records/TextFile.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

// The records window: the best result of every level.
class TForm3 : public shell::Form {
    Q_OBJECT
  public:
    TForm3();

    shell::Label* Label2;
    shell::Label* Label5;
    shell::Label* Label1;
    shell::Label* Label3;
    shell::Memo* Me;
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
