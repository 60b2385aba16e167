#include "quarnel/review/anchor.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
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
  // A document's text comes here piece by piece: read in place, not copied out first.
  const std::string lossy = util::utf8::is_valid(piece) ? std::string() : util::utf8::lossy(piece);
  const std::string_view s = lossy.empty() ? piece : std::string_view(lossy);
  const std::size_t need = block_.chars.size() + s.size();
  if (block_.chars.capacity() < need) {
    block_.chars.reserve(std::max(need, 2 * block_.chars.capacity()));
    block_.lines.reserve(block_.chars.capacity());
  }
  // Written in place: a character at most per byte, the lengths set once at the end.
  const std::size_t old = block_.chars.size();
  block_.lines.resize(old + s.size());
  std::uint64_t* const lines = block_.lines.data();
  block_.chars.resize_and_overwrite(old + s.size(), [&](char32_t* chars, std::size_t) {
    std::size_t n = old;
    std::size_t pos = 0;
    while (pos < s.size()) {
      const auto byte = static_cast<unsigned char>(s[pos]);
      char32_t c = byte;
      if (byte < 0x80)
        ++pos;
      else
        c = util::utf8::next(s, pos);
      if (util::text::is_white_space(c)) {
        if (c == U'\n') ++line;
        if (n == 0 || chars[n - 1] == U' ') continue;
        c = U' ';
      }
      chars[n] = c;
      lines[n] = line;
      ++n;
    }
    return n;
  });
  block_.lines.resize(block_.chars.size());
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

// Where the quotes' three-character pieces occur in the document, made once for all the
// notes of a sidecar: with tens of thousands of notes, scanning every block for every quote
// is notes times document. One piece per quote is kept, the one starting with its rarest
// character: every character of the document passes the scan, and only those a kept piece
// starts with are looked up, so the scan costs little more than reading the characters.
// A quote's occurrences are among its piece's, in document order.
class TrigramIndex {
 public:
  static constexpr std::size_t kLength = 3;
  // Pieces of a quote from which its kept one is chosen.
  static constexpr std::size_t kPiecesPerQuote = 32;

  struct Entry {
    std::uint32_t block;
    std::uint32_t at;
  };

  TrigramIndex(const Doc& doc, const std::vector<std::u32string>& quotes) {
    // At most half full, so that a piece no quote keeps is told apart in one or two probes.
    std::size_t capacity = 64;
    while (capacity < 2 * quotes.size()) capacity *= 2;
    mask_ = capacity - 1;
    keys_.assign(capacity, kEmpty);
    slots_.resize(capacity);
    for (const auto& q : quotes) {
      if (q.size() < kLength) continue;
      const char32_t first = q[kept_piece(q)];
      if (first < kAscii)
        ascii_start_[first] = true;
      else
        other_start_ = true;
      const std::uint64_t k = key(std::u32string_view(q).substr(kept_piece(q)));
      const std::size_t at = probe(k);
      if (keys_[at] == kEmpty) {
        keys_[at] = k;
        slots_[at] = static_cast<std::uint32_t>(positions_.size());
        positions_.emplace_back();
      }
    }
    // Read through locals: the pushes below could otherwise change them for the compiler.
    const std::array<bool, kAscii> ascii_start = ascii_start_;
    const bool other_start = other_start_;
    for (std::uint32_t b = 0; b < doc.blocks.size(); ++b) {
      const std::u32string& chars = doc.blocks[b].chars;
      chars_ += chars.size();
      const std::size_t n = chars.size();
      if (n < kLength) continue;
      const char32_t* const c = chars.data();
      const std::size_t starts = n - (kLength - 1);
      for (std::size_t i = 0; i < starts; ++i) {
        const char32_t first = c[i];
        if (first < kAscii ? !ascii_start[first] : !other_start) continue;
        const std::size_t at = probe(part(first) | (part(c[i + 1]) << 21) | (part(c[i + 2]) << 42));
        if (keys_[at] != kEmpty)
          positions_[slots_[at]].push_back({b, static_cast<std::uint32_t>(i)});
      }
    }
  }

  std::size_t chars() const { return chars_; }

