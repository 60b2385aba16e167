#pragma once
// The preview writer: a per-node formatter for the parser's HTML writer that turns the
// program's extension nodes into custom elements and leaves everything else standard.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quarnel/markdown/html.hpp"
#include "quarnel/structure/frontmatter.hpp"

namespace quarnel::render::writer {

using Position = std::pair<std::uint64_t, std::uint64_t>;  // start line, start column

// Heading ids and classes by the heading's start position, filled before writing.
struct HeadingIds {
  std::map<Position, std::string> ids;
  std::map<Position, std::string> classes;

  void operator()(markdown::Context& cx, int level, const markdown::SourcePos* pos,
                  bool opening) const;
};

// The standard hooks with the preview writer and `ids` installed. `ids` must outlive the
// hooks.
markdown::Hooks preview_hooks(const HeadingIds& ids);

}  // namespace quarnel::render::writer

namespace quarnel::render::writer::preview_html {

enum class TabKind { Tab, SelectedTab, TabGroup };

struct Writer {
  // The kinds the formatter may write otherwise than the standard way.
  static constexpr std::uint64_t kKinds =
      markdown::kind_bit(markdown::NodeKind::List) | markdown::kind_bit(markdown::NodeKind::Item) |
      markdown::kind_bit(markdown::NodeKind::TaskItem) |
      markdown::kind_bit(markdown::NodeKind::CodeBlock) |
      markdown::kind_bit(markdown::NodeKind::Paragraph) |
      markdown::kind_bit(markdown::NodeKind::TableCell) |
      markdown::kind_bit(markdown::NodeKind::Raw) | markdown::kind_bit(markdown::NodeKind::Link) |
      markdown::kind_bit(markdown::NodeKind::Image) |
      markdown::kind_bit(markdown::NodeKind::Alert) |
      markdown::kind_bit(markdown::NodeKind::NamedContainer);
  static std::expected<markdown::Handling, markdown::WriteError> formatter(markdown::Context& cx,
                                                                           markdown::Node* node,
                                                                           bool entering);
};

void block_tag(markdown::Context& cx, const markdown::Node* node, bool entering,
               std::string_view element);
void tab_tag(markdown::Context& cx, const markdown::Node* node, bool entering, TabKind kind);
void open_cell(markdown::Context& cx, const markdown::Node* node,
               const structure::tables::CellValue& value);

}  // namespace quarnel::render::writer::preview_html
