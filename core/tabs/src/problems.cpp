#include <unicode/uchar.h>

#include <fmt/format.h>

#include "quarnel/tabs/tabs.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::tabs {

namespace {

// Controls, format characters, surrogates, private use, unassigned code points and every
// separator but the plain space are written as escapes, so the message shows what is there.
bool printable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

std::size_t chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) utf8::next(text, pos);
  return n;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        if (printable(c))
          utf8::append(out, c);
        else
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    }
  }
  out += '"';
  return out;
}

dialect::Problem malformed_problem(const Malformed& record) {
  return {quoted(record.text) +
              " is not a content tab header (=== \"Title\", the title in double quotes after a "
              "space); shown as text",
          "malformed-tabs", record.line, std::max<std::size_t>(record.column, 1),
          chars(record.text)};
}

dialect::Problem list_item_problem(std::string_view text, std::size_t line, std::size_t column) {
  return {quoted(text) + ": content tabs inside a list item are not supported; shown as text",
          "malformed-tabs", line, std::max<std::size_t>(column, 1), chars(text)};
}

}  // namespace quarnel::tabs
