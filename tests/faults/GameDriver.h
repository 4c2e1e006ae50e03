#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Plays the game through its windows the way a player would, for tests that need many steps.
namespace driver {

// From the level choice window, at level 1, through the splash window into the main window.
void enterMainWindow();

// Types the entry into the main window's input field and presses OK.
void move(const QString& entry);
// The secret number, guessed after one move that starts the round: the best-result check runs.
void hit();
// In the record entry window: the name typed anew, then OK.
void enterName(const QString& name);

// Calls the hint window and closes it, which activates the main window.
void activateMainWindow();
void openRecordsWindow();
void closeRecordsWindow();
void toggleSound();

// Windows-1251 data file content, each line ended by CR LF.
QByteArray dataFile(const QByteArrayList& lines);
// The 20 default lines with some replaced: {line number, text} pairs.
QByteArray dataFileWith(std::initializer_list<std::pair<int, QByteArray>> replaced);
QByteArray readDataFile();
void writeDataFile(const QByteArray& bytes);

} // namespace driver
