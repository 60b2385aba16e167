// The read-aloud script: one walk over the document tree's blocks, with a prefix that a
// container hands down to the first paragraph below it.

#include "quarnel/docbuild/speech.hpp"

#include <fmt/format.h>

#include <array>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::docbuild {

namespace {

// Counts newlines and adds one for a last line that lacks its own: "a\nb" and "a\nb\n" both give
// 2, "\n" gives 1 and an empty string 0.
std::uint64_t code_lines(std::string_view code) {
  std::uint64_t lines = 0;
  for (char c : code)
    if (c == '\n') ++lines;
  if (!code.empty() && code.back() != '\n') ++lines;
  return lines;
}

// Declared ahead because append_inline and append_inlines call each other for nested inlines.
void append_inlines(const doc::Inlines& inlines, std::string& out);

void append_inline(const doc::Inline& in, std::string& out) {
  std::visit(
      [&](const auto& held) {
        // payload looks through the box that some kinds are stored in, so the branches below can
        // name the plain type, such as Link or Image.
        const auto& k = doc::payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, doc::inl::Text> || std::is_same_v<K, doc::inl::Code>) {
          out += k.text;
        } else if constexpr (std::is_same_v<K, doc::inl::SoftBreak> ||
                             std::is_same_v<K, doc::inl::LineBreak>) {
          // Keeps the words on either side of a break apart. Spaces here and below may double up,
          // since push collapses them afterwards.
          out += ' ';
        } else if constexpr (std::is_same_v<K, doc::inl::Math>) {
          // The spaces on both sides keep the formula from running into its neighbours: x, then
          // the math y, then z is spoken as "x math: y z".
          out += " math: ";
          out += util::text::trim(k.literal, util::text::Space::White);
          out += ' ';
        } else if constexpr (std::is_same_v<K, doc::inl::Emphasis> ||
                             std::is_same_v<K, doc::inl::Strong> ||
                             std::is_same_v<K, doc::inl::Strikethrough> ||
                             std::is_same_v<K, doc::inl::Span> ||
                             std::is_same_v<K, doc::inl::Link>) {
          append_inlines(k.children, out);
        } else if constexpr (std::is_same_v<K, doc::inl::Image>) {
          // An image with a blank description is silent. Only `alt` is read and not the children,
          // which would say the same words again.
          if (!util::text::trim(k.alt, util::text::Space::White).empty()) {
            out += " Image: ";
            out += k.alt;
            out += ". ";
          }
        } else if constexpr (std::is_same_v<K, doc::inl::Keys>) {
          out += extras::text(k.keys);
        }
        // Footnote references, raw HTML, icons and annotation markers say nothing.
      },
      in.kind);
}

void append_inlines(const doc::Inlines& inlines, std::string& out) {
  for (const doc::Inline& in : doc::visible(inlines)) append_inline(in, out);
}

std::string trimmed(std::string_view s) {
  return std::string(util::text::trim(s, util::text::Space::White));
}

// The first row is taken as the header by its place; its `header` flag is not consulted. The
// others are read as "Row 1. Name: Ann, Age: 30.", each with its own source lines so that playback
// can follow along.
void table(const doc::Block& b, const doc::block::Table& t, const Options& options,
           std::vector<SpeechSegment>& out) {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(t.rows.size());
  for (const doc::Row& row : t.rows) {
    auto& spoken = cells.emplace_back();
    for (const doc::Cell& cell : row.cells) spoken.push_back(trimmed(inline_(cell.inlines)));
  }
  // Rows without the header. The test for an empty table matters because 0 - 1 would wrap round to
  // a huge unsigned number.
  std::size_t n = t.rows.empty() ? 0 : t.rows.size() - 1;
  std::string_view word = n == 1 ? "row" : "rows";
  if (options.skip_tables) {
    push(out, b.pos.start_line, b.pos.end_line, Kind::Table,
         fmt::format("Table, {} {}, skipped.", n, word));
    return;
  }
  std::string columns;
  if (!cells.empty()) {
    for (std::size_t i = 0; i < cells[0].size(); ++i) {
      if (i) columns += ", ";
      columns += cells[0][i];
    }
  }
  push(out, b.pos.start_line, b.pos.end_line, Kind::Table,
       fmt::format("Table, {} {}. Columns: {}.", n, word, columns));
  // Starts past the header, so the index is also the row number that is spoken. Reading cells[0]
  // inside is fine, since the loop runs only when there are at least two rows.
  for (std::size_t i = 1; i < t.rows.size(); ++i) {
    std::string text;
    for (std::size_t c = 0; c < cells[i].size(); ++c) {
      const std::string& value = cells[i][c];
      // An empty cell is left out together with its column name.
      if (value.empty()) continue;
      if (!text.empty()) text += ", ";
      // A cell beyond the header's width, or under an unnamed column, is read as its bare value.
      if (c < cells[0].size() && !cells[0][c].empty()) {
        text += cells[0][c];
        text += ": ";
      }
      text += value;
    }
    push(out, t.rows[i].pos.start_line, t.rows[i].pos.end_line, Kind::TableRow,
         fmt::format("Row {}. {}.", i, text));
  }
}

