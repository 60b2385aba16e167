/*
 * Turns the failures of data readers into diagnostics that tell the place of the trouble.
 * Positions come in as byte ranges, as zero-based lines and columns, or as both, and columns count
 * characters. From report_load_error the path leads to load_err_in_text, which marks the place
 * inside the file when the data came from one, or to load_err_in_binary, which keeps the source's
 * span and writes the place into the message. Places are printed one-based, and a message has to
 * end in a closing parenthesis for its place to be put inside.
 */
#include "morvane/library/loading/load_error.hpp"

#include <algorithm>
#include <limits>

#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// Offsets beyond 32 bits stick at the largest value, where a plain cast would wrap them to a small
// one.
std::uint32_t saturate(std::size_t n) { return n > kMax ? kMax : static_cast<std::uint32_t>(n); }

// The length of the character at `i`: a well-formed sequence, or the maximal prefix of
// one that is ill-formed (at least one byte), as U+FFFD substitution counts them.
std::size_t char_len(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t need = 0;
  // These bounds are narrowed for the second byte alone: they shut out overlong forms after E0 and
  // F0, surrogates after ED, and values above U+10FFFF after F4. So in E0 80 the E0 counts by
  // itself, while in E2 82 41 the first two bytes count as one character.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + len >= s.size()) return len;
    const unsigned char n = b(i + len);
    if (n < lo || n > hi) return len;
    // The bytes after the second may take the full continuation range again.
    lo = 0x80;
    hi = 0xBF;
    ++len;
  }
  return len;
}

std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += char_len(s, i)) ++n;
  return n;
}

// `message` with its closing parenthesis replaced by `insert` and a new one.
std::string splice(std::string_view message, std::string_view insert) {
  // The last character is dropped without a look at it: "(x)" with " at 2:5" becomes "(x at 2:5)".
  std::string out(message.substr(0, message.empty() ? 0 : message.size() - 1));
  out += insert;
  out += ')';
  return out;
}

std::string at_text(LineCol lc) {
  // Widened to 64 bits first, as a saturated line or column plus one would wrap to 0.
  return " at " + std::to_string(std::uint64_t{lc.line} + 1) + ":" +
         std::to_string(std::uint64_t{lc.col} + 1);
}

// The name a data file is shown by: its package (namespace, name, version) and the path in it,
// or the path inside the project.
std::string file_name(syntax::FileId id) {
  const syntax::RootedPath& p = id.get();
  if (p.package()) return p.package()->str() + std::string(p.vpath().get_with_slash());
  return std::string(p.vpath().get_without_slash());
}

// The offset `col` characters into line `line`, or none when the line is shorter.
std::optional<std::size_t> offset_of(const syntax::Lines& lines, LineCol lc) {
  const auto& entries = lines.entries();
  if (lc.line >= entries.size()) return std::nullopt;
  const std::string_view text = lines.text();
  const std::size_t end = lc.line + 1 < entries.size() ? entries[lc.line + 1].byte : text.size();
  std::size_t at = entries[lc.line].byte;
  for (std::uint32_t k = 0; k < lc.col; ++k) {
    if (at >= end) return std::nullopt;
    at += char_len(text, at);
  }
  if (at > end) return std::nullopt;
  return at;
}

}  // namespace

LineCol LineCol::try_from_byte_pos(std::size_t pos, std::string_view bytes) {
  pos = std::min(pos, bytes.size());
  const std::string_view before = bytes.substr(0, pos);
  const std::size_t line = static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t last = before.rfind('\n');
  const std::size_t start = last == std::string_view::npos ? 0 : last + 1;
  return LineCol{saturate(line), saturate(count_chars(before.substr(start)))};
}

std::optional<LineCol> ReportTextPos::line_col(const syntax::Lines& lines) const {
  if (const auto* r = std::get_if<RangeAndLineCol>(&v)) return r->line_col;
  if (const auto* a = std::get_if<AtLineCol>(&v)) return a->line_col;
  // A bare range carries no line, so its start is looked up, and a start that the lines cannot
  // place gives none.
  if (const auto* r = std::get_if<Range>(&v)) {
    const std::size_t s = r->range.start;
    const auto line = lines.byte_to_line(s);
    const auto col = lines.byte_to_column(s);
    if (!line || !col) return std::nullopt;
    return LineCol{saturate(*line), saturate(*col)};
  }
  return std::nullopt;
}

// With valid at 5 and an invalid length of 1 the range is 5 to 6; with no length it is empty, at
// 5.
LoadError utf8_load_error(std::size_t valid, std::optional<std::size_t> invalid) {
  const std::size_t end = valid + invalid.value_or(0);
  return LoadError{ReportTextPos{ReportTextPos::Range{ByteSpan{saturate(valid), saturate(end)}}},
                   SharedString("failed to convert to string (file is not valid UTF-8)")};
}

