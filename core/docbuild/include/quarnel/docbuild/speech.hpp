#pragma once
// The read-aloud script: a document's structure turned into short texts to speak, each with
// the source lines it comes from and what kind of thing it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::docbuild {

enum class Kind : std::uint8_t {
  Heading = 0,
  Paragraph = 1,
  ListItem = 2,
  Quote = 3,
  Alert = 4,
  Code = 5,
  Diagram = 6,
  Table = 7,
  TableRow = 8,
};

// "heading", "paragraph", "list_item", ...
std::string_view name(Kind kind);

struct SpeechSegment {
  std::string text;  // white space collapsed, no leading or trailing space
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;  // never before start_line
  Kind kind = Kind::Paragraph;
  std::uint8_t level = 0;  // of a heading; 0 otherwise
  friend bool operator==(const SpeechSegment&, const SpeechSegment&) = default;
};

struct Options {
  bool read_code = false;    // speak the text of code blocks
  bool skip_tables = false;  // announce tables without reading them
  util::format::Format format = util::format::Format::Markdown;
  structure::dialect::Dialect dialect{};
};

// What a container hands down to the first paragraph below it: a list number, "Quote: ",
// an admonition's title.
struct Prefix {
  std::string text;
  Kind kind = Kind::Paragraph;
};

// Never fails; a document with nothing to speak gives an empty script.
std::vector<SpeechSegment> speech_script(std::string_view text, const Options& options);

// Appends the segments of `blocks`. A prefix that meets no paragraph in them is dropped.
void blocks(const doc::Blocks& blocks, const Options& options, std::vector<SpeechSegment>& out,
            std::optional<Prefix> pending);

// The spoken text of inlines (`inline` itself is a keyword).
std::string inline_(const doc::Inlines& inlines);

// Appends one segment with its text's white space collapsed, even an empty one.
void push(std::vector<SpeechSegment>& out, std::uint64_t start_line, std::uint64_t end_line,
          Kind kind, std::string_view text, std::uint8_t level = 0);

// The text with every run of white space made one space, none at either end.
std::string collapse_white_space(std::string_view text);

}  // namespace quarnel::docbuild