// When the first definition opens with a paragraph, the term is spoken in the same segment, as
// "Term: meaning". Otherwise the term gets a segment of its own, because a list or code block
// could not take up the prefix.
void definitions(const doc::block::Definitions& defs, const Options& options,
                 std::vector<SpeechSegment>& out) {
  for (const doc::DefinitionItem& entry : defs.items) {
    std::string term = trimmed(inline_(entry.term));
    std::size_t next = 0;
    if (!entry.definitions.empty()) {
      const doc::Definition& first = entry.definitions.front();
      bool opens_with_paragraph =
          !first.blocks.empty() &&
          std::holds_alternative<doc::block::Paragraph>(first.blocks.front().kind);
      if (opens_with_paragraph) {
        blocks(first.blocks, options, out, Prefix{term + ": ", Kind::Paragraph});
        // Marks the first definition as spoken, so the loop at the end starts with the second and
        // the term is not announced again.
        next = 1;
      }
    }
    if (next == 0) {
      if (!term.empty()) {
        // Uses the term's own lines where they are known, else those of the whole entry.
        const doc::Pos& at = entry.term_pos ? *entry.term_pos : entry.pos;
        push(out, at.start_line, at.end_line, Kind::Paragraph, term + ":");
      }
    }
    for (std::size_t i = next; i < entry.definitions.size(); ++i)
      blocks(entry.definitions[i].blocks, options, out, std::nullopt);
  }
}

// Gives "cpp code, 12 lines, skipped." for a block with a language and "Code, 1 line, skipped."
// for one without.
std::string code_announcement(const doc::block::Code& code) {
  std::string name = code.lang.empty() ? std::string("Code") : fmt::format("{} code", code.lang);
  std::uint64_t lines = code_lines(code.code);
  return fmt::format("{}, {} {}, skipped.", name, lines, lines == 1 ? "line" : "lines");
}

}  // namespace

std::string_view name(Kind kind) {
  // Indexed by the numeric value of Kind, so both have to keep the same order. A value outside the
  // table is answered with "paragraph".
  static constexpr std::array<std::string_view, 9> kNames = {"heading", "paragraph", "list_item",
                                                             "quote",   "alert",     "code",
                                                             "diagram", "table",     "table_row"};
  auto i = static_cast<std::size_t>(kind);
  return i < kNames.size() ? kNames[i] : std::string_view("paragraph");
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = util::text::white_space_at(text, i)) {
      // A run is only remembered here and written once more text follows, so trailing white space
      // is dropped. Leading white space is dropped because `out` is still empty: "  a \n b "
      // becomes "a b".
      space = !out.empty();
      // White space may take more than one byte, so the index moves by the length that was found.
      i += n;
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += text[i++];
  }
  return out;
}

void push(std::vector<SpeechSegment>& out, std::uint64_t start_line, std::uint64_t end_line,
          Kind kind, std::string_view text, std::uint8_t level) {
  out.push_back(SpeechSegment{collapse_white_space(text), start_line,
                              end_line < start_line ? start_line : end_line, kind, level});
}

std::string inline_(const doc::Inlines& inlines) {
  std::string out;
  append_inlines(inlines, out);
  return out;
}

