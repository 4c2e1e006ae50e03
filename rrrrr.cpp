#include "Program.h"
#include "shell/Application.h"
#include "shell/Display.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (!shell::display::prepare())
        return 1;
    QApplication qt(argc, argv);
    // The desktop matches the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.chislovik.Chislovik"));
    shell::Application application;
    CreateForms(application);
    return application.Run();
}
