#pragma once
// The render driver: one Markdown or AsciiDoc text becomes the preview's HTML with
// everything else a render learns about the document.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/html/style.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/render/records.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::render {

// What the HTML is for; the finishing pass writes some elements differently for each.
using Style = html::Style;

// A duplicate anchor found while rendering.
struct Warning {
  std::string message;
  std::optional<std::uint64_t> line;
  friend bool operator==(const Warning&, const Warning&) = default;
};

struct RenderResult {
  std::string html;
  std::vector<structure::outline::OutlineEntry> outline;
  std::vector<Warning> warnings;
  std::vector<structure::references::Reference> references;
  std::vector<render::Block> blocks;
  std::uint64_t words = 0;
  structure::tables::TableOptions tables;
  std::optional<std::string> lang;
};

// Markdown, the default dialect, style Preview.
RenderResult render(std::string_view text);
// Style Preview.
RenderResult render_with(std::string_view text, util::format::Format format,
                         const structure::dialect::Dialect& dialect);
// The names of the driver's steps, in the order a render runs them.
std::span<const std::string_view> step_names();

// The driver. Never fails: malformed input is shown as text.
RenderResult render_styled(std::string_view text, util::format::Format format,
                           const structure::dialect::Dialect& dialect, Style style);

// The render of a tree the caller parsed (parse::parse_as or parse::parse_reporting into
// `arena`) from a valid UTF-8 `text`. The steps before the HTML run at once, so the outline
// and the warnings are those of render_styled; the HTML is written on first use. The steps
// change the tree: read it before. `arena`, `root`, `text` and `dialect` must outlive it.
class TreeRender {
 public:
  TreeRender(markdown::Arena& arena, markdown::Node* root, std::string_view text,
             util::format::Format format, const structure::dialect::Dialect& dialect, Style style);
  ~TreeRender();
  TreeRender(const TreeRender&) = delete;
  TreeRender& operator=(const TreeRender&) = delete;

  const std::vector<structure::outline::OutlineEntry>& outline() const;
  const std::vector<Warning>& warnings() const;
  // render_styled's HTML of the same text.
  const std::string& html();

 private:
  struct Run;
  std::unique_ptr<Run> run_;
};

}  // namespace quarnel::render
