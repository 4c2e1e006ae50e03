/*
 * Shows the about window and, when it is left, goes back to the window that opened it. The opener
 * records itself in Form2's return target, so Form2 must exist even when the call came from Form1.
 */
#include "info/Unit5.h"

#include "game/Unit1.h"
#include "game/ch2.h"
#include "shell/Looks.h"

TForm5* Form5 = nullptr;

using namespace shell;

TForm5::TForm5()
    : Form({.caption = QStringLiteral("Об игре \"Числовик\""),
            .outerSize = {359, 430},
            .placement = Placement::DesktopCentre,
            .background = colours::aqua,
            .called = true}) {
    QWidget* area = client();
    Image1 = new Image(area, {8, 8, 336, 281}, QStringLiteral(":/pictures/about.jpg"));
    Label2 = new Label(area, {120, 296}, QStringLiteral(" Игра \"Числовик 1.1\" "));
    Label2->setColours(colours::lime, colours::blue);
    Label1 = new Label(area, {40, 312},
                       QStringLiteral("Автор: команда \"Числовика\", 2026. Сделано на Qt 6."));
    Label3 = new Label(area, {88, 328}, QStringLiteral("Желаю приятной игры (и работы)...."));
    BitBtn1 = new Button(area, {136, 366, 75, 25}, ButtonKind::OK);
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
}

// Shared by OK and by closing the window, so both lead back the same way. The target is 1 after
// TForm2::N1Click and 0 after the main window's N7Click or N11Click.
void TForm5::returnToCaller() {
    if (Form2->aboutReturnTarget() == 1) {
        ReturnTo(*Form2);
    }
    if (Form2->aboutReturnTarget() == 0) {
        ReturnTo(*Form1);
    }
}

void TForm5::BitBtn1Click() {
    returnToCaller();
}

void TForm5::FormClose() {
    returnToCaller();
}
