#pragma once
// The page's context menu: what lies under the pointer, which items the menu offers for
// it, and the two text operations its actions need. Holds no state and calls no page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/page_note_request.hpp"
#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge {

struct PageMenuSection {
  std::string id;          // the anchor id of the section's heading
  std::uint64_t line = 0;  // the heading's source line, 1-based
  friend bool operator==(const PageMenuSection&, const PageMenuSection&) = default;
};

struct PageMenuTarget {
  static constexpr std::size_t kLinkChars = 8192;

  std::optional<PageNoteRequest> selection;
  std::optional<PageNoteRequest> block;
  bool heading = false;  // the block is a heading
  std::optional<PageMenuSection> section;
  std::optional<std::string> link;
  bool image = false;
  bool diagram = false;

  // The first line of the selection, else of the block.
  std::optional<std::uint64_t> line() const;

  friend bool operator==(const PageMenuTarget&, const PageMenuTarget&) = default;

  // From the body of a "contextTarget" message: members that are missing or of the
  // wrong kind leave their field empty or false.
  static PageMenuTarget from(const PageValue& body, double zoom);
};

enum class PageMenuItem {
  highlight_for_agent,
  copy_reference,
  copy_markdown,
  annotate_block,
  copy_block_markdown,
  copy_section_markdown,
  read_from_here,
  read_section,
  read_document,
  stop_reading,
  open_in_editor,
  print,
  reload,
};

std::string_view title(PageMenuItem item);

namespace page_menu {

struct Layout {
  std::vector<PageMenuItem> top;
  std::vector<PageMenuItem> read_aloud;  // shown as the "Read Aloud" submenu
  std::vector<PageMenuItem> bottom;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// `reading`: read-aloud is active.
Layout layout(const PageMenuTarget& target, bool reading);

// Source lines start_line ... end_line (1-based, inclusive) of a text with "\n", "\r\n" or
// "\r" breaks, joined with "\n", trailing "\n" removed; a reversed range gives the start
// line alone, a start past the end the empty text.
std::string source_lines(std::string_view text, std::uint64_t start_line, std::uint64_t end_line);

struct OutlineLine {
  std::uint8_t level = 0;
  std::uint64_t line = 0;
};

// The last source line of the section of the heading at `start_line`: the line before the
// next heading of the same or a higher rank. None for a line that is no heading's, and for
// the last section of its rank (it runs to the end).
std::optional<std::uint64_t> section_end(std::uint64_t start_line,
                                         const std::vector<OutlineLine>& outline);

}  // namespace page_menu

}  // namespace quarnel::app::page_bridge
