#include "text_indexer.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "extract.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/folder/one_line.hpp"

namespace quarnel::folder::text {
namespace {

// The document tree is nested at most as deep as the parser allows; this bound only keeps
// a hostile tree from exhausting the stack should that ever change.
constexpr unsigned kMaxNesting = 512;

constexpr std::string_view kSectionSeparator = " \u203A ";
constexpr std::string_view kCellSeparator = " \u00B7 ";

void append_plain(std::string& out, const doc::Inline& in, unsigned depth);

// Calls `f` for each visible inline. Only raw HTML can hide anything, so a run without it
// is walked in place, sparing a list per paragraph.
template <class F>
void for_each_visible(const doc::Inlines& inlines, F&& f) {
  const bool has_html = std::any_of(inlines.begin(), inlines.end(), [](const doc::Inline& in) {
    return std::holds_alternative<doc::inl::Html>(in.kind);
  });
  if (!has_html) {
    for (const doc::Inline& in : inlines) f(in);
    return;
  }
  for (const doc::Inline& in : doc::visible(inlines)) f(in);
}

void append_children(std::string& out, const doc::Inlines& children, unsigned depth) {
  if (depth > kMaxNesting) return;
  for_each_visible(children,
                   [&](const doc::Inline& child) { append_plain(out, child, depth + 1); });
}

void append_plain(std::string& out, const doc::Inline& in, unsigned depth) {
  std::visit(
      [&](const auto& held) {
        const auto& k = doc::payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, doc::inl::Text> || std::is_same_v<K, doc::inl::Code>) {
          out += k.text;
        } else if constexpr (std::is_same_v<K, doc::inl::Math>) {
          out += k.literal;
        } else if constexpr (std::is_same_v<K, doc::inl::SoftBreak> ||
                             std::is_same_v<K, doc::inl::LineBreak>) {
          out += ' ';
        } else if constexpr (std::is_same_v<K, doc::inl::Image>) {
          out += k.alt;
        } else if constexpr (std::is_same_v<K, doc::inl::Keys>) {
          out += extras::text(k.keys);
        } else if constexpr (std::is_same_v<K, doc::inl::Emphasis> ||
                             std::is_same_v<K, doc::inl::Strong> ||
                             std::is_same_v<K, doc::inl::Strikethrough> ||
                             std::is_same_v<K, doc::inl::Link> ||
                             std::is_same_v<K, doc::inl::Span>) {
          append_children(out, k.children, depth);
        }
        // Raw HTML, footnote references, icons and annotation markers carry no text.
      },
      in.kind);
}

void append_plain_of(std::string& out, const doc::Inlines& inlines) {
  for_each_visible(inlines, [&](const doc::Inline& in) { append_plain(out, in, 0); });
}

std::string plain_of(const doc::Inlines& inlines) {
  std::string out;
  append_plain_of(out, inlines);
  return out;
}

}  // namespace

std::string plain_one(const doc::Inline& inline_) {
  std::string out;
  append_plain(out, inline_, 0);
  return out;
}

TextLines::Section Indexer::section() {
  if (section_stale_) {
    label_.clear();
    for (std::size_t k = 0; k < stack.size(); ++k) {
      if (k > 0) label_ += kSectionSeparator;
      label_ += stack[k].second;
    }
    section_ = lines.add_section(label_);
    section_stale_ = false;
  }
  return section_;
}

void Indexer::push(std::uint64_t line, std::string_view text) {
  if (!keep_lines) return;
  lines.add_collapsed(section(), line, text);
}

namespace {

// A link or emphasis whose text runs over a line break in the source.
const doc::Inlines* wrapped_children(const doc::Inline& in) {
  if (in.pos.end_line <= in.pos.start_line) return nullptr;
  return std::visit(
      [](const auto& held) -> const doc::Inlines* {
        const auto& k = doc::payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, doc::inl::Emphasis> ||
                      std::is_same_v<K, doc::inl::Strong> ||
                      std::is_same_v<K, doc::inl::Strikethrough> ||
                      std::is_same_v<K, doc::inl::Link> || std::is_same_v<K, doc::inl::Span>)
          return &k.children;
        return nullptr;
      },
      in.kind);
}

}  // namespace

