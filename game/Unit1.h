#pragma once

#include "records/DataFile.h"
#include "records/TextFile.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <cstdint>

class QAction;
class QMenu;

// The main window, where the rounds are played.
class TForm1 : public shell::Form {
    Q_OBJECT
  public:
    TForm1();

    shell::Label* Label1;
    shell::Edit* pole;
    shell::Button* BitBtn3;
    shell::Button* BitBtn1;
    shell::Button* BitBtn2;
    shell::Label* Label5;
    shell::Label* lab;
    shell::Label* outt;
    shell::Label* Label4;
    shell::Label* Label2;
    shell::Label* Label3;
    shell::Memo* memo1;

    QMenu* N1;
    QAction* N3;
    QAction* N4;
    QAction* N5;
    QAction* N6;
    QMenu* N2;
    QAction* N7;
    QAction* N8;
    QAction* N9;
    QMenu* popupmenu;
    QAction* N10;
    QAction* N11;

    enum class CreditStage : std::uint8_t { None, First, Second };

    std::int32_t bestLineIndex = 0;
    std::int32_t secretNumber = 0;
    std::int32_t levelNumber = 0;
    std::int32_t soundFlag = 0;
    std::int32_t creditCount = 0;
    std::int32_t lastGuess = 0;
    CreditStage creditStage = CreditStage::None;

    // The data file, for the activation, the best-result check and the sound toggle.
    records::TextFile dataFile{QString::fromLatin1(records::DataFileName)};

    // The move counter lives in the OK button's tag.
    std::int32_t& moveCount() { return BitBtn1->Tag; }

    // memo1, pole and outt cleared, moveCount 0, focus to pole.
    void resetRoundDisplay();
    // A history line that is news, not a move: the screen reader speaks it too.
    void tell(const QString& line);

    void poleChange();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N10Click();
    void N11Click();
    void N9Click();

  protected:
    void FormActivate() override;
    void FormClose() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildMenus();
    void startRound();
    void rejectEntry();
    void followCredits();
    void answer(const QString& word);
    void checkBestResult();
    void showSoundFlag();
    void restart();
    void call(shell::Form* window);
};

extern TForm1* Form1;

inline const QString guessLine = QStringLiteral("                      Угадайте число...");
inline const QString againLine = QStringLiteral("        Играем заново. Угадайте число...");
