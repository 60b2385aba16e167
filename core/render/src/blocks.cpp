// Block hashes and the block diff.

#include "quarnel/render/blocks.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "internal.hpp"

namespace quarnel::render {

namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

std::string hex16(std::uint64_t h) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = digits[h & 15];
    h >>= 4;
  }
  return s;
}

std::uint64_t fnv(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= kPrime;
  }
  return h;
}

}  // namespace

namespace detail {

std::string hash_text(std::uint64_t hash) { return hex16(hash); }

void hash_ranges(std::span<const HashedBytes> ranges, std::uint64_t* hashes) {
  // Four lanes, each taking the next range when its own is done; they step together over
  // as many bytes as the lane nearest its end has left.
  constexpr std::size_t kLanes = 4;
  const unsigned char* at[kLanes];
  const unsigned char* end[kLanes];
  std::uint64_t h[kLanes];
  std::size_t of[kLanes];
  std::size_t next = 0;
  auto take = [&](std::size_t lane) {
    if (next == ranges.size()) return false;
    const std::string_view b = ranges[next].bytes;
    at[lane] = reinterpret_cast<const unsigned char*>(b.data());
    end[lane] = at[lane] + b.size();
    h[lane] = kOffsetBasis;
    of[lane] = next++;
    return true;
  };
  auto done = [&](std::size_t lane) {
    std::uint64_t v = h[lane];
    if (ranges[of[lane]].lf) v = (v ^ '\n') * kPrime;
    hashes[of[lane]] = v;
  };
  std::size_t lanes = 0;
  while (lanes < kLanes && take(lanes)) ++lanes;
  while (lanes == kLanes) {
    std::size_t step = SIZE_MAX;
    for (std::size_t l = 0; l < kLanes; ++l)
      step = std::min(step, static_cast<std::size_t>(end[l] - at[l]));
    for (std::size_t i = 0; i < step; ++i) {
      h[0] = (h[0] ^ at[0][i]) * kPrime;
      h[1] = (h[1] ^ at[1][i]) * kPrime;
      h[2] = (h[2] ^ at[2][i]) * kPrime;
      h[3] = (h[3] ^ at[3][i]) * kPrime;
    }
    for (std::size_t l = 0; l < kLanes; ++l) at[l] += step;
    for (std::size_t l = 0; l < lanes;) {
      if (at[l] != end[l]) {
        ++l;
        continue;
      }
      done(l);
      if (take(l)) continue;  // which may be empty too
      // No range is left for this lane: the last lane takes its place, and the lanes left
      // finish one at a time.
      --lanes;
      at[l] = at[lanes], end[l] = end[lanes], h[l] = h[lanes], of[l] = of[lanes];
    }
  }
  for (std::size_t l = 0; l < lanes; ++l) {
    for (; at[l] != end[l]; ++at[l]) h[l] = (h[l] ^ *at[l]) * kPrime;
    done(l);
  }
}

}  // namespace detail

std::string hash_lines(std::span<const std::string_view> lines) {
  std::uint64_t h = kOffsetBasis;
  for (std::string_view line : lines) h = fnv(fnv(h, line), "\n");
  return hex16(h);
}

Block block(std::span<const std::string_view> lines, std::uint64_t start_line,
            std::uint64_t end_line, std::uint64_t end_column) {
  std::uint64_t end = end_column == 0 && end_line > start_line ? end_line - 1 : end_line;
  std::uint64_t first = std::max<std::uint64_t>(start_line, 1);
  std::uint64_t last = std::min<std::uint64_t>(end, lines.size());
  std::span<const std::string_view> hashed;
  if (first <= last) hashed = lines.subspan(first - 1, last - first + 1);
  return Block{hash_lines(hashed), start_line, end};
}

