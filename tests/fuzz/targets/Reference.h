#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Plain models of the game's rules, written apart from the game's code so that the fuzz
// targets can hold the two against each other.
namespace reference {

// The integer text rule over UTF-16 code units, by way of the C library's converters.
std::optional<std::int32_t> integer(std::u16string_view text);

// The lines a reader gets from a file's bytes until it is at the end, each as its raw bytes.
std::vector<std::string> lines(std::string_view bytes);

// Line `number` (from 1); empty beyond the end.
std::string line(const std::vector<std::string>& lines, std::size_t number);

// Windows-1251 bytes as UTF-16, by table; nullopt for the one byte the code page leaves unused.
std::optional<char16_t> windows1251(unsigned char byte);

} // namespace reference
