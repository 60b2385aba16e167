// Variable faces embedded as static instances: every axis pinned, widths and outlines the
// instance's, one font and name per instance.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "state.hpp"
#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::run;

// Both tests read this face from disk and also hand its path to the shaper and to the fontTools
// script, and they skip when it cannot be read.
constexpr const char* kInterVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

// Pins the weight axis alone. The result is empty if the face can't be loaded, so a caller checks
// it before use unless the same data has already loaded.
std::optional<Font> at_weight(const pdfw_test::Bytes& data, float weight) {
  return Font::from_data(data, 0, {{{'w', 'g', 'h', 't'}, weight}});
}

TEST(PdfInstances, EachInstanceIsItsOwnNamedFont) {
  const auto data = pdfw_test::read_file(kInterVariable);
  if (!data) GTEST_SKIP() << "fonts-inter-variable is not installed";
  const struct {
    float weight;
    const char* name;
  } cases[] = {
      {100, "Inter_100wght"},  {400, "Inter"},  // the default instance keeps the face's own name
      {650, "Inter_650wght"},  {900, "Inter_900wght"},
      {1200, "Inter_900wght"},  // outside the axis: clamped
      {-50, "Inter_100wght"},  {650.25f, "Inter_650.25wght"},
  };
  for (const auto& c : cases) {
    const auto font = at_weight(data, c.weight);
    ASSERT_TRUE(font) << c.weight;
    EXPECT_EQ(font->postscript_name(), c.name) << c.weight;
  }
  // No coordinates at all is the default instance, and a coordinate for an axis the face
  // lacks changes nothing.
  for (const std::vector<VariationCoordinate>& coords :
       {std::vector<VariationCoordinate>{},
        std::vector<VariationCoordinate>{{{'w', 'd', 't', 'h'}, 75}}}) {
    // Both lists must still give one stored coordinate: an empty list has the weight axis filled
    // in, and the unknown width axis is dropped rather than added.
    const auto font = Font::from_data(data, 0, coords);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->postscript_name(), "Inter");
    EXPECT_EQ(detail::Access::font(*font).coordinates.size(), 1u);
  }
  // Shaped once from the variable face. The glyph ids serve every weight, because an instance
  // changes outlines and advances but not glyph numbering.
  const auto glyphs = pdfw_test::shape(kInterVariable, "Wave", 12);
  ASSERT_FALSE(glyphs.empty());
  // Clamping has to reach the metrics as well as the name, so 1200 measures like 900, while 100
  // must be narrower than 900.
  EXPECT_EQ(at_weight(data, 1200)->advance(glyphs[0].id),
            at_weight(data, 900)->advance(glyphs[0].id));
  EXPECT_LT(at_weight(data, 100)->advance(glyphs[0].id),
            at_weight(data, 900)->advance(glyphs[0].id));

  Document doc;
  ASSERT_TRUE(doc.start_page({200, 200}));
  doc.surface().set_fill(pdfw_test::solid(0, 0, 0));
  // Four weights of one face on a single page, at y 30, 60, 90 and 120, so the writer has to keep
  // their fonts apart.
  float y = 30;
  for (const float w : {100.0f, 400.0f, 650.0f, 900.0f}) {
    doc.surface().draw_glyphs({10, y}, glyphs, *at_weight(data, w), "Wave", 12);
    y += 30;
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  // Without pdffonts the test ends here as passed, with the names, metrics and finished document
  // already checked.
  if (!pdfw_test::have("pdffonts")) return;
  const auto file = pdfw_test::write_temp("instances.pdf", *bytes);
  const auto listed = run("pdffonts '" + file.string() + "'").output;
  std::set<std::string> names;
  std::istringstream lines(listed);
  // The three yes columns mean embedded, subset and with a Unicode map. Only such rows count, each
  // by its name up to the first space.
  for (std::string line; std::getline(lines, line);)
    if (line.find("yes yes yes") != std::string::npos) names.insert(line.substr(0, line.find(' ')));
  EXPECT_EQ(names.size(), 4u) << listed;
  // The plus sign ends the subset tag and the trailing space ends the name, so "+Inter " cannot
  // match "+Inter_100wght ".
  for (const char* n : {"+Inter ", "+Inter_100wght ", "+Inter_650wght ", "+Inter_900wght "})
    EXPECT_NE(listed.find(n), std::string::npos) << n << "\n" << listed;
}