namespace {

// Myers' linear-space search (the middle snake, divide and conquer). Marks the changed
// items of each side; the recursion depth is logarithmic in the edit distance.
class Search {
 public:
  Search(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::size_t limit)
      : a_(a), b_(b), del_(a.size(), 0), ins_(b.size(), 0), limit_(limit) {
    std::size_t reach = std::min((a.size() + b.size() + 1) / 2, limit / 2 + 2) + 2;
    off_ = static_cast<std::ptrdiff_t>(reach);
    vf_.assign(2 * reach + 1, 0);
    vb_.assign(2 * reach + 1, 0);
  }

  void run() { compare(0, a_.size(), 0, b_.size(), true); }
  std::vector<char>& deleted() { return del_; }
  std::vector<char>& inserted() { return ins_; }

 private:
  struct Snake {
    std::size_t x, y, u, v;
  };

  void compare(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, bool top) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
    if (a0 == a1) {
      std::fill(ins_.begin() + static_cast<std::ptrdiff_t>(b0),
                ins_.begin() + static_cast<std::ptrdiff_t>(b1), 1);
      return;
    }
    if (b0 == b1) {
      std::fill(del_.begin() + static_cast<std::ptrdiff_t>(a0),
                del_.begin() + static_cast<std::ptrdiff_t>(a1), 1);
      return;
    }
    std::optional<Snake> s = middle_snake(a0, a1, b0, b1, top ? limit_ : SIZE_MAX);
    if (!s) {
      // Too far apart: the whole middle is one replacement.
      std::fill(del_.begin() + static_cast<std::ptrdiff_t>(a0),
                del_.begin() + static_cast<std::ptrdiff_t>(a1), 1);
      std::fill(ins_.begin() + static_cast<std::ptrdiff_t>(b0),
                ins_.begin() + static_cast<std::ptrdiff_t>(b1), 1);
      return;
    }
    compare(a0, s->x, b0, s->y, false);
    compare(s->u, a1, s->v, b1, false);
  }

  std::optional<Snake> middle_snake(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1,
                                    std::size_t limit) {
    const auto n = static_cast<std::ptrdiff_t>(a1 - a0);
    const auto m = static_cast<std::ptrdiff_t>(b1 - b0);
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    const std::ptrdiff_t max = (n + m + 1) / 2;
    auto vf = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
      return vf_[static_cast<std::size_t>(k + off_)];
    };
    auto vb = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
      return vb_[static_cast<std::size_t>(k + off_)];
    };
    vf(1) = 0;
    vb(1) = 0;
    for (std::ptrdiff_t d = 0; d <= max; ++d) {
      if (d > 0 && static_cast<std::size_t>(2 * d - 1) > limit) return std::nullopt;
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = k == -d || (k != d && vf(k - 1) < vf(k + 1)) ? vf(k + 1) : vf(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m &&
               a_[a0 + static_cast<std::size_t>(x)] == b_[b0 + static_cast<std::size_t>(y)])
          ++x, ++y;
        vf(k) = x;
        if (odd && k >= delta - (d - 1) && k <= delta + (d - 1) && x + vb(delta - k) >= n)
          return Snake{a0 + static_cast<std::size_t>(x0), b0 + static_cast<std::size_t>(y0),
                       a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)};
      }
      if (static_cast<std::size_t>(2 * d) > limit) return std::nullopt;
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = k == -d || (k != d && vb(k - 1) < vb(k + 1)) ? vb(k + 1) : vb(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m &&
               a_[a1 - 1 - static_cast<std::size_t>(x)] == b_[b1 - 1 - static_cast<std::size_t>(y)])
          ++x, ++y;
        vb(k) = x;
        if (!odd && delta - k >= -d && delta - k <= d && x + vf(delta - k) >= n)
          return Snake{a1 - static_cast<std::size_t>(x), b1 - static_cast<std::size_t>(y),
                       a1 - static_cast<std::size_t>(x0), b1 - static_cast<std::size_t>(y0)};
      }
    }
    return std::nullopt;  // not reached: a path of at most n + m steps always exists
  }

  std::span<const std::uint32_t> a_, b_;
  std::vector<char> del_, ins_;
  std::vector<std::ptrdiff_t> vf_, vb_;
  std::ptrdiff_t off_ = 0;
  std::size_t limit_;
};

