#include "quarnel/review/anchor.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "quarnel/util/utf8.hpp"
#include "text.hpp"

namespace quarnel::review::anchor {
namespace {

constexpr std::size_t kContext = 40;
constexpr std::size_t kBlockQuote = 400;

std::u32string decode(std::string_view text) {
  const std::string valid = util::utf8::is_valid(text) ? std::string() : util::utf8::lossy(text);
  const std::string_view s = valid.empty() ? text : std::string_view(valid);
  std::u32string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(util::utf8::next(s, pos));
  return out;
}

std::string encode(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (const char32_t c : chars) util::utf8::append(out, c);
  return out;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// The first block holding `line`, else the first beginning after it.
std::optional<std::size_t> starting_block(const Doc& doc, std::uint64_t line) {
  for (std::size_t i = 0; i < doc.blocks.size(); ++i)
    if (doc.blocks[i].start_line <= line && line <= doc.blocks[i].end_line) return i;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i)
    if (doc.blocks[i].start_line > line) return i;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> Doc::heading_path(const std::vector<Heading>& headings,
                                           std::uint64_t line) {
  std::vector<const Heading*> stack;
  for (const auto& h : headings) {
    if (h.line > line) break;
    while (!stack.empty() && stack.back()->level >= h.level) stack.pop_back();
    stack.push_back(&h);
  }
  std::vector<std::string> out;
  out.reserve(stack.size());
  for (const auto* h : stack) out.push_back(h->text);
  return out;
}

void BlockCollector::put(char32_t c, std::uint64_t line) {
  block_.chars.push_back(c);
  block_.lines.push_back(line);
}

void BlockCollector::space(std::uint64_t line) {
  if (!block_.chars.empty() && block_.chars.back() != U' ') put(U' ', line);
}

void BlockCollector::text(std::string_view piece, std::uint64_t line) {
  for (const char32_t c : decode(piece)) {
    if (util::text::is_white_space(c)) {
      if (c == U'\n') ++line;
      space(line);
    } else {
      put(c, line);
    }
  }
}

BlockText BlockCollector::finish(std::string hash, std::uint64_t start_line,
                                 std::uint64_t end_line) {
  while (!block_.chars.empty() && block_.chars.back() == U' ') {
    block_.chars.pop_back();
    block_.lines.pop_back();
  }
  BlockText out = std::move(block_);
  block_ = BlockText{};
  out.hash = std::move(hash);
  out.start_line = start_line;
  out.end_line = end_line;
  return out;
}

// White-space runs folded to one space, the ends kept.
static std::u32string fold(std::string_view text) {
  std::u32string out;
  for (const char32_t c : decode(text)) {
    if (util::text::is_white_space(c)) {
      if (out.empty() || out.back() != U' ') out.push_back(U' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u32string normalize(std::string_view text) {
  std::u32string out;
  for (const char32_t c : decode(util::text::trim(text, util::text::Space::White))) {
    if (util::text::is_white_space(c)) {
      if (out.empty() || out.back() != U' ') out.push_back(U' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// One needle searched in many blocks: its prefix function (Knuth-Morris-Pratt) is made once,
// so each scan is linear and allocates only its hits.
class Finder {
 public:
  explicit Finder(std::u32string_view needle) : needle_(needle), border_(needle.size(), 0) {
    for (std::size_t i = 1, k = 0; i < needle_.size(); ++i) {
      while (k > 0 && needle_[i] != needle_[k]) k = border_[k - 1];
      if (needle_[i] == needle_[k]) ++k;
      border_[i] = k;
    }
  }

  // Every index of the needle in `haystack`, ascending, overlaps included, into `hits`.
  void find(std::u32string_view haystack, std::vector<std::size_t>& hits) const {
    hits.clear();
    const std::size_t n = needle_.size();
    if (n == 0 || n > haystack.size()) return;
    for (std::size_t i = 0, k = 0; i < haystack.size(); ++i) {
      while (k > 0 && haystack[i] != needle_[k]) k = border_[k - 1];
      if (haystack[i] == needle_[k]) ++k;
      if (k == n) {
        hits.push_back(i + 1 - n);
        k = border_[k - 1];
      }
    }
  }

 private:
  std::u32string_view needle_;
  std::vector<std::size_t> border_;
};

// Where each run of three characters starts in a document's blocks, made once for all the
// notes of a sidecar: with tens of thousands of notes, scanning every block for every quote
// is notes times document. A quote's occurrences are among the starts of its first three
// characters, found by a binary search, in document order.
class TrigramIndex {
 public:
  static constexpr std::size_t kLength = 3;

  explicit TrigramIndex(const Doc& doc) {
    for (const auto& blk : doc.blocks) chars_ += blk.chars.size();
    entries_.reserve(chars_);
    for (std::uint32_t b = 0; b < doc.blocks.size(); ++b) {
      const std::u32string& chars = doc.blocks[b].chars;
      for (std::size_t i = 0; i + kLength <= chars.size(); ++i)
        entries_.push_back(
            {key(std::u32string_view(chars).substr(i)), b, static_cast<std::uint32_t>(i)});
    }
    // In place; equal keys keep the document order.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.key != b.key ? a.key < b.key : a.block != b.block ? a.block < b.block : a.at < b.at;
    });
  }

  std::size_t chars() const { return chars_; }

  struct Entry {
    std::uint64_t key;
    std::uint32_t block;
    std::uint32_t at;
  };

  // The entries whose three characters begin `quote` (at least kLength long), in document order.
  std::pair<const Entry*, const Entry*> starts(std::u32string_view quote) const {
    const std::uint64_t k = key(quote);
    const auto [lo, hi] =
        std::equal_range(entries_.begin(), entries_.end(), Entry{k, 0, 0},
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return {entries_.data() + (lo - entries_.begin()), entries_.data() + (hi - entries_.begin())};
  }

 private:
  // Three code points of at most 21 bits each: the key is exact.
  static std::uint64_t key(std::u32string_view s) {
    return static_cast<std::uint64_t>(s[0] & 0x1FFFFF) |
           (static_cast<std::uint64_t>(s[1] & 0x1FFFFF) << 21) |
           (static_cast<std::uint64_t>(s[2] & 0x1FFFFF) << 42);
  }

  std::vector<Entry> entries_;
  std::size_t chars_ = 0;
};

}  // namespace

std::vector<std::size_t> find_all(std::u32string_view haystack, std::u32string_view needle) {
  std::vector<std::size_t> hits;
  Finder(needle).find(haystack, hits);
  return hits;
}

Anchor anchor_with(const Doc& doc, bool block, std::string_view quote, std::uint64_t start_line,
                   std::uint64_t end_line) {
  const auto first = starting_block(doc, start_line);
  if (!first) {
    return Anchor{std::string(util::text::trim(quote, util::text::Space::White)),
                  "",
                  "",
                  Doc::heading_path(doc.headings, start_line),
                  "",
                  start_line,
                  end_line};
  }
  const BlockText& start = doc.blocks[*first];
  const std::u32string q = normalize(quote);
  if (block && q.empty()) {
    return Anchor{encode(std::u32string_view(start.chars).substr(0, kBlockQuote)),
                  "",
                  "",
                  Doc::heading_path(doc.headings, start.start_line),
                  start.hash,
                  start.start_line,
                  start.end_line};
  }
  const std::uint64_t bound = std::max(start_line, end_line);
  const BlockText* best_block = nullptr;
  std::size_t best_at = 0;
  std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
  const Finder finder(q);
  std::vector<std::size_t> hits;
  for (std::size_t b = *first; b < doc.blocks.size() && doc.blocks[b].start_line <= bound; ++b) {
    const BlockText& blk = doc.blocks[b];
    finder.find(blk.chars, hits);
    for (const std::size_t i : hits) {
      const std::uint64_t d = distance(blk.lines[i], start_line);
      if (!best_block || d < best_distance) {
        best_block = &blk;
        best_at = i;
        best_distance = d;
      }
    }
  }
  if (!best_block) {
    return Anchor{encode(q),  "",         "",      Doc::heading_path(doc.headings, start_line),
                  start.hash, start_line, end_line};
  }
  const std::u32string_view chars = best_block->chars;
  const std::size_t from = best_at >= kContext ? best_at - kContext : 0;
  const std::size_t after = best_at + q.size();
  return Anchor{encode(q),
                encode(chars.substr(from, best_at - from)),
                encode(chars.substr(after, kContext)),
                Doc::heading_path(doc.headings, best_block->lines[best_at]),
                best_block->hash,
                best_block->lines[best_at],
                best_block->lines[after - 1]};
}

std::vector<std::string> reanchor_with(Review& review, const Doc& doc) {
  std::vector<std::string> unplaced;
  std::vector<std::size_t> hits;
  // A few notes are found faster by scanning than by making the index first.
  std::optional<TrigramIndex> index;
  if (review.notes.size() >= 16) index.emplace(doc);
  std::vector<std::pair<std::size_t, std::size_t>> found;  // (block, index in it)
  for (auto& note : review.notes) {
    const std::u32string q = normalize(note.quote);
    const BlockText* placed = nullptr;
    std::uint64_t first_line = 0, last_line = 0;

    if (!q.empty() && !doc.blocks.empty()) {
      // Folded but not trimmed: the context next to a word-aligned quote ends (or begins)
      // with the space between them, and trimming it would make every context miss.
      const std::u32string before = fold(note.context_before);
      const std::u32string after = fold(note.context_after);
      std::optional<std::int64_t> best;
      found.clear();
      const auto [first, last] =
          index && q.size() >= TrigramIndex::kLength
              ? index->starts(q)
              : std::pair<const TrigramIndex::Entry*, const TrigramIndex::Entry*>{nullptr, nullptr};
      // A quote whose first characters start nearly everywhere ("aaaa" in a run of "a")
      // is cheaper to scan for.
      if (first && static_cast<std::size_t>(last - first) <= index->chars() / q.size()) {
        for (const auto* e = first; e != last; ++e) {
          const std::u32string_view chars = doc.blocks[e->block].chars;
          if (chars.substr(e->at).starts_with(q)) found.emplace_back(e->block, e->at);
        }
      } else {
        const Finder finder(q);
        for (std::size_t b = 0; b < doc.blocks.size(); ++b) {
          finder.find(doc.blocks[b].chars, hits);
          for (const std::size_t i : hits) found.emplace_back(b, i);
        }
      }
      for (const auto& [block, i] : found) {
        const BlockText& blk = doc.blocks[block];
        std::int64_t b = 0, a = 0;
        while (static_cast<std::size_t>(b) < before.size() && static_cast<std::size_t>(b) < i &&
               before[before.size() - 1 - static_cast<std::size_t>(b)] ==
                   blk.chars[i - 1 - static_cast<std::size_t>(b)])
          ++b;
        const std::size_t end = i + q.size();
        while (static_cast<std::size_t>(a) < after.size() &&
               end + static_cast<std::size_t>(a) < blk.chars.size() &&
               after[static_cast<std::size_t>(a)] == blk.chars[end + static_cast<std::size_t>(a)])
          ++a;
        const std::int64_t score =
            1000 * (b + a) - static_cast<std::int64_t>(distance(blk.lines[i], note.start_line));
        if (!best || score > *best) {
          best = score;
          placed = &blk;
          first_line = blk.lines[i];
          last_line = blk.lines[end - 1];
        }
      }
    }
    if (!placed && !doc.blocks.empty() && !note.block_hash.empty()) {
      for (const auto& blk : doc.blocks) {
        if (blk.hash != note.block_hash) continue;
        if (!placed || distance(blk.start_line, note.start_line) <
                           distance(placed->start_line, note.start_line))
          placed = &blk;
      }
      if (placed) {
        first_line = placed->start_line;
        last_line = placed->end_line;
      }
    }
    if (!placed && !q.empty() && note.kind == AnnotationKind::Block) {
      for (const auto& blk : doc.blocks) {
        if (std::u32string_view(blk.chars).starts_with(q)) {
          placed = &blk;
          first_line = blk.start_line;
          last_line = blk.end_line;
          break;
        }
      }
    }
    if (!placed) {
      unplaced.push_back(note.id);
      continue;
    }
    note.start_line = first_line;
    note.end_line = last_line;
    note.heading_path = Doc::heading_path(doc.headings, first_line);
    note.block_hash = placed->hash;
  }
  return unplaced;
}

std::string text_at_lines(const Doc& doc, std::uint64_t start_line, std::uint64_t end_line) {
  const auto it = std::find_if(doc.blocks.begin(), doc.blocks.end(), [&](const BlockText& b) {
    return b.start_line <= start_line && b.end_line >= start_line;
  });
  if (it == doc.blocks.end()) return {};
  const std::uint64_t last = std::max(start_line, end_line);
  std::string picked;
  for (std::size_t i = 0; i < it->chars.size(); ++i)
    if (it->lines[i] >= start_line && it->lines[i] <= last)
      util::utf8::append(picked, it->chars[i]);
  const std::u32string folded = normalize(picked);
  return encode(std::u32string_view(folded).substr(0, kBlockQuote));
}

}  // namespace quarnel::review::anchor
