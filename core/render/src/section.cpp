#include "quarnel/render/section.hpp"

#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::section {

std::optional<HeadingSection> section_with(std::string_view text, std::string_view anchor,
                                           const dialect::Dialect& dialect) {
  const auto rendered =
      render::render_styled(text, format::Format::Markdown, dialect, render::Style::Preview);
  const auto lines = render::parse::source_lines(text);
  return cut(rendered.outline, lines, anchor);
}

}  // namespace quarnel::section
