#pragma once
// Character data behind the lexer's classes; ASCII is answered before any table.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::syntax::chars {

inline constexpr char32_t kNone = 0xFFFFFFFF;  // "no character" (end of text)

// Decodes the character at `pos`; each maximal ill-formed subpart counts as one
// replacement character, so the cursor always advances and slices stay lossless.
char32_t decode(std::string_view text, std::size_t pos, std::size_t* len);
// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t c);
// The start of the character that ends right before `pos`.
std::size_t prev_boundary(std::string_view text, std::size_t pos);

bool is_whitespace(char32_t c);
bool is_markup_whitespace(char32_t c);
bool is_newline(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_numeric(char32_t c);
// Han, Hiragana, Katakana or Hangul.
bool is_cjk_script(char32_t c);
// The end of the extended grapheme cluster that starts at `pos`.
std::size_t grapheme_end(std::string_view text, std::size_t pos);

}  // namespace morvane::syntax::chars
