#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

namespace shell {
class Application;
class ErrorBox;
} // namespace shell

namespace bench {

// The whole game started in a scratch folder of its own, its first data file given, and led
// through the level choice (level 1) and the splash window into the main window. An error box
// ends the process with exit code 2: a measurement that met one is no measurement.
class InProcessGame {
  public:
    explicit InProcessGame(const QByteArray& dataFile);
    ~InProcessGame();
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

  private:
    QTemporaryDir folder_;
    std::unique_ptr<shell::Application> application_;
};

// An error box that ends the process with exit code 2.
std::unique_ptr<shell::ErrorBox> fatalErrorBox();

// The default data file with the stored best of level 1 replaced.
QByteArray dataFileWithBest(const QByteArray& best);
void writeDataFile(const QByteArray& bytes);

} // namespace bench
