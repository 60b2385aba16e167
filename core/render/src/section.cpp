/*
 * Renders the text in the preview style for its outline, then cuts the anchor's section using
 * lines split from that same text, so both describe one source.
 */
#include "quarnel/render/section.hpp"

#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::render {

std::optional<structure::section::HeadingSection> section_with(
    std::string_view text, std::string_view anchor, const structure::dialect::Dialect& dialect) {
  const auto rendered =
      render_styled(text, util::format::Format::Markdown, dialect, Style::Preview);
  const auto lines = parse::source_lines(text);
  return structure::section::cut(rendered.outline, lines, anchor);
}

}  // namespace quarnel::render