// Slides each run of changed items over equal neighbours when that joins it to the next
// run of its side. Each slide is bounded so that periodic input stays linear.
void compact(std::vector<char>& chg, std::span<const std::uint32_t> items) {
  constexpr std::size_t kMaxSlide = 1'000;
  const std::size_t n = chg.size();
  std::size_t i = 0;
  while (i < n) {
    if (!chg[i]) {
      ++i;
      continue;
    }
    std::size_t s = i, e = i;
    while (e < n && chg[e]) ++e;
    std::size_t us = s, ue = e, steps = 0;
    while (us > 0 && !chg[us - 1] && items[us - 1] == items[ue - 1] && steps < kMaxSlide) {
      --us, --ue, ++steps;
      if (us > 0 && chg[us - 1]) break;
    }
    if (us != s && us > 0 && chg[us - 1]) {
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(s),
                chg.begin() + static_cast<std::ptrdiff_t>(e), 0);
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(us),
                chg.begin() + static_cast<std::ptrdiff_t>(ue), 1);
      i = ue;  // the joined run ends here; anything after it is looked at next
      continue;
    }
    std::size_t ds = s, de = e;
    steps = 0;
    while (de < n && !chg[de] && items[de] == items[ds] && steps < kMaxSlide) {
      ++ds, ++de, ++steps;
      if (de < n && chg[de]) break;
    }
    if (de != e && de < n && chg[de]) {
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(s),
                chg.begin() + static_cast<std::ptrdiff_t>(e), 0);
      std::fill(chg.begin() + static_cast<std::ptrdiff_t>(ds),
                chg.begin() + static_cast<std::ptrdiff_t>(de), 1);
      i = ds;  // look at the joined run again: it may join the one after it
      continue;
    }
    i = e;
  }
}

// Equal items get equal numbers, so the search compares integers instead of texts: a
// block's item is its 16-digit hash, and most of a comparison's time went to memcmp.
struct Numbered {
  std::vector<std::uint32_t> old_ids, new_ids;
  std::size_t distinct = 0;
};

Numbered number_items(std::span<const std::string_view> old_items,
                      std::span<const std::string_view> new_items) {
  Numbered out;
  out.old_ids.reserve(old_items.size());
  out.new_ids.reserve(new_items.size());
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(old_items.size() + new_items.size());
  auto id = [&](std::string_view item) {
    return ids.try_emplace(item, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  for (std::string_view item : old_items) out.old_ids.push_back(id(item));
  for (std::string_view item : new_items) out.new_ids.push_back(id(item));
  out.distinct = ids.size();
  return out;
}

}  // namespace

std::vector<Operation> edit_script(std::span<const std::string_view> old_items,
                                   std::span<const std::string_view> new_items,
                                   std::size_t max_distance) {
  const Numbered items = number_items(old_items, new_items);
  // An item the other side never holds is changed in every edit script, so the search
  // runs only over the items both sides hold: a changed block's new hash is one of a kind,
  // and leaving those out makes the two lists nearly equal. No common subsequence loses
  // anything by it, so the script stays minimal.
  std::vector<std::uint8_t> seen(items.distinct, 0);
  for (std::uint32_t id : items.old_ids) seen[id] |= 1;
  for (std::uint32_t id : items.new_ids) seen[id] |= 2;
  // One side's items both sides hold, and where each stands in the whole list.
  struct Kept {
    std::vector<std::uint32_t> ids;
    std::vector<std::size_t> at;
  };
  auto keep = [&](const std::vector<std::uint32_t>& ids) {
    Kept k;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (seen[ids[i]] == 3) k.ids.push_back(ids[i]), k.at.push_back(i);
    return k;
  };
  const Kept old_kept = keep(items.old_ids), new_kept = keep(items.new_ids);
  Search search(old_kept.ids, new_kept.ids, max_distance);
  search.run();
  // The others stay marked as changed.
  auto marks = [](const Kept& k, const std::vector<char>& found, std::size_t size) {
    std::vector<char> out(size, 1);
    for (std::size_t i = 0; i < k.at.size(); ++i) out[k.at[i]] = found[i];
    return out;
  };
  std::vector<char> del = marks(old_kept, search.deleted(), items.old_ids.size());
  std::vector<char> ins = marks(new_kept, search.inserted(), items.new_ids.size());
  compact(del, items.old_ids);
  compact(ins, items.new_ids);

  std::vector<Operation> ops;
  const std::size_t n = old_items.size(), m = new_items.size();
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !del[i] && !ins[j]) {
      std::size_t si = i, sj = j;
      while (i < n && j < m && !del[i] && !ins[j]) ++i, ++j;
      ops.push_back({Operation::Kind::Equal, si, i - si, sj, j - sj});
      continue;
    }
    std::size_t si = i, sj = j;
    while (i < n && del[i]) ++i;
    while (j < m && ins[j]) ++j;
    if (i == si && j == sj) break;  // not reached: the marks always pair up
    Operation::Kind kind = i == si   ? Operation::Kind::Insert
                           : j == sj ? Operation::Kind::Delete
                                     : Operation::Kind::Replace;
    ops.push_back({kind, si, i - si, sj, j - sj});
  }
  return ops;
}

