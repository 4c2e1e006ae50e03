#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The game's files live in the current directory. The targets keep them in memory, behind the
// system calls, unless CHISLOVIK_FUZZ_ON_DISK is set: then each fuzz process gets a real folder
// of its own, in memory where the system offers it, so that runs in parallel never meet.
void setUpFiles();

// The file holds the bytes; in memory it is the only file.
void writeFile(const char* name, std::string_view bytes);
// The file's bytes; empty when there is none.
std::string readFile(const char* name);
bool fileExists(const char* name);

std::string_view bytesOf(const std::uint8_t* data, std::size_t size);

// Windows-1251 bytes decoded by the plain table of the reference models; the unused byte
// becomes U+FFFD.
QString decoded(std::string_view bytes);

// Prints what differed and stops the run, so that libFuzzer keeps the input.
[[noreturn]] void mismatch(const char* what, const QString& got, const QString& expected);
