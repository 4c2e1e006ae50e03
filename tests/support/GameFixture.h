#pragma once

#include "Patience.h"
#include "Program.h"
#include "core/Random.h"
#include "shell/Application.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Records error boxes instead of showing them.
class RecordingErrorBox : public shell::ErrorBox {
  public:
    explicit RecordingErrorBox(QStringList& shown)
        : shown_(shown) {}
    void show(const QString&, const QString& text) override { shown_ << text; }

  private:
    QStringList& shown_;
};

// Whether the window system, too, has the window as its active window, with the keyboard focus
// in it: keys typed next go there, and not to a window that was hidden. Qt activates a window in
// a later event pass, so this waits for it.
inline bool holdsTheKeyboard(const QWidget* window) {
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; },
                           patienceMs) &&
           QApplication::focusWidget() && QApplication::focusWidget()->window() == window;
}

// A fresh program for each test: the shell with recorders for error boxes and the halt.
struct ShellFixture {
    QStringList errors;
    int halts = 0;
    std::unique_ptr<shell::Application> application;

    void start() {
        errors.clear();
        halts = 0;
        application = std::make_unique<shell::Application>();
        application->setErrorBox(std::make_unique<RecordingErrorBox>(errors));
        application->setHaltHandler([this] { ++halts; });
    }
    void stop() { application.reset(); }
};

// The whole game, started as the program starts it, in a folder of its own.
struct GameFixture : ShellFixture {
    std::unique_ptr<QTemporaryDir> folder;
    QString previousFolder;

    void startGame() {
        folder = std::make_unique<QTemporaryDir>();
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder->path());
        start();
        CreateForms(*application);
    }
    void stopGame() {
        stop();
        QDir::setCurrent(previousFolder);
        folder.reset();
        core::setRandomClock({});
    }
    QString path(const QString& name) const { return folder->filePath(name); }
};
