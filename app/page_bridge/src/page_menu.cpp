/*
 * Decodes what lies under the pointer when a context menu is asked for, chooses the menu's items
 * from it and supplies their titles. PageMenuTarget::from() reads the message body, and layout()
 * then groups items according to what was found. source_lines() and section_end() work on the
 * document's source with line numbers counted from 1. A selection takes precedence over a block
 * both in line() and in layout(), so the items and the line they act on belong together.
 */
#include "quarnel/app/page_menu.hpp"

#include <algorithm>

#include "json_read.hpp"

namespace quarnel::app::page_bridge {

namespace jr = json_read;

std::optional<std::uint64_t> PageMenuTarget::line() const {
  if (selection) return selection->start_line;
  if (block) return block->start_line;
  return std::nullopt;
}

// Each part is read independently: one that is missing or malformed stays unset or false and does
// not spoil the rest.
PageMenuTarget PageMenuTarget::from(const PageValue& body, double zoom) {
  PageMenuTarget t;
  t.selection = PageNoteRequest::from(jr::member(body, "selection"), zoom);
  t.block = PageNoteRequest::from(jr::member(body, "block"), zoom);
  t.heading = jr::boolean(jr::member(body, "heading")).value_or(false);
  if (const PageValue* section = jr::member(body, "section"); section && section->is_object()) {
    auto id = jr::string(jr::member(section, "id"));
    const auto line = jr::unsigned_integer(jr::member(section, "line"), UINT64_MAX);
    // A section needs both a non-empty id and a line; with only one of them it is dropped.
    if (id && !id->empty() && line) t.section = PageMenuSection{std::move(*id), *line};
  }
  if (auto link = jr::string(jr::member(body, "link")))
    t.link = std::string(jr::first_chars(*link, kLinkChars));
  t.image = jr::boolean(jr::member(body, "image")).value_or(false);
  t.diagram = jr::boolean(jr::member(body, "diagram")).value_or(false);
  return t;
}

// There is no default case, so compilers can warn when a new item has no title. The empty string
// after the switch is reached only by a value outside the enumeration.
std::string_view title(PageMenuItem item) {
  switch (item) {
    case PageMenuItem::highlight_for_agent:
      return "Highlight for Agent\u2026";
    case PageMenuItem::copy_reference:
      return "Copy Reference for Agent";
    case PageMenuItem::copy_markdown:
      return "Copy as Markdown";
    case PageMenuItem::annotate_block:
      return "Annotate Block\u2026";
    case PageMenuItem::copy_block_markdown:
      return "Copy Block as Markdown";
    case PageMenuItem::copy_section_markdown:
      return "Copy Section as Markdown";
    case PageMenuItem::read_from_here:
      return "From Here";
    case PageMenuItem::read_section:
      return "This Section";
    case PageMenuItem::read_document:
      return "Whole Document";
    case PageMenuItem::stop_reading:
      return "Stop Reading";
    case PageMenuItem::open_in_editor:
      return "Open in Editor at This Line";
    case PageMenuItem::print:
      return "Print\u2026";
    case PageMenuItem::reload:
      return "Reload";
  }
  return "";
}

namespace page_menu {

// For a heading block inside a section while reading, top is annotate, copy block, copy reference
// and copy section; read_aloud has all four entries; bottom is editor, print and reload. With
// neither selection nor block, top is empty and only whole-document entries remain, plus
// stop_reading while reading.
Layout layout(const PageMenuTarget& t, bool reading) {
  using I = PageMenuItem;
  Layout l;
  const bool on_text = t.selection || t.block;
  if (t.selection) {
    l.top = {I::highlight_for_agent, I::copy_reference, I::copy_markdown};
  } else if (t.block) {
    l.top = {I::annotate_block, I::copy_block_markdown, I::copy_reference};
    if (t.heading) l.top.push_back(I::copy_section_markdown);
  }
  if (on_text) l.read_aloud.push_back(I::read_from_here);
  if (on_text && t.section) l.read_aloud.push_back(I::read_section);
  l.read_aloud.push_back(I::read_document);
  if (reading) l.read_aloud.push_back(I::stop_reading);
  if (on_text) l.bottom.push_back(I::open_in_editor);
  l.bottom.push_back(I::print);
  l.bottom.push_back(I::reload);
  return l;
}

std::string source_lines(std::string_view text, std::uint64_t start_line, std::uint64_t end_line) {
  // Find the byte range of the wanted lines without splitting the whole text.
  const std::uint64_t first = start_line == 0 ? 0 : start_line - 1;
  const std::uint64_t last = std::max(start_line, end_line);  // exclusive, in lines
  std::string out;
  std::uint64_t index = 0;
  std::size_t pos = 0;
  while (index < last) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    if (index >= first) {
      // Tests the index and not whether out is empty, so a blank first line keeps its break.
      if (index > first) out += '\n';
      out.append(text.substr(pos, end - pos));
    }
    ++index;
    if (end == text.size()) break;  // that was the last line
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  // The text ended before the first wanted line.
  if (index <= first) return {};
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::uint64_t> section_end(std::uint64_t start_line,
                                         const std::vector<OutlineLine>& outline) {
  const auto own = std::find_if(outline.begin(), outline.end(),
                                [&](const OutlineLine& e) { return e.line == start_line; });
  if (own == outline.end()) return std::nullopt;
  for (const auto& e : outline)
    if (e.line > start_line && e.level <= own->level) return e.line - 1;
  return std::nullopt;
}

}  // namespace page_menu

}  // namespace quarnel::app::page_bridge
