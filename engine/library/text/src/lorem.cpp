// Blind text from a second-order word chain: pairs of consecutive words, each with the
// words seen after it. The walk draws from a random source of our own with a fixed
// seed, so a count always gives the same text.

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "morvane/library/text/case.hpp"

namespace morvane::library::text {
namespace {

// Each text is split and chained on its own, so no pair spans two texts. The views kept in the
// chain point into these constants and stay valid for the whole run.
constexpr std::string_view kSources[] = {
#include "lorem_text.inc"
};

using Pair = std::pair<std::string_view, std::string_view>;

struct Chain {
  std::map<Pair, std::vector<std::string_view>> next;
  std::vector<Pair> pairs;  // the keys, in a stable order for drawing
};

const Chain& chain() {
  // Built once, on the first call; the language makes that initialisation safe across threads, and
  // afterwards the chain is only read.
  static const Chain c = [] {
    Chain out;
    for (std::string_view text : kSources) {
      std::vector<std::string_view> words;
      std::size_t i = 0;
      while (i < text.size()) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
          ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\n' && text[i] != '\t' &&
               text[i] != '\r')
          ++i;
        // Trailing white space ends the scan with an empty range, which must not become a word:
        // append_capitalised needs at least one byte.
        if (i > start) words.push_back(text.substr(start, i - start));
      }
      for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        // The lookup creates the entry even for the last pair of a text, which may then have no
        // successor. "a b c" gives (a, b) -> [c] and (b, c) -> [].
        auto& succ = out.next[{words[k], words[k + 1]}];
        // Repeats are kept, so a word seen twice after a pair is drawn twice as often as one seen
        // once.
        if (k + 2 < words.size()) succ.push_back(words[k + 2]);
      }
    }
    // Only pairs that can be continued are listed, so one draw from here is enough to leave a dead
    // end.
    for (const auto& [pair, succ] : out.next) {
      if (!succ.empty()) out.pairs.push_back(pair);
    }
    return out;
  }();
  return c;
}

// splitmix64: small, fast and the same everywhere.
struct Random {
  std::uint64_t state = 0x6c6f72656d697073;  // fixed: equal texts across runs
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  // The bound n must not be zero, since it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

bool ends_sentence(const std::string& s) {
  return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?');
}

void append_capitalised(std::string& out, std::string_view word) {
  std::int32_t i = 0;
  UChar32 c = 0;
  // Moves i past the first code point, however many bytes it has; c is negative for malformed
  // UTF-8, and the word is then appended unchanged.
  U8_NEXT(word.data(), i, static_cast<std::int32_t>(word.size()), c);
  if (c < 0) {
    out += word;
    return;
  }
  icu::UnicodeString first(c);
  // The root locale keeps the result independent of the user's language. Upper case can be longer
  // than its source, as with "ß" to "SS", hence a string and not a single character.
  first.toUpper(icu::Locale::getRoot());
  first.toUTF8String(out);
  out += word.substr(static_cast<std::size_t>(i));
}

}  // namespace

std::string lorem(std::size_t words) {
  if (words == 0) return {};
  const Chain& c = chain();
  // A fresh source for each call: a shorter text is the beginning of a longer one, apart from its
  // closing punctuation.
  Random rng;
  std::string out;
  std::size_t count = 0;
  bool first = true;
  bool capitalise = false;
  Pair cur{"Lorem", "ipsum"};
  while (count < words) {
    const std::string_view word = cur.first;
    if (!first) out += ' ';
    // A dash is printed but not counted, and it leaves a pending capital for the next word.
    if (word == "--") {
      out += "\u2013";
    } else {
      if (capitalise) {
        append_capitalised(out, word);
      } else {
        out += word;
      }
      first = false;
      capitalise = ends_sentence(out);
      ++count;
    }
    auto it = c.next.find(cur);
    // At a dead end the walk jumps to a random pair. The current word is already printed, so the
    // text goes on with the second word of the new pair, not its first.
    while (it == c.next.end() || it->second.empty()) {
      cur = c.pairs[rng.below(c.pairs.size())];
      it = c.next.find(cur);
    }
    const auto& succ = it->second;
    cur = {cur.second, succ[rng.below(succ.size())]};
  }
  // A final "dolor," becomes "dolor.". The test against 0x80 stops before any multi-byte
  // character, so none is cut apart.
  if (!ends_sentence(out)) {
    while (!out.empty() && static_cast<unsigned char>(out.back()) < 0x80 &&
           std::ispunct(static_cast<unsigned char>(out.back())))
      out.pop_back();
    out += '.';
  }
  return out;
}

}  // namespace morvane::library::text
