/*
 * Builds the description of a face, its family, variant, coverage, axes and flags, from its font
 * tables. An override found by PostScript name is consulted first, and each property it leaves
 * unset is derived from the tables instead. A face with no family name from either source yields
 * no description, while other missing tables lead to defaults.
 */
#include <algorithm>

#include "morvane/library/text/info.hpp"
#include "tables.hpp"

namespace morvane::library::text {
namespace {

constexpr std::uint16_t kFamilyName = 1, kFullName = 4, kPostScriptName = 6;

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Expects full_name in lower case, as the searches are case-sensitive. Italic is tested first and
// wins when a face claims both. The oblique bit, bit 9, is defined from version 4 of the table on,
// so it is ignored in older ones.
FontStyle style_from(const std::optional<Os2Table>& os2, std::string_view full_name) {
  const bool os2_italic = os2 && (os2->fs_selection & 1) != 0;
  const bool os2_oblique = os2 && os2->version >= 4 && (os2->fs_selection & (1u << 9)) != 0;
  if (os2_italic || full_name.find("italic") != std::string_view::npos) return FontStyle::Italic;
  if (os2_oblique || full_name.find("oblique") != std::string_view::npos ||
      full_name.find("slanted") != std::string_view::npos) {
    return FontStyle::Oblique;
  }
  return FontStyle::Normal;
}

bool serif_from_panose(const SfntFace& face) {
  auto os2 = face.table(make_tag('O', 'S', '/', '2'));
  // The length test covers the two PANOSE bytes read below, at offsets 32 and 33; a shorter table
  // counts as not serif.
  if (!os2 || os2->size() < 45) return false;
  const auto family_type = static_cast<std::uint8_t>((*os2)[32]);
  const auto serif_style = static_cast<std::uint8_t>((*os2)[33]);
  return family_type == 2 && serif_style >= 2 && serif_style <= 10;
}

}  // namespace

std::optional<FontInfo> FontInfo::from_ttf(const SfntFace& face) {
  const FaceOverride* over = nullptr;
  // The pointer stays null without a PostScript name or a matching entry, hence the test of over
  // before each property.
  if (auto ps = find_name(face, kPostScriptName)) over = find_face_override(*ps);

  FontInfo info;
  if (over && over->family) {
    info.family = std::string(*over->family);
  } else {
    auto family = find_name(face, kFamilyName);
    if (!family) return std::nullopt;
    info.family = trim_style_suffixes(*family);
  }

  const auto os2 = read_os2(face);
  if (over && over->style) {
    info.variant.style = *over->style;
  } else {
    // A missing full name becomes an empty string, which leaves the decision to the OS/2 bits
    // alone.
    info.variant.style = style_from(os2, ascii_lower(find_name(face, kFullName).value_or("")));
  }
  if (over && over->weight) {
    info.variant.weight = FontWeight{*over->weight};
  } else {
    // Without an OS/2 table the face counts as weight 400 and, below, stretch 1000.
    info.variant.weight = os2 ? FontWeight::from_number(os2->weight_class) : FontWeight{400};
  }
  if (over && over->stretch) {
    info.variant.stretch = FontStretch{*over->stretch};
  } else {
    info.variant.stretch =
        os2 ? FontStretch::from_width_class(os2->width_class) : FontStretch{1000};
  }

  info.coverage = read_cmap_coverage(face);
  info.axes = read_fvar(face);

  if (auto post = read_post(face); post && post->fixed_pitch)
    info.flags.bits |= FaceFlags::kMonospace;
  if (serif_from_panose(face)) info.flags.bits |= FaceFlags::kSerif;
  if (face.table(make_tag('M', 'A', 'T', 'H'))) info.flags.bits |= FaceFlags::kMath;
  if (!info.axes.empty()) info.flags.bits |= FaceFlags::kVariable;
  return info;
}

}  // namespace morvane::library::text