void Indexer::paragraph(const doc::Inlines& inlines, std::uint64_t line) {
  if (!keep_lines) return;
  buffer_.clear();
  std::uint64_t current = line;
  // Each word is kept on the source line it is on: the breaks inside a wrapped link or
  // emphasis split it as the paragraph's own do.
  auto walk = [&](const auto& self, const doc::Inlines& list, unsigned depth) -> void {
    for_each_visible(list, [&](const doc::Inline& in) {
      if (std::holds_alternative<doc::inl::SoftBreak>(in.kind) ||
          std::holds_alternative<doc::inl::LineBreak>(in.kind)) {
        push(current, buffer_);
        buffer_.clear();
        ++current;
        return;
      }
      if (buffer_.empty() && in.pos.start_line > current) current = in.pos.start_line;
      if (const doc::Inlines* children = wrapped_children(in); children && depth < kMaxNesting) {
        self(self, *children, depth + 1);
        // Its target may run on past its text (`[text](` and the address on the next line).
        if (in.pos.end_line > current) {
          push(current, buffer_);
          buffer_.clear();
          current = in.pos.end_line;
        }
        return;
      }
      append_plain(buffer_, in, 0);
      // An inline over several lines (a code span wrapped in the source) is kept on the line
      // it starts on; what follows it belongs to the line it ends on.
      if (in.pos.end_line > current && in.pos.end_line >= in.pos.start_line) {
        push(current, buffer_);
        buffer_.clear();
        current = in.pos.end_line;
      }
    });
  };
  walk(walk, inlines, 0);
  push(current, buffer_);
}

void Indexer::blocks(const doc::Blocks& list) {
  for (const doc::Block& b : list) block(b);
}

void Indexer::block(const doc::Block& b) {
  if (depth_ > kMaxNesting) return;
  ++depth_;
  const std::uint64_t line = b.pos.start_line;
  std::visit(
      [&](const auto& held) {
        const auto& k = doc::payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, doc::block::Paragraph>) {
          paragraph(k.inlines, line);
        } else if constexpr (std::is_same_v<K, doc::block::Heading>) {
          std::string text = folder::one_line(plain_of(k.inlines));
          // Only enclosing, shallower headings stay.
          while (!stack.empty() && stack.back().first >= k.level) stack.pop_back();
          headings.add(text, k.id, line, static_cast<std::uint8_t>(k.level));
          stack.emplace_back(k.level, std::move(text));
          section_stale_ = true;
          push(line, stack.back().second);
        } else if constexpr (std::is_same_v<K, doc::block::Code>) {
          // A fenced block's first source line is the fence.
          std::uint64_t number = line + (k.fenced ? 1 : 0);
          std::string_view code = k.code;
          std::size_t pos = 0;
          while (pos < code.size()) {
            std::size_t lf = code.find('\n', pos);
            if (lf == std::string_view::npos) lf = code.size();
            std::string_view one = code.substr(pos, lf - pos);
            if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
            push(number++, one);
            pos = lf + 1;
          }
        } else if constexpr (std::is_same_v<K, doc::block::Annotated>) {
          block(k.notes.shown());
          for (const doc::Item& item : k.notes.items) blocks(item.blocks);
        } else if constexpr (std::is_same_v<K, doc::block::Table>) {
          for (const doc::Row& row : k.rows) {
            row_.clear();
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
              if (c > 0) row_ += kCellSeparator;
              cell_.clear();
              append_plain_of(cell_, row.cells[c].inlines);
              folder::append_one_line(row_, cell_);
            }
            push(row.pos.start_line, row_);
          }
        } else if constexpr (std::is_same_v<K, doc::block::List>) {
          for (const doc::Item& item : k.items) blocks(item.blocks);
        } else if constexpr (std::is_same_v<K, doc::block::Definitions>) {
          for (const doc::DefinitionItem& entry : k.items) {
            paragraph(entry.term,
                      entry.term_pos ? entry.term_pos->start_line : entry.pos.start_line);
            for (const doc::Definition& d : entry.definitions) blocks(d.blocks);
          }
        } else if constexpr (std::is_same_v<K, doc::block::Tabs>) {
          for (const doc::Tab& tab : k.tabs) {
            paragraph(tab.label, tab.pos.start_line);
            blocks(tab.blocks);
          }
        } else if constexpr (std::is_same_v<K, doc::block::Container>) {
          for (const doc::Blocks& item : doc::grid_items(k.layout, k.blocks)) blocks(item);
        } else if constexpr (std::is_same_v<K, doc::block::Quote> ||
                             std::is_same_v<K, doc::block::Admonition> ||
                             std::is_same_v<K, doc::block::Footnote> ||
                             std::is_same_v<K, doc::block::Group>) {
          // An admonition's title is not indexed.
          blocks(k.blocks);
        }
        // Thematic breaks and raw HTML blocks give nothing.
      },
      b.kind);
  --depth_;
}

Extracted extract(std::string_view text, util::format::Format format,
                  const structure::dialect::Dialect& dialect, bool lines) {
  const doc::Document document = docbuild::from_source(text, format, std::nullopt, dialect);
  Indexer indexer;
  indexer.keep_lines = lines;
  for (const doc::Block& b : document.blocks) indexer.block(b);
  // Kept for as long as the folder is open: no spare room.
  indexer.lines.shrink();
  indexer.headings.shrink();
  return Extracted{std::move(indexer.headings), std::move(indexer.lines)};
}

}  // namespace quarnel::folder::text
