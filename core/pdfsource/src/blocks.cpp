// Blocks as markup, each ending with an empty line.

#include <algorithm>
#include <string_view>

#include "notes_state.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::pdfsource::markup {

namespace {

// Nested markup without its surrounding white space. A trailing line break keeps a blank
// after its backslash: the bracket that follows would otherwise be escaped by it.
std::string trimmed(std::string text) {
  const std::string_view t = util::text::trim(text, util::text::Space::White);
  std::string out(t);
  // Only an odd run of backslashes leaves the last one unpaired. One or three get a blank; two are
  // an escaped backslash and stay as they are.
  std::size_t slashes = 0;
  while (slashes < out.size() && out[out.size() - 1 - slashes] == '\\') ++slashes;
  if (slashes % 2 == 1) out += ' ';
  return out;
}

std::string_view alert_name(doc::AlertType type) {
  switch (type) {
    case doc::AlertType::Note:
      return "note";
    case doc::AlertType::Tip:
      return "tip";
    case doc::AlertType::Important:
      return "important";
    case doc::AlertType::Warning:
      return "warning";
    case doc::AlertType::Caution:
      return "caution";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new alert type is not handled.
  return "note";
}

// Removes the whole run of line feeds, so "a\n\n" becomes "a" and code made only of line feeds
// becomes empty. Blanks and tabs stay.
std::string_view without_trailing_line_feeds(std::string_view code) {
  while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  return code;
}

}  // namespace

// The four arguments are kept as references, not copied, so they must outlive the writer; a
// temporary passed here would dangle.
Writer::Writer(const MathMap& math,
               const std::map<std::string, std::size_t, std::less<>>& footnotes,
               const std::optional<std::filesystem::path>& folder,
               const exports::DiagramMap& diagrams)
    : math_(math), footnotes_(footnotes), folder_(folder), diagrams_(diagrams) {}

Writer::~Writer() = default;

// Calls block() for each child, which may call back here, so the recursion is as deep as the
// document nests. Paragraphs a and b give "a\n\nb": the empty line between them stays, the one at
// the end goes, and the caller's bracket closes right after the text.
std::string Writer::nested(const doc::Blocks& blocks) {
  std::string out;
  for (const doc::Block& b : blocks) block(b, out);
  return trimmed(std::move(out));
}

// Leaves out the closing empty line, which block() adds after every variant. A title is a call of
// its own on the line before.
void Writer::code(const doc::block::Code& code, std::string& out) {
  if (code.title) out += "#qnv-code-title(" + string(*code.title) + ")\n";
  if (code.diagram) {
    const std::string key = exports::html::diagram_key(code.diagram->source);
    if (const auto it = diagrams_.find(key); it != diagrams_.end()) {
      // The same name goes into the markup and into inputs, which is how the call finds its SVG;
      // changing one alone breaks the link. A diagram shown twice adds two entries with the same
      // key.
      const std::string input = "diagram." + key;
      out += "#qnv-diagram(" + string(input) + ", alt: " + string(code.diagram->label) + ")";
      inputs.emplace_back(input, it->second.svg);
    } else {
      // No picture is stored under this key, so the source is printed with a label that says what
      // it is.
      const std::string_view label =
          code.diagram->chart ? "Vega-Lite chart (source)" : "Mermaid diagram (source)";
      out += "#qnv-diagram-source(" + string(code.code) + ", label: " + string(label) + ")";
    }
    return;
  }
  out += "#raw(block: true, ";
  if (!code.lang.empty()) out += "lang: " + string(code.lang) + ", ";
  out += string(without_trailing_line_feeds(code.code));
  out += ')';
}

void Writer::table(const doc::block::Table& table, std::string& out) {
  // The widest of the alignment list and all rows decides. With 2 alignments and rows of 3 and 1
  // cells there are 3 columns: the third is aligned left and the short row gets two empty cells.
  std::size_t columns = table.alignments.size();
  for (const auto& row : table.rows) columns = std::max(columns, row.cells.size());
  // Zero columns would be a table the engine refuses, failing the whole export.
  if (columns == 0) return;
  out += "#table(columns: " + std::to_string(columns) + ", align: (";
  for (std::size_t i = 0; i < columns; ++i) {
    if (i != 0) out += ", ";
    const doc::Align a = i < table.alignments.size() ? table.alignments[i] : doc::Align::None;
    out += a == doc::Align::Center ? "center" : a == doc::Align::Right ? "right" : "left";
  }
  // The comma after the last entry makes a single column read (left,), a list of one, rather than
  // a value in parentheses.
  out += ",), table.header(";
  // Writes exactly `columns` cells, padding short rows, so that later cells do not slide into the
  // wrong row. A comma precedes each cell but the header's first; body rows follow the header call
  // and need one from their first cell on.
  const auto row_cells = [&](const doc::Row& row, bool first_of_list) {
    for (std::size_t i = 0; i < columns; ++i) {
      if (!(first_of_list && i == 0)) out += ", ";
      out += '[';
      if (i < row.cells.size()) out += trimmed(inlines(row.cells[i].inlines));
      out += ']';
    }
  };
  if (!table.rows.empty()) row_cells(table.rows.front(), true);
  out += ")";
  for (std::size_t r = 1; r < table.rows.size(); ++r) row_cells(table.rows[r], false);
  out += ')';
}

void Writer::block(const doc::Block& block, std::string& out) {
  std::visit(
      [&](const auto& held) {
        // The payload's type picks the branch at compile time. There is no final else, so a block
        // kind without a branch compiles and silently writes nothing.
        const auto& k = doc::payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, doc::block::Paragraph>) {
          // Markup held back from earlier headings goes in front of the next paragraph, even one
          // nested in a list or quote. The exchange empties it, so it is written once.
          if (notes && !notes->pending.empty()) out += std::exchange(notes->pending, {});
          out += trimmed(inlines(k.inlines));
          out += "\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Heading>) {
          // The flag must be up before inlines() runs and down afterwards. What heading_side holds
          // then moves to pending, appended so that several headings in a row lose nothing.
          if (notes) notes->in_heading = true;
          out += "#heading(level: " + std::to_string(k.level) + ")[" + trimmed(inlines(k.inlines)) +
                 "] " + label(k.id) + "\n\n";
          if (notes) {
            notes->in_heading = false;
            notes->pending += std::exchange(notes->heading_side, {});
          }
        } else if constexpr (std::is_same_v<K, doc::block::Code>) {
          code(k, out);
          out += "\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Quote>) {
          out += "#quote(block: true)[" + nested(k.blocks) + "]\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Admonition>) {
          out += "#qnv-alert(" + string(alert_name(k.alert)) + ", " + string(k.title) + ")[" +
                 nested(k.blocks) + "]\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::List>) {
          // An ordered tight list from 3 with one open task "x" becomes #enum(tight: true, start:
          // 3, [#qnv-task(false) x]).
          out += k.ordered ? "#enum(tight: " : "#list(tight: ";
          out += k.tight ? "true" : "false";
          if (k.ordered) out += ", start: " + std::to_string(k.start);
          for (const auto& item : k.items) {
            out += ", [";
            if (item.task == doc::Task::Open) out += "#qnv-task(false) ";
            if (item.task == doc::Task::Done) out += "#qnv-task(true) ";
            out += nested(item.blocks);
            out += ']';
          }
          out += ")\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Definitions>) {
          // One loose definition makes the whole list loose, since the call takes a single tight
          // value for all its items.
          bool tight = true;
          for (const auto& entry : k.items)
            for (const auto& d : entry.definitions) tight = tight && d.tight;
          out += "#terms(tight: ";
          out += tight ? "true" : "false";
          for (const auto& entry : k.items) {
            out += ", terms.item[" + trimmed(inlines(entry.term)) + "][";
            for (std::size_t i = 0; i < entry.definitions.size(); ++i) {
              // nested() has trimmed each definition, so the empty line between two of them must
              // be put back here.
              if (i != 0) out += "\n\n";
              out += nested(entry.definitions[i].blocks);
            }
            out += ']';
          }
          out += ")\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Table>) {
          // table() writes nothing when there are no columns; comparing sizes avoids a stray empty
          // line in that case.
          const std::size_t before = out.size();
          table(k, out);
          if (out.size() != before) out += "\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Rule>) {
          out += "#qnv-rule()\n\n";
        } else if constexpr (std::is_same_v<K, doc::block::Html> ||
                             std::is_same_v<K, doc::block::Footnote>) {
          // not shown: raw HTML has no place in a PDF, footnotes come from their references
        } else if constexpr (std::is_same_v<K, doc::block::Group>) {
          // Children go straight to the output, untrimmed, because each already ends with its own
          // empty line.
          for (const doc::Block& b : k.blocks) this->block(b, out);
        } else if constexpr (std::is_same_v<K, doc::block::Tabs>) {
          // Every tab is written, one below the other, each under its label.
          for (const auto& tab : k.tabs) {
            out += "#qnv-tab-label[" + trimmed(inlines(tab.label)) + "]\n\n";
            for (const doc::Block& b : tab.blocks) this->block(b, out);
          }
        } else if constexpr (std::is_same_v<K, doc::block::Container>) {
          const auto items = doc::grid_items(k.layout, k.blocks);
          // Rules go only between items, so three cards get two; other layouts simply run on.
          const bool ruled = k.layout == doc::Layout::Grid || k.layout == doc::Layout::Cards;
          for (std::size_t i = 0; i < items.size(); ++i) {
            if (ruled && i != 0) out += "#qnv-rule()\n\n";
            for (const doc::Block& b : items[i]) this->block(b, out);
          }
        } else if constexpr (std::is_same_v<K, doc::block::Annotated>) {
          const doc::Block shown = k.notes.shown();
          this->block(shown, out);
          // Without notes the call would hold an empty list the engine cannot spread.
          if (!k.notes.items.empty()) {
            // The trailing comma keeps a single note a list: #qnv-notes(([text],)).
            out += "#qnv-notes((";
            for (std::size_t i = 0; i < k.notes.items.size(); ++i) {
              if (i != 0) out += ", ";
              out += '[' + nested(k.notes.items[i].blocks) + ']';
            }
            out += ",))\n\n";
          }
        }
      },
      block.kind);
}

}  // namespace quarnel::pdfsource::markup