std::vector<ComparedChange> diff_blocks_paired(std::span<const Block> old_blocks,
                                               std::span<const Block> new_blocks) {
  std::vector<std::string_view> a, b;
  a.reserve(old_blocks.size());
  b.reserve(new_blocks.size());
  for (const Block& x : old_blocks) a.push_back(x.hash);
  for (const Block& x : new_blocks) b.push_back(x.hash);

  auto position = [&](std::size_t j) -> std::uint64_t {
    if (j < new_blocks.size()) return new_blocks[j].start_line;
    if (!new_blocks.empty()) return new_blocks.back().end_line + 1;
    return 1;
  };
  std::vector<ComparedChange> out;
  auto removed = [&](std::size_t from, std::size_t to, std::size_t at) {
    std::uint64_t p = position(at);
    out.push_back(
        {BlockChangeKind::Removed, p, p, old_blocks[from].start_line, old_blocks[to - 1].end_line});
  };
  auto added = [&](std::size_t j) {
    out.push_back({BlockChangeKind::Added, new_blocks[j].start_line, new_blocks[j].end_line,
                   std::nullopt, std::nullopt});
  };
  for (const Operation& op : edit_script(a, b)) {
    switch (op.kind) {
      case Operation::Kind::Equal:
        break;
      case Operation::Kind::Insert:
        for (std::size_t k = 0; k < op.new_length; ++k) added(op.new_index + k);
        break;
      case Operation::Kind::Delete:
        removed(op.old_index, op.old_index + op.old_length, op.new_index);
        break;
      case Operation::Kind::Replace: {
        std::size_t k = std::min(op.old_length, op.new_length);
        for (std::size_t t = 0; t < k; ++t) {
          const Block& o = old_blocks[op.old_index + t];
          const Block& nb = new_blocks[op.new_index + t];
          out.push_back(
              {BlockChangeKind::Modified, nb.start_line, nb.end_line, o.start_line, o.end_line});
        }
        for (std::size_t t = k; t < op.new_length; ++t) added(op.new_index + t);
        if (op.old_length > op.new_length)
          removed(op.old_index + k, op.old_index + op.old_length, op.new_index + op.new_length);
        break;
      }
    }
  }
  return out;
}

std::vector<BlockChange> diff_blocks(std::span<const Block> old_blocks,
                                     std::span<const Block> new_blocks) {
  std::vector<BlockChange> out;
  for (const ComparedChange& c : diff_blocks_paired(old_blocks, new_blocks))
    out.push_back({c.kind, c.start_line, c.end_line});
  return out;
}

}  // namespace quarnel::render
