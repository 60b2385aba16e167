// Full-text search over the index's text lines.

#include <re2/re2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "quarnel/folder/search.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::folder {
namespace search {
namespace {

// Program and lazy-automaton memory of one expression. The engine takes one budget for
// both, shared out between them.
constexpr std::int64_t kExpressionMemory = 2 * 1048576;
constexpr std::size_t kWindow = 160;
constexpr std::size_t kLead = 60;
constexpr std::string_view kEllipsis = "\u2026";

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters before byte `at`.
std::size_t chars_before(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < at; ++k) n += continuation(text[k]) ? 0 : 1;
  return n;
}

// Byte offset of character `index`, counting from byte `from` which sits at character
// `from_index`.
std::size_t byte_of(std::string_view text, std::size_t from, std::size_t from_index,
                    std::size_t index) {
  std::size_t k = from;
  for (std::size_t c = from_index; c < index && k < text.size(); ++c) {
    ++k;
    while (k < text.size() && continuation(text[k])) ++k;
  }
  return k;
}

// A word character of any script: letters, marks, digits and connectors such as "_".
bool word_char(char32_t c) {
  if (c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(u)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

bool word_before(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  return word_char(util::utf8::decode_before(text, at).scalar);
}

bool word_after(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  return word_char(util::utf8::decode(text, at).scalar);
}

// A boundary between a word character and anything else, in every script (the engine's
// own knows ASCII only).
bool boundary(std::string_view text, std::size_t at) {
  return word_before(text, at) != word_after(text, at);
}

std::size_t next_char(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && continuation(text[at])) ++at;
  return at;
}

class Matcher {
 public:
  Matcher(std::unique_ptr<RE2> re, bool whole_word) : re_(std::move(re)), whole_word_(whole_word) {}

  // Appends the non-empty matches of `text` as byte ranges.
  void all(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& out) const {
    out.clear();
    // Most lines do not match: one pass of the automaton without positions rules them out.
    if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_)) return;
    std::size_t pos = 0;
    re2::StringPiece m;
    const re2::StringPiece whole(text.data(), text.size());
    while (pos <= text.size()) {
      if (!re_->Match(whole, pos, text.size(), RE2::UNANCHORED, &m, 1)) break;
      const auto s = static_cast<std::size_t>(m.data() - text.data());
      const std::size_t e = s + m.size();
      if (whole_word_ && !(boundary(text, s) && boundary(text, e))) {
        // Try again one character on: a later start may stand at a boundary.
        if (s >= text.size()) break;
        pos = next_char(text, s);
        continue;
      }
      if (e == s) {
        if (s >= text.size()) break;
        pos = next_char(text, s);
        continue;
      }
      out.emplace_back(s, e);
      pos = e;
    }
  }

 private:
  std::unique_ptr<RE2> re_;
  bool whole_word_;
};

std::expected<std::unique_ptr<RE2>, SearchError> compile(const std::string& pattern,
                                                         bool case_sensitive) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(case_sensitive);
  options.set_max_mem(kExpressionMemory);
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) return std::unexpected(SearchError{re->error()});
  return re;
}

LineHit hit_of(const TextLine& line,
               const std::vector<std::pair<std::size_t, std::size_t>>& matches) {
  const std::string_view text = line.text;
  const std::size_t c = chars_before(text, matches.front().first);
  const std::size_t s0 = c >= kLead ? c - kLead : 0;
  const std::size_t s0_byte = byte_of(text, 0, 0, s0);
  const std::size_t e0_byte = byte_of(text, s0_byte, s0, s0 + kWindow);
  const bool lead = s0 > 0;
  const bool tail = e0_byte < text.size();
  LineHit hit;
  hit.line = line.line;
  hit.section = std::string(line.section);
  if (lead) hit.excerpt += kEllipsis;
  hit.excerpt.append(text.substr(s0_byte, e0_byte - s0_byte));
  if (tail) hit.excerpt += kEllipsis;
  const std::size_t e0 = s0 + chars_before(text.substr(s0_byte), e0_byte - s0_byte);
  const std::size_t p = lead ? 1 : 0;
  // Matches come in order, so character indices are counted on from the last one.
  std::size_t at_byte = 0, at_char = 0;
  auto index_of = [&](std::size_t byte) {
    at_char += chars_before(text.substr(at_byte), byte - at_byte);
    at_byte = byte;
    return at_char;
  };
  for (const auto& [bs, be] : matches) {
    const std::size_t s = index_of(bs);
    if (s >= e0) break;
    const std::size_t e = index_of(be);
    if (s >= s0) hit.ranges.emplace_back(s - s0 + p, std::min(e, e0) - s0 + p);
  }
  return hit;
}

