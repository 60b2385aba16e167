#pragma once
// The document tree written as the typesetting engine's markup: text made safe for markup,
// string literals and labels, the block and inline writer, and footnote expansion.

#include <cstddef>
#include <filesystem>
#include <functional>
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
// One LaTeX snippet in the engine's math markup, or none when the converter rejects it.
using MathConvert = std::function<std::optional<std::string>(std::string_view)>;

// Formulas longer than this many characters, or nested deeper, are shown as their source.
inline constexpr std::size_t kMathMaxChars = 10000;
inline constexpr std::size_t kMathNestingPeak = 64;

// The trimmed source of every formula, in document order.
void gather_math(const doc::Blocks& blocks, std::vector<std::string_view>& out);
void gather_math(const doc::Inlines& inlines, std::vector<std::string_view>& out);
// Whether braces, scripts and environments nest past the peak the converter is given.
bool math_too_complex(std::string_view snippet);
// The formulas of the body and the footnotes that pass both limits, sorted, each once.
std::vector<std::string> math_snippets(const doc::Document& document);
// Each formula converted once, on a thread named "qnv-math" with a 16 MiB stack; none
// without a converter or formulas, or when the thread fails or cannot start.
MathMap convert_all_math(const doc::Document& document, const MathConvert& convert);
// A quad of space after every alignment mark at the top level of a cases call.
std::string rewrite_cases(std::string_view text);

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
                  const notes::NotePlan* note_plan, const MathConvert& convert_math = {});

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
