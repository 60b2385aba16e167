// Change descriptions: the section and spoken excerpt of each changed block, taken from the
// read-aloud script of the new text so an excerpt reads the way the document is spoken.

#include "quarnel/docbuild/describe.hpp"

#include <algorithm>

#include "quarnel/docbuild/speech.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::docbuild {

namespace {

constexpr std::string_view kJoin = " \u00B7 ";
constexpr std::string_view kEllipsis = "\u2026";

bool lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// At most `limit` characters; longer text is cut before its last space within the limit
// and ends in "…".
std::string shorten(std::string text, std::size_t limit) {
  std::size_t chars = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!lead_byte(text[i])) continue;
    if (chars == limit) {
      cut = i;
      break;
    }
    ++chars;
  }
  if (cut == text.size()) return text;
  std::string_view head = std::string_view(text).substr(0, cut);
  std::size_t space = head.rfind(' ');
  if (space != std::string_view::npos) head = head.substr(0, space);
  std::string out(head);
  out += kEllipsis;
  return out;
}

}  // namespace

std::vector<ChangeDescription> describe_changes_with(std::string_view text,
                                                     util::format::Format format,
                                                     const structure::dialect::Dialect& dialect,
                                                     std::span<const render::BlockChange> changes) {
  docbuild::Options options;
  options.read_code = true;
  options.skip_tables = false;
  options.format = format;
  options.dialect = dialect;
  std::vector<docbuild::SpeechSegment> script = docbuild::speech_script(text, options);

  // A whole document's changes against a long script: each change looks only at the
  // segments that can reach it, found by start line, instead of walking the script.
  std::vector<std::size_t> by_start(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) by_start[i] = i;
  std::stable_sort(by_start.begin(), by_start.end(), [&](std::size_t a, std::size_t b) {
    return script[a].start_line < script[b].start_line;
  });
  std::uint64_t longest = 0;  // the most lines one segment spans, less one
  for (const auto& s : script) longest = std::max(longest, s.end_line - s.start_line);
  auto first_starting_at = [&](std::uint64_t line) {
    return std::lower_bound(
        by_start.begin(), by_start.end(), line,
        [&](std::size_t i, std::uint64_t l) { return script[i].start_line < l; });
  };
  // Headings by start line, with the latest in script order among those starting so far.
  std::vector<std::size_t> headings;
  for (std::size_t i : by_start)
    if (script[i].kind == docbuild::Kind::Heading) headings.push_back(i);
  std::vector<std::size_t> latest(headings.size());
  for (std::size_t k = 0; k < headings.size(); ++k)
    latest[k] = k == 0 ? headings[0] : std::max(latest[k - 1], headings[k]);

  std::vector<ChangeDescription> out;
  out.reserve(changes.size());
  std::vector<std::size_t> hits;
  for (const render::BlockChange& change : changes) {
    ChangeDescription d;
    d.kind = change.kind;
    d.start_line = change.start_line;
    d.end_line = change.end_line;
    auto after =
        std::upper_bound(headings.begin(), headings.end(), change.start_line,
                         [&](std::uint64_t l, std::size_t i) { return l < script[i].start_line; });
    if (after != headings.begin())
      d.section = std::string(util::text::trim(
          script[latest[static_cast<std::size_t>(after - headings.begin()) - 1]].text,
          util::text::Space::White));
    if (change.kind != render::BlockChangeKind::Removed) {
      hits.clear();
      std::uint64_t from = change.start_line > longest ? change.start_line - longest : 0;
      for (auto it = first_starting_at(from); it != by_start.end(); ++it) {
        const auto& s = script[*it];
        if (s.start_line > change.end_line) break;
        if (s.end_line >= change.start_line) hits.push_back(*it);
      }
      std::sort(hits.begin(), hits.end());
      std::string excerpt;
      for (std::size_t i : hits) {
        if (!excerpt.empty()) excerpt += kJoin;
        excerpt += docbuild::collapse_white_space(script[i].text);
        // Past the limit more text changes nothing but the cost.
        if (excerpt.size() > 4 * kExcerptChars + 8) break;
      }
      d.excerpt = shorten(std::move(excerpt), kExcerptChars);
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace quarnel::docbuild
