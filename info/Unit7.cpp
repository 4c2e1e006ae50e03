#include "info/Unit7.h"

#include "game/Unit1.h"
#include "shell/Application.h"
#include "shell/Looks.h"

#include <QKeyEvent>
#include <QMouseEvent>

TForm7* Form7 = nullptr;

using namespace shell;

TForm7::TForm7()
    : Form({.caption = QStringLiteral("Числовик!"),
            .outerSize = {353, 324},
            .placement = Placement::DesktopCentre,
            .background = colours::teal,
            .systemMenu = false}) {
    QWidget* area = client();
    Image1 = new Image(area, {5, 4, 335, 277}, QStringLiteral(":/pictures/splash.jpg"));
    Label1 = new Label(area, {116, 281}, QStringLiteral("Кликните, чтобы начать."));
    Label1->setColours({}, colours::aqua);
    // Nothing here takes the focus, so typed characters come to the window itself.
    setFocusPolicy(Qt::StrongFocus);
    Image1->OnClick = [this] { Image1Click(); };
    Label1->OnClick = [this] { Label1Click(); };
}

void TForm7::goToMainWindow() {
    Hide();
    Form1->Show();
}

void TForm7::Image1Click() {
    goToMainWindow();
}

void TForm7::Label1Click() {
    goToMainWindow();
}

void TForm7::FormClick() {
    goToMainWindow();
}

void TForm7::FormKeyPress() {
    goToMainWindow();
}

// The window offers no close command; a close that still arrives (a window manager shortcut)
// would leave the player with no window at all, so it ends the program.
void TForm7::FormClose() {
    Application::instance().Halt();
}

void TForm7::keyPressEvent(QKeyEvent* event) {
    const bool typesCharacter = !event->text().isEmpty() && event->key() != Qt::Key_Tab &&
                                event->key() != Qt::Key_Backtab &&
                                !(event->modifiers() & Qt::AltModifier);
    if (!typesCharacter) {
        Form::keyPressEvent(event);
        return;
    }
    Application::instance().guard([this] { FormKeyPress(); });
}

void TForm7::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        Form::mousePressEvent(event);
}

void TForm7::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        Application::instance().guard([this] { FormClick(); });
}
