// Issue notes: a check's problems become fix notes anchored where each problem is.

#include "quarnel/review/issues.hpp"

#include <algorithm>

#include "quarnel/review/anchor.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "text.hpp"

namespace quarnel::review::issues {

namespace {

// Lines count from 1, and 0 is read as 1. A line past the end gives an empty view, as does the one
// after a final newline. The result points into text.
std::string_view source_line(std::string_view text, std::uint64_t line) {
  if (line == 0) line = 1;
  std::uint64_t n = 1;
  std::size_t pos = 0;
  while (n < line) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) return {};
    pos = lf + 1;
    ++n;
  }
  if (pos >= text.size()) return {};
  std::size_t lf = text.find('\n', pos);
  if (lf == std::string_view::npos) lf = text.size();
  std::string_view out = text.substr(pos, lf - pos);
  // A carriage return goes only when a line feed follows it; one at the very end of the text stays
  // in the line.
  if (lf < text.size() && !out.empty() && out.back() == '\r') out.remove_suffix(1);
  return out;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `length` characters from byte `start`; nothing from inside a character.
std::string_view take(std::string_view line, std::size_t start, std::uint64_t length) {
  if (start >= line.size() || is_continuation(line[start])) return {};
  std::size_t end = start;
  // Counts characters but moves over bytes: in "héllo", start 1 and length 2 give "él", which is
  // three bytes.
  for (std::uint64_t i = 0; i < length && end < line.size(); ++i) {
    ++end;
    while (end < line.size() && is_continuation(line[end])) ++end;
  }
  return line.substr(start, end - start);
}

// Quotes the issue's own span when it holds more than white space, and otherwise the whole trimmed
// line. The column is a byte position counted from 1; one past the line's end leads to the whole
// line.
std::string quote_for(std::string_view markdown, const IssueAt& issue) {
  const std::string_view line = source_line(markdown, issue.line);
  const std::size_t start =
      issue.column > 1
          ? static_cast<std::size_t>(std::min<std::uint64_t>(issue.column - 1, line.size()))
          : 0;
  const std::string_view taken = take(line, start, issue.length);
  if (issue.length > 0 && !util::text::trim(taken, util::text::Space::White).empty())
    return std::string(taken);
  return std::string(util::text::trim(line, util::text::Space::White));
}

}  // namespace

// "Missing title" becomes "Fix: Missing title.", while a message that ends in a full stop, ! or ?
// gets no second mark.
std::string issue_note(std::string_view message) {
  const std::string_view trimmed = util::text::trim(message, util::text::Space::White);
  std::string out = "Fix: ";
  out += trimmed;
  if (trimmed.empty() || (trimmed.back() != '.' && trimmed.back() != '!' && trimmed.back() != '?'))
    out += '.';
  return out;
}

std::vector<std::string> add_issue_notes(Review& review, std::string_view markdown,
                                         const std::filesystem::path& document,
                                         std::span<const IssueAt> issues) {
  return add_issue_notes(review, markdown, document, issues, now_seconds());
}

std::vector<std::string> add_issue_notes(Review& review, std::string_view markdown,
                                         const std::filesystem::path& document,
                                         std::span<const IssueAt> issues, Seconds now) {
  const structure::dialect::Dialect dialect = site::dialect_for(document);
  const anchor::Doc doc = anchor::Doc::make(markdown, dialect);
  // Existing notes are moved to their present lines on a copy, for the duplicate check alone; the
  // caller's notes keep their stored positions.
  Review placed = review;
  anchor::reanchor_with(placed, doc);

  std::vector<std::pair<std::string, std::uint64_t>> known;
  // An accepted note does not count as known, so the same problem found again gets a new note.
  for (const auto& note : placed.notes) {
    if (note.action == Action::Fix && note.status != Status::Accepted)
      known.emplace_back(note.note, note.start_line);
  }

  std::string folder_prefix;
  if (const auto parent = document.parent_path(); !parent.empty())
    folder_prefix = util::utf8::lossy(parent.native()) + "/";

  std::vector<std::string> ids;
  for (const auto& issue : issues) {
    std::string text = issue_note(issue.message);
    // Must come before the comparison, because notes stored by this function have the folder
    // already cut out. For docs/a.md, "Fix: docs/b.md is missing." becomes "Fix: b.md is missing."
    if (!folder_prefix.empty()) text = detail::replace_all(text, folder_prefix, "");
    const bool repeat = std::any_of(known.begin(), known.end(), [&](const auto& k) {
      return k.first == text && k.second == issue.line;
    });
    if (repeat) continue;
    const std::string quote = quote_for(markdown, issue);
    const anchor::Anchor at = anchor::anchor_with(doc, false, quote, issue.line, issue.line);
    // Done before text is moved away; it also makes a second equal issue in the same call a
    // repeat.
    known.emplace_back(text, issue.line);
    ids.push_back(review.add(AnnotationKind::Text, Action::Fix, std::move(text), at, now));
  }
  return ids;
}

}  // namespace quarnel::review::issues