// The embedded programs carry no variation data, and their outlines and advances are
// those fontTools' instancer makes of the same face.
TEST(PdfInstances, ProgramsAreTheStaticInstances) {
  const auto data = pdfw_test::read_file(kInterVariable);
  if (!data) GTEST_SKIP() << "fonts-inter-variable is not installed";
  if (run("/usr/bin/python3 -c 'import fontTools.varLib.instancer'").status != 0)
    GTEST_SKIP() << "fontTools is missing";
  const auto glyphs = pdfw_test::shape(kInterVariable, "Quartz fjord wave 0123 ÀÉ", 12);
  // Glyph ids map to empty text, since only outlines and widths are compared. A repeated glyph
  // fails to insert, so ids 5, 9, 5 would give "5,9,"; Python accepts the trailing comma.
  std::map<std::uint16_t, std::string> used;
  std::string gids;
  for (const auto& g : glyphs)
    if (used.emplace(g.id, "").second) gids += std::to_string(g.id) + ",";
  const auto dir = pdfw_test::temp_dir();
  // Outlines are compared with components decomposed, allowing one font unit of rounding per
  // coordinate. Lengths are compared first because zip stops at the shorter list. The reference is
  // cut to the used glyphs before instancing, and retain_gids keeps their numbers so one id finds
  // the same glyph in both fonts.
  std::string script =
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.varLib import instancer\n"
      "from fontTools.pens.recordingPen import DecomposingRecordingPen\n"
      "def outline(f, gid):\n"
      "  gs = f.getGlyphSet(); pen = DecomposingRecordingPen(gs)\n"
      "  gs[f.getGlyphOrder()[gid]].draw(pen); return pen.value\n"
      "def near(a, b):\n"
      "  if len(a) != len(b): return False\n"
      "  for (o1, p1), (o2, p2) in zip(a, b):\n"
      "    if o1 != o2 or len(p1) != len(p2): return False\n"
      "    for q1, q2 in zip(p1, p2):\n"
      "      if abs(q1[0] - q2[0]) > 1 or abs(q1[1] - q2[1]) > 1: return False\n"
      "  return True\n"
      "bad = []\n"
      "from fontTools import subset\n"
      "orig = TTFont('" +
      std::string(kInterVariable) +
      "')\n"
      "opts = subset.Options(); opts.retain_gids = True; opts.layout_features = []\n"
      "cut = subset.Subsetter(opts); cut.populate(gids=[" +
      gids + "]); cut.subset(orig)\n";
  for (const float w : {100.0f, 650.0f, 900.0f}) {
    const auto font = at_weight(data, w);
    ASSERT_TRUE(font);
    const auto program = detail::font_program(detail::Access::font(*font), used, false);
    ASSERT_TRUE(program->error.empty()) << program->error;
    const auto path = dir / ("w" + std::to_string(static_cast<int>(w)) + ".ttf");
    // The temporary stream closes at the end of the statement, so the program is fully on disk
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << program->program;
    const std::string ws = std::to_string(static_cast<int>(w));
    script += "sub = TTFont('" + path.string() + "')\n";
    script += "if 'fvar' in sub or 'gvar' in sub: bad.append('" + ws + " varies')\n";
    // The instancer works on a copy by default, which lets each weight start again from the same
    // cut face.
    script += "ref = instancer.instantiateVariableFont(orig, {'wght': " + ws + "})\n";
    for (const auto& [g, t] : used) {
      const std::string id = std::to_string(g);
      script += "if not near(outline(sub, " + id + "), outline(ref, " + id + ")): bad.append('" +
                ws + " outline " + id + "')\n";
      // The width checked is the one the font object reports, not the one stored in the embedded
      // program.
      script += "if abs(ref['hmtx'][ref.getGlyphOrder()[" + id + "]][0] - " +
                std::to_string(font->advance(g)) + ") > 1: bad.append('" + ws + " width " + id +
                "')\n";
    }
  }
  script += "print(' '.join(bad) or 'ok')\n";
  std::ofstream(dir / "check.py") << script;
  const auto checked = run("/usr/bin/python3 '" + (dir / "check.py").string() + "'");
  // Mismatches are printed by weight and glyph id. A script that stops on an exception never
  // prints ok, so that fails too.
  EXPECT_EQ(checked.output, "ok\n") << checked.output;
}

}  // namespace
