// A repeated run of text, the dots of a contents line, becomes one run whose glyphs stand
// where the copies would have stood.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morvane/layout/repeat.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/text.hpp"
#include "par_probe.hpp"

namespace morvane::layout::par::testing {

namespace {

std::vector<std::filesystem::path> font_dirs() { return {"/usr/share/fonts/truetype/dejavu"}; }

}  // namespace

TEST(Leader, ARepeatedRunIsOneRunWithItsGlyphsWhereTheCopiesWere) {
  struct Case {
    const char* name;
    const char* body;
    double width_pt;
    double gap_em;
    bool justify;
    const char* settings = "";
  };
  const Case cases[] = {
      {"dots with a gap, justified", ".", 200, 0.15, true},
      // As many copies as in a point less, spread further apart: the run made for the
      // narrower line is not the one for this.
      {"dots a point wider, justified", ".", 201, 0.15, true},
      {"a character of two bytes, not justified", "\u00B7", 150, 0, false},
      {"two characters a copy", ". ", 120, 0.3, true},
      // Each copy carries the same line-number marker: it is kept once.
      {"dots in numbered lines", ".", 200, 0.15, true, "#set par.line(numbering: \"1\")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_paragraph(
        std::string(c.settings) + "#set text(font: \"DejaVu Sans\")\nWords.\n", font_dirs(),
        [&](library::Engine& engine, const PreparedPar&, const StyleChain& styles) {
          const library::Region loose{library::Size{Abs::inf(), Abs::inf()}, {false, false}};
          const Content body = text_of(c.body);
          auto piece = layout_frame(engine, body, library::Locator::root(), styles, loose);
          ASSERT_TRUE(piece.has_value());
          // The piece's one run, and the tags beside it.
          std::size_t text_at = 0, tags = 0;
          for (std::size_t i = 0; i < piece->items().size(); ++i) {
            if (std::holds_alternative<library::TagItem>(piece->items()[i].second.v))
              ++tags;
            else
              text_at = i;
          }
          ASSERT_EQ(piece->items().size(), tags + 1);
          EXPECT_EQ(tags != 0, *c.settings != 0);
          const auto& placed = piece->items()[text_at];
          const auto& one = *std::get<library::TextItem>(placed.second.v).text;
          const Abs size = one.size;

          library::RepeatElem r;
          r.body = body;
          r.gap = library::Length{0, c.gap_em};
          r.justify = c.justify;
          const Content elem = Content::make(std::move(r));
          const library::Region region{library::Size{Abs::pt(c.width_pt), Abs::inf()},
                                       {false, false}};
          auto frame = layout_repeat(elem, engine, library::Locator::root(), styles, region);
          ASSERT_TRUE(frame.has_value());
          const RepeatPlan plan =
              plan_repeat(Abs::pt(c.width_pt), piece->width(), Abs::raw(c.gap_em * size.to_raw()),
                          c.justify, library::ResolvedAlignment::Start);
          ASSERT_GE(plan.copies, 2u);

          ASSERT_EQ(frame->items().size(), tags + 1);
          const auto& [at, item] = frame->items()[text_at];
          const auto& run = *std::get<library::TextItem>(item.v).text;
          std::string text;
          for (std::size_t i = 0; i < plan.copies; ++i) text += c.body;
          EXPECT_EQ(run.text, text);
          ASSERT_EQ(run.glyphs.size(), one.glyphs.size() * plan.copies);
          EXPECT_EQ(at.y.to_raw(), placed.first.y.to_raw());
          // Each copy's glyphs start where the copy itself would have been placed, and
          // cover their own bytes of the text.
          double pen = at.x.to_raw();
          for (std::size_t i = 0; i < plan.copies; ++i) {
            const double expected = (plan.first + plan.step * static_cast<double>(i)).to_raw() +
                                    placed.first.x.to_raw();
            EXPECT_NEAR(pen, expected, 1e-9) << "copy " << i;
            for (std::size_t k = 0; k < one.glyphs.size(); ++k) {
              const auto& g = run.glyphs[i * one.glyphs.size() + k];
              EXPECT_EQ(g.range.first, one.glyphs[k].range.first + i * one.text.size());
              EXPECT_EQ(g.range.second, one.glyphs[k].range.second + i * one.text.size());
              pen += g.x_advance.get() * size.to_raw();
            }
          }
          EXPECT_NEAR(frame->width().to_pt(), c.width_pt, 1e-9);
        });
  }
}

}  // namespace morvane::layout::par::testing
