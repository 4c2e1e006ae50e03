#pragma once

#include "shell/Application.h"

#include <QStringList>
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
