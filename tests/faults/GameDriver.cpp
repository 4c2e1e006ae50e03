/*
 * Drives the game's global forms by simulated clicks, keys and menu triggers, and handles its data
 * file as raw bytes. The forms must already exist when a helper runs.
 */
#include "GameDriver.h"

#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit7.h"
#include "info/Unit8.h"
#include "records/DataFile.h"
#include "records/Unit3.h"
#include "records/Unit4.h"

#include <QFile>
#include <QTest>

namespace driver {

void enterMainWindow() {
    QTest::mouseClick(Form2->rb1, Qt::LeftButton);
    QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
    QTest::keyClick(Form7, Qt::Key_Space);
}

void move(const QString& entry) {
    Form1->pole->setText(entry);
    Form1->BitBtn1->click();
}

void hit() {
    // secretNumber is read only after this move, so in a fresh round the hit is the second entry.
    if (Form1->moveCount() == 0)
        move(QStringLiteral("2000000000"));
    move(QString::number(Form1->secretNumber));
}

void enterName(const QString& name) {
    Form4->Edit1->setText(name);
    Form4->BitBtn1->click();
}

void activateMainWindow() {
    Form1->N10->trigger();
    Form8->BitBtn1->click();
}

void openRecordsWindow() {
    Form1->N5->trigger();
}

void closeRecordsWindow() {
    Form3->BitBtn1->click();
}

void toggleSound() {
    Form1->N9->trigger();
}

QByteArray dataFile(const QByteArrayList& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

QByteArray dataFileWith(std::initializer_list<std::pair<int, QByteArray>> replaced) {
    // These 16 lines and the four below make 20. Numbers in replaced count from 1 and must not
    // exceed 20: 17 is the line holding "2".
    QByteArrayList lines(16, "9999");
    lines << "2"
          << "DATA fail of '\xd7\xe8\xf1\xeb\xee\xe2\xe8\xea'  //// . ,"
          << "   ...."
          << "END.";
    for (const auto& [number, text] : replaced)
        lines[number - 1] = text;
    return dataFile(lines);
}

QByteArray readDataFile() {
    QFile file(QString::fromLatin1(records::DataFileName));
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeDataFile(const QByteArray& bytes) {
    QFile file(QString::fromLatin1(records::DataFileName));
    // A failed check returns from this function only; the calling test runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace driver
