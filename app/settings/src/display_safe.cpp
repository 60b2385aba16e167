#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quarnel/app/theme_library.hpp"

namespace quarnel::app::settings {

// Names and warnings come from files anyone may have written: a direction mark or a line
// break in them would reorder or split the row that shows them.
std::string ThemeLibrary::display_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";  // an invalid byte shows as the replacement character
      continue;
    }
    switch (u_charType(c)) {
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
        break;
      default:
        out.append(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

}  // namespace quarnel::app::settings
