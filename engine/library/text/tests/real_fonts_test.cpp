// Every face of the Debian font packages against fontTools' reading of the same files.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "morvane/library/text/font.hpp"
#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

// Directories that do not exist are skipped, so a machine without these packages yields fewer
// faces. The minimum counts in the test below turn that into a failure.
const char* const kDirs[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/opentype/inter",
    "/usr/share/fonts/truetype/inter-vf",
    "/usr/share/fonts/opentype/stix",
    "/usr/share/texmf/fonts/opentype/public/lm",
    "/usr/share/texmf/fonts/opentype/public/lm-math",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre-math",
};

std::vector<std::string> font_files() {
  std::vector<std::string> files;
  for (const char* dir : kDirs) {
    // Opening the iterator on a path that does not exist would throw.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      const auto ext = e.path().extension();
      if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") files.push_back(e.path());
    }
  }
  // Directory iteration has no defined order; sorting keeps the command line the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

using Face =
    std::map<std::string, std::vector<std::string>>;  // key: lines' rest (several for axis)

// The oracle's reading, made once per test binary.
const std::map<std::pair<std::string, std::uint32_t>, Face>& oracle() {
  // The lambda runs on the first call only, so the script starts once however often the map is
  // asked for.
  static const auto faces = [] {
    std::map<std::pair<std::string, std::uint32_t>, Face> out;
    std::string cmd = std::string(MORVANE_PYTHON) + " " + MORVANE_TEXT_TEST_DIR + "/read_fonts.py";
    // All files go into one command, each in single quotes so that the shell passes spaces
    // through. A path containing a single quote would end the quoting early, so the directories
    // above must not hold any.
    for (const auto& f : font_files()) cmd += " '" + f + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
    std::istringstream in(text);
    std::string line;
    std::pair<std::string, std::uint32_t> key;
    while (std::getline(in, line)) {
      // The first word names the kind of line and the rest is kept as text, because its form
      // differs: names are strings, most others lists of numbers.
      const auto sp = line.find(' ');
      const std::string word = line.substr(0, sp),
                        rest = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (word == "face") {
        // The face index follows the last space, so a path with spaces stays in one piece: "/a
        // b/x.ttc 2" splits into "/a b/x.ttc" and 2.
        const auto last = rest.rfind(' ');
        key = {rest.substr(0, last), static_cast<std::uint32_t>(std::stoul(rest.substr(last + 1)))};
        // Creates the entry at once, so a face with no further lines is still counted and
        // compared.
        out[key];
      } else if (word != "end") {
        // Lines with the same first word pile up in order, which is how a face with several axes
        // keeps them in table order.
        out[key][word].push_back(rest);
      }
    }
    return out;
  }();
  return faces;
}

// Reading stops at the first word that is not a whole number, and an empty string gives an empty
// vector.
std::vector<long> numbers(const std::string& s) {
  std::vector<long> v;
  std::istringstream in(s);
  for (long n; in >> n;) v.push_back(n);
  return v;
}