std::optional<LoadError> utf8_check(std::string_view data) {
  for (std::size_t pos = 0; pos < data.size();) {
    const utils::Decoded d = utils::decode_utf8(data, pos);
    if (d.valid) {
      pos += d.length;
      continue;
    }
    // A sequence the data ends inside gives an empty range.
    const auto lead = static_cast<unsigned char>(data[pos]);
    // Reaching the end is not enough: a lone 0xFF as the last byte cannot begin a sequence, so it
    // keeps its own length.
    const bool cut_short = pos + d.length >= data.size() && lead >= 0xC2 && lead <= 0xF4;
    return utf8_load_error(pos, cut_short ? std::nullopt : std::optional<std::size_t>(d.length));
  }
  return std::nullopt;
}

LoadError format_xml_like_error(std::string_view format, const XmlLikeError& error) {
  // Rows and columns come one-based. A 0 stays 0, as taking 1 from it would wrap.
  const auto down = [](std::uint32_t n) { return n == 0 ? 0 : n - 1; };
  const ReportTextPos at{ReportTextPos::AtLineCol{LineCol{down(error.row), down(error.col)}}};
  const std::string head = "failed to parse " + std::string(format) + " (";
  std::string why;
  using K = XmlLikeError::Kind;
  switch (error.kind) {
    case K::EndTagMismatch:
      why = "found closing tag '" + error.found + "' instead of '" + error.expected + "'";
      break;
    case K::UnknownEntity:
      why = "unknown entity '" + error.name + "'";
      break;
    case K::DuplicateAttribute:
      why = "duplicate attribute '" + error.name + "'";
      break;
    case K::NoRoot:
      why = "missing root node";
      break;
    case K::Other:
      why = error.text;
      break;
  }
  return LoadError{at, SharedString(head + why + ")")};
}

Diagnostics report_load_error(const Loaded& loaded, const LoadError& error) {
  if (!error.position)
    return Diagnostics({load_err_in_binary(loaded, std::nullopt, error.message.view())});
  return Diagnostics({load_err_in_text(loaded, *error.position, error.message.view())});
}

SourceDiagnostic load_err_in_text(const Loaded& loaded, const ReportTextPos& position,
                                  std::string_view message) {
  auto lines = bytes_lines(loaded.data);
  // Without lines no place inside the data can be marked, so the message has to carry it.
  if (!lines) return load_err_in_binary(loaded, position, message);
  const auto lc = [&] { return position.line_col(*lines); };
  if (const auto file = loaded.source.v.file) {
    const std::size_t len = loaded.data.size();
    if (const auto* r = std::get_if<ReportTextPos::RangeAndLineCol>(&position.v)) {
      return SourceDiagnostic::error(DiagSpan::from_range(*file, r->range.start, r->range.end),
                                     SharedString(message));
    }
    if (const auto* r = std::get_if<ReportTextPos::Range>(&position.v)) {
      return SourceDiagnostic::error(DiagSpan::from_range(*file, r->range.start, r->range.end),
                                     SharedString(message));
    }
    if (const auto* a = std::get_if<ReportTextPos::AtLineCol>(&position.v)) {
      // An empty range marks a single point. When the line or column lies outside the text,
      // control falls through to the whole-file report below.
      if (const auto at = offset_of(*lines, a->line_col))
        return SourceDiagnostic::error(DiagSpan::from_range(*file, *at, *at),
                                       SharedString(message));
    }
    // The whole file, with the place in the message where one can be told.
    const auto where = lc();
    return SourceDiagnostic::error(
        DiagSpan::from_range(*file, 0, len),
        SharedString(where ? splice(message, at_text(*where)) : std::string(message)));
  }
  // Raw bytes have no file to point into, so the source's span stands for them and the message
  // tells the place.
  const auto where = lc();
  return SourceDiagnostic::error(
      loaded.source.span,
      SharedString(where ? splice(message, at_text(*where)) : std::string(message)));
}

SourceDiagnostic load_err_in_binary(const Loaded& loaded,
                                    const std::optional<ReportTextPos>& position,
                                    std::string_view message) {
  std::optional<LineCol> lc;
  if (position) {
    if (const auto* rl = std::get_if<ReportTextPos::RangeAndLineCol>(&position->v)) {
      lc = rl->line_col;
    } else if (const auto* r = std::get_if<ReportTextPos::Range>(&position->v)) {
      // Counted from the raw bytes, since no line table is at hand here; ill-formed sequences
      // still count as characters.
      lc = LineCol::try_from_byte_pos(r->range.start, loaded.data.view());
    } else if (const auto* a = std::get_if<ReportTextPos::AtLineCol>(&position->v)) {
      lc = a->line_col;
    }
  }
  std::string text;
  if (const auto file = loaded.source.v.file) {
    // The name goes inside the parenthesis, with the place after it if one is known, as in
    // "(syntax error in data.json:1:4)".
    std::string where = " in " + file_name(*file);
    if (lc)
      where += ":" + std::to_string(std::uint64_t{lc->line} + 1) + ":" +
               std::to_string(std::uint64_t{lc->col} + 1);
    text = splice(message, where);
  } else {
    text = lc ? splice(message, at_text(*lc)) : std::string(message);
  }
  return SourceDiagnostic::error(loaded.source.span, SharedString(text));
}

}  // namespace morvane::library
