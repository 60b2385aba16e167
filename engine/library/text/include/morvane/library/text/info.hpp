#pragma once
// What the engine knows of a face before it loads it for layout: family, variant, flags,
// variation axes and Unicode coverage, read once from the face's tables.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/text/sfnt.hpp"

namespace morvane::library::text {

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };

// 100 to 900; other values are clamped on the way in.
struct FontWeight {
  std::uint16_t value = 400;
  static constexpr FontWeight from_number(std::uint16_t n) {
    return FontWeight{static_cast<std::uint16_t>(n < 100 ? 100 : n > 900 ? 900 : n)};
  }
  friend bool operator==(FontWeight, FontWeight) = default;
};

// Thousandths of the normal width, 500 to 2000.
struct FontStretch {
  std::uint16_t value = 1000;
  static FontStretch from_ratio(double ratio);
  static FontStretch from_width_class(std::uint16_t width_class);
  double ratio() const { return value / 1000.0; }
  friend bool operator==(FontStretch, FontStretch) = default;
};

struct FaceVariant {
  FontStyle style = FontStyle::Normal;
  FontWeight weight;
  FontStretch stretch;
  friend bool operator==(const FaceVariant&, const FaceVariant&) = default;
};

struct FaceFlags {
  static constexpr std::uint8_t kMonospace = 1, kSerif = 2, kMath = 4, kVariable = 8;
  std::uint8_t bits = 0;
  bool has(std::uint8_t f) const { return (bits & f) != 0; }
  friend bool operator==(FaceFlags, FaceFlags) = default;
};

struct FontAxis {
  std::array<char, 4> tag{};  // the bytes as stored in the font, "wght"
  float min = 0, max = 0, def = 0;
  friend bool operator==(const FontAxis&, const FontAxis&) = default;
};

// Alternating gap and run lengths from code point 0: [gap, run, gap, run, ...].
class Coverage {
 public:
  Coverage() = default;
  static Coverage from_vec(std::vector<std::uint32_t> codepoints);
  static Coverage from_runs(std::vector<std::uint32_t> runs) { return Coverage(std::move(runs)); }
  bool contains(std::uint32_t c) const;
  const std::vector<std::uint32_t>& runs() const { return runs_; }
  friend bool operator==(const Coverage&, const Coverage&) = default;

 private:
  explicit Coverage(std::vector<std::uint32_t> runs) : runs_(std::move(runs)) {}
  std::vector<std::uint32_t> runs_;
};

struct FontInfo {
  std::string family;
  FaceVariant variant;
  FaceFlags flags;
  std::vector<FontAxis> axes;
  Coverage coverage;

  // Nothing when the face names no family.
  static std::optional<FontInfo> from_ttf(const SfntFace& face);
  friend bool operator==(const FontInfo&, const FontInfo&) = default;
  template <class H>
  void hash(H& h) const {
    h.write_str(family);
    h.write_u8(static_cast<std::uint8_t>(variant.style));
    h.write_u16(variant.weight.value);
    h.write_u16(variant.stretch.value);
    h.write_u8(flags.bits);
    h.write_u64(axes.size());
    for (const auto& a : axes) {
      h.write(std::string_view(a.tag.data(), 4));
      for (float v : {a.min, a.max, a.def}) h.write_u32(std::bit_cast<std::uint32_t>(v));
    }
    h.write_u64(coverage.runs().size());
    for (std::uint32_t n : coverage.runs()) h.write_u32(n);
  }
};

// The five registered axes of a face; a later axis with the same tag wins.
struct StandardAxes {
  const FontAxis* ital = nullptr;
  const FontAxis* slnt = nullptr;
  const FontAxis* wght = nullptr;
  const FontAxis* wdth = nullptr;
  const FontAxis* opsz = nullptr;
  static StandardAxes parse(const std::vector<FontAxis>& axes);
};

bool is_default_ignorable(char32_t c);

// The first name record with this id that decodes (UTF-16 for Unicode and Windows
// records, Mac OS Roman for Macintosh Roman ones).
std::optional<std::string> find_name(const SfntFace& face, std::uint16_t name_id);

// Cuts trailing style words ("Bold", "Condensed", "SemiBold", ...) that follow a
// separator, so that one family is not split into one per style.
std::string trim_style_suffixes(std::string_view name);

struct FaceOverride {
  std::optional<std::string_view> family;
  std::optional<FontStyle> style;
  std::optional<std::uint16_t> weight;
  std::optional<std::uint16_t> stretch;
};
// Faces whose own tables misname their family or variant, by exact PostScript name.
const FaceOverride* find_face_override(std::string_view postscript_name);
std::size_t face_override_count();

}  // namespace morvane::library::text
