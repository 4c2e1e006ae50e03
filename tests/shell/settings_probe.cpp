// Starts as the program does and prints what it took from the desktop, a setting a line:
// the double-click time, the caret's blink time, the screen's device-pixel ratio and the lines
// that a turn of the wheel scrolls. With "follow" it goes on running and prints the double-click
// and blink times again whenever they change.
#include "shell/Application.h"
#include "shell/Display.h"

#include <QApplication>
#include <QScreen>
#include <QStyleHints>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    if (!shell::display::prepare())
        return 1;
    QApplication qt(argc, argv);
    const shell::Application application;
    const QStyleHints* hints = QGuiApplication::styleHints();
    std::printf("double-click %d\ncursor-flash %d\nratio %g\nwheel-lines %d\n",
                hints->mouseDoubleClickInterval(), hints->cursorFlashTime(),
                QGuiApplication::primaryScreen()->devicePixelRatio(), hints->wheelScrollLines());
    std::fflush(stdout);
    if (argc < 2 || std::strcmp(argv[1], "follow") != 0)
        return 0;
    QObject::connect(hints, &QStyleHints::mouseDoubleClickIntervalChanged, [](int time) {
        std::printf("double-click %d\n", time);
        std::fflush(stdout);
    });
    QObject::connect(hints, &QStyleHints::cursorFlashTimeChanged, [hints] {
        std::printf("cursor-flash %d\n", hints->cursorFlashTime());
        std::fflush(stdout);
    });
    return QApplication::exec();
}
