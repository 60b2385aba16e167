/*
 * Checks the line metrics and math constants that a font instance derives from its tables, in em
 * units. Crafted fonts cover stored values, the fallbacks used when tables are absent or hold
 * zero, and math tables cut short. Metrics of a variable font are compared with static instances
 * of the same font, whose numbers come from a Python script run once. The final test calls math()
 * from several threads and expects a single computation.
 */
#include "morvane/library/text/metrics.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "morvane/library/text/font.hpp"
#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

FontInstance instance_of(const std::string& file) {
  auto font = Font::make(Bytes::from(testing::read_file(testing::crafted(file))), 0);
  EXPECT_TRUE(font) << file;
  return font->instantiate({}, {}, Abs::pt(10));
}

TEST(FontMetrics, TypoValuesAndPositiveHeights) {
  const FontMetrics& m = instance_of("metrics-2048.ttf").metrics();
  EXPECT_EQ(m.units_per_em, 2048);
  EXPECT_DOUBLE_EQ(m.ascender.get(), 1638.0 / 2048);
  EXPECT_DOUBLE_EQ(m.cap_height.get(), m.ascender.get());  // 0 is not greater than 0
  EXPECT_DOUBLE_EQ(m.x_height.get(), 1096.0 / 2048);
  EXPECT_DOUBLE_EQ(m.descender.get(), -200.0 / 2048);
  ASSERT_TRUE(m.subscript && m.superscript);
  // The subscript offset changes sign on reading, so that both offsets count upward from the
  // baseline.
  EXPECT_DOUBLE_EQ(m.subscript->vertical_offset.get(), -150.0 / 2048);
  EXPECT_DOUBLE_EQ(m.superscript->vertical_offset.get(), 477.0 / 2048);
}

TEST(FontMetrics, FallBacksWithoutTables) {
  struct Case {
    const char* file;
    double strike_pos, strike_thick, under_pos, under_thick;
    bool scripts;
  };
  // Without either table the fixed defaults apply. A stored zero is a value and not a gap:
  // text-metrics.ttf keeps a strikethrough of 0.0 where a font without OS/2 gets 0.25. Sub- and
  // superscript metrics exist only when there is an OS/2 table.
  const Case cases[] = {
      {"no-os2.ttf", 0.25, 0.04, 0.0, 0.04, false},  // the post table's thickness serves both
      {"no-os2-no-post.ttf", 0.25, 0.06, -0.2, 0.06, false},
      {"text-metrics.ttf", 0.0, 0.0, 0.0, 0.05, true},
  };
  for (const auto& c : cases) {
    const FontMetrics& m = instance_of(c.file).metrics();
    EXPECT_DOUBLE_EQ(m.strikethrough.position.get(), c.strike_pos) << c.file;
    EXPECT_DOUBLE_EQ(m.strikethrough.thickness.get(), c.strike_thick) << c.file;
    EXPECT_DOUBLE_EQ(m.underline.position.get(), c.under_pos) << c.file;
    EXPECT_DOUBLE_EQ(m.underline.thickness.get(), c.under_thick) << c.file;
    // The overline has no values of its own: it sits 0.1 em above the cap height and borrows the
    // underline's thickness.
    EXPECT_DOUBLE_EQ(m.overline.position.get(), m.cap_height.get() + 0.1) << c.file;
    EXPECT_DOUBLE_EQ(m.overline.thickness.get(), m.underline.thickness.get()) << c.file;
    EXPECT_EQ(m.subscript.has_value(), c.scripts) << c.file;
    EXPECT_EQ(m.superscript.has_value(), c.scripts) << c.file;
  }
  const FontMetrics& bare = instance_of("no-os2.ttf").metrics();
  EXPECT_DOUBLE_EQ(bare.ascender.get(), 0.8);  // hhea
  // With no OS/2 table, cap height and x-height both fall back to the ascender.
  EXPECT_DOUBLE_EQ(bare.cap_height.get(), 0.8);
  EXPECT_DOUBLE_EQ(bare.x_height.get(), 0.8);
}

