// The view of a document that anchoring reads, made from the render and the parse tree.
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/review/anchor.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::review::anchor {

namespace {

// The render reads bytes that are not UTF-8 lossily decoded; reading the same text here keeps
// the block hashes equal to those of the preview.
std::string_view readable(std::string_view input, std::string& decoded) {
  if (util::utf8::is_valid(input)) return input;
  decoded = util::utf8::lossy(input);
  return decoded;
}

}  // namespace

std::vector<Heading> Doc::headings_of(std::string_view input,
                                      const structure::dialect::Dialect& dialect) {
  std::string decoded;
  const std::string_view text = readable(input, decoded);
  // Only the outline is kept: its heading texts are the ones the reader sees.
  render::RenderResult rendered =
      render::render_styled(text, util::format::Format::Markdown, dialect, render::Style::Preview);
  std::vector<Heading> headings;
  headings.reserve(rendered.outline.size());
  for (structure::outline::OutlineEntry& e : rendered.outline)
    headings.push_back(Heading{std::move(e.text), e.level, e.line});
  return headings;
}

Doc Doc::blocks_of(std::string_view input, const structure::dialect::Dialect& dialect) {
  std::string decoded;
  const std::string_view text = readable(input, decoded);
  markdown::Arena arena;
  std::vector<structure::dialect::Problem> dropped;
  const markdown::Node* root = render::parse::parse_reporting(arena, text, dialect, dropped);
  if (!root) return Doc{};
  const std::vector<std::string_view> lines = render::parse::source_lines(text);
  return doc_from_tree(*root, lines, {}, Containers::named());
}

Doc Doc::make(std::string_view text, const structure::dialect::Dialect& dialect) {
  Doc doc = blocks_of(text, dialect);
  doc.headings = headings_of(text, dialect);
  return doc;
}

Anchor anchor_with(std::string_view text, bool block, std::string_view quote,
                   std::uint64_t start_line, std::uint64_t end_line,
                   const structure::dialect::Dialect& dialect) {
  return anchor_with(Doc::make(text, dialect), block, quote, start_line, end_line);
}

std::vector<std::string> reanchor_with(Review& review, std::string_view text,
                                       const structure::dialect::Dialect& dialect) {
  return reanchor_with(review, Doc::make(text, dialect));
}

std::string text_at_lines(std::string_view text, std::uint64_t start_line, std::uint64_t end_line,
                          const structure::dialect::Dialect& dialect) {
  return text_at_lines(Doc::make(text, dialect), start_line, end_line);
}

}  // namespace quarnel::review::anchor
