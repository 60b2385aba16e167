/*
 * Turns rejected tab headers into problems that quote the offending text, both kinds under the
 * code `malformed-tabs`. The reported length counts decoded characters, not bytes, and a column of
 * 0 is raised to 1.
 */
#include "quarnel/tabs/tabs.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::tabs {

namespace {

std::size_t chars(std::string_view text) {
  std::size_t n = 0;
  // The loop has no step of its own for `pos`: it ends because `next` moves `pos` past one
  // character.
  for (std::size_t pos = 0; pos < text.size(); ++n) util::utf8::next(text, pos);
  return n;
}

}  // namespace

structure::dialect::Problem malformed_problem(const Malformed& record) {
  return {util::text::quoted(record.text) +
              " is not a content tab header (=== \"Title\", the title in double quotes after a "
              "space); shown as text",
          "malformed-tabs", record.line, std::max<std::size_t>(record.column, 1),
          chars(record.text)};
}

structure::dialect::Problem list_item_problem(std::string_view text, std::size_t line,
                                              std::size_t column) {
  return {util::text::quoted(text) +
              ": content tabs inside a list item are not supported; shown as text",
          "malformed-tabs", line, std::max<std::size_t>(column, 1), chars(text)};
}

}  // namespace quarnel::tabs
