// The game's own start-up, as rrrrr.cpp runs it, ended at the level choice window's first frame.
#include "FirstPaint.h"
#include "Program.h"
#include "game/ch2.h"
#include "shell/Application.h"
#include "shell/Display.h"

int main(int argc, char* argv[]) {
    if (!shell::display::prepare())
        return 1;
    bench::FrameApplication qt(argc, argv);
    bench::exitAtFirstFrame(qt, [] { return static_cast<const QWidget*>(Form2); });
    shell::Application application;
    CreateForms(application);
    return application.Run();
}
