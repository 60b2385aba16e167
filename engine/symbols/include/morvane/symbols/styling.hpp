#pragma once
// Math alphabets: which styled form a letter or digit of a formula takes (bold, italic,
// fraktur, double-struck, ...) and the character of the Mathematical Alphanumeric
// Symbols block (or its Letterlike stand-ins) that shows it. Pure functions, no
// allocation.

#include <array>
#include <cstdint>
#include <optional>

namespace morvane::utils {
class StableHasher;
}

namespace morvane::symbols {

enum class MathVariant : std::uint8_t {
  Plain,
  Fraktur,
  SansSerif,
  Monospace,
  DoubleStruck,
  Chancery,
  Roundhand
};
// Found by argument lookup wherever a math variant is part of a hashed value.
void hash_value(utils::StableHasher& h, MathVariant s);

enum class MathStyle : std::uint8_t {
  Plain,
  Bold,
  Italic,
  BoldItalic,
  Fraktur,
  BoldFraktur,
  SansSerif,
  SansSerifBold,
  SansSerifItalic,
  SansSerifBoldItalic,
  Monospace,
  DoubleStruck,
  DoubleStruckItalic,
  Chancery,
  BoldChancery,
  Roundhand,
  BoldRoundhand,
  Hebrew,
};

// `italic` absent means automatic: Latin and small Greek letters lean, the rest stand.
MathStyle select_math_style(char32_t c, std::optional<MathVariant> variant, bool bold,
                            std::optional<bool> italic);

// One or two characters (a script letter is followed by a variation selector).
struct ToStyle {
  std::array<char32_t, 2> chars{};
  std::uint8_t size = 0;
  const char32_t* begin() const { return chars.data(); }
  const char32_t* end() const { return chars.data() + size; }
};

ToStyle to_style(char32_t c, MathStyle style);
// The script form of a Latin letter; anything else unchanged.
char32_t to_script(char32_t c);

}  // namespace morvane::symbols