// fontTools' reading of the instancer's static instances of the crafted variable font:
// per weight, the numbers of its "os2m" and "post" lines. Read once per test binary.
const std::map<int, std::map<std::string, std::vector<double>>>& static_instances() {
  static const auto out = [] {
    std::map<int, std::map<std::string, std::vector<double>>> read;
    std::string cmd = std::string(MORVANE_PYTHON) + " " + MORVANE_TEXT_TEST_DIR + "/read_fonts.py";
    for (int w : {250, 600, 900})
      cmd += " '" + testing::crafted("mvar-" + std::to_string(w) + ".ttf").string() + "'";
    // Error output is dropped, so a script that fails shows up only as an empty map, which the
    // size check in the test below catches.
    cmd += " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return read;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
    std::istringstream in(text);
    int weight = 0;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      if (key == "face") {
        // A "face" line sets the weight under which the following lines are filed. From
        // "mvar-250.ttf" the text after the 5 characters of "mvar-" is "250.ttf", and stoi stops
        // at the dot.
        const auto at = line.find("mvar-");
        weight = std::stoi(line.substr(at + 5));
      } else if (key == "os2m" || key == "post") {
        for (double v; words >> v;) read[weight][key].push_back(v);
      }
    }
    return read;
  }();
  return out;
}

TEST(FontMetrics, VariedByMvarAsTheStaticInstance) {
  auto font = Font::make(Bytes::from(testing::read_file(testing::crafted("mvar.ttf"))), 0);
  ASSERT_TRUE(font);
  ASSERT_EQ(static_instances().size(), 3u);
  for (const auto& [weight, want] : static_instances()) {
    const FontMetrics& m =
        font->instantiate({}, {{Tag::of("wght"), static_cast<float>(weight)}}, Abs::pt(10))
            .metrics();
    const auto& os2 = want.at("os2m");
    const auto& post = want.at("post");
    // The order is ascender, descender, strikethrough position and thickness, x-height, cap
    // height, subscript offset and superscript offset. The row must match what the script prints.
    ASSERT_EQ(os2.size(), 8u);
    ASSERT_EQ(post.size(), 3u);
    const double upem = m.units_per_em;
    // EXPECT_DOUBLE_EQ allows a difference of 4 ULPs only, so a varied metric has to land on the
    // same font unit value as the static file.
    EXPECT_DOUBLE_EQ(m.ascender.get(), os2[0] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.descender.get(), os2[1] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.strikethrough.position.get(), os2[2] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.strikethrough.thickness.get(), os2[3] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.x_height.get(), os2[4] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.cap_height.get(), os2[5] / upem) << weight;
    ASSERT_TRUE(m.subscript && m.superscript);
    EXPECT_DOUBLE_EQ(m.subscript->vertical_offset.get(), -os2[6] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.superscript->vertical_offset.get(), os2[7] / upem) << weight;
    // The underline values start at index 1, since the first number of the "post" line is the
    // fixed-pitch field.
    EXPECT_DOUBLE_EQ(m.underline.position.get(), post[1] / upem) << weight;
    EXPECT_DOUBLE_EQ(m.underline.thickness.get(), post[2] / upem) << weight;
  }
  // At the default coordinates the stored values stand.
  const FaceVariant thin{FontStyle::Normal, FontWeight{100}, FontStretch{1000}};
  const FontInstance thin_inst = font->instantiate(thin, {}, Abs::pt(10));
  const FontMetrics& light = thin_inst.metrics();
  EXPECT_DOUBLE_EQ(light.ascender.get(), 760.0 / light.units_per_em);
}

TEST(MathConstants, FallBackSetOfATextFont) {
  const MathConstants& c = instance_of("text-metrics.ttf").math();
  EXPECT_DOUBLE_EQ(c.axis_height.get(), 0.25);
  EXPECT_DOUBLE_EQ(c.subscript_top_max.get(), 0.4);
  EXPECT_DOUBLE_EQ(c.stack_gap_min.get(), 0.15);
  EXPECT_DOUBLE_EQ(c.stack_display_style_gap_min.get(), 0.35);
  EXPECT_DOUBLE_EQ(c.radical_vertical_gap.get(), 0.0625);
  EXPECT_DOUBLE_EQ(c.radical_display_style_vertical_gap.get(), 0.175);
  EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent, 0.6);
  // The two scale-downs are whole percents, 70 and 50, whereas the degree raise above is held as a
  // fraction, 0.6.
  EXPECT_EQ(c.script_percent_scale_down, 70);
  EXPECT_EQ(c.script_script_percent_scale_down, 50);
  EXPECT_DOUBLE_EQ(c.flattened_accent_base_height.get(), 0.7);
  EXPECT_DOUBLE_EQ(c.subscript_shift_down.get(), 0.0);  // ySubscriptYOffset 0, negated
  EXPECT_DOUBLE_EQ(c.space_width.get(), 0.25);          // the space glyph's advance
  EXPECT_DOUBLE_EQ(c.radical_kern_after_degree.get(), -10.0 / 18);
  const MathConstants& bare = instance_of("no-os2-no-post.ttf").math();
  // With no OS/2 table to supply script offsets, fixed values stand in.
  EXPECT_DOUBLE_EQ(bare.subscript_shift_down.get(), -0.2);
  EXPECT_DOUBLE_EQ(bare.superscript_shift_up.get(), 0.5);
}

