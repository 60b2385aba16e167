/*
 * Lower-cases UTF-8 text and sorts code points into word, white space and other, with ICU for what
 * lies outside ASCII. lower() goes from UTF-8 to UTF-16, maps the case there and converts back,
 * asking for the needed size before each step. Both functions answer ASCII input without calling
 * ICU.
 */
#include "unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "quarnel/util/text.hpp"

namespace quarnel::structure::unicode {

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out(text);
  if (ascii) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // ICU takes lengths as int32_t, so a longer text is returned as it came.
  if (text.size() > 0x3fffffff) return out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  // Asking for the size with no buffer leaves an overflow error in status, and ICU calls do
  // nothing when entered with an error, so it is reset before the real call.
  status = U_ZERO_ERROR;
  std::vector<UChar> wide(static_cast<std::size_t>(units) + 1);
  u_strFromUTF8WithSub(wide.data(), units + 1, &units, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return out;
  // Lower-casing can grow a text (U+0130 becomes two code points); ask for the size first.
  status = U_ZERO_ERROR;
  int32_t lowered = u_strToLower(nullptr, 0, wide.data(), units, "", &status);
  std::vector<UChar> low(static_cast<std::size_t>(lowered) + 1);
  status = U_ZERO_ERROR;
  u_strToLower(low.data(), lowered + 1, wide.data(), units, "", &status);
  if (U_FAILURE(status)) return out;
  status = U_ZERO_ERROR;
  int32_t bytes = 0;
  u_strToUTF8(nullptr, 0, &bytes, low.data(), lowered, &status);
  out.assign(static_cast<std::size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  // The buffer fits exactly, with no room for a closing zero; ICU reports that as a warning, and
  // std::string keeps its own terminator.
  u_strToUTF8(out.data(), bytes, &bytes, low.data(), lowered, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  // out has been overwritten by now, so the fallback must come from text.
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

Class classify(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      return Class::Word;
    }
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return Class::Space;
    // The hyphen lands here, so callers that keep it test for it themselves.
    return Class::Other;
  }
  // Asked before the switch, which lists no space type and would make them Other.
  if (util::text::is_white_space(c)) return Class::Space;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return Class::Word;
    default:
      return Class::Other;
  }
}

}  // namespace quarnel::structure::unicode
