#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace records {

class TextFile;
struct RewrittenFile;

// The game's whole persistent state, in the current directory: for each level L = 1 … 8 the
// record holder's name in line 2L − 1 and the move count in line 2L, the sound setting in line
// 17, then a fixed three-line trailer.
inline constexpr char DataFileName[] = "Chidata.vll";
// Rewrites are written here first and then renamed over the data file.
inline constexpr char TemporaryFileName[] = "Chidata.dak";
// In a name or move-count line: the level has no record.
inline constexpr char NoRecord[] = "9999";

// Writes the content of a new data file to `file`, open for writing: no records, the sound on.
void writeDefaultContent(TextFile& file);

// The data file as its rewrites know it: its names and its default content.
const RewrittenFile& rewrittenDataFile();

// Opens `file` for reading. A missing file is looked for again under the rewrite lock and, still
// missing, created with the default content first; failures of that creation and of the open
// after it propagate.
void openOrCreate(TextFile& file);

// Reads lines 1 to 17 of a file open for reading: the value of line 17, or 2 (sound on) when it
// is not a number or missing.
qint32 readSoundFlag(TextFile& open);

// Reads lines 1 to bestLineIndex of a file open for reading: the value of the last of them, or
// nullopt when it is not a number (an empty or missing line included).
std::optional<qint32> readStoredBest(TextFile& open, int bestLineIndex);

// The records window shows this many characters of a line, far more than any name a player
// types, and cuts a longer one.
inline constexpr qsizetype ShownLineLength = 10'000;

// Reads the next line of a file open for reading for the records window: its first
// ShownLineLength characters, and "…" after them when it has more.
QString readShownLine(TextFile& open);

// A row of the records table for a level, from its name and move-count lines as read.
QString recordRow(int level, const QString& nameLine, const QString& countLine);

// Rewrites the data file with the name in line bestLineIndex − 1 and the move count in line
// bestLineIndex, while the move count is still fewer than the best stored there (or that best is
// not a number): another copy of the game may have stored a better one since the win. Otherwise
// the file is left as it is. Every other line is kept byte for byte, and what the file has (see
// below). A file that ends before these lines is padded with "9999" lines up to them. There is
// no fallback for a missing data file. Holds the rewrite lock throughout.
void storeRecord(const QString& name, qint32 moveCount, int bestLineIndex);

// Rewrites the data file with its lines 1 to 16, the sound setting `decide` returns as line 17
// (none when it returns nullopt) and a fresh trailer. `decide` is asked only once the sixteen
// lines have been copied. A missing data file is created with the default content first. Keeps
// what the file has. Holds the rewrite lock throughout.
//
// What a rewrite keeps: the permission bits, the access ACL and the extended attributes (those
// the file system takes), and the group where the player is a member of it. Elsewhere the new
// file has the player's group, which may do no more than the others; so may the group where the
// mount hides the ACL. The new file is the player's, root's store keeps the owner, and a second
// name (a hard link) keeps the old content.
void rewriteSoundFlag(const std::function<std::optional<qint32>()>& decide);

} // namespace records
