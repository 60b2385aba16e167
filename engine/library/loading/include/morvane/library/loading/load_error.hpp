#pragma once
// Errors of decoders working on loaded data, and how they are reported: inside the data
// file at the decoder's position when the data came from a file and is text, otherwise
// at the argument that named the data, with the line and column spliced into the
// message. Lines and columns count characters, not bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "morvane/library/diag.hpp"
#include "morvane/syntax/lines.hpp"

namespace morvane::library {

struct Loaded;

// 0-based; both saturate at 2^32 - 1.
struct LineCol {
  std::uint32_t line = 0;
  std::uint32_t col = 0;

  // The place of byte `pos` of raw bytes (pos at most their length): newlines before
  // it, then characters since the last one, where each ill-formed UTF-8 sequence counts
  // as one character.
  static LineCol try_from_byte_pos(std::size_t pos, std::string_view bytes);
  friend bool operator==(LineCol, LineCol) = default;
};

struct ByteSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(ByteSpan, ByteSpan) = default;
};

// Where in text data an error lies.
struct ReportTextPos {
  struct RangeAndLineCol {
    ByteSpan range;
    LineCol line_col;
    friend bool operator==(const RangeAndLineCol&, const RangeAndLineCol&) = default;
  };
  struct Range {
    ByteSpan range;
    friend bool operator==(const Range&, const Range&) = default;
  };
  struct AtLineCol {
    LineCol line_col;
    friend bool operator==(const AtLineCol&, const AtLineCol&) = default;
  };
  struct NoPosition {
    friend bool operator==(NoPosition, NoPosition) = default;
  };
  std::variant<RangeAndLineCol, Range, AtLineCol, NoPosition> v = NoPosition{};

  // The line and column in the text `lines` indexes; none for no position, a start past
  // the end, or an offset off a character boundary.
  std::optional<LineCol> line_col(const syntax::Lines& lines) const;
  friend bool operator==(const ReportTextPos&, const ReportTextPos&) = default;
};

// Every message reads "what failed (why)": it ends in a closing parenthesis, which the
// reports replace to splice a location in.
struct LoadError {
  std::optional<ReportTextPos> position;  // none: the data is not text
  SharedString message;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

// Invalid UTF-8 after `valid` good bytes, `invalid` bytes long (none: cut short at the end).
LoadError utf8_load_error(std::size_t valid, std::optional<std::size_t> invalid);
// The invalid-UTF-8 error of `data` at its first bad sequence; none when it is all valid.
std::optional<LoadError> utf8_check(std::string_view data);

// The errors of an XML-like reader, as the `xml` loader and SVG decoding see them.
struct XmlLikeError {
  enum class Kind : std::uint8_t {
    EndTagMismatch,
    UnknownEntity,
    DuplicateAttribute,
    NoRoot,
    Other
  };
  Kind kind = Kind::Other;
  std::uint32_t row = 0;  // 1-based, as readers count
  std::uint32_t col = 0;
  std::string found;     // EndTagMismatch: the tag read
  std::string expected;  // EndTagMismatch: the open element
  std::string name;      // the entity or the attribute
  std::string text;      // Other: the reader's own message
};
LoadError format_xml_like_error(std::string_view format, const XmlLikeError& error);

// The one error diagnostic a decoder's failure on `loaded` becomes.
Diagnostics report_load_error(const Loaded& loaded, const LoadError& error);
SourceDiagnostic load_err_in_text(const Loaded& loaded, const ReportTextPos& position,
                                  std::string_view message);
SourceDiagnostic load_err_in_binary(const Loaded& loaded,
                                    const std::optional<ReportTextPos>& position,
                                    std::string_view message);

}  // namespace morvane::library
