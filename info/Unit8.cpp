/*
 * Lays out the hint window in its constructor: the joined hint text, a line pointing to the fuller
 * help and an OK button. The button's click and the window's close handler both end in the same
 * return to the main window, so Form1 must exist by then.
 */
#include "info/Unit8.h"

#include "game/Unit1.h"
#include "shell/Looks.h"

// Null until a window is assigned to it; the constructor does not do that itself.
TForm8* Form8 = nullptr;

using namespace shell;

// Each entry becomes one line of the memo, so a sentence may run on into the next entry; a doubled
// backslash shows as one.
const QStringList hintText = {
    QStringLiteral("Вы вводите число, нажимаете <Enter> или <OK>, смотрите на результат"),
    QStringLiteral("своего хода (больше или меньше) и корректируете свой ответ."),
    QStringLiteral("ПРИМЕЧАНИЕ: Когда пишется <больше\\меньше> имеется в виду, что"),
    QStringLiteral("загаданное  число <больше\\меньше> введенного Вами . Всё остальное можно"),
    QStringLiteral("понять, играя в эту игру и смотря на текстовые подсказки."),
    QStringLiteral("P. S. :  Нажмите <OK> чтобы вернуться в игру."),
};

TForm8::TForm8()
    : Form({.caption = QStringLiteral("Что сейчас нужно делать?"),
            .outerSize = {574, 268},
            .placement = Placement::DesktopCentre,
            .background = colours::maroon,
            .called = true}) {
    QWidget* area = client();
    Memo1 = new Memo(area, {10, 19, 544, 126}, ScrollBars::None);
    Memo1->setBorder(true);
    Memo1->setColours(colours::aqua, colours::navy);
    Memo1->setTextFont(fonts::timesNewRoman(16, fonts::Italic));
    Memo1->setPlainText(hintText.join(u'\n'));
    Memo1->setAccessibleName(QStringLiteral("Подсказка"));
    Label1 = new Label(
        area, {48, 168},
        QStringLiteral("Чтобы узнать больше выберите <Помощь\\Помощь по игре> главного меню."));
    Label1->setColours({}, colours::lime);
    Label1->setTextFont(fonts::arial(12, fonts::Italic));
    BitBtn1 = new Button(area, {240, 203, 75, 25}, ButtonKind::OK);
    // Tab goes from the hint text to OK.
    setTabOrder(Memo1, BitBtn1);
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
}

void TForm8::returnToMainWindow() {
    ReturnTo(*Form1, ReturnOrder::EnableFirst);
}

void TForm8::BitBtn1Click() {
    returnToMainWindow();
}

void TForm8::FormClose() {
    returnToMainWindow();
}
