#pragma once
// UTF-8 decoding, checks and lossy conversion shared by every reader of outside text.
//
// One rule everywhere: a sequence is well formed as the Unicode standard's table of
// well-formed byte sequences says (no overlong forms, no surrogates, nothing past U+10FFFF).
// NUL is a scalar value like any other and passes through; a reader that refuses it says
// so itself. Each maximal ill-formed subpart stands for one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::util::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t scalar = kReplacement;  // U+FFFD where the bytes are ill-formed
  std::size_t length = 1;          // bytes read: the sequence, or its maximal ill-formed subpart
  bool valid = false;
};

// The scalar value whose bytes start at `pos` (`pos` < size).
Decoded decode(std::string_view text, std::size_t pos);

// The scalar value whose bytes end just before `end` (0 < `end` <= size). Where those
// bytes are no well-formed sequence, the last byte alone stands for U+FFFD.
Decoded decode_before(std::string_view text, std::size_t end);

bool is_valid(std::string_view bytes);

// Where the first ill-formed subpart starts (npos for valid text), its length in
// `bad_length`, and whether the text ends inside it (`truncated`: more bytes could mend it).
std::size_t first_invalid(std::string_view bytes, std::size_t& bad_length, bool& truncated);

// The bytes with each maximal ill-formed subpart replaced by U+FFFD (as the Unicode
// standard recommends); valid input comes back unchanged.
std::string lossy(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// Appends the UTF-8 form of a scalar value (surrogates and values past U+10FFFF become U+FFFD).
void append(std::string& out, char32_t c);

// Decodes the scalar value at `pos` and advances `pos` past it (past the ill-formed
// subpart, returning U+FFFD, where the bytes are not UTF-8).
inline char32_t next(std::string_view text, std::size_t& pos) {
  const Decoded d = decode(text, pos);
  pos += d.length;
  return d.scalar;
}

}  // namespace quarnel::util::utf8
