/*
 * Parses a snippet, then walks its tree once with a Converter that appends to a single string,
 * which is returned only if the whole walk succeeds.
 */
#include "kelvex/convert/convert.hpp"

#include "converter.hpp"
#include "kelvex/parser/parser.hpp"

namespace kelvex::convert {

std::expected<std::string, std::string> convert_snippet(
    std::string_view source, bool math_mode, std::optional<commands::CommandTable> table) {
  // Converter keeps references to this table and to out, so both have to live until the walk ends.
  const commands::CommandTable printing = commands::CommandTable::default_table();
  auto tree = parser::parse(source, table ? *table : printing);
  if (!tree) return std::unexpected("error: " + tree.error());
  std::string out;
  // A starting capacity only; the markup may grow past it.
  out.reserve(source.size() * 2);
  Converter converter(out, printing, math_mode);
  if (auto status = converter.convert(tree->root()); !status) {
    return std::unexpected("error: " + status.error());
  }
  return out;
}

std::expected<std::string, std::string> convert_math(std::string_view source,
                                                     std::optional<commands::CommandTable> table) {
  return convert_snippet(source, true, std::move(table));
}

}  // namespace kelvex::convert
