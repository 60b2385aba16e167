/*
 * Turns Markdown into Pango markup for a label, line by line, so that the text keeps its line
 * breaks and block marks and only inline styling is rendered. Input is first made valid UTF-8;
 * then each line is split by `block_prefix`, its prefix is escaped as it stands, and the rest is
 * parsed and walked by `inlines`. Whatever comes from the input passes through `escaped`, so the
 * tags in the result are the ones written here.
 */
#include "quarnel/app/share_markup.hpp"

#include <vector>

#include <glib.h>

#include "quarnel/markdown/parser.hpp"

namespace quarnel::app::gtk {

namespace {

namespace md = quarnel::markdown;

// The view need not end in a NUL, so its length is passed along. GLib expects valid UTF-8 here,
// which is why the input is repaired before anything is escaped.
void escaped(std::string& out, std::string_view text) {
  gchar* e = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  out += e;
  g_free(e);
}

// The block marks at a line's start (indentation, quote marks, a heading's hashes, a list
// marker) stay plain characters; only the rest is read as inline Markdown.
std::size_t block_prefix(std::string_view line) {
  // Each pass takes one mark and loops, so nested marks add up: in "> - ## Title" the quote mark
  // moves `i` to 1, the list marker to 4, and the hashes return 6. A pass that moves nothing ends
  // the loop.
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '>') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] == '#' && j - i < 6) ++j;
    // Hashes count when a space or the line's end follows, so "#tag" stays inline text, as do
    // seven hashes in a row.
    if (j > i && (j == line.size() || line[j] == ' ')) return j;
    if (i + 1 < line.size() && (line[i] == '-' || line[i] == '*' || line[i] == '+') &&
        line[i + 1] == ' ') {
      i += 2;
      continue;
    }
    j = i;
    while (j < line.size() && j - i < 9 && line[j] >= '0' && line[j] <= '9') ++j;
    if (j > i && j + 1 < line.size() && (line[j] == '.' || line[j] == ')') && line[j + 1] == ' ') {
      i = j + 2;
      continue;
    }
    if (i == start) return i;
  }
}

// A link is underlined and its address left out. This switch and the one in `close_tag` must list
// the same kinds, or the tags would not balance and the label would reject the markup.
const char* open_tag(md::NodeKind kind) {
  switch (kind) {
    case md::NodeKind::Strong:
      return "<b>";
    case md::NodeKind::Emphasis:
      return "<i>";
    case md::NodeKind::Strikethrough:
      return "<s>";
    case md::NodeKind::Link:
      return "<u>";
    default:
      return "";
  }
}

const char* close_tag(md::NodeKind kind) {
  switch (kind) {
    case md::NodeKind::Strong:
      return "</b>";
    case md::NodeKind::Emphasis:
      return "</i>";
    case md::NodeKind::Strikethrough:
      return "</s>";
    case md::NodeKind::Link:
      return "</u>";
    default:
      return "";
  }
}

// One walk with an explicit stack: deeply nested emphasis costs no native stack.
void inlines(std::string& out, const md::Node* paragraph) {
  struct Frame {
    const md::Node* node;
    bool entered;
  };
  std::vector<Frame> stack;
  // Children are pushed last to first, so the first one is popped first.
  for (const md::Node* c = paragraph->last; c != nullptr; c = c->prev) stack.push_back({c, false});
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    const md::Node* n = frame.node;
    if (frame.entered) {
      out += close_tag(n->kind);
      continue;
    }
    switch (n->kind) {
      case md::NodeKind::Text:
      case md::NodeKind::HtmlInline:
      case md::NodeKind::Math:
        escaped(out, n->literal.view());
        break;
      case md::NodeKind::Code:
        out += "<tt>";
        escaped(out, n->literal.view());
        out += "</tt>";
        break;
      case md::NodeKind::SoftBreak:
      case md::NodeKind::LineBreak:
        out += '\n';
        break;
      default:
        out += open_tag(n->kind);
        // The closing frame goes under the children and is popped after them: emphasis around "a"
        // gives <i>, a, </i>. A kind without a tag adds just its children.
        stack.push_back({n, true});
        for (const md::Node* c = n->last; c != nullptr; c = c->prev) stack.push_back({c, false});
    }
  }
}

}  // namespace

std::string inline_markdown_markup(std::string_view input) {
  // Invalid bytes and NULs, which no label can hold, show as U+FFFD.
  std::string valid;
  if (!g_utf8_validate(input.data(), static_cast<gssize>(input.size()), nullptr) ||
      input.find('\0') != std::string_view::npos) {
    valid.reserve(input.size() + 16);
    std::string_view rest = input;
    while (!rest.empty()) {
      const gchar* end = nullptr;
      g_utf8_validate(rest.data(), static_cast<gssize>(rest.size()), &end);
      const auto good = static_cast<std::size_t>(end - rest.data());
      valid.append(rest.substr(0, good));
      rest.remove_prefix(good);
      if (rest.empty()) break;
      // One replacement per bad byte, then validation resumes at the next byte, so the good text
      // after it is kept.
      valid.append("\xEF\xBF\xBD");
      rest.remove_prefix(1);
    }
    // `input` now views `valid`, which is therefore declared outside this block and lives until
    // the return.
    input = valid;
  }
  md::Options options;
  options.strikethrough = true;
  std::string out;
  out.reserve(input.size() + input.size() / 8);
  std::size_t pos = 0;
  for (;;) {
    const auto end = input.find('\n', pos);
    const std::string_view line =
        input.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    std::size_t prefix = block_prefix(line);
    // The spaces after a mark are the reader's too; a paragraph would drop them.
    while (prefix < line.size() && (line[prefix] == ' ' || line[prefix] == '\t')) ++prefix;
    escaped(out, line.substr(0, prefix));
    if (const std::string_view rest = line.substr(prefix); !rest.empty()) {
      // Each line on its own, so a line keeps its characters whatever block it would open.
      md::Arena arena;
      const md::Node* document = md::parse(arena, rest, options);
      const md::Node* block = document ? document->first : nullptr;
      // Anything but a single paragraph, such as a line the parser reads as a rule, is shown
      // literally.
      if (block && block == document->last && block->kind == md::NodeKind::Paragraph)
        inlines(out, block);
      else
        escaped(out, rest);
    }
    // Tested after the line is written, so input ending in a newline gets one last empty line and
    // keeps that newline.
    if (end == std::string_view::npos) break;
    out += '\n';
    pos = end + 1;
  }
  return out;
}

}  // namespace quarnel::app::gtk
