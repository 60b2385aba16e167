/*
 * Builds ICU code-point sets for Perl classes, ASCII class names and Unicode properties, changes
 * them by case closure or complement, and writes them out as class bodies for the matcher. Sets
 * built from patterns are frozen, while the property, case and complement functions edit a
 * caller's set in place. Text output goes through `ranges_body` and `append_escaped`, except where
 * a Perl class has a property name to stand for it. Surrogates are kept out at each of these
 * stages, because the matcher refuses them in a class.
 */
#include "classes.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace morvane::library::regex {

namespace {

// A pattern ICU rejects gives an empty set, with no error. A good one comes back frozen: ICU
// ignores edits to it, so a caller must take `cloneAsThawed()` before changing it.
icu::UnicodeSet from_pattern(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet s(icu::UnicodeString::fromUTF8(pattern), status);
  if (U_FAILURE(status)) return {};
  s.freeze();
  return s;
}

// Letters of any script, marks, decimal digits, connector punctuation and the joiners.
const char kWordSet[] = "[[:Alphabetic:][:M:][:Nd:][:Pc:][:Join_Control:]]";

}  // namespace

const icu::UnicodeSet& perl_set(Perl p, bool unicode) {
  // Built once, on first use, and then shared between threads. Columns follow the order of `Perl`:
  // Digit, Space, Word.
  static const icu::UnicodeSet sets[2][3] = {
      {from_pattern("[0-9]"), from_pattern("[\\t\\n\\u000B\\f\\r\\u0020]"),
       from_pattern("[0-9A-Za-z_]")},
      {from_pattern("[:Nd:]"), from_pattern("[:White_Space:]"), from_pattern(kWordSet)}};
  return sets[unicode ? 1 : 0][static_cast<int>(p)];
}

std::string perl_body(Perl p, bool unicode) {
  if (!unicode) return ranges_body(perl_set(p, false));
  switch (p) {
    case Perl::Digit:
      return "\\p{Nd}";
    case Perl::Word:
      // Must name the same five parts as `kWordSet`, or the text and the set would disagree.
      return "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}";
    case Perl::Space:
      break;
  }
  return ranges_body(perl_set(p, true));
}

std::optional<icu::UnicodeSet> ascii_class(std::string_view name) {
  struct Entry {
    std::string_view name;
    const char* set;
  };
  static constexpr Entry kClasses[] = {{"alnum", "[0-9A-Za-z]"},
                                       {"alpha", "[A-Za-z]"},
                                       {"ascii", "[\\u0000-\\u007F]"},
                                       {"blank", "[\\t\\u0020]"},
                                       {"cntrl", "[\\u0000-\\u001F\\u007F]"},
                                       {"digit", "[0-9]"},
                                       {"graph", "[!-~]"},
                                       {"lower", "[a-z]"},
                                       {"print", "[\\u0020-~]"},
                                       {"punct", "[!-/:-@\\[-`{-~]"},
                                       {"space", "[\\t\\n\\u000B\\f\\r\\u0020]"},
                                       {"upper", "[A-Z]"},
                                       {"word", "[0-9A-Za-z_]"},
                                       {"xdigit", "[0-9A-Fa-f]"}};
  for (const Entry& e : kClasses)
    if (e.name == name) return from_pattern(e.set);
  return std::nullopt;
}

PropertyError unicode_property(std::string_view name, std::optional<std::string_view> value,
                               icu::UnicodeSet& out) {
  const auto n = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()));
  UErrorCode status = U_ZERO_ERROR;
  if (value) {
    const auto v = icu::UnicodeString::fromUTF8(icu::StringPiece(value->data(), value->size()));
    std::string key(name);
    // Looked up first only to tell the two errors apart: an unknown property is NameNotFound,
    // while `Script=Nope` goes on to fail as ValueNotFound.
    if (u_getPropertyEnum(key.c_str()) == UCHAR_INVALID_CODE) return PropertyError::NameNotFound;
    out.applyPropertyAlias(n, v, status);
    if (U_FAILURE(status)) return PropertyError::ValueNotFound;
  } else {
    // With an empty value ICU takes the name as a general category, a script or a binary property,
    // as in `L`, `Greek` or `Alphabetic`.
    out.applyPropertyAlias(n, icu::UnicodeString(), status);
    if (U_FAILURE(status)) return PropertyError::NameNotFound;
  }
  out.removeAllStrings();
  // A property made only of surrogates, such as `Cs`, thus succeeds with an empty set.
  out.remove(0xD800, 0xDFFF);
  return PropertyError::None;
}

void close_over_case(icu::UnicodeSet& set) {
  set.closeOver(USET_CASE_INSENSITIVE);
  // Case closure can add strings, such as "ss" for U+00DF, which a set of single code points
  // cannot use.
  set.removeAllStrings();
}

void complement_scalars(icu::UnicodeSet& set) {
  set.complement();
  // Has to follow the complement, which would otherwise bring the surrogates back in.
  set.remove(0xD800, 0xDFFF);
}

// All but ASCII letters and digits is escaped, so no character can act as syntax. Hex digits are
// collected lowest first and written in reverse: '-' stores D, then 2, and gives `\x{2D}`.
void append_escaped(std::string& out, char32_t cp) {
  if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
    out += static_cast<char>(cp);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHex[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\x{";
  while (n > 0) out += buf[--n];
  out += '}';
}

// An empty set gives an empty string. The full range 0 to 10FFFF is split around the surrogates
// into `\x{0}-\x{D7FF}\x{E000}-\x{10FFFF}`.
std::string ranges_body(const icu::UnicodeSet& set) {
  std::string out;
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    UChar32 a = set.getRangeStart(i);
    UChar32 b = set.getRangeEnd(i);
    // Surrogates are no scalar values: the matcher refuses them in a class.
    if (a <= 0xDFFF && b >= 0xD800) {
      if (a < 0xD800) {
        append_escaped(out, static_cast<char32_t>(a));
        if (0xD7FF > a) {
          out += '-';
          append_escaped(out, 0xD7FF);
        }
      }
      // The range ends among the surrogates, so nothing is left above them.
      if (b <= 0xDFFF) continue;
      a = 0xE000;
    }
    append_escaped(out, static_cast<char32_t>(a));
    if (b > a) {
      out += '-';
      append_escaped(out, static_cast<char32_t>(b));
    }
  }
  return out;
}

}  // namespace morvane::library::regex
