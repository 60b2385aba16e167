/*
 * Classifies code points and finds character edges in UTF-8 text for a lexer. The predicates
 * answer ASCII by plain range checks or fixed lists, and the property-based ones ask ICU above
 * that. Positions are byte offsets, so results of the boundary functions can be used to slice the
 * same string.
 */
#include "chars.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include "morvane/utils/utf8.hpp"

namespace morvane::syntax::chars {

char32_t decode(std::string_view text, std::size_t pos, std::size_t* len) {
  const utils::Decoded d = utils::decode_utf8(text, pos);
  *len = d.length;
  return d.scalar;
}

// Returns 0 at the start of the text, where there is no earlier character to decode.
std::size_t prev_boundary(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  return pos - utils::decode_utf8_before(text, pos).length;
}

bool is_whitespace(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Narrower than is_whitespace: no-break space U+00A0 and the U+2000 to U+200A spaces count there
// but not here.
bool is_markup_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The range 0x0A to 0x0D takes in vertical tab and form feed as well as LF and CR; tab (0x09)
// stays out.
bool is_newline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_xid_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // The upper bound rejects kNone (0xFFFFFFFF) before the cast to the signed UChar32 would turn it
  // into -1.
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START);
}

// Unlike is_xid_start, this accepts digits and the underscore.
bool is_xid_continue(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  if (c > 0x10FFFF) return false;
  const auto t = u_charType(static_cast<UChar32>(c));
  // Covers more than decimal digits: U+00BD (one half) is an "other number" and so passes.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || is_numeric(c);
}

bool is_cjk_script(char32_t c) {
  if (c < 0x80 || c > 0x10FFFF) return false;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &status);
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA || s == USCRIPT_HANGUL;
}

namespace {
// Owns one ICU break iterator, opened without text so that it can be rebound on each use. A failed
// open leaves it null, which grapheme_end checks.
struct GraphemeIterator {
  UBreakIterator* it = nullptr;
  GraphemeIterator() {
    UErrorCode status = U_ZERO_ERROR;
    it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) it = nullptr;
  }
  ~GraphemeIterator() {
    if (it != nullptr) ubrk_close(it);
  }
};
}  // namespace

std::size_t grapheme_end(std::string_view text, std::size_t pos) {
  // Two ASCII characters in a row are two clusters unless they are CR LF: every mark,
  // joiner or prepended character that could bind them is outside ASCII. Math text is
  // nearly all ASCII, and asking ICU costs a break iterator set-up per character.
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
    if (pos + 1 == text.size()) return pos + 1;
    const auto next = static_cast<unsigned char>(text[pos + 1]);
    if (next < 0x80 && !(text[pos] == '\r' && next == '\n')) return pos + 1;
  }
  std::size_t first = 0;
  decode(text, pos, &first);
  // One iterator per thread, since ICU iterators hold a mutable position and text binding.
  thread_local GraphemeIterator g;
  if (g.it == nullptr) return pos + first;
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  // The view starts at pos, so ICU's offsets are relative to it and pos is added back on return.
  // For "e" plus U+0301 at pos 4, the boundary is 3 and the result 7.
  utext_openUTF8(&ut, text.data() + pos, static_cast<int64_t>(text.size() - pos), &status);
  ubrk_setUText(g.it, &ut, &status);
  const int32_t end = U_SUCCESS(status) ? ubrk_following(g.it, 0) : UBRK_DONE;
  utext_close(&ut);
  // Without a usable boundary the cluster falls back to the single decoded character.
  if (end == UBRK_DONE || end <= 0) return pos + first;
  return pos + static_cast<std::size_t>(end);
}

void append_utf8(std::string& out, char32_t c) { utils::append_utf8(out, c); }

}  // namespace morvane::syntax::chars
