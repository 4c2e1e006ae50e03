/*
 * Shows the help text in a memo that blends into the window, with an OK button below it. Leaving
 * by the button or by closing the window takes the same path, back to the main window.
 */
#include "info/Unit6.h"

#include "game/Unit1.h"
#include "shell/Looks.h"

TForm6* Form6 = nullptr;

using namespace shell;

// The lines are broken by hand, some in the middle of a word with a hyphen, to suit the memo's
// width and font. Changing either of those, or the wording, means breaking the lines again.
const QStringList helpText = {
    QStringLiteral("                                           Числовик 1.1."),
    QStringLiteral("Это игра, в которой Вы угадываете числа. После запуска игры Вы выби-"),
    QStringLiteral("раете уровень сложности (1-8) путём установления интервалов загады-"),
    QStringLiteral("ваемого числа. После нажатия <OK> Вы оказываетесь в основном окне "),
    QStringLiteral("игры, вводите число, нажимаете <Enter> или <OK>, смотрите на результат"),
    QStringLiteral("своего хода (больше или меньше) и корректируете свой ответ. Если Вы "),
    QStringLiteral("отгадали число за самое маленькое число попыток, Вам предлагается "),
    QStringLiteral("ввести своё имя в число рекордсменов (их список Вы можете просмот-"),
    QStringLiteral("реть в <Игра\\Рекорды> главного меню), если же Вы отгадали число за"),
    QStringLiteral("большее число попыток Вам предлагается попробовать ещё раз."),
    QStringLiteral("ПРИМЕЧАНИЕ: Когда пишется <больше\\меньше> имеется в виду, что"),
    QStringLiteral("загаданное  число <больше\\меньше> введенного Вами."),
    QStringLiteral("Всё остальное можно понять, играя в эту игру и смотря на текстовые"),
    QStringLiteral("подсказки. С вопросами и замечаниями пишите chislovik@example.org"),
    QStringLiteral("или заходите на мою страничку https://chislovik.example.org ."),
    QStringLiteral("    Приятной игры...."),
};

TForm6::TForm6()
    : Form({.caption = QStringLiteral("Помощь по игре"),
            .outerSize = {487, 345},
            .placement = Placement::DesktopCentre,
            .background = colours::yellow,
            .called = true}) {
    QWidget* area = client();
    // Without scroll bars the whole text has to fit: 16 lines in a height of 241 leave about 15
    // pixels for each.
    Memo1 = new Memo(area, {16, 16, 457, 241}, ScrollBars::None);
    Memo1->setBorder(false);
    // The same yellow as the window's background, which together with the missing border makes the
    // memo look like plain text on the window.
    Memo1->setColours(colours::yellow, palette().color(QPalette::WindowText));
    Memo1->setTextFont(fonts::arial(13));
    Memo1->setPlainText(helpText.join(u'\n'));
    Memo1->setAccessibleName(QStringLiteral("Помощь по игре"));
    BitBtn1 = new Button(area, {192, 280, 75, 25}, ButtonKind::OK);
    setTabOrder(Memo1, BitBtn1);
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
}

// The target is fixed, unlike the about window's, because the help is opened from Form1's menu.
void TForm6::returnToMainWindow() {
    ReturnTo(*Form1);
}

void TForm6::BitBtn1Click() {
    returnToMainWindow();
}

void TForm6::FormClose() {
    returnToMainWindow();
}
