/*
 * Finds the styled form of a formula character in two steps: select_math_style picks a style from
 * the requested variant, weight and slant, and to_style turns the character and that style into
 * code points. Selection falls back to the common bold and italic rules where the variant does not
 * cover the character. Conversion treats script letters first, then single exceptions, then runs
 * of consecutive code points reached by base plus offset. A character that nothing matches comes
 * back unchanged.
 */
#include "morvane/symbols/styling.hpp"

#include "morvane/utils/hash.hpp"

namespace morvane::symbols {
namespace {

bool latin(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char32_t c) { return c >= '0' && c <= '9'; }
// U+03A2 is an unassigned gap among the capitals. ϴ and ∇ are counted in because the styled runs
// have places for them; greek_capital_index() must know each character accepted here.
bool greek_capital(char32_t c) {
  return (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || c == 0x3F4 || c == 0x2207;
}
bool greek_small(char32_t c) {
  return (c >= 0x3B1 && c <= 0x3C9) || c == 0x3D1 || c == 0x3D5 || c == 0x3D6 || c == 0x3F0 ||
         c == 0x3F1 || c == 0x3F5 || c == 0x2202;
}
bool greek(char32_t c) { return greek_capital(c) || greek_small(c); }
bool digamma(char32_t c) { return c == 0x3DC || c == 0x3DD; }
// These have an italic form in exception() but no bold one, so fallback() gives them Italic even
// when bold is asked for.
bool dotless(char32_t c) { return c == 0x127 || c == 0x131 || c == 0x237; }
bool hebrew(char32_t c) { return c >= 0x5D0 && c <= 0x5D3; }

MathStyle fallback(char32_t c, bool bold, std::optional<bool> italic) {
  if (bold) {
    // `italic` has three states: `!italic` means absent, while `italic == false` is an explicit
    // request for upright and does not hold when absent. With bold and automatic slant, γ becomes
    // BoldItalic and Γ stays upright Bold.
    if (italic == false && (latin(c) || greek(c))) return MathStyle::Bold;
    if (!italic && (latin(c) || greek_small(c))) return MathStyle::BoldItalic;
    if (!italic && greek_capital(c)) return MathStyle::Bold;
    if (italic == true && (latin(c) || greek(c))) return MathStyle::BoldItalic;
    if (digit(c) || digamma(c)) return MathStyle::Bold;
    if (italic == false) return MathStyle::Plain;
    if (dotless(c)) return MathStyle::Italic;
    if (hebrew(c)) return MathStyle::Hebrew;
    return MathStyle::Plain;
  }
  // An explicit upright request ends here, so dotless and Hebrew letters stay plain too.
  if (italic == false) return MathStyle::Plain;
  if (!italic && (latin(c) || greek_small(c))) return MathStyle::Italic;
  if (italic == true && (latin(c) || greek(c))) return MathStyle::Italic;
  if (dotless(c)) return MathStyle::Italic;
  if (hebrew(c)) return MathStyle::Hebrew;
  return MathStyle::Plain;
}

ToStyle one(char32_t c) { return ToStyle{{c, 0}, 1}; }
ToStyle two(char32_t a, char32_t b) { return ToStyle{{a, b}, 2}; }

// The place of a Greek character in a run: capitals from Α (ϴ at 17, ∇ at 25), small
// letters from α (then ∂ ϵ ϑ ϰ ϕ ϱ ϖ at 25 to 31).
int greek_capital_index(char32_t c) {
  // 17 is the slot left free by the gap at U+03A2 (0x3A2 - 0x391), so ϴ collides with no letter. Ω
  // is at 24, and ∇ follows it.
  if (c == 0x3F4) return 17;
  if (c == 0x2207) return 25;
  return static_cast<int>(c - 0x391);
}
int greek_small_index(char32_t c) {
  switch (c) {
    case 0x2202:
      return 25;
    case 0x3F5:
      return 26;
    case 0x3D1:
      return 27;
    case 0x3F0:
      return 28;
    case 0x3D5:
      return 29;
    case 0x3F1:
      return 30;
    case 0x3D6:
      return 31;
    default:
      return static_cast<int>(c - 0x3B1);
  }
}

// Each field is the code point of the run's first character; the others are reached by adding an
// offset.
struct Runs {
  char32_t capital, small, zero, greek_capital, greek_small;  // 0: not mapped
};

Runs runs_of(MathStyle s) {
  switch (s) {
    case MathStyle::Bold:
      return {0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8, 0x1D6C2};
    case MathStyle::Italic:
      return {0x1D434, 0x1D44E, 0, 0x1D6E2, 0x1D6FC};
    case MathStyle::BoldItalic:
      return {0x1D468, 0x1D482, 0, 0x1D71C, 0x1D736};
    case MathStyle::Fraktur:
      return {0x1D504, 0x1D51E, 0, 0, 0};
    case MathStyle::BoldFraktur:
      return {0x1D56C, 0x1D586, 0, 0, 0};
    case MathStyle::SansSerif:
      return {0x1D5A0, 0x1D5BA, 0x1D7E2, 0, 0};
    case MathStyle::SansSerifBold:
      return {0x1D5D4, 0x1D5EE, 0x1D7EC, 0x1D756, 0x1D770};
    case MathStyle::SansSerifItalic:
      return {0x1D608, 0x1D622, 0, 0, 0};
    case MathStyle::SansSerifBoldItalic:
      return {0x1D63C, 0x1D656, 0, 0x1D790, 0x1D7AA};
    case MathStyle::Monospace:
      return {0x1D670, 0x1D68A, 0x1D7F6, 0, 0};
    case MathStyle::DoubleStruck:
      return {0x1D538, 0x1D552, 0x1D7D8, 0, 0};
    // DoubleStruckItalic and Hebrew have no runs, so exception() is their sole source of styled
    // forms.
    default:
      return {0, 0, 0, 0, 0};
  }
}

// Holes of the block, filled from the Letterlike Symbols.
std::optional<char32_t> exception(char32_t c, MathStyle s) {
  switch (s) {
    case MathStyle::Bold:
      if (c == 0x3DC) return 0x1D7CA;
      if (c == 0x3DD) return 0x1D7CB;
      break;
    case MathStyle::Italic:
      if (c == 'h') return 0x210E;
      if (c == 0x127) return 0x210F;
      if (c == 0x131) return 0x1D6A4;
      if (c == 0x237) return 0x1D6A5;
      break;
    case MathStyle::Fraktur:
      switch (c) {
        case 'C':
          return 0x212D;
        case 'H':
          return 0x210C;
        case 'I':
          return 0x2111;
        case 'R':
          return 0x211C;
        case 'Z':
          return 0x2128;
        default:
          break;
      }
      break;
    case MathStyle::DoubleStruck:
      switch (c) {
        case 'C':
          return 0x2102;
        case 'H':
          return 0x210D;
        case 'N':
          return 0x2115;
        case 'P':
          return 0x2119;
        case 'Q':
          return 0x211A;
        case 'R':
          return 0x211D;
        case 'Z':
          return 0x2124;
        // Double-struck has no Greek runs, so these Greek letters and the sum sign are mapped here
        // one by one. select_math_style() names the same five characters and must stay in step.
        case 0x393:
          return 0x213E;
        case 0x3A0:
          return 0x213F;
        case 0x3B3:
          return 0x213D;
        case 0x3C0:
          return 0x213C;
        case 0x2211:
          return 0x2140;
        default:
          break;
      }
      break;
    case MathStyle::DoubleStruckItalic:
      switch (c) {
        case 'D':
          return 0x2145;
        case 'd':
          return 0x2146;
        case 'e':
          return 0x2147;
        case 'i':
          return 0x2148;
        case 'j':
          return 0x2149;
        default:
          break;
      }
      break;
    case MathStyle::Hebrew:
      if (hebrew(c)) return 0x2135 + (c - 0x5D0);
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

MathStyle select_math_style(char32_t c, std::optional<MathVariant> variant, bool bold,
                            std::optional<bool> italic) {
  if (!variant) return fallback(c, bold, italic);
  switch (*variant) {
    case MathVariant::Plain:
      break;
    case MathVariant::Fraktur:
      if (latin(c)) return bold ? MathStyle::BoldFraktur : MathStyle::Fraktur;
      break;
    case MathVariant::SansSerif:
      if (latin(c)) {
        // Automatic slant counts as italic for Latin letters here; only an explicit false keeps
        // them upright.
        if (italic == false) return bold ? MathStyle::SansSerifBold : MathStyle::SansSerif;
        return bold ? MathStyle::SansSerifBoldItalic : MathStyle::SansSerifItalic;
      }
      if (digit(c)) return bold ? MathStyle::SansSerifBold : MathStyle::SansSerif;
      // Sans-serif Greek has runs only in the bold styles, so `bold` is ignored for it.
      if (greek(c)) {
        if (italic == false) return MathStyle::SansSerifBold;
        if (!italic)
          return greek_capital(c) ? MathStyle::SansSerifBold : MathStyle::SansSerifBoldItalic;
        return MathStyle::SansSerifBoldItalic;
      }
      break;
    case MathVariant::Monospace:
      // Monospace has a single style, so weight and slant have no effect on letters and digits.
      if (latin(c) || digit(c)) return MathStyle::Monospace;
      break;
    case MathVariant::DoubleStruck:
      // Needs an explicit italic request and one of the five letters that exception() maps; other
      // letters take the upright double-struck form.
      if (italic == true && (c == 'D' || c == 'd' || c == 'e' || c == 'i' || c == 'j')) {
        return MathStyle::DoubleStruckItalic;
      }
      if (c == 0x393 || c == 0x3A0 || c == 0x3B3 || c == 0x3C0 || c == 0x2211 || latin(c) ||
          digit(c)) {
        return MathStyle::DoubleStruck;
      }
      break;
    case MathVariant::Chancery:
      if (latin(c)) return bold ? MathStyle::BoldChancery : MathStyle::Chancery;
      break;
    case MathVariant::Roundhand:
      if (latin(c)) return bold ? MathStyle::BoldRoundhand : MathStyle::Roundhand;
      break;
  }
  // Reached for characters the variant does not cover: a bold Fraktur 5 becomes an ordinary bold
  // 5.
  return fallback(c, bold, italic);
}

char32_t to_script(char32_t c) {
  // These letters have their script forms among the Letterlike Symbols, so they must be caught
  // before the arithmetic below: B would otherwise land on 0x1D49D, an unassigned slot.
  switch (c) {
    case 'B':
      return 0x212C;
    case 'E':
      return 0x2130;
    case 'F':
      return 0x2131;
    case 'H':
      return 0x210B;
    case 'I':
      return 0x2110;
    case 'L':
      return 0x2112;
    case 'M':
      return 0x2133;
    case 'R':
      return 0x211B;
    case 'e':
      return 0x212F;
    case 'g':
      return 0x210A;
    case 'o':
      return 0x2134;
    default:
      break;
  }
  if (c >= 'A' && c <= 'Z') return 0x1D49C + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0x1D4B6 + (c - 'a');
  return c;
}

ToStyle to_style(char32_t c, MathStyle style) {
  switch (style) {
    case MathStyle::Plain:
      return one(c);
    case MathStyle::Chancery:
    case MathStyle::Roundhand:
      if (!latin(c)) return one(c);
      // Both script variants share the same letter; the variation selector alone tells chancery
      // (U+FE00) from roundhand (U+FE01).
      return two(to_script(c), style == MathStyle::Chancery ? 0xFE00 : 0xFE01);
    case MathStyle::BoldChancery:
    case MathStyle::BoldRoundhand: {
      if (!latin(c)) return one(c);
      // The bold script runs have no holes, so to_script() is not needed. Testing against 'Z' is
      // enough because latin(c) already holds.
      const char32_t bold = c <= 'Z' ? 0x1D4D0 + (c - 'A') : 0x1D4EA + (c - 'a');
      return two(bold, style == MathStyle::BoldChancery ? 0xFE00 : 0xFE01);
    }
    default:
      break;
  }
  // Must precede the runs: for italic h they would give 0x1D44E + 7 = 0x1D455, an unassigned
  // position, where exception() gives 0x210E.
  if (auto e = exception(c, style)) return one(*e);
  const Runs r = runs_of(style);
  // A base of 0 means the style has no such run, so sans-serif α, for example, passes all the
  // tests and is returned as it is.
  if (r.capital && c >= 'A' && c <= 'Z') return one(r.capital + (c - 'A'));
  if (r.small && c >= 'a' && c <= 'z') return one(r.small + (c - 'a'));
  if (r.zero && digit(c)) return one(r.zero + (c - '0'));
  if (r.greek_capital && greek_capital(c))
    return one(r.greek_capital + static_cast<char32_t>(greek_capital_index(c)));
  if (r.greek_small && greek_small(c))
    return one(r.greek_small + static_cast<char32_t>(greek_small_index(c)));
  return one(c);
}

// Hashes the numeric value, so reordering the enumerators changes the hashes.
void hash_value(utils::StableHasher& h, MathVariant s) { h.write_u8(static_cast<std::uint8_t>(s)); }

}  // namespace morvane::symbols