std::string escaped(std::string_view utf8) {
  // The oracle writes names with Python's unicode_escape; compare in that form.
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = p[i];
    std::size_t len = 1;
    if (c >= 0xF0) {
      c = ((c & 7) << 18) | ((p[i + 1] & 63) << 12) | ((p[i + 2] & 63) << 6) | (p[i + 3] & 63);
      len = 4;
    } else if (c >= 0xE0) {
      c = ((c & 15) << 12) | ((p[i + 1] & 63) << 6) | (p[i + 2] & 63);
      len = 3;
    } else if (c >= 0xC0) {
      c = ((c & 31) << 6) | (p[i + 1] & 63);
      len = 2;
    }
    i += len;
    char buf[16];
    if (c == '\\')
      out += "\\\\";
    else if (c >= 0x20 && c < 0x7F)
      out += static_cast<char>(c);
    else if (c < 0x100) {
      // The digits must be lower case and padded to 2, 4 or 8 places, as Python writes them, for
      // the strings to compare equal.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      out += buf;
    } else if (c < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

TEST(RealFonts, InfoMetricsAndMathAgreeWithFontTools) {
  const auto& faces = oracle();
  // With no fonts or no script output the loop below would pass without comparing anything, so
  // this stops the test first.
  ASSERT_GT(faces.size(), 100u) << "are the font packages of scripts/deps installed?";
  // Counts how often the conditional branches run; the minimums at the end fail if one of them has
  // gone unused.
  std::size_t compared = 0, math = 0, variable = 0, overridden = 0;
  for (const auto& [key, o] : faces) {
    const auto font = Font::make(Bytes::from(testing::read_file(key.first)), key.second);
    ASSERT_TRUE(font) << key.first;
    const FontInfo& info = font->info();
    const std::string where = key.first + ":" + std::to_string(key.second);
    ++compared;

    // Names: the family is the override's or the trimmed name ID 1.
    const FaceOverride* over = find_face_override(find_name(font->face(), 6).value_or(""));
    if (over && over->family) {
      EXPECT_EQ(info.family, *over->family) << where;
      ++overridden;
    } else {
      EXPECT_EQ(info.family, trim_style_suffixes(find_name(font->face(), 1).value_or(""))) << where;
    }
    for (const char* id : {"name1", "name4", "name6"}) {
      // The fifth character of the key is the name id itself: "name6" gives 6. A name that is not
      // found is compared as "-", the script's mark for it.
      const auto ours = find_name(font->face(), static_cast<std::uint16_t>(id[4] - '0'));
      EXPECT_EQ(ours ? escaped(*ours) : "-", o.at(id)[0]) << where << " " << id;
    }

    const auto os2 = o.count("os2") ? numbers(o.at("os2")[0]) : std::vector<long>{};
    // An override replaces weight, stretch and style, so comparing those with the OS/2 values
    // would fail for such faces.
    if (!os2.empty() && !over) {
      EXPECT_EQ(info.variant.weight.value, std::clamp<long>(os2[1], 100, 900)) << where;
      EXPECT_EQ(info.variant.stretch.value,
                FontStretch::from_width_class(static_cast<std::uint16_t>(os2[2])).value)
          << where;
      // Checked in one direction only: a set italic bit demands italic, but a clear bit proves
      // nothing, since the style can also come from elsewhere, such as the full name.
      if (os2[3] & 1) {
        EXPECT_EQ(info.variant.style, FontStyle::Italic) << where;
      }
    }
    const bool serif = !os2.empty() && os2[4] == 2 && os2[5] >= 2 && os2[5] <= 10;
    EXPECT_EQ(info.flags.has(FaceFlags::kSerif), serif) << where;
    const bool mono = o.count("post") && numbers(o.at("post")[0])[0] != 0;
    EXPECT_EQ(info.flags.has(FaceFlags::kMonospace), mono) << where;
    EXPECT_EQ(info.flags.has(FaceFlags::kMath), o.count("math") != 0) << where;

    const auto axes = o.count("axis") ? o.at("axis") : std::vector<std::string>{};
    // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(info.axes.size(), axes.size()) << where;
    for (std::size_t i = 0; i < axes.size(); ++i) {
      std::istringstream in(axes[i]);
      std::string tag;
      double lo, def, hi;
      in >> tag >> lo >> def >> hi;
      // The tag is four characters without a terminator, so the length is given explicitly.
      EXPECT_EQ(std::string(info.axes[i].tag.data(), 4), tag) << where;
      EXPECT_FLOAT_EQ(info.axes[i].min, lo) << where;
      EXPECT_FLOAT_EQ(info.axes[i].def, def) << where;
      EXPECT_FLOAT_EQ(info.axes[i].max, hi) << where;
    }
    variable += axes.empty() ? 0 : 1;

    std::vector<std::uint32_t> runs;
    for (long n : numbers(o.at("coverage")[0])) runs.push_back(static_cast<std::uint32_t>(n));
    EXPECT_EQ(info.coverage.runs(), runs) << where;

    // Metrics and MATH constants of the default instance, over units per em.
    const FontInstance inst = font->instantiate({}, {}, Abs::pt(10));
    const FontMetrics& m = inst.metrics();
    const double upem = static_cast<double>(numbers(o.at("upem")[0])[0]);
    EXPECT_EQ(m.units_per_em, upem) << where;
    if (o.count("os2m")) {
      const auto v = numbers(o.at("os2m")[0]);
      EXPECT_DOUBLE_EQ(m.ascender.get(), v[0] / upem) << where;
      EXPECT_DOUBLE_EQ(m.descender.get(), v[1] / upem) << where;
      EXPECT_DOUBLE_EQ(m.strikethrough.position.get(), v[2] / upem) << where;
      EXPECT_DOUBLE_EQ(m.strikethrough.thickness.get(), v[3] / upem) << where;
      // A stored height of zero or less is treated as unset and replaced by the ascender, and the
      // expectation mirrors that rule.
      EXPECT_DOUBLE_EQ(m.x_height.get(), v[4] > 0 ? v[4] / upem : m.ascender.get()) << where;
      EXPECT_DOUBLE_EQ(m.cap_height.get(), v[5] > 0 ? v[5] / upem : m.ascender.get()) << where;
      EXPECT_DOUBLE_EQ(m.subscript->vertical_offset.get(), -v[6] / upem) << where;
      EXPECT_DOUBLE_EQ(m.superscript->vertical_offset.get(), v[7] / upem) << where;
    }
    if (o.count("post")) {
      const auto v = numbers(o.at("post")[0]);
      EXPECT_DOUBLE_EQ(m.underline.position.get(), v[1] / upem) << where;
      EXPECT_DOUBLE_EQ(m.underline.thickness.get(), v[2] / upem) << where;
    }
    if (o.count("math")) {
      ++math;
      const auto v = numbers(o.at("math")[0]);
      const MathConstants& c = inst.math();
      // 50 numbers make up the row: 3 leading values, the 46 fields listed below, and the raise
      // percent at index 49.
      ASSERT_EQ(v.size(), 50u) << where;
      EXPECT_EQ(c.script_percent_scale_down, v[0]) << where;
      EXPECT_EQ(c.script_script_percent_scale_down, v[1]) << where;
      EXPECT_DOUBLE_EQ(c.display_operator_min_height.get(), v[2] / upem) << where;
      // The order must follow the script's row exactly, because fields are matched by position.
      // Leaving one out would shift all that come after it onto the wrong numbers.
      const Em MathConstants::*fields[] = {
          &MathConstants::axis_height,
          &MathConstants::accent_base_height,
          &MathConstants::flattened_accent_base_height,
          &MathConstants::subscript_shift_down,
          &MathConstants::subscript_top_max,
          &MathConstants::subscript_baseline_drop_min,
          &MathConstants::superscript_shift_up,
          &MathConstants::superscript_shift_up_cramped,
          &MathConstants::superscript_bottom_min,
          &MathConstants::superscript_baseline_drop_max,
          &MathConstants::sub_superscript_gap_min,
          &MathConstants::superscript_bottom_max_with_subscript,
          &MathConstants::space_after_script,
          &MathConstants::upper_limit_gap_min,
          &MathConstants::upper_limit_baseline_rise_min,
          &MathConstants::lower_limit_gap_min,
          &MathConstants::lower_limit_baseline_drop_min,
          &MathConstants::stack_top_shift_up,
          &MathConstants::stack_top_display_style_shift_up,
          &MathConstants::stack_bottom_shift_down,
          &MathConstants::stack_bottom_display_style_shift_down,
          &MathConstants::stack_gap_min,
          &MathConstants::stack_display_style_gap_min,
          &MathConstants::fraction_numerator_shift_up,
          &MathConstants::fraction_numerator_display_style_shift_up,
          &MathConstants::fraction_denominator_shift_down,
          &MathConstants::fraction_denominator_display_style_shift_down,
          &MathConstants::fraction_numerator_gap_min,
          &MathConstants::fraction_num_display_style_gap_min,
          &MathConstants::fraction_rule_thickness,
          &MathConstants::fraction_denominator_gap_min,
          &MathConstants::fraction_denom_display_style_gap_min,
          &MathConstants::skewed_fraction_horizontal_gap,
          &MathConstants::skewed_fraction_vertical_gap,
          &MathConstants::overbar_vertical_gap,
          &MathConstants::overbar_rule_thickness,
          &MathConstants::overbar_extra_ascender,
          &MathConstants::underbar_vertical_gap,
          &MathConstants::underbar_rule_thickness,
          &MathConstants::underbar_extra_descender,
          &MathConstants::radical_vertical_gap,
          &MathConstants::radical_display_style_vertical_gap,
          &MathConstants::radical_rule_thickness,
          &MathConstants::radical_extra_ascender,
          &MathConstants::radical_kern_before_degree,
          &MathConstants::radical_kern_after_degree,
      };
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        // The three values checked above come first, hence 3 + i: field 0, axis_height, is v[3],
        // and field 45, radical_kern_after_degree, is v[48].
        EXPECT_DOUBLE_EQ((c.*fields[i]).get(), v[3 + i] / upem) << where << " field " << i;
      }
      // The table stores a whole percent and the constant is a fraction, so 65 becomes 0.65 and is
      // not divided by units per em.
      EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent, v[49] / 100.0) << where;
    }
  }
  EXPECT_GE(math, 5u);
  EXPECT_GE(overridden, 10u);  // Latin Modern's optical sizes
  EXPECT_GE(variable, 3u);
  EXPECT_GT(compared, 100u);
}

}  // namespace
}  // namespace morvane::library::text