TEST(MathConstants, ReadAndCutTables) {
  // The crafted table: scale-downs 80 and 60, delimitedSubFormulaMinHeight 1300,
  // displayOperatorMinHeight 1500, records 12..100 hold 10, 20, ... 230, records
  // 120..208 hold 300, 302, ... 344, and the raise percent is 65.
  const MathConstants& full = instance_of("math-full.ttf").math();
  EXPECT_EQ(full.script_percent_scale_down, 80);
  EXPECT_EQ(full.script_script_percent_scale_down, 60);
  EXPECT_DOUBLE_EQ(full.display_operator_min_height.get(), 1.5);
  EXPECT_DOUBLE_EQ(full.axis_height.get(), 0.01);
  EXPECT_DOUBLE_EQ(full.superscript_baseline_drop_max.get(), 0.1);
  EXPECT_DOUBLE_EQ(full.stack_display_style_gap_min.get(), 0.23);
  EXPECT_DOUBLE_EQ(full.fraction_numerator_shift_up.get(), 0.3);
  EXPECT_DOUBLE_EQ(full.radical_kern_after_degree.get(), 0.344);
  EXPECT_DOUBLE_EQ(full.radical_degree_bottom_raise_percent, 0.65);

  // 1.3 em corresponds to the 1300 of delimitedSubFormulaMinHeight, whereas math-full.ttf gives
  // the 1500 of displayOperatorMinHeight.
  EXPECT_DOUBLE_EQ(instance_of("math-cambria.ttf").math().display_operator_min_height.get(), 1.3);

  // Records are 4 bytes long, so the tenth, superscript_baseline_drop_max, fills bytes 48 to 51
  // and is the last one a table of 52 bytes holds. Everything after it reads as zero, while the
  // scale-downs at the front survive.
  const MathConstants& cut52 = instance_of("math-52.ttf").math();
  EXPECT_DOUBLE_EQ(cut52.superscript_baseline_drop_max.get(), 0.1);
  EXPECT_DOUBLE_EQ(cut52.sub_superscript_gap_min.get(), 0.0);
  EXPECT_DOUBLE_EQ(cut52.radical_rule_thickness.get(), 0.0);
  EXPECT_DOUBLE_EQ(cut52.radical_degree_bottom_raise_percent, 0.0);
  EXPECT_EQ(cut52.script_percent_scale_down, 80);
  // Two bytes less split the record at 48, and a split record counts as zero even though its value
  // comes first. The one at 44 is whole and gives 90 / 1000.
  const MathConstants& cut50 = instance_of("math-50.ttf").math();
  EXPECT_DOUBLE_EQ(cut50.superscript_bottom_min.get(), 0.09);
  EXPECT_DOUBLE_EQ(cut50.superscript_baseline_drop_max.get(), 0.0);
}

TEST(MathConstants, ComputedOnceForConcurrentFirstCalls) {
  // A font of its own, so that no earlier test filled this instance's cell.
  std::string bytes = testing::read_file(testing::crafted("math-full.ttf"));
  bytes += std::string(4, '\0');  // other content, another instance
  auto font = Font::make(Bytes::from(bytes), 0);
  ASSERT_TRUE(font);
  const FontInstance inst = font->instantiate({}, {}, Abs::pt(10));
  const std::size_t before = math_constants_computed();
  // Sized before the threads start, so each writes an element of its own and the vector never
  // reallocates under them.
  std::vector<const MathConstants*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &inst.math(); });
  // Joining comes before the counter and the pointers are read, which makes the threads' writes
  // visible here.
  for (auto& t : threads) t.join();
  EXPECT_EQ(math_constants_computed() - before, 1u);
  // Equal addresses show that the callers share one object and do not just hold equal copies.
  for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace morvane::library::text
