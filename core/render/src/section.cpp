#include "quarnel/render/section.hpp"

#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::render {

std::optional<section::HeadingSection> section_with(std::string_view text, std::string_view anchor,
                                                    const dialect::Dialect& dialect) {
  const auto rendered = render_styled(text, format::Format::Markdown, dialect, Style::Preview);
  const auto lines = parse::source_lines(text);
  return section::cut(rendered.outline, lines, anchor);
}

}  // namespace quarnel::render