  // The candidates for `quote` (at least kLength long, and one of those the index was made
  // for), in document order: the positions of its kept piece, and that piece's offset in the
  // quote.
  std::pair<std::span<const Entry>, std::size_t> candidates(std::u32string_view quote) const {
    const std::size_t offset = kept_piece(quote);
    const std::size_t at = probe(key(quote.substr(offset)));
    if (keys_[at] == kEmpty) return {{}, offset};
    return {positions_[slots_[at]], offset};
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // no key has its top bit set

  static constexpr char32_t kAscii = 0x80;

  // How common a character is in text, lower for rarer: outside ASCII rarest, then ASCII
  // marks and symbols, digits, capitals (which begin sentences), the marks of prose, and
  // the lower-case letters and the space by their frequency in English.
  static std::size_t commonness(char32_t c) {
    constexpr std::string_view kRarestFirst = ".,-'\"zqjxkvbpygfwmucldrhsnioate ";
    if (c >= kAscii) return 0;
    if (const std::size_t at = kRarestFirst.find(static_cast<char>(c));
        at != std::string_view::npos)
      return 4 + at;
    if (c >= 'A' && c <= 'Z') return 3;
    if (c >= '0' && c <= '9') return 2;
    return 1;
  }
  // The offset of the piece of `quote` (at least kLength long) that the index keeps: the
  // first of those starting with its rarest character.
  static std::size_t kept_piece(std::u32string_view quote) {
    std::size_t best = 0;
    std::size_t rank = commonness(quote[0]);
    for (std::size_t i = 1; i + kLength <= quote.size() && i < kPiecesPerQuote; ++i)
      if (const std::size_t r = commonness(quote[i]); r < rank) {
        rank = r;
        best = i;
      }
    return best;
  }

  static std::uint64_t part(char32_t c) { return static_cast<std::uint64_t>(c & 0x1FFFFF); }
  // Three code points of at most 21 bits each: the key is exact.
  static std::uint64_t key(std::u32string_view s) {
    return part(s[0]) | (part(s[1]) << 21) | (part(s[2]) << 42);
  }
  // Where the search for `k` starts.
  std::size_t slot(std::uint64_t k) const {
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  // The slot holding `k`, or the empty one where it would go.
  std::size_t probe(std::uint64_t k) const {
    std::size_t at = slot(k);
    while (keys_[at] != kEmpty && keys_[at] != k) at = (at + 1) & mask_;
    return at;
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  // Whether a kept piece starts with each ASCII character, and with any other.
  std::array<bool, kAscii> ascii_start_{};
  bool other_start_ = false;
  std::vector<std::vector<Entry>> positions_;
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

namespace {

// The lowest and highest source line of each block's characters, when both run on from block
// to block (as they do in a document read in order): the blocks holding characters of one
// line are then a run found by a binary search.
class LineSpans {
 public:
  explicit LineSpans(const Doc& doc) {
    lows_.reserve(doc.blocks.size());
    highs_.reserve(doc.blocks.size());
    std::uint64_t low = 0, high = 0;
    for (const BlockText& b : doc.blocks) {
      if (!b.lines.empty()) {
        const auto [lo, hi] = std::minmax_element(b.lines.begin(), b.lines.end());
        if (*lo < low || *hi < high) {
          ordered_ = false;
          return;
        }
        low = *lo;
        high = *hi;
      }
      // A block without characters takes its neighbours' span and holds no line.
      lows_.push_back(low);
      highs_.push_back(high);
    }
  }

  bool ordered() const { return ordered_; }

  // The blocks that may hold a character of `line`: every other block holds none.
  std::pair<std::size_t, std::size_t> holding(std::uint64_t line) const {
    const auto first = std::lower_bound(highs_.begin(), highs_.end(), line) - highs_.begin();
    const auto last = std::upper_bound(lows_.begin(), lows_.end(), line) - lows_.begin();
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last))};
  }

 private:
  std::vector<std::uint64_t> lows_, highs_;
  bool ordered_ = true;
};

}  // namespace

std::vector<std::string> reanchor_with(Review& review, const Doc& doc) {
  std::vector<std::string> unplaced;
  std::vector<std::size_t> hits;
  const std::size_t count = review.notes.size();
  std::vector<std::u32string> quotes, befores, afters;
  quotes.reserve(count);
  befores.reserve(count);
  afters.reserve(count);
  for (const auto& note : review.notes) {
    quotes.push_back(normalize(note.quote));
    // Folded but not trimmed: the context next to a word-aligned quote ends (or begins)
    // with the space between them, and trimming it would make every context miss.
    befores.push_back(fold(note.context_before));
    afters.push_back(fold(note.context_after));
  }
  // Where note `n`'s quote, at block `b` and index `i`, scores: a point for each context
  // character matched, less its distance from the note's line.
  const auto score_of = [&](std::size_t n, const BlockText& blk, std::size_t i) {
    const std::u32string& before = befores[n];
    const std::u32string& after = afters[n];
    std::int64_t b = 0, a = 0;
    while (static_cast<std::size_t>(b) < before.size() && static_cast<std::size_t>(b) < i &&
           before[before.size() - 1 - static_cast<std::size_t>(b)] ==
               blk.chars[i - 1 - static_cast<std::size_t>(b)])
      ++b;
    const std::size_t end = i + quotes[n].size();
    while (static_cast<std::size_t>(a) < after.size() &&
           end + static_cast<std::size_t>(a) < blk.chars.size() &&
           after[static_cast<std::size_t>(a)] == blk.chars[end + static_cast<std::size_t>(a)])
      ++a;
    return 1000 * (b + a) -
           static_cast<std::int64_t>(distance(blk.lines[i], review.notes[n].start_line));
  };
  // No place scores above the whole context on the note's own line, and every place that
  // scores as much lies on that line: when the blocks holding it have one, the first of them
  // (in document order) is the one the whole search would pick. Past a handful of notes, each
  // is looked for there first, and the quotes not found so are looked up in an index of the
  // document, made for them alone; a few notes are found faster by scanning.
  const bool indexed = count >= 16;
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> on_line(count);
  std::vector<std::u32string> unfound;
  if (indexed && !doc.blocks.empty()) {
    const LineSpans spans(doc);
    for (std::size_t n = 0; n < count; ++n) {
      const std::u32string& q = quotes[n];
      if (q.empty()) continue;
      if (spans.ordered()) {
        const std::int64_t top =
            1000 * static_cast<std::int64_t>(befores[n].size() + afters[n].size());
        const auto [from, to] = spans.holding(review.notes[n].start_line);
        const Finder finder(q);
        for (std::size_t b = from; b < to && !on_line[n]; ++b) {
          finder.find(doc.blocks[b].chars, hits);
          for (const std::size_t i : hits)
            if (score_of(n, doc.blocks[b], i) == top) {
              on_line[n].emplace(b, i);
              break;
            }
        }
      }
      if (!on_line[n]) unfound.push_back(q);
    }
  }
  std::optional<TrigramIndex> index;
  if (!unfound.empty()) index.emplace(doc, unfound);
  std::vector<std::pair<std::size_t, std::size_t>> found;         // (block, index in it)
  std::vector<std::pair<std::string_view, std::size_t>> by_hash;  // (hash, block)
  for (std::size_t n = 0; n < count; ++n) {
    auto& note = review.notes[n];
    const std::u32string& q = quotes[n];
    const BlockText* placed = nullptr;
    std::uint64_t first_line = 0, last_line = 0;

    if (!q.empty() && !doc.blocks.empty()) {
      std::optional<std::int64_t> best;
      const auto consider = [&](std::size_t block, std::size_t i) {
        const BlockText& blk = doc.blocks[block];
        const std::int64_t score = score_of(n, blk, i);
        if (!best || score > *best) {
          best = score;
          placed = &blk;
          first_line = blk.lines[i];
          last_line = blk.lines[i + q.size() - 1];
        }
      };
      if (on_line[n]) consider(on_line[n]->first, on_line[n]->second);
      if (!best) {
        found.clear();
        const auto [candidates, offset] =
            index && q.size() >= TrigramIndex::kLength
                ? index->candidates(q)
                : std::pair<std::span<const TrigramIndex::Entry>, std::size_t>{};
        // A quote whose every piece occurs nearly everywhere ("aaaa" in a run of "a") is
        // cheaper to scan for.
        if (!candidates.empty() && candidates.size() <= index->chars() / q.size()) {
          // The quote's last character turns most candidates away before a whole compare.
          const char32_t last = q.back();
          for (const auto& e : candidates) {
            if (e.at < offset) continue;
            const std::u32string_view chars = doc.blocks[e.block].chars;
            const std::size_t at = e.at - offset;
            if (chars.size() - at < q.size() || chars[at + q.size() - 1] != last) continue;
            if (chars.substr(at).starts_with(q)) found.emplace_back(e.block, at);
          }
        } else if (!index || q.size() < TrigramIndex::kLength || !candidates.empty()) {
          const Finder finder(q);
          for (std::size_t b = 0; b < doc.blocks.size(); ++b) {
            finder.find(doc.blocks[b].chars, hits);
            for (const std::size_t i : hits) found.emplace_back(b, i);
          }
        }
        for (const auto& [block, i] : found) consider(block, i);
      }
    }
    if (!placed && !doc.blocks.empty() && !note.block_hash.empty()) {
      // The blocks by hash, in document order within one hash: looked up rather than every
      // block compared for every note that falls back to its block.
      if (by_hash.empty()) {
        by_hash.reserve(doc.blocks.size());
        for (std::size_t b = 0; b < doc.blocks.size(); ++b)
          by_hash.emplace_back(doc.blocks[b].hash, b);
        std::sort(by_hash.begin(), by_hash.end());
      }
      const auto same =
          std::equal_range(by_hash.begin(), by_hash.end(),
                           std::pair<std::string_view, std::size_t>(note.block_hash, 0),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = same.first; it != same.second; ++it) {
        const BlockText& blk = doc.blocks[it->second];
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
