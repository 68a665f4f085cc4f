#pragma once
// The journal file read from its end: a read decodes only the lines it answers and never holds
// the whole file in memory, while the whole file is still checked to be UTF-8.
#include <filesystem>
#include <functional>
#include <string_view>

namespace vokta::journal {

// Hands `take` each line, the last one first (a carriage return before its line feed dropped;
// a last line without a line feed counts), until `take` answers false. False, with nothing
// handed over, when the file cannot be read or is not UTF-8.
bool read_lines_backwards(const std::filesystem::path& file, const std::function<bool(std::string_view)>& take);

}  // namespace vokta::journal
