// The least a Qt program does for the same moves (see Moves.h): an input field, an OK button
// that follows it, two labels and a history box, a number read from the text, the stored best
// read from line 2 of the data file at a hit, and a second window shown for a record.
#include "Moves.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

constexpr int Secret = 42;

struct MainWindow {
    // The window is declared before the controls that take it as parent, so it exists when they
    // are made; it also deletes them. The same holds for entry and name.
    QWidget window;
    QLineEdit* pole = new QLineEdit(&window);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &window);
    QLabel* lab = new QLabel(&window);
    QLabel* outt = new QLabel(&window);
    QPlainTextEdit* memo = new QPlainTextEdit(&window);
    QWidget entry;
    QLineEdit* name = new QLineEdit(&entry);
    int moves = 0;
    int best = 0;

    MainWindow() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* widget : std::initializer_list<QWidget*>{pole, ok, lab, outt, memo})
            layout->addWidget(widget);
        memo->setReadOnly(true);
        // The button follows the text through this signal, so each play call switches it twice: on
        // when the entry is set, off when the field is cleared.
        QObject::connect(pole, &QLineEdit::textChanged,
                         [this](const QString& text) { ok->setEnabled(!text.isEmpty()); });
        window.show();
    }

    // The file is opened anew at each hit. A file that can't be opened or a second line that is no
    // number gives 0, which no move count is below, so no record follows.
    int storedBest() const {
        QFile file(QStringLiteral("Chidata.vll"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        file.readLine();
        return file.readLine().trimmed().toInt();
    }

    void play(const QString& entry) {
        pole->setText(entry);
        lab->clear();
        bool number = false;
        // Text that is no number gives 0, which is below 42 and is answered as a guess too small.
        const int guess = pole->text().trimmed().toInt(&number);
        const QString word = guess > Secret   ? QStringLiteral("Меньше!")
                             : guess < Secret ? QStringLiteral("Больше!")
                                              : QStringLiteral("Вы угадали!");
        outt->setText(word);
        pole->clear();
        // Counted before endRound compares, so the hit itself is included: a hit on the first move
        // compares 1 with the best.
        ++moves;
        memo->appendPlainText(QStringLiteral("    ") + QString::number(moves) + QString(20, u' ') +
                              QString::number(guess) + QString(14, u' ') + word);
        if (guess == Secret)
            endRound();
    }

    void endRound() {
        // Strictly fewer moves are needed: with a best of 1 even a first-move hit is no record and
        // the round restarts here. With 9999, a hit after ten misses gives 11 and opens the entry
        // window.
        if (moves < storedBest()) {
            window.setEnabled(false);
            entry.show();
            name->setFocus();
            // The count and the history stay as they are on this path; recordDone resets the count
            // and enables the window again.
            return;
        }
        memo->clear();
        outt->clear();
        moves = 0;
        memo->appendPlainText(QStringLiteral("             Поздравляю, Вы угадали!!!"));
        memo->appendPlainText(QStringLiteral("        Играем заново. Угадайте число..."));
    }

    void recordDone() {
        entry.hide();
        window.setEnabled(true);
        moves = 0;
    }
};

QByteArray dataFile(const QByteArray& best) {
    return "9999\r\n" + best + "\r\n";
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt reads the platform when the application object is constructed, so this has to come before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    QFile file(QStringLiteral("Chidata.vll"));
    // Timed rounds get a best of 1, so that none of them opens the entry window; counting gets
    // 9999, so that both the warm-up hit and the measured one do.
    const bool timed = argc > 1 && qstrcmp(argv[1], "time") == 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(dataFile(timed ? "1" : "9999")) < 0)
        return 3;
    // Closing flushes the buffered bytes, which storedBest reads back through a QFile of its own.
    file.close();
    MainWindow main;
    return bench::runMoves(argc, argv,
                           {.play = [&main](const QString& entry) { main.play(entry); },
                            .secret = [] { return Secret; },
                            .recordDone = [&main] { main.recordDone(); }});
}
