/*
 * Folds and capitalises UTF-8 text through ICU one character at a time, and matches paths against
 * asterisk patterns. A pattern is cut into tokens once, at construction; a match then carries the
 * set of pattern positions reached so far across the bytes of the path, so nothing backtracks. Up
 * to 63 tokens that set is one 64-bit word, beyond that a vector of flags. The two forms have to
 * agree, so a change to the meaning of an asterisk belongs in both.
 */
#include "tree_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "quarnel/util/utf8.hpp"

namespace quarnel::folder::tree::detail {

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + ('a' - 'A')) : text[pos];
      ++pos;
      continue;
    }
    const char32_t c = util::utf8::next(text, pos);
    // U+0130 is the one character whose unconditional lower case is two characters.
    if (c == 0x130) {
      out += "i\u0307";
      continue;
    }
    // u_tolower maps one character to one character, hence the separate case above.
    util::utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  return out;
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  std::size_t pos = 0;
  const char32_t first = util::utf8::next(text, pos);
  std::string out;
  out.reserve(text.size() + 4);
  if (first < 0x80) {
    out += (first >= 'a' && first <= 'z') ? static_cast<char>(first - ('a' - 'A'))
                                          : static_cast<char>(first);
  } else {
    // A character above U+FFFF takes two UTF-16 units.
    UChar source[2];
    int32_t length = 0;
    UBool error = false;
    U16_APPEND(source, length, 2, static_cast<UChar32>(first), error);
    // No single character's full upper case is longer than three characters.
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(upper, 8, source, length, "", &status);
    // If the conversion fails, the character goes out unchanged.
    if (error || U_FAILURE(status) || n > 8) {
      util::utf8::append(out, first);
    } else {
      // U16_NEXT moves i on, by two for a surrogate pair, so the loop has no step of its own.
      for (int32_t i = 0; i < n;) {
        UChar32 c;
        U16_NEXT(upper, i, n, c);
        util::utf8::append(out, static_cast<char32_t>(c));
      }
    }
  }
  out.append(text.substr(pos));
  return out;
}

Glob::Glob(std::string_view pattern) {
  tokens_.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '*') {
      tokens_.push_back({Piece::Literal, pattern[i]});
    } else if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
      tokens_.push_back({Piece::Any, '*'});
      ++i;
    } else {
      tokens_.push_back({Piece::Segment, '*'});
    }
  }
  // Position j means j tokens matched, so n tokens need n + 1 bits: 63 fill the word, 64 would not
  // fit.
  if (tokens_.size() >= 64) return;
  narrow_ = true;
  literal_.assign(256, 0);
  for (std::size_t j = 0; j < tokens_.size(); ++j) {
    const std::uint64_t bit = std::uint64_t{1} << j;
    switch (tokens_[j].piece) {
      case Piece::Literal:
        literal_[static_cast<unsigned char>(tokens_[j].byte)] |= bit;
        break;
      case Piece::Segment:
        segment_ |= bit;
        break;
      case Piece::Any:
        any_ |= bit;
        break;
    }
  }
}

bool Glob::matches(std::string_view path) const {
  if (!narrow_) return matches_wide(path);
  const std::uint64_t stars = segment_ | any_;
  // An asterisk may match nothing: a position before one implies the position after it.
  auto close = [stars](std::uint64_t states) {
    for (;;) {
      const std::uint64_t more = states | ((states & stars) << 1);
      if (more == states) return states;
      states = more;
    }
  };
  std::uint64_t states = close(1);
  for (const char c : path) {
    const std::uint64_t stay = (states & any_) | (c == '/' ? 0 : states & segment_);
    // A literal moves on by one bit, an asterisk keeps its own. For "a*" and "ab", 1 becomes 2 and
    // closes to 6; on 'b' bit 1 stays and closes to 6 again, and bit 2 is the match. A '/' instead
    // of 'b' would leave 0.
    states = ((states & literal_[static_cast<unsigned char>(c)]) << 1) | stay;
    if (states == 0) return false;
    states = close(states);
  }
  return (states >> tokens_.size()) & 1;
}

// A walk over the pattern's positions for each byte of the path (a Thompson simulation):
// time is bounded by the product of the two lengths, whatever the pattern. Long patterns
// only; the others take the one-word form above.
bool Glob::matches_wide(std::string_view path) const {
  const std::size_t m = tokens_.size();
  std::vector<char> now(m + 1, 0);
  std::vector<char> next(m + 1, 0);
  auto close = [&](std::vector<char>& states) {
    // One ascending pass is enough: a flag set at j + 1 is read in the next step, so runs of
    // asterisks are crossed too.
    for (std::size_t j = 0; j < m; ++j) {
      if (states[j] && tokens_[j].piece != Piece::Literal) states[j + 1] = 1;
    }
  };
  now[0] = 1;
  close(now);
  for (const char c : path) {
    // The swap below leaves an older set in here.
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t j = 0; j < m; ++j) {
      if (!now[j]) continue;
      const Token& t = tokens_[j];
      switch (t.piece) {
        case Piece::Literal:
          if (t.byte == c) {
            next[j + 1] = 1;
            any = true;
          }
          break;
        case Piece::Segment:
          if (c != '/') {
            next[j] = 1;
            any = true;
          }
          break;
        case Piece::Any:
          next[j] = 1;
          any = true;
          break;
      }
    }
    if (!any) return false;
    close(next);
    now.swap(next);
  }
  return now[m] != 0;
}

}  // namespace quarnel::folder::tree::detail