// `pending` waits for the first paragraph. Headings, code, tables and containers with a prefix of
// their own leave it waiting: in list item 1 with a code block and then a paragraph, the code is
// announced plainly and the paragraph is read as "1. ...".
void blocks(const doc::Blocks& list, const Options& options, std::vector<SpeechSegment>& out,
            std::optional<Prefix> pending) {
  for (const doc::Block& b : list) {
    const std::uint64_t first = b.pos.start_line;
    const std::uint64_t last = b.pos.end_line;
    std::visit(
        [&](const auto& held) {
          const auto& k = doc::payload(held);
          using K = std::decay_t<decltype(k)>;
          namespace blk = doc::block;
          if constexpr (std::is_same_v<K, blk::Paragraph>) {
            std::string text = inline_(k.inlines);
            // The prefix also sets the segment's kind and is then spent: of two paragraphs in a
            // list item, the first is a ListItem and the second a plain Paragraph.
            if (pending) {
              push(out, first, last, pending->kind, pending->text + text);
              pending.reset();
            } else {
              push(out, first, last, Kind::Paragraph, text);
            }
          } else if constexpr (std::is_same_v<K, blk::Heading>) {
            push(out, first, last, Kind::Heading, inline_(k.inlines), k.level);
          } else if constexpr (std::is_same_v<K, blk::Code>) {
            // Comes before the read_code test, so a diagram's source is not read aloud even when
            // code is.
            if (k.diagram) {
              std::string_view word = k.diagram->chart ? "Chart" : "Diagram";
              push(out, first, last, Kind::Diagram,
                   k.diagram->described ? fmt::format("{}: {}.", word, k.diagram->label)
                                        : fmt::format("{}, without a description.", word));
            } else if (options.read_code) {
              push(out, first, last, Kind::Code, k.code);
            } else {
              push(out, first, last, Kind::Code, code_announcement(k));
            }
          } else if constexpr (std::is_same_v<K, blk::Quote>) {
            blocks(k.blocks, options, out, Prefix{"Quote: ", Kind::Quote});
          } else if constexpr (std::is_same_v<K, blk::Admonition>) {
            blocks(k.blocks, options, out, Prefix{k.title + ": ", Kind::Alert});
          } else if constexpr (std::is_same_v<K, blk::List>) {
            for (std::size_t i = 0; i < k.items.size(); ++i) {
              const doc::Item& item = k.items[i];
              // Counts on from the list's start: the second item of a list starting at 3 says "4.
              // ". A bullet has an empty prefix, which is still passed on because it makes the
              // paragraph a ListItem. An open task in item 1 reads "1. To do: ...".
              std::string prefix = k.ordered ? fmt::format("{}. ", k.start + i) : std::string();
              if (item.task == doc::Task::Open) prefix += "To do: ";
              if (item.task == doc::Task::Done) prefix += "Done: ";
              blocks(item.blocks, options, out, Prefix{std::move(prefix), Kind::ListItem});
            }
          } else if constexpr (std::is_same_v<K, blk::Definitions>) {
            definitions(k, options, out);
          } else if constexpr (std::is_same_v<K, blk::Table>) {
            table(b, k, options, out);
          } else if constexpr (std::is_same_v<K, blk::Group>) {
            blocks(k.blocks, options, out, std::move(pending));
            // A moved-from optional still holds a value, so without the reset a later paragraph
            // would take the emptied prefix and its kind. It also means the prefix ends with the
            // group, even if no paragraph in it used it.
            pending.reset();
          } else if constexpr (std::is_same_v<K, blk::Tabs>) {
            for (const doc::Tab& tab : k.tabs) {
              // Both lines are the tab's first, so the label's segment does not claim the lines of
              // the contents that follow.
              push(out, tab.pos.start_line, tab.pos.start_line, Kind::Paragraph,
                   fmt::format("Tab: {}.", inline_(tab.label)));
              blocks(tab.blocks, options, out, std::nullopt);
            }
          } else if constexpr (std::is_same_v<K, blk::Container>) {
            // Only the first item can take the prefix; the rest start with none.
            for (const doc::Blocks& item : doc::grid_items(k.layout, k.blocks)) {
              blocks(item, options, out, std::move(pending));
              pending.reset();
            }
          } else if constexpr (std::is_same_v<K, blk::Annotated>) {
            // The shown block may take up the outer prefix; the notes follow with prefixes of
            // their own, numbered from 1 by their place in the list.
            blocks(doc::Blocks{k.notes.shown()}, options, out, std::move(pending));
            pending.reset();
            for (std::size_t n = 0; n < k.notes.items.size(); ++n)
              blocks(k.notes.items[n].blocks, options, out,
                     Prefix{fmt::format("Annotation {}: ", n + 1), Kind::Paragraph});
          }
          // Rules, raw HTML and footnote definitions say nothing.
        },
        b.kind);
  }
}

std::vector<SpeechSegment> speech_script(std::string_view text, const Options& options) {
  // No folder is passed, so building the tree for speech reads no chart data from disk.
  doc::Document d = docbuild::from_source(text, options.format, std::nullopt, options.dialect);
  std::vector<SpeechSegment> out;
  blocks(d.blocks, options, out, std::nullopt);
  // push accepts empty text, for example from a paragraph holding nothing but an icon, so silent
  // segments are removed here once the walk is done. A direct caller of blocks can still receive
  // them.
  std::erase_if(out, [](const SpeechSegment& s) { return s.text.empty(); });
  return out;
}

}  // namespace quarnel::docbuild