// The matching lines of one document, at most one past the cap.
std::vector<LineHit> find_in(const Matcher& matcher, const DocEntry& entry) {
  std::vector<LineHit> hits;
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  for (const TextLine line : entry.lines) {
    matcher.all(line.text, matches);
    if (matches.empty()) continue;
    hits.push_back(hit_of(line, matches));
    if (hits.size() > kMaxLineHits) break;
  }
  return hits;
}

// Below this many documents a search stays on the calling thread.
constexpr std::size_t kParallelFrom = 64;

// Every document's matching lines, documents taken on several threads in reading order.
// Documents are claimed in order, so the claimed ones always come before the rest: once
// they hold more lines than the cap, no later document can reach the result and the
// claiming stops, which gives what walking them in order on one thread would.
// Each thread matches with its own compiled copy: threads sharing one expression wait on
// its automaton's lock.
std::vector<std::vector<LineHit>> find_all(const Matcher& first, const std::string& pattern,
                                           bool case_sensitive, bool whole_word,
                                           const std::vector<const DocEntry*>& entries) {
  std::vector<std::vector<LineHit>> found(entries.size());
  std::atomic<std::size_t> next{0}, lines{0};
  auto work = [&](const Matcher* own) {
    std::optional<Matcher> copy;
    if (own == nullptr) {
      auto re = compile(pattern, case_sensitive);
      if (!re) return;  // compiled once already; the calling thread does the rest
      copy.emplace(std::move(*re), whole_word);
      own = &*copy;
    }
    const Matcher& matcher = *own;
    for (;;) {
      if (lines.load(std::memory_order_relaxed) > kMaxLineHits) return;
      const std::size_t d = next.fetch_add(1, std::memory_order_relaxed);
      if (d >= entries.size()) return;
      found[d] = find_in(matcher, *entries[d]);
      lines.fetch_add(found[d].size(), std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> workers;
  if (entries.size() >= kParallelFrom) {
    const unsigned extra = std::min(7u, std::max(1u, std::thread::hardware_concurrency()) - 1);
    for (unsigned k = 0; k < extra; ++k) {
      try {
        workers.emplace_back(work, nullptr);
      } catch (const std::system_error&) {
        break;  // fewer threads; this one does the rest
      }
    }
  }
  work(&first);
  for (std::thread& t : workers) t.join();
  return found;
}

}  // namespace

void push(SearchResult& result, const DocEntry& entry, std::vector<LineHit> hits) {
  if (hits.empty()) return;
  result.files.push_back(FileHits{entry.path, entry.title, std::move(hits)});
}

}  // namespace search

std::expected<search::SearchResult, search::SearchError> Workspace::search(std::string_view query,
                                                                           bool case_sensitive,
                                                                           bool whole_word,
                                                                           bool regex) const {
  using namespace search;
  SearchResult result;
  if (quarnel::util::text::trim(query, quarnel::util::text::Space::White).empty()) return result;
  std::string pattern =
      regex ? std::string(query) : RE2::QuoteMeta(re2::StringPiece(query.data(), query.size()));
  if (regex) {
    // The user's own pattern is checked first, so that an error speaks of it.
    auto plain = compile(pattern, case_sensitive);
    if (!plain) return std::unexpected(plain.error());
  }
  if (whole_word) pattern = "(?:" + pattern + ")";
  auto re = compile(pattern, case_sensitive);
  if (!re) return std::unexpected(re.error());
  const Matcher matcher(std::move(*re), whole_word);

  std::vector<const DocEntry*> entries;
  entries.reserve(order.size());
  for (const std::filesystem::path& path : order) {
    if (const auto it = docs.find(path); it != docs.end()) entries.push_back(&it->second);
  }
  const std::vector<std::vector<LineHit>> found =
      find_all(matcher, pattern, case_sensitive, whole_word, entries);
  std::size_t recorded = 0;
  for (std::size_t d = 0; d < found.size(); ++d) {
    std::vector<LineHit> hits;
    for (const LineHit& hit : found[d]) {
      if (recorded == kMaxLineHits) {
        result.truncated = true;
        push(result, *entries[d], std::move(hits));
        return result;
      }
      hits.push_back(hit);
      ++recorded;
    }
    push(result, *entries[d], std::move(hits));
  }
  return result;
}

}  // namespace quarnel::folder
