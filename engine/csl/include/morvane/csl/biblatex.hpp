#pragma once
// BibLaTeX (and BibTeX) files read into the processor's entries: `@string` abbreviations
// joined with `#`, `@preamble` and `@comment` skipped, `crossref` and `xdata` inherited,
// names split into their parts, dates read as EDTF or from year and month, and the
// fields' LaTeX turned into rich text (accents, dashes, emphasis, math).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/csl/entry.hpp"

namespace morvane::csl {

struct BibError {
  enum class Kind : std::uint8_t { Parse, Type };
  Kind kind = Kind::Parse;
  std::string message;  // "unexpected end of file", "invalid date `…`", ...
  std::size_t start = 0;
  std::size_t end = 0;  // byte range in the text
  // "parse error: …" or "type error: …".
  std::string display() const;
};

// Bounds on what a file may make the reader do.
inline constexpr std::size_t kMaxCrossrefChain = 64;
// Abbreviations expand when defined; all the expansions of a file together stay under
// this many bytes beyond the file's own size.
inline constexpr std::size_t kMaxExpansion = std::size_t{64} << 20;

// The entries in file order (`@xdata` entries only lend their fields), or the errors met.
// A text without entries is an empty list.
std::expected<std::vector<Entry>, std::vector<BibError>> read_biblatex(std::string_view text);

// The entries as a CSL-JSON array (rich text as the markup `parse_rich_text` reads).
std::string write_csl_json(const std::vector<Entry>& entries);

}  // namespace morvane::csl
