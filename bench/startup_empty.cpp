// An empty window: what any Qt Widgets program pays to show its first frame.
#include "FirstPaint.h"

int main(int argc, char* argv[]) {
    QApplication qt(argc, argv);
    QWidget window;
    const bench::ExitAtFirstPaint exit([&window] { return &window; });
    window.show();
    return qt.exec();
}
