#pragma once
// UTF-8 checking and lossy decoding. Invalid input (overlong forms, surrogates, code points past
// U+10FFFF, stray or missing continuation bytes) is replaced one maximal subpart at a time, as
// the Unicode standard recommends, so every decoder agrees on how many U+FFFD appear.
#include <cstddef>
#include <string>
#include <string_view>

namespace vokta::common {

inline constexpr char32_t replacement_character = U'\uFFFD';

struct Utf8Char {
    char32_t code_point = replacement_character;  // U+FFFD when not valid
    std::size_t length = 1;                      // bytes taken, at least 1
    bool valid = false;
};

// Decodes the character starting at text[pos] (pos < text.size()). An invalid sequence takes
// its maximal subpart: the longest start of a well-formed sequence, or one byte.
Utf8Char decode_utf8_char(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

// How many bytes at the end of the text (0 to 3) start a sequence that the text cuts short:
// what a reader checking a file piece by piece carries over to the next piece.
std::size_t unfinished_utf8_suffix(std::string_view text);

// The text with each maximal invalid subpart replaced by U+FFFD; always valid UTF-8.
std::string decode_utf8_lossy(std::string_view text);

// The same into `out`, replacing what it held; a caller that reuses one buffer allocates only
// while the buffer grows (at most 3 bytes per input byte).
void decode_utf8_lossy_into(std::string_view text, std::string& out);

// Appends the UTF-8 form of a Unicode scalar value (U+FFFD for anything else).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vokta::common
