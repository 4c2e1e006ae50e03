/*
 * Lets the player choose a level and turns the choice into the bound from which the main window
 * draws its secret number. The first OK leads to Form7, later ones straight to Form1. In both
 * cases the bound is stored in rangeBound, which the main window reads when a round's first move
 * is made. Closing this window ends the program.
 */
#include "game/ch2.h"

#include "core/Levels.h"
#include "core/Random.h"
#include "game/Unit1.h"
#include "info/Unit5.h"
#include "info/Unit7.h"
#include "shell/Accessibility.h"
#include "shell/Application.h"
#include "shell/Looks.h"

#include <QContextMenuEvent>
#include <QMenu>

TForm2* Form2 = nullptr;

using namespace shell;

TForm2::TForm2()
    : Form({.caption = QStringLiteral("Числовик!"),
            .outerSize = {238, 335},
            .placement = Placement::ScreenCentre,
            .background = colours::green}) {
    QWidget* area = client();
    Label1 = new Label(area, {31, 8}, QStringLiteral(" Выберите уровень сложности: "));
    Label1->setColours(colours::teal, colours::purple);
    box = new GroupFrame(area, {6, 24, 217, 233},
                         QStringLiteral("Диапозон значений загадуемого числа"));
    rb1 = new RadioButton(area, {8, 40, 97, 17}, QStringLiteral("(1) От 1 до 100"));
    rb2 = new RadioButton(area, {8, 64, 105, 17}, QStringLiteral("(2) От 1 до 1000"));
    rb3 = new RadioButton(area, {8, 88, 113, 16}, QStringLiteral("(3) От 1 до 10000"));
    rb4 = new RadioButton(area, {8, 112, 121, 16}, QStringLiteral("(4) От 1 до 100000"));
    rb5 = new RadioButton(area, {8, 136, 121, 16}, QStringLiteral("(5) От 1 до 1000000"));
    rb6 = new RadioButton(area, {8, 160, 129, 17}, QStringLiteral("(6) От 1 до 10000000"));
    rb7 = new RadioButton(area, {8, 184, 137, 17}, QStringLiteral("(7) От 1 до 100000000"));
    rb8 = new RadioButton(area, {8, 208, 145, 17}, QStringLiteral("(8) От 1 до 1000000000"));
    BitBtn2 =
        new Button(area, {112, 272, 105, 25}, ButtonKind::Close, QStringLiteral("&Выход из игры"));
    BitBtn1 = new Button(area, {8, 272, 75, 25}, ButtonKind::OK, QStringLiteral("&OK"));
    rb11 = new RadioButton(area, {8, 232, 185, 17}, QStringLiteral("Любой из выше перечисленных"));
    rb2->setChecked(true);

    // Follows the order of the list, which puts rb11 last, after both buttons, although it sits
    // above them in the window.
    QWidget* order[] = {rb1, rb2, rb3, rb4, rb5, rb6, rb7, rb8, BitBtn2, BitBtn1, rb11};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("Об игре"));
    connect(N1, &QAction::triggered, this,
            [this] { Application::instance().guard([this] { N1Click(); }); });
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
}

// The position in the array is the level minus one; BitBtn1Click relies on this order.
std::array<RadioButton*, 8> TForm2::levelButtons() const {
    return {rb1, rb2, rb3, rb4, rb5, rb6, rb7, rb8};
}

void TForm2::BitBtn1Click() {
    if (splashShown) {
        Hide();
        Form1->Show();
    } else {
        Hide();
        Form7->Show();
        splashShown = true;
    }
    // The bound is set after the next window is shown. That works because TForm1 reads it at the
    // first move, not when it appears.
    const auto buttons = levelButtons();
    for (int level = 1; level <= 8; ++level)
        if (buttons[level - 1]->isChecked())
            rangeBound = core::boundOf(level);
    // The draw is 0 to 7, so adding 1 gives a valid level: a draw of 6 means level 7 and a bound
    // of 100000000. None of the eight buttons is checked in this case, so the loop sets nothing.
    if (rb11->isChecked())
        rangeBound = core::boundOf(core::Random(8) + 1);
}

void TForm2::N1Click() {
    SetEnabled(false);
    Form5->Show();
    // Makes the about window return here rather than to Form1.
    aboutReturnTarget() = 1;
}

void TForm2::FormClose() {
    Application::instance().Halt();
}

void TForm2::contextMenuEvent(QContextMenuEvent* event) {
    popUp(PopupMenu1, *event);
}
