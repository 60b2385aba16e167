#pragma once
// The document tree written as the typesetting engine's markup: text made safe for markup,
// string literals and labels, the block and inline writer, and footnote expansion.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/export/options.hpp"

namespace quarnel::pdfsource {

namespace notes {
struct NotePlan;
}

namespace markup {

// Text as markup that reads back as the same text: the 17 markup characters and a "." that
// could continue an expression are escaped, 0x01 and 0x02 dropped.
std::string escape(std::string_view text);
// A double-quoted string literal; 0x01 and 0x02 dropped.
std::string string(std::string_view text);
// "<qnv-" and the id in label characters ("_" doubled, others as "_u" + hex + "_"), then ">";
// empty for an empty id.
std::string label(std::string_view id);

// Converted math by trimmed source; empty while math is not converted.
using MathMap = std::map<std::string, std::string, std::less<>>;

struct NotesState;

class Writer {
 public:
  Writer(const MathMap& math, const std::map<std::string, std::size_t, std::less<>>& footnotes,
         const std::optional<std::filesystem::path>& folder, const exports::DiagramMap& diagrams);
  ~Writer();

  // Appends one block, ending with an empty line.
  void block(const doc::Block& block, std::string& out);
  std::string inlines(const doc::Inlines& inlines);
  void inline_(const doc::Inline& in, std::string& out);

  // (key, SVG) of every diagram the body shows.
  std::vector<std::pair<std::string, std::string>> inputs;

  NotesState* notes = nullptr;  // set while a body with review notes is written

 private:
  void inlines_into(const doc::Inlines& inlines, std::string& out);
  std::string nested(const doc::Blocks& blocks);
  void code(const doc::block::Code& code, std::string& out);
  void table(const doc::block::Table& table, std::string& out);
  void text(std::string_view text, std::string& out);

  const MathMap& math_;
  const std::map<std::string, std::size_t, std::less<>>& footnotes_;
  const std::optional<std::filesystem::path>& folder_;
  const exports::DiagramMap& diagrams_;
};

struct Converted {
  bool notes_written = false;
  unsigned note_count = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> inputs;
};

// The body of the main source.
Converted convert(const doc::Document& document,
                  const std::optional<std::filesystem::path>& document_folder,
                  const exports::DiagramMap& diagrams, bool skip_math,
                  const notes::NotePlan* note_plan);

// The footnote placeholders of `body` replaced by footnotes: each footnote in full where it
// is first cited, a reference to it where it is cited again, its label in brackets where
// expanding it would loop or nest past the limit.
std::string expand_footnotes(std::string_view body, const std::vector<std::string>& labels,
                             const std::vector<std::string>& rendered,
                             doc::NoteCitations& citations);

// The first line of a text, trimmed, cut to 80 characters and "…".
std::string first_line(std::string_view text);

}  // namespace markup

}  // namespace quarnel::pdfsource
