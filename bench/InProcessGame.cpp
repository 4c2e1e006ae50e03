/*
 * Starts the real game without a player and takes it to its main window by calling the forms
 * directly. The scratch folder becomes current first, because writeDataFile opens a relative name.
 * The data file and the fatal error box are in place before CreateForms, and the clicks come after
 * it.
 */
#include "InProcessGame.h"

#include "Program.h"
#include "game/ch2.h"
#include "info/Unit7.h"
#include "shell/Application.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

class FatalErrorBox : public shell::ErrorBox {
  public:
    void show(const QString&, const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        std::_Exit(2);
    }
};

} // namespace

std::unique_ptr<shell::ErrorBox> fatalErrorBox() {
    return std::make_unique<FatalErrorBox>();
}

InProcessGame::InProcessGame(const QByteArray& dataFile) {
    QDir::setCurrent(folder_.path());
    writeDataFile(dataFile);
    application_ = std::make_unique<shell::Application>();
    application_->setErrorBox(fatalErrorBox());
    CreateForms(*application_);
    Form2->rb1->setChecked(true);
    Form2->BitBtn1->click();
    Form7->FormKeyPress();
}

InProcessGame::~InProcessGame() {
    // The application goes while its folder is still current; the process then leaves that folder
    // before folder_, destroyed after this body, removes it.
    application_.reset();
    QDir::setCurrent(QDir::tempPath());
}

QByteArray dataFileWithBest(const QByteArray& best) {
    QByteArray bytes = "9999\r\n" + best + "\r\n";
    for (int line = 3; line <= 16; ++line)
        bytes += "9999\r\n";
    return bytes +
           "2\r\nDATA fail of '\xd7\xe8\xf1\xeb\xee\xe2\xe8\xea'  //// . ,\r\n   ....\r\nEND.\r\n";
}

void writeDataFile(const QByteArray& bytes) {
    QFile file(QStringLiteral("Chidata.vll"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::_Exit(3);
}

} // namespace bench
