#include "Program.h"
#include "shell/Application.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (!shell::Application::prepareDisplay())
        return 1;
    QApplication qt(argc, argv);
    shell::Application application;
    CreateForms(application);
    return application.Run();
}
