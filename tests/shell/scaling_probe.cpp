// Starts the game as the program does, shows each window once and prints, one line a window,
// what the player sees of it in device pixels:
// caption, client width, client height, the OK button's em height (0: none), scroll bars,
// controls cut off by the window's edge, text boxes whose text runs past their bottom.
#include "Program.h"
#include "shell/Application.h"
#include "shell/Display.h"
#include "shell/Button.h"
#include "shell/Controls.h"
#include "shell/Form.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <cstdio>

namespace {

class SilentErrorBox : public shell::ErrorBox {
  public:
    void show(const QString&, const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
};

// The em height of a control's font in device pixels.
double emPixels(const QWidget& control) {
    const QScreen* screen = control.screen();
    return QFontInfo(control.font()).pointSizeF() * screen->logicalDotsPerInchY() / 72.0 *
           screen->devicePixelRatio();
}

bool textRunsOver(const shell::Memo& memo) {
    QTextCursor start(memo.document());
    QTextCursor end(memo.document());
    end.movePosition(QTextCursor::End);
    return memo.cursorRect(end).bottom() - memo.cursorRect(start).top() >=
           memo.viewport()->height();
}

void report(shell::Form& form) {
    const double ratio = form.devicePixelRatioF();
    const auto* scroller = form.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    const bool scrollBars =
        scroller->horizontalScrollBar()->isVisible() || scroller->verticalScrollBar()->isVisible();
    const QRect area(QPoint(), scroller->size());
    int cut = 0;
    for (const QWidget* control :
         form.client()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        cut += !area.adjusted(-1, -1, 1, 1).contains(control->geometry());
    int overrun = 0;
    for (const shell::Memo* memo : form.findChildren<shell::Memo*>())
        overrun += memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && textRunsOver(*memo);
    const QWidget* ok = form.defaultButton();
    std::printf("%s|%ld|%ld|%.2f|%d|%d|%d\n", qPrintable(form.windowTitle()),
                qRound64(form.width() * ratio), qRound64(form.height() * ratio),
                ok ? emPixels(*ok) : 0.0, scrollBars, cut, overrun);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!shell::display::prepare())
        return 1;
    QApplication qt(argc, argv);
    const QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    shell::Application application;
    application.setErrorBox(std::make_unique<SilentErrorBox>());
    application.setHaltHandler([] {});
    CreateForms(application);
    for (const auto& form : application.forms()) {
        form->Show();
        QApplication::processEvents();
        report(*form);
    }
    return 0;
}
