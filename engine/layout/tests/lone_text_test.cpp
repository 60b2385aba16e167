// The width and the line of a lone text found without laying it out, against its
// laid-out frame: over faces, sizes, directions, paragraph and text settings and texts of
// numbers; what an observer of paragraph layout sees of the line; and the chains and
// texts they leave to layout.
#include <string>
#include <utility>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/generated/text.hpp"
#include "par_probe.hpp"

namespace morvane::layout::par::testing {

namespace {

Frame laid_out(library::Engine& engine, const Content& text, const StyleChain& styles) {
  const library::Region region{library::Size{Abs::inf(), Abs::inf()},
                               library::Axes<bool>{false, false}};
  auto frame = layout_frame(engine, text, library::Locator::root(), styles, region);
  EXPECT_TRUE(frame.has_value());
  return frame ? std::move(*frame) : Frame();
}

Abs laid_out_width(library::Engine& engine, const Content& text, const StyleChain& styles) {
  return laid_out(engine, text, styles).width();
}

std::vector<std::filesystem::path> font_dirs() {
  return {std::filesystem::path(QUARNEL_BINARY_DIR) / "engine/library/text/test-fonts/shaping",
          "/usr/share/fonts/truetype/dejavu", "/usr/share/texmf/fonts/opentype/public/lm-math"};
}

// Texts a numbering may give: digits, letters, numerals of other scripts, prefixes and
// suffixes with spaces and punctuation that hangs, a ligature, break opportunities; and
// digits, a word, a space at the end, a lone right-to-left letter, a combining mark, a
// tab and a run the shaper gives no glyph.
const std::vector<std::string> kTexts = {
    "1",          "0",    "1.2",      "10.4.1",        "IV.",     "Chapter 3:", "(a)",
    "A.1 ",       " 1",   "1-",       "\u4E00\u3001",  "١٢.٣",    "fi1",        "x\u00ADy",
    "1\u200B2.3", "«1»",  "1.\u00A0", "\u05D0.\u05D1", "ǅ1",      "1 — 2",      "S",
    "2027",       "Word", "9 ",       "\u05D0",        "e\u0301", "1\t2",       "\u200D",
};

}  // namespace

TEST(LoneText, WidthIsThatOfTheLaidOutFrameAcrossSettingsAndTexts) {
  const std::vector<std::string> settings = {
      "",
      "#set text(font: \"DejaVu Sans\", size: 13pt)",
      "#set text(font: \"DejaVu Serif\", weight: \"bold\", size: 17.3pt)",
      "#set text(font: \"DejaVu Sans Mono\", tracking: 0.7pt, spacing: 140%)",
      "#set text(font: \"DejaVu Sans\", dir: rtl)",
      "#set text(font: \"DejaVu Sans\", lang: \"ar\")",
      "#set text(font: \"DejaVu Sans\", lang: \"ja\")",
      "#set text(font: \"DejaVu Sans\", number-type: \"old-style\", kerning: false)",
      "#set text(font: \"Latin Modern Math\", size: 9pt)",
      "#set text(font: \"Filler\")",
      "#set text(font: \"Gappy\", fallback: false)",
      "#set par(justify: true, hanging-indent: 2em, first-line-indent: (amount: 1em, all: true))",
      "#set par(linebreaks: \"optimized\")\n#set align(center)",
      "#set align(right)\n#set text(overhang: false, font: \"DejaVu Sans\")",
      "#set text(font: \"DejaVu Sans\", hyphenate: true, lang: \"de\")",
      "#show heading: set text(red)\n#show <x>: set text(blue)\n#set text(font: \"DejaVu Sans\")",
  };
  for (const std::string& setting : settings) {
    with_paragraph(
        setting + "\nWords.\n", font_dirs(),
        [&](library::Engine& engine, const PreparedPar&, const StyleChain& styles) {
          for (const std::string& s : kTexts) {
            const Content text = text_of(s);
            const auto fast = rules::lone_text_width(engine, text, styles);
            ASSERT_TRUE(fast.has_value()) << setting << " / " << s;
            ASSERT_TRUE(fast->has_value()) << setting << " / " << s;
            EXPECT_EQ((**fast).to_raw(), laid_out_width(engine, text, styles).to_raw())
                << setting << " / " << s;
            // The line, put where the flow puts a paragraph's only line, is the
            // laid-out frame item for item.
            auto line = rules::lone_text_line(engine, text, styles, library::Locator::root());
            ASSERT_TRUE(line.has_value()) << setting << " / " << s;
            ASSERT_TRUE(line->has_value()) << setting << " / " << s;
            Frame placed = Frame::soft((**line).size());
            if ((**line).baseline()) placed.set_baseline(*(**line).baseline());
            placed.push_frame(library::Point{}, std::move(**line));
            EXPECT_TRUE(placed == laid_out(engine, text, styles)) << setting << " / " << s;
            // Every setting finds a face for digits: the widths compared are real.
            if (s == "10.4.1") {
              EXPECT_GT((**fast).to_raw(), 0.0) << setting;
            }
          }
        });
  }
}

// What an observer of paragraph layout's lines records of a paragraph.
struct Seen {
  std::string text;
  double width = 0;
  std::uint64_t first_span = 0;
  std::vector<std::pair<std::size_t, std::size_t>> bounds;
  std::vector<double> natural;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

void record(const PreparedPar& prepared, const std::vector<Line>& lines, Abs width) {
  Seen seen{std::string(prepared.prep.text), width.to_raw(), 0, {}, {}};
  for (const auto& pair : prepared.children)
    if ((seen.first_span = pair.content->span().into_raw()) != 0) break;
  for (const Line& l : lines) {
    seen.bounds.emplace_back(l.start, l.end);
    seen.natural.push_back(l.width.to_raw());
  }
  g_seen.push_back(std::move(seen));
}

TEST(LoneText, TheLineIsObservedAsParagraphLayoutWouldObserveIt) {
  // Settings of this test alone, so that no paragraph laid out before is taken from the
  // cache unobserved.
  const std::vector<std::string> settings = {
      "#set text(font: \"DejaVu Sans\", size: 12.25pt)",
      "#set text(font: \"DejaVu Sans\", size: 12.25pt, dir: rtl)",
      "#set text(size: 12.25pt)\n#set par(justify: true, hanging-indent: 1.25em)",
  };
  set_line_observer(record);
  for (const std::string& setting : settings) {
    with_paragraph(setting + "\nWords.\n", font_dirs(),
                   [&](library::Engine& engine, const PreparedPar&, const StyleChain& styles) {
                     for (const std::string& s : kTexts) {
                       const Content text = text_of(s);
                       g_seen.clear();
                       (void)laid_out(engine, text, styles);
                       const std::vector<Seen> slow = std::move(g_seen);
                       g_seen.clear();
                       const auto line =
                           rules::lone_text_line(engine, text, styles, library::Locator::root());
                       ASSERT_TRUE(line && line->has_value()) << setting << " / " << s;
                       ASSERT_EQ(slow.size(), 1u) << setting << " / " << s;
                       EXPECT_TRUE(g_seen == slow) << setting << " / " << s;
                     }
                   });
  }
  set_line_observer(nullptr);
}

TEST(LoneText, RulesThatMayReachTextAndBreakingTextsAreLeftToLayout) {
  const struct {
    const char* setting;
    const char* text;
  } cases[] = {
      {"#show \"1\": set text(red)", "1.2"},
      {"#show regex(\"\\\\d\"): it => [x]", "1"},
      {"#show text: set text(blue)", "1"},
      {"#show par: set text(size: 20pt)", "1"},
      {"#show heading.where(level: 1).or(text): it => it", "1"},
      {"", ""},
      {"", "1\n2"},
      {"", "1\u20282"},
      {"#set par.line(numbering: \"1\")", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    with_paragraph(std::string(c.setting) + "\nWords.\n", font_dirs(),
                   [&](library::Engine& engine, const PreparedPar&, const StyleChain& styles) {
                     const auto fast = rules::lone_text_width(engine, text_of(c.text), styles);
                     EXPECT_FALSE(fast.has_value()) << c.setting << " / " << c.text;
                     const auto line = rules::lone_text_line(engine, text_of(c.text), styles,
                                                             library::Locator::root());
                     EXPECT_FALSE(line.has_value()) << c.setting << " / " << c.text;
                   });
  }
}

}  // namespace morvane::layout::par::testing
