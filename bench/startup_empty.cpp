// An empty window: what any Qt Widgets program pays to show its first frame.
#include "FirstPaint.h"

int main(int argc, char* argv[]) {
    bench::FrameApplication qt(argc, argv);
    QWidget window;
    bench::exitAtFirstFrame(qt, [&window] { return &window; });
    window.show();
    return qt.exec();
}
