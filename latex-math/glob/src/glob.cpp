#include "kelvex/glob/glob.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kelvex::glob {
namespace {

using Pos = std::size_t;

// Where matching resumes when a star takes one more byte: the pattern just after the
// star(s), the path position the star currently stops at, and the brace depth it was set
// at (a star outside the innermost group waits until that group has run out of choices).
struct Restart {
  Pos glob = 0;
  Pos path = 0;
  int depth = 0;
  bool set = false;
  bool segment = false;  // "**/": the star takes whole segments, ending after a "/"
};

struct Frame {
  Pos path = 0;  // where every alternative starts
  Restart star;
  Restart globstar;
  Pos longest = 0;
  bool matched = false;  // some alternative has reached its end
};

char unescape(char c) {
  switch (c) {
    case 'b':
      return '\b';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return c;
  }
}

// Skips a set starting at "[" and returns the position after its "]", or npos when the
// pattern ends inside it.
Pos skip_set(std::string_view g, Pos i) {
  ++i;
  if (i < g.size() && (g[i] == '^' || g[i] == '!')) ++i;
  while (i < g.size()) {
    if (g[i] == '\\') {
      if (i + 1 >= g.size()) return std::string_view::npos;
      i += 2;
    } else if (g[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// The checks that make a pattern match nothing whatever its "!" prefix says; they are
// done once up front so that prefix mode cannot accept a short path before the matcher
// has reached the broken part.
bool valid_pattern(std::string_view g) {
  int depth = 0;
  Pos i = 0;
  while (i < g.size()) {
    switch (g[i]) {
      case '\\':
        if (i + 1 >= g.size()) return false;
        i += 2;
        continue;
      case '[':
        i = skip_set(g, i);
        if (i == std::string_view::npos) return false;
        continue;
      case '{':
        if (++depth > kMaxBraceDepth) return false;
        break;
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
    ++i;
  }
  return depth == 0;
}

// Reads one set element byte at i (escape aware) and moves i past it.
char set_byte(std::string_view g, Pos& i) {
  if (g[i] == '\\') {
    i += 2;
    return unescape(g[i - 1]);
  }
  return g[i++];
}

// Tests `byte` against the (valid) set at i and returns the position after it.
Pos match_set(std::string_view g, Pos i, unsigned char byte, bool& found) {
  ++i;
  bool negated = false;
  if (g[i] == '^' || g[i] == '!') {
    negated = true;
    ++i;
  }
  bool in = false;
  while (g[i] != ']') {
    const auto lo = static_cast<unsigned char>(set_byte(g, i));
    auto hi = lo;
    if (g[i] == '-' && g[i + 1] != ']') {
      ++i;
      hi = static_cast<unsigned char>(set_byte(g, i));
    }
    if (byte >= lo && byte <= hi) in = true;
  }
  found = in != negated;
  return i + 1;
}

enum class Skip { NextAlternative, EndOfGroup, Invalid };

struct SkipResult {
  Skip kind;
  Pos pos;
};

// Moves past the rest of the current brace group, or to its next alternative when asked.
SkipResult skip_braces(std::string_view g, Pos i, bool stop_at_comma) {
  int depth = 0;
  while (i < g.size()) {
    switch (g[i]) {
      case '\\':
        i += 2;
        continue;
      case '[': {
        const Pos e = skip_set(g, i);
        if (e == std::string_view::npos) return {Skip::Invalid, i};
        i = e;
        continue;
      }
      case '{':
        ++depth;
        break;
      case '}':
        if (depth == 0) return {Skip::EndOfGroup, i + 1};
        --depth;
        break;
      case ',':
        if (depth == 0 && stop_at_comma) return {Skip::NextAlternative, i + 1};
        break;
      default:
        break;
    }
    ++i;
  }
  return {Skip::Invalid, i};
}

}  // namespace

bool glob_match_internal(std::string_view glob, std::string_view path, MatchMode mode) {
  Pos g = 0;
  bool negated = false;
  while (g < glob.size() && glob[g] == '!') {
    negated = !negated;
    ++g;
  }
  if (!valid_pattern(glob.substr(g))) return false;
  const auto answer = [negated](bool matched) { return matched != negated; };
  const Pos n = glob.size();
  const Pos m = path.size();
  Pos p = 0;
  Restart star;
  Restart globstar;
  std::array<Frame, kMaxBraceDepth> frames{};
  int depth = 0;
  // Stars inside groups inside groups retry each other, which can take time exponential in
  // the nesting; one star alone takes a step per pattern byte and path byte.
  const std::size_t budget = kStepsPerPair * (n + 1) * (m + 1);
  std::size_t steps = 0;

  while (g < n || p < m) {
    if (++steps > budget) return false;
    if (g < n) {
      const char c = glob[g];
      char literal = c;
      Pos width = 1;
      bool mismatch = false;
      switch (c) {
        case '*': {
          Pos k = g;
          while (k < n && glob[k] == '*') ++k;
          if (k - g >= 2) {
            const bool segment = k < n && glob[k] == '/';
            globstar = Restart{segment ? k + 1 : k, p, depth, true, segment};
            g = globstar.glob;
          } else {
            star = Restart{k, p, depth, true, false};
            g = k;
          }
          continue;
        }
        case '?':
          if (p < m && path[p] != '/') {
            ++p;
            ++g;
            continue;
          }
          mismatch = true;
          break;
        case '[':
          if (p < m) {
            bool found = false;
            const Pos after = match_set(glob, g, static_cast<unsigned char>(path[p]), found);
            if (found) {
              ++p;
              g = after;
              continue;
            }
          }
          mismatch = true;
          break;
        case '{':
          // Entered also at the end of the path: an empty alternative matches there.
          if (depth == kMaxBraceDepth) return false;
          frames[static_cast<std::size_t>(depth++)] = Frame{p, star, globstar, 0, false};
          ++g;
          continue;
        case ',':
          if (depth > 0) {
            Frame& f = frames[static_cast<std::size_t>(depth - 1)];
            if (!f.matched || p > f.longest) f.longest = p;
            f.matched = true;
            p = f.path;
            star = f.star;
            globstar = f.globstar;
            ++g;
            continue;
          }
          break;
        case '}':
          if (depth > 0) {
            const Frame& f = frames[static_cast<std::size_t>(depth - 1)];
            p = f.matched ? std::max(f.longest, p) : p;
            star = f.star;
            globstar = f.globstar;
            --depth;
            ++g;
            continue;
          }
          break;
        case '\\':
          literal = unescape(glob[g + 1]);
          width = 2;
          break;
        default:
          break;
      }
      if (!mismatch && p < m && path[p] == literal) {
        ++p;
        g += width;
        continue;
      }
    }

    // A mismatch. In prefix mode a path used up to here can still grow into a match.
    if (mode == MatchMode::Prefix && p == m) return answer(true);
    for (;;) {
      if (star.set && star.depth == depth) {
        if (star.path < m && path[star.path] != '/') {
          p = ++star.path;
          g = star.glob;
          break;
        }
        star.set = false;
      }
      if (globstar.set && globstar.depth == depth) {
        if (globstar.segment) {
          const Pos slash = path.find('/', globstar.path);
          if (slash != std::string_view::npos) {
            p = globstar.path = slash + 1;
            g = globstar.glob;
            break;
          }
        } else if (globstar.path < m) {
          p = ++globstar.path;
          g = globstar.glob;
          break;
        }
        globstar.set = false;
      }
      if (depth == 0) return answer(false);
      const Frame& f = frames[static_cast<std::size_t>(depth - 1)];
      const SkipResult r = skip_braces(glob, g, true);
      if (r.kind == Skip::Invalid) return false;
      star = f.star;
      globstar = f.globstar;
      g = r.pos;
      if (r.kind == Skip::NextAlternative) {
        p = f.path;
        break;
      }
      --depth;
      if (f.matched) {
        p = f.longest;
        break;
      }
      // No alternative matched: the group fails as a whole, so an earlier star retries.
    }
  }
  return answer(true);
}

}  // namespace kelvex::glob
