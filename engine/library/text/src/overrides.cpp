/*
 * Holds corrections for particular font faces, keyed by their PostScript name. The rows are a
 * constant array built at compile time, so nothing has to be set up before a lookup and there is
 * no state to lock. find_face_override searches the array by halving, which works only on sorted
 * rows; sorted checks this during compilation, so a misplaced row stops the build instead of
 * making a lookup miss. The functions here only hand out the corrections and do not apply them.
 */
#include <algorithm>
#include <array>

#include "morvane/library/text/info.hpp"

namespace morvane::library::text {
namespace {

// One exact PostScript name and what to change for it. There are no patterns or prefixes, so each
// face of a family needs its own row: the bold, italic and regular cuts of "ArchivoNarrow" are
// listed one by one, all with the same family name.
struct Row {
  // The search key. It must be unique and match the font's name byte for byte, including case and
  // hyphen.
  std::string_view postscript_name;
  // An empty position means that the row has no correction for that property. "Arial-Black" sets
  // only the third value, 900, and leaves the rest empty, while "LMMonoLtCond10-Oblique" leaves
  // just the family name empty and sets the style, 300 and 666.
  FaceOverride over;
};

// Sorted by PostScript name (byte order) for the binary search below.
constexpr auto kRows = std::to_array<Row>({
    {"ArchivoNarrow-Bold", {"Archivo Narrow", std::nullopt, std::nullopt, std::nullopt}},
    {"ArchivoNarrow-BoldItalic", {"Archivo Narrow", std::nullopt, std::nullopt, std::nullopt}},
    {"ArchivoNarrow-Italic", {"Archivo Narrow", std::nullopt, std::nullopt, std::nullopt}},
    {"ArchivoNarrow-Regular", {"Archivo Narrow", std::nullopt, std::nullopt, std::nullopt}},
    {"Arial-Black", {std::nullopt, std::nullopt, 900, std::nullopt}},
    {"FandolHei-Bold", {std::nullopt, std::nullopt, 700, std::nullopt}},
    {"FandolSong-Bold", {std::nullopt, std::nullopt, 700, std::nullopt}},
    {"LMMono12-Regular", {"Latin Modern Mono 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMMono8-Regular", {"Latin Modern Mono 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMMono9-Regular", {"Latin Modern Mono 9", std::nullopt, std::nullopt, std::nullopt}},
    {"LMMonoLt10-BoldOblique", {std::nullopt, FontStyle::Oblique, std::nullopt, std::nullopt}},
    {"LMMonoLt10-Oblique", {std::nullopt, FontStyle::Oblique, 300, std::nullopt}},
    {"LMMonoLt10-Regular", {std::nullopt, std::nullopt, 300, std::nullopt}},
    {"LMMonoLtCond10-Oblique", {std::nullopt, FontStyle::Oblique, 300, 666}},
    {"LMMonoLtCond10-Regular", {std::nullopt, std::nullopt, 300, 666}},
    {"LMMonoPropLt10-Oblique", {std::nullopt, std::nullopt, 300, std::nullopt}},
    {"LMMonoPropLt10-Regular", {std::nullopt, std::nullopt, 300, std::nullopt}},
    {"LMRoman12-Bold", {"Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman12-Italic", {"Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman12-Regular", {"Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman17-Regular", {"Latin Modern Roman 17", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman5-Bold", {"Latin Modern Roman 5", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman5-Regular", {"Latin Modern Roman 5", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman6-Bold", {"Latin Modern Roman 6", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman6-Regular", {"Latin Modern Roman 6", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman7-Bold", {"Latin Modern Roman 7", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman7-Italic", {"Latin Modern Roman 7", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman7-Regular", {"Latin Modern Roman 7", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman8-Bold", {"Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman8-Italic", {"Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman8-Regular", {"Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman9-Bold", {"Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman9-Italic", {"Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRoman9-Regular", {"Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRomanSlant12-Regular", {"Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRomanSlant17-Regular", {"Latin Modern Roman 17", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRomanSlant8-Regular", {"Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMRomanSlant9-Regular", {"Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans12-Oblique", {"Latin Modern Sans 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans12-Regular", {"Latin Modern Sans 12", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans17-Oblique", {"Latin Modern Sans 17", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans17-Regular", {"Latin Modern Sans 17", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans8-Oblique", {"Latin Modern Sans 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans8-Regular", {"Latin Modern Sans 8", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans9-Oblique", {"Latin Modern Sans 9", std::nullopt, std::nullopt, std::nullopt}},
    {"LMSans9-Regular", {"Latin Modern Sans 9", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCM08-Book", {"New Computer Modern 08", std::nullopt, 450, std::nullopt}},
    {"NewCM08-BookItalic", {"New Computer Modern 08", std::nullopt, 450, std::nullopt}},
    {"NewCM08-Italic", {"New Computer Modern 08", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCM08-Regular", {"New Computer Modern 08", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCM10-Bold", {"New Computer Modern", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCM10-BoldItalic", {"New Computer Modern", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCM10-Book", {"New Computer Modern", std::nullopt, 450, std::nullopt}},
    {"NewCM10-BookItalic", {"New Computer Modern", std::nullopt, 450, std::nullopt}},
    {"NewCM10-Italic", {"New Computer Modern", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCM10-Regular", {"New Computer Modern", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMMath-Bold", {"New Computer Modern Math", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMMath-Book", {"New Computer Modern Math", std::nullopt, 450, std::nullopt}},
    {"NewCMMath-Regular", {"New Computer Modern Math", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMMono10-Bold", {"New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMMono10-BoldOblique", {"New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMMono10-Book", {"New Computer Modern Mono", std::nullopt, 450, std::nullopt}},
    {"NewCMMono10-BookItalic", {"New Computer Modern Mono", std::nullopt, 450, std::nullopt}},
    {"NewCMMono10-Italic", {"New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMMono10-Regular", {"New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMSans08-Book", {"New Computer Modern Sans 08", std::nullopt, 450, std::nullopt}},
    {"NewCMSans08-BookOblique", {"New Computer Modern Sans 08", std::nullopt, 450, std::nullopt}},
    {"NewCMSans08-Oblique", {"New Computer Modern Sans 08", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMSans08-Regular", {"New Computer Modern Sans 08", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMSans10-Bold", {"New Computer Modern Sans", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMSans10-BoldOblique", {"New Computer Modern Sans", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMSans10-Book", {"New Computer Modern Sans", std::nullopt, 450, std::nullopt}},
    {"NewCMSans10-BookOblique", {"New Computer Modern Sans", FontStyle::Oblique, 450, std::nullopt}},
    {"NewCMSans10-Oblique", {"New Computer Modern Sans", FontStyle::Oblique, std::nullopt, std::nullopt}},
    {"NewCMSans10-Regular", {"New Computer Modern Sans", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMSansMath-Regular", {"New Computer Modern Sans Math", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMUncial08-Bold", {"New Computer Modern Uncial 08", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMUncial08-Book", {"New Computer Modern Uncial 08", std::nullopt, 450, std::nullopt}},
    {"NewCMUncial08-Regular", {"New Computer Modern Uncial 08", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMUncial10-Bold", {"New Computer Modern Uncial", std::nullopt, std::nullopt, std::nullopt}},
    {"NewCMUncial10-Book", {"New Computer Modern Uncial", std::nullopt, 450, std::nullopt}},
    {"NewCMUncial10-Regular", {"New Computer Modern Uncial", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoNaskhArabicUISemi-Bold", {"Noto Naskh Arabic UI", std::nullopt, 600, std::nullopt}},
    {"NotoSans-DisplayBlackItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedBlackItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedBold", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedExtraBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedExtraLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedMediumItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedSemiBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayCondensedThinItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedBlackItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedBold", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedExtraBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedExtraLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedMediumItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedSemiBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraCondensedThinItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayExtraLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayMediumItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedBlackItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedBold", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedExtraBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedExtraLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedLightItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedMediumItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedSemiBoldItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplaySemiCondensedThinItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSans-DisplayThinItalic", {"Noto Sans Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSansSoraSompengSemi-Bold", {"Noto Sans Sora Sompeng", std::nullopt, 600, std::nullopt}},
    {"NotoSerif-DisplayCondensedBold", {"Noto Serif Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSerif-DisplayExtraCondensedBold", {"Noto Serif Display", std::nullopt, std::nullopt, std::nullopt}},
    {"NotoSerif-DisplaySemiCondensedBold", {"Noto Serif Display", std::nullopt, std::nullopt, std::nullopt}},
    {"STKaitiSC-Black", {std::nullopt, std::nullopt, 900, std::nullopt}},
    {"STKaitiSC-Bold", {std::nullopt, std::nullopt, 700, std::nullopt}},
    {"STKaitiSC-Regular", {std::nullopt, std::nullopt, 400, std::nullopt}},
    {"STKaitiTC-Black", {std::nullopt, std::nullopt, 900, std::nullopt}},
    {"STKaitiTC-Bold", {std::nullopt, std::nullopt, 700, std::nullopt}},
    {"STKaitiTC-Regular", {std::nullopt, std::nullopt, 400, std::nullopt}},
    {"SimSun-ExtB", {"SimSun-ExtB", std::nullopt, std::nullopt, std::nullopt}},
});

// Checks neighbouring rows at compile time. The order is by character code, not by what a reader
// may expect: "LMMono12-Regular" comes before "LMMono8-Regular" because '1' is less than '8',
// digits come before letters, and capitals before small letters, which puts "STKaitiTC-Regular"
// before "SimSun-ExtB". A hyphen precedes both digits and letters, so the "NotoSans-Display" rows
// stand ahead of "NotoSansSoraSompengSemi-Bold".
constexpr bool sorted() {
  // Starts at 1 because each step looks back at the row before. Comparing neighbours is enough, as
  // the order carries over from one pair to the next.
  for (std::size_t i = 1; i < kRows.size(); ++i) {
    // The comparison is strict, so two rows with the same name fail as well. Without this a second
    // row for a name would compile but never be found, since the search stops at the first.
    if (!(kRows[i - 1].postscript_name < kRows[i].postscript_name)) return false;
  }
  return true;
}
// A new row therefore has to go in its sorted place, not at the end of the list.
static_assert(sorted());

}  // namespace

// Returns null when the face has no row, which is the normal result for a font that needs no
// correction. Otherwise the pointer leads into the constant array: it stays valid for the whole
// run, and the caller must not free it. The name is only read during the call, so it may be a view
// of a temporary string.
const FaceOverride* find_face_override(std::string_view postscript_name) {
  // Finds the first row whose name is not less than the wanted one. This is the match if there is
  // one, and otherwise the place where it would stand: "LMRoman10-Regular" is not listed and lands
  // on "LMRoman12-Bold". The comparison has to use the same order that sorted checks.
  auto it = std::lower_bound(kRows.begin(), kRows.end(), postscript_name,
                             [](const Row& r, std::string_view n) { return r.postscript_name < n; });
  // The end test must come first, because a name greater than the last row, such as "Tinos",
  // leaves nothing to dereference. The equality test then turns away a mere neighbour like the one
  // above.
  if (it == kRows.end() || it->postscript_name != postscript_name) return nullptr;
  return &it->over;
}

// Counts rows, and thus faces, not families or single corrected values. It is fixed at compile
// time.
std::size_t face_override_count() { return kRows.size(); }

}  // namespace morvane::library::text
