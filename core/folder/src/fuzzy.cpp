// Word-by-word scoring of a query against a title or heading, as quick open ranks them.

#include "quarnel/folder/fuzzy.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <utility>

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::folder {
namespace {

// Each character replaced by its full lower-case mapping on its own (no context: a final
// sigma stays a plain sigma), so that a position means the same on both sides.
std::u32string lower(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // `valid` stays empty when the input is already valid UTF-8, and `s` then views the caller's
  // bytes without a copy.
  const std::string valid = util::utf8::is_valid(text) ? std::string() : util::utf8::lossy(text);
  const std::string_view s = valid.empty() ? text : std::string_view(valid);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char32_t>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++pos;
      continue;
    }
    const char32_t c = util::utf8::next(s, pos);
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t m = u_strToLower(dst, 8, src, n, "", &status);
    // A failed or overlong mapping falls back to the one-to-one mapping, so the character is not
    // dropped.
    if (U_FAILURE(status) || m > 8) {
      out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
      continue;
    }
    for (int32_t i = 0; i < m;) {
      UChar32 l;
      U16_NEXT(dst, i, m, l);
      out.push_back(static_cast<char32_t>(l));
    }
  }
  return out;
}

// Decides where words begin for `place_value`: an underscore or hyphen is not alphanumeric, so the
// `m` of "read_me" counts as a word start.
bool alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// A matched character is worth 10 inside a word, 18 at a word start and 24 at the start of the
// text.
std::int64_t place_value(const std::u32string& c, std::size_t i) {
  std::int64_t v = (i == 0 || !alphanumeric(c[i - 1])) ? 18 : 10;
  if (i == 0) v += 6;
  return v;
}

// Fixes `t[0]` at `s`, then takes the nearest later place for each further character. For "op" in
// "quick open", `s` is 6: `o` gives 18 - 6/4 = 17 and the adjacent `p` gives 10 + 12, so 39. A gap
// costs its length, at most 10.
std::optional<std::int64_t> greedy(const std::u32string& c, std::u32string_view t, std::size_t s) {
  std::int64_t score =
      place_value(c, s) - static_cast<std::int64_t>(std::min<std::size_t>(s, 20) / 4);
  std::size_t prev = s;
  for (std::size_t k = 1; k < t.size(); ++k) {
    std::size_t i = prev + 1;
    while (i < c.size() && c[i] != t[k]) ++i;
    if (i >= c.size()) return std::nullopt;
    score += place_value(c, i);
    const std::size_t gap = i - prev - 1;
    score += gap == 0 ? 12 : -static_cast<std::int64_t>(std::min<std::size_t>(gap, 10));
    prev = i;
  }
  return score;
}

// `t` must not be empty, as `t[0]` is read. Later starts are tried because the first may be poor:
// "no" in "union note" scores 19 from position 1 but 39 from position 6.
std::optional<std::int64_t> word_score(const std::u32string& c, std::u32string_view t) {
  if (t.size() > c.size()) return std::nullopt;
  std::optional<std::int64_t> best;
  for (std::size_t s = 0; s < c.size(); ++s) {
    if (c[s] != t[0]) continue;
    const std::optional<std::int64_t> v = greedy(c, t, s);
    // A later start only finds later characters: once one fails, all later ones do.
    if (!v) break;
    if (!best || *v > *best) best = v;
  }
  return best;
}

}  // namespace

// Sums the best score of each query word. Words are matched independently, so their order does not
// matter, and one without a match rejects the candidate. A blank query scores 0, which still
// counts as a match.
std::optional<std::int64_t> fuzzy_score(std::string_view query, std::string_view candidate) {
  const std::u32string q = lower(query);
  std::u32string c;
  bool lowered = false;
  std::int64_t total = 0;
  std::size_t k = 0;
  while (k < q.size()) {
    while (k < q.size() && quarnel::util::text::is_white_space(q[k])) ++k;
    const std::size_t start = k;
    while (k < q.size() && !quarnel::util::text::is_white_space(q[k])) ++k;
    if (start == k) break;
    if (!lowered) {
      c = lower(candidate);
      lowered = true;
    }
    const std::optional<std::int64_t> v =
        word_score(c, std::u32string_view(q).substr(start, k - start));
    if (!v) return std::nullopt;
    total += *v;
  }
  return total;
}

// Candidates without a match are left out and ties keep their input order, so a blank query
// returns every index in order.
std::vector<std::size_t> rank(std::string_view query, std::span<const std::string> candidates) {
  std::vector<std::pair<std::int64_t, std::size_t>> scored;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (const auto s = fuzzy_score(query, candidates[i])) scored.emplace_back(*s, i);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> out;
  out.reserve(scored.size());
  for (const auto& [score, i] : scored) out.push_back(i);
  return out;
}

}  // namespace quarnel::folder
