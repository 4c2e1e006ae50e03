// Starts as the program does and prints what it took from the desktop, a setting a line:
// the double-click time, the caret's blink time, the screen's device-pixel ratio and the lines
// that a turn of the wheel scrolls.
#include "shell/Application.h"
#include "shell/Display.h"

#include <QApplication>
#include <QScreen>
#include <QStyleHints>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (!shell::display::prepare())
        return 1;
    QApplication qt(argc, argv);
    const shell::Application application;
    const QStyleHints* hints = QGuiApplication::styleHints();
    std::printf("double-click %d\ncursor-flash %d\nratio %g\nwheel-lines %d\n",
                hints->mouseDoubleClickInterval(), hints->cursorFlashTime(),
                QGuiApplication::primaryScreen()->devicePixelRatio(), hints->wheelScrollLines());
    return 0;
}
