// Where paragraphs break and how their lines come out: break opportunities (with the
// Unicode line-break test file as the segmenter's oracle), hyphenation, line
// construction, both breakers and finalisation into frames.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "morvane/layout/lines.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/utils/utf8.hpp"
#include "paragraph_probe.hpp"

namespace morvane::layout::par::testing {

namespace {

using library::Abs;
using shaping::ShapedText;

// ICU 72 keeps a hyphen-minus with what follows in 8 rows, a comma in 4 and a full stop
// with a digit in 10, where Unicode 15's file breaks.
constexpr std::size_t kIcuLineBreakDifferences = 22;
// Rows of the same file the Chinese and Japanese segmenter breaks otherwise than the
// default one: before a small kana, the prolonged sound mark, the wave dash or the
// double hyphen.
constexpr std::size_t kCjLineBreakDifferences = 96;

const std::vector<std::filesystem::path> kFonts = {"/usr/share/fonts/truetype/dejavu"};

std::string listed(const std::vector<Breakpoint>& bs) {
  std::string out;
  for (const Breakpoint& b : bs) {
    if (!out.empty()) out += ' ';
    out += std::to_string(b.end);
    switch (b.kind) {
      case BreakKind::Normal:
        out += 'N';
        break;
      case BreakKind::Mandatory:
        out += 'M';
        break;
      case BreakKind::Hyphen:
        out += "H" + std::to_string(b.before) + "/" + std::to_string(b.after);
        break;
    }
  }
  return out;
}

// The first paragraph of `source` (in DejaVu Sans), its opportunities listed.
std::string opportunities(const std::string& source) {
  std::string out;
  with_paragraph(
      "#set text(font: \"DejaVu Sans\")\n" + source, kFonts,
      [&](library::Engine&, const PreparedPar& p, auto&) { out = listed(breakpoints(p.prep)); });
  return out;
}

// The first paragraph of `source` handed to `check` with its engine.
void paragraph(const std::string& source,
               const std::function<void(library::Engine&, const Preparation&)>& check) {
  with_paragraph("#set text(font: \"DejaVu Sans\")\n" + source, kFonts,
                 [&](library::Engine& e, const PreparedPar& p, auto&) { check(e, p.prep); });
}

std::string entry_texts(const Line& l) {
  std::string out;
  for (const LineEntry& e : l.items) {
    out += '[';
    if (const ShapedText* t = e.text()) {
      for (const auto& g : t->glyphs.kept()) utils::append_utf8(out, g.c);
    } else {
      out += '*';
    }
    out += ']';
  }
  return out;
}

std::string line_texts(const Preparation& p, const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) {
    if (!out.empty()) out += '|';
    out += p.text.substr(l.start, l.end - l.start);
  }
  return out;
}
}  // namespace

TEST(BreakOpportunities, FollowTheSegmenterAddressesAndHyphenation) {
  struct Row {
    const char* name;
    const char* source;
    const char* expected;
  };
  const Row rows[] = {
      {"after a space, mandatory at the end", "a b", "2N 3M"},
      {"a newline is mandatory", "#\"a\\nb\"", "2M 3M"},
      {"slashes, full stop, letters and digits in an address", "#\"http://ab.cd/e/f9\"",
       "7N 10N 13N 15N 16N 17M"},
      {"never after an open bracket", "#\"http://a(bc)d\"", "7N 8N 12N 13M"},
      {"a long piece breaks after each character", "#\"http://abcdefghijklmnopqrst/x\"",
       "7N 8N 9N 10N 11N 12N 13N 14N 15N 16N 17N 18N 19N 20N 21N 22N 23N 24N 25N 26N 27N 28N 29M"},
      {"www. starts an address", "#\"www.ab.cd\"", "4N 7N 9M"},
      {"WWW. does not", "#\"WWW.AB.CD\"", "9M"},
      {"hyphenation points with letter counts", "#set text(hyphenate: true)\nhyphenation",
       "2H2/9 6H6/5 11M"},
      {"a word with an apostrophe stays whole", "#set text(hyphenate: true)\ndon't", "7M"},
      {"no hyphenation when off", "#set text(hyphenate: false)\nhyphenation", "11M"},
      {"a three-letter code never hyphenates",
       "#set text(hyphenate: true, lang: \"eng\")\nhyphenation", "11M"},
      {"undecided: an auto text hyphenates only when justified",
       "#set text(hyphenate: true)\nhyphenation #text(hyphenate: auto)[hyphenation]",
       "2H2/9 6H6/5 12N 23M"},
      {"undecided and justified: both hyphenate",
       "#set text(hyphenate: true)\n#set par(justify: true)\nhyphenation #text(hyphenate: auto)[hyphenation]",
       "2H2/9 6H6/5 12N 14H2/9 18H6/5 23M"},
      {"two slashes in an address", "#\"http://a//b\"", "7N 9N 10N 11M"},
      {"german patterns", "#set text(hyphenate: true, lang: \"de\")\nSilbentrennung",
       "3H3/11 6H6/8 10H10/4 14M"},
      {"the region does not choose the patterns",
       "#set text(hyphenate: true, lang: \"de\", region: \"CH\")\nSilbentrennung",
       "3H3/11 6H6/8 10H10/4 14M"},
      {"points after letters of two bytes fall between characters",
       "#set text(hyphenate: true, lang: \"de\")\n\u00FCbergr\u00F6\u00DFentr\u00E4ger",
       "5H4/12 9H7/9 13H10/6 17H13/3 20M"},
      {"a Japanese paragraph never hyphenates its latin words",
       "#set text(hyphenate: true, lang: \"ja\")\nhyphenation", "11M"},
      {"numbers and punctuation take no hyphens, the word after them does",
       "#set text(hyphenate: true)\n#\"(1,) 10000 hyphenation\"", "5N 11N 13H2/9 17H6/5 22M"},
  };
  for (const Row& r : rows) EXPECT_EQ(opportunities(r.source), r.expected) << r.name;
}

TEST(Lines, TrimTheirEndsByTheKindOfBreak) {
  paragraph("ab cd", [](library::Engine& e, const Preparation& p) {
    const Line normal = line(e, p, 0, 3, {3, BreakKind::Normal}, nullptr);
    EXPECT_EQ(entry_texts(normal), "[ab]");  // the space stays shaped but is not kept
    EXPECT_FALSE(normal.trailing_dash);
    const Line hyphen = line(e, p, 0, 3, {3, BreakKind::Hyphen, 2, 2}, nullptr);
    EXPECT_EQ(entry_texts(hyphen), "[ab ][\u00AD]");  // a soft hyphen drawn with the hyphen glyph
    EXPECT_EQ(hyphen.trailing_dash, TrailingDash::SoftHyphen);
    EXPECT_EQ(hyphen.items.back().logical(), kHyphenAfter);
  });
  // A mandatory break trims the line break, not the space before it.
  paragraph("#\"ab \\ncd\"", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, 4, {4, BreakKind::Mandatory}, nullptr);
    EXPECT_EQ(entry_texts(l), "[ab ]");
    EXPECT_FALSE(l.justify);
  });
  // A soft hyphen is trimmed away and a visible one appended.
  paragraph("ab\u00ADcd", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, 4, {4, BreakKind::Normal}, nullptr);
    EXPECT_EQ(l.trailing_dash, TrailingDash::SoftHyphen);
    EXPECT_EQ(entry_texts(l), "[ab][\u00AD]");
    EXPECT_GT(l.items.back().width(), Abs::zero());
  });
}

TEST(Lines, RepeatAHardHyphenInTheLanguagesThatDo) {
  struct Row {
    const char* lang;
    const char* text;
    bool repeats;
  };
  const Row rows[] = {
      {"pl", "ab-cd", true}, {"es", "ab-cd", true}, {"es", "ab-Cd", false}, {"en", "ab-cd", false}};
  for (const Row& r : rows)
    paragraph(std::string("#set text(lang: \"") + r.lang + "\")\n" + r.text,
              [&](library::Engine& e, const Preparation& p) {
                const Line first = line(e, p, 0, 3, {3, BreakKind::Normal}, nullptr);
                ASSERT_EQ(first.trailing_dash, TrailingDash::HardHyphen);
                const Line second = line(e, p, 3, 5, {5, BreakKind::Mandatory}, &first);
                EXPECT_EQ(second.items.front().logical() == kHyphenBefore, r.repeats)
                    << r.lang << ' ' << r.text;
              });
}

// The breaker weighs candidates by metrics read off the prepared glyphs: wherever they are
// given they must equal, to the bit, those of the line built for the same range.
TEST(Lines, MeasuredCandidatesMatchTheBuiltLines) {
  struct Row {
    const char* source;
    bool measured;  // whether some candidate is measured without building its line
  };
  const Row rows[] = {
      {"#set par(justify: true)\nthe quick brown fox jumps over a lazy dog", true},
      {"#set text(hyphenate: true)\nextraordinary responsibility international", true},
      {"ab *cd ef* gh #h(1em, weak: true) ij #h(-2pt) kl", true},
      {"soft\u00ADhyphen and hard-hyphen and en\u2013dash", true},
      {"#set text(lang: \"pl\")\nab-cd ef-gh", true},
      {"\u201Cquoted\u201D words \u3008bracketed\u3009 end", true},
      {"#set text(tracking: 1pt)\nab cd ef", true},
      {"abc \u05D0\u05D1\u05D2 def", false},
  };
  for (const Row& r : rows)
    paragraph(r.source, [&](library::Engine& e, const Preparation& p) {
      const std::vector<Breakpoint> bps = breakpoints(p);
      std::vector<std::size_t> starts{0};
      for (const Breakpoint& b : bps) starts.push_back(b.end);
      bool measured = false;
      for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const Line previous =
            line(e, p, k == 0 ? 0 : starts[k - 1], starts[k],
                 k == 0 ? Breakpoint{0, BreakKind::Mandatory} : bps[k - 1], nullptr);
        for (std::size_t j = k; j < bps.size(); ++j) {
          const Line* prev = k == 0 ? nullptr : &previous;
          const auto lm = line_metrics(e, p, starts[k], bps[j].end, bps[j], prev);
          if (!lm) continue;
          measured = true;
          const LineMetrics built = metrics_of(line(e, p, starts[k], bps[j].end, bps[j], prev));
          const auto at = std::to_string(starts[k]) + ".." + std::to_string(bps[j].end);
          EXPECT_EQ(lm->width.to_raw(), built.width.to_raw()) << r.source << ' ' << at;
          EXPECT_EQ(lm->adjustability.stretch.to_raw(), built.adjustability.stretch.to_raw())
              << r.source << ' ' << at;
          EXPECT_EQ(lm->adjustability.shrink.to_raw(), built.adjustability.shrink.to_raw())
              << r.source << ' ' << at;
          EXPECT_EQ(lm->adjustability.justifiables, built.adjustability.justifiables)
              << r.source << ' ' << at;
          EXPECT_EQ(lm->justify, built.justify) << r.source << ' ' << at;
          EXPECT_EQ(lm->trailing_dash, built.trailing_dash) << r.source << ' ' << at;
          EXPECT_EQ(lm->negative_width, built.negative_width) << r.source << ' ' << at;
        }
      }
      EXPECT_EQ(measured, r.measured) << r.source;
    });
}

// The breaker sums each longer line from a start by going on from the shorter one: the sums
// must be those of summing it whole, to the bit, whatever lies between (weak and negative
// spacing, boxes, styled runs, hyphens).
TEST(Lines, SumsGoneOnFromAShorterLineMatchWholeOnes) {
  const char* sources[] = {
      "#set par(justify: true)\nthe quick brown fox jumps over a lazy dog",
      "#set text(hyphenate: true)\nextraordinary responsibility international",
      "ab *cd ef* gh #h(1em, weak: true) ij #h(-2pt) kl #box(width: 20pt)[m] n _o p_ q",
      "soft\u00ADhyphen and hard-hyphen and en\u2013dash",
      "#set text(size: 7pt)\nsmall #text(size: 19pt)[large words] and #h(3pt) small again",
  };
  for (const char* source : sources)
    paragraph(source, [&](library::Engine& e, const Preparation& p) {
      const std::vector<Breakpoint> bps = breakpoints(p);
      std::vector<std::size_t> starts{0};
      for (const Breakpoint& b : bps) starts.push_back(b.end);
      LineReading reading(true);
      std::size_t resumed = 0;
      for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        LineReading::Partial partial;
        for (std::size_t j = k; j < bps.size(); ++j) {
          if (!reading.read(e, p, starts[k], bps[j].end, bps[j], std::nullopt)) continue;
          const bool was = partial.valid;
          const LineMetrics whole = reading.sum();
          const LineMetrics gone_on = reading.sum(partial);
          resumed += was;
          const auto at = std::string(source) + ' ' + std::to_string(starts[k]) + ".." +
                          std::to_string(bps[j].end);
          EXPECT_EQ(whole.width.to_raw(), gone_on.width.to_raw()) << at;
          EXPECT_EQ(whole.adjustability.stretch.to_raw(), gone_on.adjustability.stretch.to_raw())
              << at;
          EXPECT_EQ(whole.adjustability.shrink.to_raw(), gone_on.adjustability.shrink.to_raw())
              << at;
          EXPECT_EQ(whole.adjustability.justifiables, gone_on.adjustability.justifiables) << at;
          EXPECT_EQ(whole.negative_width, gone_on.negative_width) << at;
          EXPECT_EQ(whole.trailing_dash, gone_on.trailing_dash) << at;
        }
      }
      EXPECT_GT(resumed, 0u) << source;
    });
}

TEST(Lines, WidthBoundsNeverUnderstateABuiltLine) {
  struct Row {
    const char* source;
    bool bounded;  // whether some candidate is ruled in by its bound
  };
  const Row rows[] = {
      {"#set par(justify: true)\nthe quick brown fox jumps over a lazy dog", true},
      {"#set text(hyphenate: true)\nextraordinary responsibility international", true},
      {"ab *cd ef* gh #h(1em, weak: true) ij #h(-2pt) kl #box(width: 1fr)[m] n", true},
      {"soft\u00ADhyphen and hard-hyphen and en\u2013dash", true},
      {"#set text(lang: \"pl\")\nab-cd ef-gh", true},
      {"\u201Cquoted\u201D words \u3008bracketed\u3009 end", true},
      {"#set text(tracking: 1pt)\nab cd ef", true},
      {"abc \u05D0\u05D1\u05D2 def", false},
  };
  for (const Row& r : rows)
    paragraph(r.source, [&](library::Engine& e, const Preparation& p) {
      const WidthBounds bounds(p, false);
      const std::vector<Breakpoint> bps = breakpoints(p);
      std::vector<std::size_t> starts{0};
      for (const Breakpoint& b : bps) starts.push_back(b.end);
      bool bounded = false;
      for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const Line previous =
            line(e, p, k == 0 ? 0 : starts[k - 1], starts[k],
                 k == 0 ? Breakpoint{0, BreakKind::Mandatory} : bps[k - 1], nullptr);
        const Line* prev = k == 0 ? nullptr : &previous;
        for (std::size_t j = k; j < bps.size(); ++j) {
          const Abs built = line(e, p, starts[k], bps[j].end, bps[j], prev).width;
          const auto at = std::to_string(starts[k]) + ".." + std::to_string(bps[j].end);
          // Just too narrow for the built line: never taken as fitting.
          EXPECT_FALSE(bounds.surely_fits(p, starts[k], bps[j].end, bps[j], prev,
                                          built - Abs::raw(2 * Abs::kEpsilon)))
              << r.source << ' ' << at;
          if (bounds.surely_fits(p, starts[k], bps[j].end, bps[j], prev, built + Abs::pt(1)))
            bounded = true;
        }
      }
      EXPECT_EQ(bounded, r.bounded) << r.source;
    });
}

TEST(Breaking, FirstFitBuildsOnlyTheLinesItKeepsWhereCandidatesSurelyFit) {
  // Without fonts nothing has a width, so the whole paragraph is one line: building every
  // candidate would cost the square of its length.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "w" + std::to_string(i) + " #box[] ";
  with_paragraph(text + "\n", {}, [&](library::Engine& e, const PreparedPar& pp, auto&) {
    const Preparation& p = pp.prep;
    const std::size_t before = lines_built();
    const std::vector<Line> lines = linebreak_simple(e, p, Abs::pt(100));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_LE(lines_built() - before, 2u);
    EXPECT_EQ(lines.front().end, p.text.size());
  });
  // With fonts every line fills: one line built per line kept and per overflowing try.
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "word ";
  paragraph(words, [](library::Engine& e, const Preparation& p) {
    const std::size_t before = lines_built();
    const std::vector<Line> lines = linebreak_simple(e, p, Abs::pt(100));
    EXPECT_GT(lines.size(), 100u);
    EXPECT_LE(lines_built() - before, 3 * lines.size());
    for (const Line& l : lines) EXPECT_TRUE(Abs::pt(100).fits(l.width));
  });
}

TEST(Breaking, TheOptimiserWeighsAndBuildsFewLinesPerOpportunity) {
  // A justified line holds a dozen words, but past the first line looser than the best one
  // the search weighs no more, and it builds only the lines it keeps and those it could
  // not measure without building them.
  const char* words[] = {"the",   "quick",  "brown",   "fox",     "jumps", "over",
                         "a",     "lazy",   "dog",     "while",   "seven", "wizards",
                         "judge", "boxing", "matches", "quietly", "near",  "fjords"};
  std::string text = "#set par(justify: true)\n";
  for (int i = 0; i < 600; ++i) text += std::string(words[(i * 7) % 18]) + ' ';
  paragraph(text, [](library::Engine& e, const Preparation& p) {
    const std::size_t opportunities = breakpoints(p).size();
    const std::size_t weighed = optimized_candidates(), built = lines_built();
    const std::vector<Line> lines = linebreak_optimized(e, p, Abs::pt(300));
    EXPECT_GT(lines.size(), 30u);
    EXPECT_LE(optimized_candidates() - weighed, 10 * opportunities);
    EXPECT_LE(lines_built() - built, 3 * lines.size());
  });
}

TEST(Lines, MixedDirectionsAreCollectedInVisualRuns) {
  paragraph("abc \u05D0\u05D1\u05D2 def", [](library::Engine& e, const Preparation& p) {
    ASSERT_TRUE(p.bidi.has_value());
    const Line l = line(e, p, 0, p.text.size(), {p.text.size(), BreakKind::Mandatory}, nullptr);
    ASSERT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.items[1].text()->dir.kind, library::Dir::Kind::Rtl);
    EXPECT_LT(l.items[0].logical(), l.items[1].logical());
    EXPECT_LT(l.items[1].logical(), l.items[2].logical());
  });
}

TEST(Breaking, EmptyAndOverlongParagraphsStillGiveLines) {
  paragraph("#par[]\n", [](library::Engine& e, const Preparation& p) {
    ASSERT_TRUE(p.text.empty());
    EXPECT_EQ(linebreak_simple(e, p, Abs::pt(100)).size(), 1u);
    EXPECT_EQ(linebreak_optimized(e, p, Abs::pt(100)).size(), 1u);
  });
  paragraph("a incomprehensibilities b", [](library::Engine& e, const Preparation& p) {
    // First fit sets the long word alone on an overfull line; the optimiser takes one
    // overfull line rather than an overfull and a nearly empty one.
    EXPECT_EQ(line_texts(p, linebreak_simple(e, p, Abs::pt(30))), "a |incomprehensibilities |b");
    EXPECT_EQ(line_texts(p, linebreak_optimized(e, p, Abs::pt(30))), "a incomprehensibilities |b");
  });
}

TEST(Breaking, FirstFitFillsLinesTheOptimiserBalancesThem) {
  const std::string text = "aaa bb cc ddddd";
  paragraph(text, [](library::Engine& e, const Preparation& p) {
    const Abs w = line(e, p, 0, 9, {9, BreakKind::Normal}, nullptr).width;  // "aaa bb cc"
    EXPECT_EQ(line_texts(p, linebreak_simple(e, p, w)), "aaa bb cc |ddddd");
    // Not justified, a short last line costs nothing, so both choose the same here.
    EXPECT_EQ(line_texts(p, linebreak_optimized(e, p, w)), "aaa bb cc |ddddd");
  });
  paragraph("#set par(justify: true)\naaa bb cc ddddd",
            [](library::Engine& e, const Preparation& p) {
              const Abs w = line(e, p, 0, 9, {9, BreakKind::Normal}, nullptr).width;
              // Justified, the first fit leaves a stretched last line alone; the optimiser may move
              // "cc" down to even the lines; either way every line fits.
              for (const Line& l : linebreak_optimized(e, p, w)) EXPECT_TRUE(w.fits(l.width));
            });
}

TEST(Breaking, RawRatios) {
  InlineConfig c;
  c.font_size = Abs::pt(10);
  struct Row {
    double available, width, stretch, shrink;
    std::size_t justifiables;
    double clamped, lower;
  };
  const Row rows[] = {
      {100, 100, 10, 10, 5, 0, 0},        // exact
      {100, 95, 10, 10, 5, 0.5, 0.5},     // half the stretch
      {100, 105, 10, 10, 5, -0.5, -0.5},  // half the shrink
      {100, 130, 10, 10, 5, -2, -2},      // beyond the shrink: clamped
      {100, 80, 10, 10, 5, 1.4, 1.4},     // 10pt more over 5 glyphs in half ems of 5pt
      {100, 0, 0, 0, 0, 10, 21},  // nothing to stretch: 100pt in half ems, bounded above only
  };
  for (const Row& r : rows) {
    const auto [clamped, lower] =
        raw_ratio(c, r.justifiables, Abs::pt(r.available), Abs::pt(r.width), Abs::pt(r.stretch),
                  Abs::pt(r.shrink));
    EXPECT_NEAR(clamped, r.clamped, 1e-9) << r.available << ' ' << r.width;
    EXPECT_NEAR(lower, r.lower, 1e-9) << r.available << ' ' << r.width;
  }
}

// One line committed on its own, with a locator of its own.
library::SourceResult<Frame> commit_alone(library::Engine& e, const Preparation& p, const Line& l,
                                          Abs width) {
  library::SplitLocator split;
  return commit(e, p, l, width, Abs::inf(), split);
}

TEST(Finalize, WidthsOffsetsAndJustification) {
  paragraph("aaa bb", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, p.text.size(), {p.text.size(), BreakKind::Mandatory}, nullptr);
    // Left-aligned in unbounded width: as wide as the line.
    auto f = commit_alone(e, p, l, l.width);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->width(), l.width);
  });
  paragraph("#set align(right)\naaa bb", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, p.text.size(), {p.text.size(), BreakKind::Mandatory}, nullptr);
    auto f = commit_alone(e, p, l, l.width + Abs::pt(10));
    ASSERT_TRUE(f.has_value());
    ASSERT_FALSE(f->items().empty());
    EXPECT_NEAR(f->items().front().first.x.to_pt(), 10, 1e-6);
  });
  paragraph("#set align(center)\naaa bb", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, p.text.size(), {p.text.size(), BreakKind::Mandatory}, nullptr);
    auto f = commit_alone(e, p, l, l.width + Abs::pt(10));
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->items().front().first.x.to_pt(), 5, 1e-6);
  });
  // A justified line's text fills the width.
  paragraph("#set par(justify: true)\naaa bb cc", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, 7, {7, BreakKind::Normal}, nullptr);  // "aaa bb "
    ASSERT_TRUE(l.justify);
    auto f = commit_alone(e, p, l, l.width + Abs::pt(20));
    ASSERT_TRUE(f.has_value());
    Abs text_width;
    std::string text;
    const library::text::Glyph* last = nullptr;
    for (const auto& [pos, item] : f->items())
      if (const auto* t = std::get_if<library::TextItem>(&item.v)) {
        text_width += t->text->width();
        text += t->text->text;
        last = &t->text->glyphs.back();
      }
    EXPECT_NEAR(text_width.to_pt(), (l.width + Abs::pt(20)).to_pt(), 1e-3);
    // The trimmed space at the end is still in the text, without advance.
    EXPECT_EQ(text, "aaa bb ");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->x_advance.get(), 0.0);
  });
}

// A line set again alike (a paragraph laid out once more for another layout attempt)
// holds the same shaped runs as before; a line set otherwise holds its own.
TEST(Finalize, LinesSetAgainAlikeShareTheirRuns) {
  paragraph("#set par(justify: true)\naaa bb cc", [](library::Engine& e, const Preparation& p) {
    const Line l = line(e, p, 0, 7, {7, BreakKind::Normal}, nullptr);
    const auto runs = [](const library::Frame& f) {
      std::vector<const library::text::TextItem*> out;
      for (const auto& [pos, item] : f.items())
        if (const auto* t = std::get_if<library::TextItem>(&item.v)) out.push_back(t->text.get());
      return out;
    };
    auto a = commit_alone(e, p, l, l.width + Abs::pt(20));
    auto b = commit_alone(e, p, l, l.width + Abs::pt(20));
    auto wider = commit_alone(e, p, l, l.width + Abs::pt(30));
    ASSERT_TRUE(a && b && wider);
    ASSERT_FALSE(runs(*a).empty());
    EXPECT_EQ(runs(*a), runs(*b));
    EXPECT_EQ(a->hash128(), b->hash128());
    for (const auto* run : runs(*wider)) EXPECT_EQ(std::ranges::count(runs(*a), run), 0);
  });
}

TEST(Decorations, UnderlinesEvadeDescendersStrikesNeverHighlightsReachOut) {
  paragraph("#underline[jumpy]#strike[jumpy]#highlight(extent: 2pt)[ab]", [](library::Engine& e,
                                                                             const Preparation& p) {
    const Line l = line(e, p, 0, p.text.size(), {p.text.size(), BreakKind::Mandatory}, nullptr);
    auto f = commit_alone(e, p, l, l.width);
    ASSERT_TRUE(f.has_value());
    // Each text run with the lines and highlights drawn for it, in frame order.
    struct Run {
      Abs x, width;
      std::vector<std::pair<Abs, Abs>> lines;  // from, width
      std::vector<Abs> rects;                  // widths
    };
    std::vector<Run> runs;
    std::vector<std::pair<Abs, const library::Shape*>> pending;
    for (const auto& [pos, item] : f->items()) {
      if (const auto* t = std::get_if<library::TextItem>(&item.v)) {
        runs.push_back(Run{pos.x, t->text->width(), {}, {}});
      } else if (const auto* sh = std::get_if<library::ShapeItem>(&item.v)) {
        if (const auto* ln = std::get_if<library::Geometry::Line>(&sh->shape.geometry.v)) {
          ASSERT_FALSE(runs.empty());
          runs.back().lines.emplace_back(pos.x, ln->to.x);
        } else {
          pending.emplace_back(pos.x, &sh->shape);  // a highlight goes before its run
        }
      }
    }
    ASSERT_EQ(runs.size(), 3u);
    const double size = 11;  // the default text size, in pt
    // The underline leaves the descenders of j, p and y with gaps of 0.08 of the size.
    ASSERT_GE(runs[0].lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < runs[0].lines.size(); ++i) {
      const Abs end = runs[0].lines[i].first + runs[0].lines[i].second;
      EXPECT_GE((runs[0].lines[i + 1].first - end).to_pt(), 2 * 0.08 * size - 1e-6);
      EXPECT_GE(runs[0].lines[i].second.to_pt(), 0.162 * size - 1e-6);
    }
    // The strike crosses the same letters in one piece.
    ASSERT_EQ(runs[1].lines.size(), 1u);
    EXPECT_NEAR(runs[1].lines[0].second.to_pt(), runs[1].width.to_pt(), 1e-6);
    // The highlight is 2pt wider on each side and starts 2pt before its run.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NEAR((runs[2].x - pending[0].first).to_pt(), 2, 1e-6);
    const auto* rect = std::get_if<library::Geometry::RectSize>(&pending[0].second->geometry.v);
    ASSERT_NE(rect, nullptr);
    EXPECT_NEAR(rect->size.x.to_pt(), runs[2].width.to_pt() + 4, 1e-6);
  });
}

TEST(Paragraphs, AnUnchangedParagraphIsLaidOutOnce) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane_lines_memo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  (void)compile::routines();
  // The second document changes the second paragraph only: its page is laid out again,
  // the first paragraph comes from the cache.
  std::size_t laid_out[2] = {};
  const char* texts[2] = {"First paragraph.\n\nSecond one.\n", "First paragraph.\n\nSecond two.\n"};
  for (int k = 0; k < 2; ++k) {
    std::ofstream(dir / "main.mrv") << "#set text(font: \"DejaVu Sans\")\n" << texts[k];
    devworld::DevWorldOptions options;
    options.root = dir;
    options.main = "/main.mrv";
    options.fonts = kFonts;
    auto world = devworld::DevWorld::create(std::move(options));
    ASSERT_TRUE(world.has_value());
    const std::size_t before = paragraphs_laid_out();
    ASSERT_TRUE(compile::compile<layout::PagedDocument>(**world).output.has_value());
    laid_out[k] = paragraphs_laid_out() - before;
  }
  EXPECT_EQ(laid_out[0], 2u);
  EXPECT_EQ(laid_out[1], 1u);
  std::filesystem::remove_all(dir);
}

// What a line observer keeps of one compile, as the developer listing does: for each
// paragraph (its first span and its text) the width its lines broke in last, and where
// they end.
struct Kept {
  double width = 0;
  std::vector<std::size_t> ends;
  bool operator==(const Kept&) const = default;
};
using Listing = std::map<std::pair<std::uint64_t, std::string>, Kept>;
std::mutex g_kept_mutex;
Listing g_kept;

void keep_lines(const PreparedPar& prepared, const std::vector<Line>& lines, Abs width) {
  std::uint64_t span = 0;
  for (const auto& pair : prepared.children)
    if ((span = pair.content->span().into_raw()) != 0) break;
  Kept kept{width.to_raw(), {}};
  for (const Line& l : lines) kept.ends.push_back(l.end);
  const std::lock_guard lock(g_kept_mutex);
  g_kept[{span, std::string(prepared.prep.text)}] = std::move(kept);
}

Listing listed_on(std::size_t workers, const std::filesystem::path& dir) {
  // Nothing laid out before is taken from the memo unseen.
  memo::evict(0);
  parallel::Pool pool(workers);
  set_page_run_pool(&pool);
  set_line_observer(keep_lines);
  g_kept.clear();
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  options.fonts = kFonts;
  auto world = devworld::DevWorld::create(std::move(options));
  EXPECT_TRUE(world.has_value());
  if (world) {
    EXPECT_TRUE(compile::compile<layout::PagedDocument>(**world).output.has_value());
  }
  set_line_observer(nullptr);
  set_page_run_pool(nullptr);
  return std::move(g_kept);
}

// A flow of many headings and outline entries may lay them out ahead of their places on
// other threads, and page runs are laid out side by side. An outline's dot leader is one
// paragraph laid out in as many widths as the outline has entries, a header one in each
// run's width, and the listing keeps the last: it is the same on any number of workers,
// however their threads are timed.
TEST(Paragraphs, AnObserverKeepsTheSameLinesOnOneWorkerAndOnMany) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("morvane_lines_observer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  (void)compile::routines();
  const struct {
    const char* name;
    const char* setting;
    const char* tail;
  } cases[] = {
      {"outline", "#outline()\n", ""},
      {"outline, numbered lines", "#set par.line(numbering: \"1\")\n#outline()\n", ""},
      {"outline of a fill of its own",
       "#outline(title: none)\n#show outline.entry: it => block(it.indented(it.prefix(), "
       "[#it.body() #box(width: 1fr, repeat(gap: 2pt)[-]) #it.page()]))\n",
       ""},
      // Runs laid out side by side, each with the header in its own width.
      {"a header over runs of other widths", "#set page(header: [Head text])\n",
       "#for w in (200, 300, 400, 500, 600) [#set page(width: w * 1pt)\nWords.\n]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source =
        "#set text(font: \"DejaVu Sans\")\n#set page(numbering: \"1\")\n"
        "#set heading(numbering: \"1.1\")\n" +
        std::string(c.setting);
    for (int i = 0; i < 16; ++i) {
      source +=
          (i % 3 == 0 ? "= Part " : "== Section ") + std::to_string(i) + std::string(i, 'x') + "\n";
      source += "Words of section " + std::to_string(i) + "#footnote[A note, " + std::to_string(i) +
                ".] and more words.\n";
    }
    source += c.tail;
    std::ofstream(dir / "main.mrv") << source;
    const Listing one = listed_on(1, dir);
    ASSERT_GT(one.size(), 32u);
    // Threads finish in another order from run to run: a few runs show it.
    for (int run = 0; run < 8; ++run) {
      const Listing many = listed_on(8, dir);
      ASSERT_EQ(many.size(), one.size()) << "run " << run;
      for (auto i = one.begin(), j = many.begin(); i != one.end(); ++i, ++j) {
        ASSERT_EQ(i->first, j->first) << "run " << run;
        ASSERT_TRUE(i->second == j->second) << "run " << run << ", " << i->first.second << ": "
                                            << i->second.width << " / " << j->second.width;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// Every line of the Unicode line-break test file through the enumeration (hyphenation
// off, no addresses): the opportunities are the file's breaks after the first character.
TEST(BreakOpportunities, MatchTheUnicodeLineBreakTests) {
  std::ifstream file("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  ASSERT_TRUE(file.good()) << "LineBreakTest.txt (unicode-data) is missing";
  InlineConfig config;
  config.hyphenate = false;
  std::size_t checked = 0, differ = 0, skipped = 0;
  std::string first_difference;
  for (std::string row; std::getline(file, row);) {
    row = row.substr(0, row.find('#'));
    if (row.empty()) continue;
    std::istringstream in(row);
    std::string text;
    std::vector<std::size_t> expected;
    for (std::string token; in >> token;) {
      if (token == "\u00F7") {
        if (!text.empty()) expected.push_back(text.size());
      } else if (token != "\u00D7") {
        utils::append_utf8(text, static_cast<char32_t>(std::stoul(token, nullptr, 16)));
      }
    }
    // Our one rule on top of the segmenter's: a lone combining mark (an isolate mark)
    // stays with the object after it.
    std::size_t last = 0;
    std::erase_if(expected, [&](std::size_t b) {
      const auto before = utils::decode_utf8_before(text, b);
      const bool keep_together = b < text.size() &&
                                 u_getIntPropertyValue(static_cast<UChar32>(before.scalar),
                                                       UCHAR_LINE_BREAK) == U_LB_COMBINING_MARK &&
                                 std::string_view(text).substr(b).starts_with("\uFFFC") &&
                                 b - before.length == last;
      if (!keep_together) last = b;
      return keep_together;
    });
    if (text.find("://") != std::string::npos || text.find("www.") != std::string::npos) {
      ++skipped;
      continue;
    }
    Preparation p;
    p.text = text;
    p.config = &config;
    std::vector<std::size_t> got;
    for (const Breakpoint& b : breakpoints(p)) got.push_back(b.end);
    ++checked;
    if (got != expected) {
      ++differ;
      if (first_difference.empty()) first_difference = row;
    }
  }
  EXPECT_GT(checked, 7000u);
  // The rows ICU's rules decide otherwise than the file, which the segmenter keeps.
  EXPECT_LE(differ, kIcuLineBreakDifferences) << "first: " << first_difference;
  std::cout << checked << " rows checked, " << differ << " differ, " << skipped << " skipped\n";
}

}  // namespace morvane::layout::par::testing

namespace morvane::layout::par::testing {

namespace {

struct UBreakIteratorCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// The opportunities of `text` alone in a paragraph of language `lang`, hyphenation off.
std::vector<std::size_t> segmented(const std::string& text, std::string_view lang) {
  InlineConfig config;
  config.hyphenate = false;
  config.lang = library::text::Lang::parse(lang);
  Preparation p;
  p.text = text;
  p.config = &config;
  std::vector<std::size_t> out;
  for (const Breakpoint& b : breakpoints(p)) out.push_back(b.end);
  return out;
}

// ICU's own line iterator for `locale` over UTF-8 `text`: byte offsets, none at 0.
std::vector<std::size_t> icu_breaks(const std::string& text, const char* locale) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, UBreakIteratorCloser> it(
      ubrk_open(UBRK_LINE, locale, nullptr, 0, &err));
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
  ubrk_setUText(it.get(), ut, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  std::vector<std::size_t> out;
  for (std::int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get()))
    out.push_back(static_cast<std::size_t>(b));
  utext_close(ut);
  return out;
}

bool is_thai(char32_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

}  // namespace

// Chinese and Japanese paragraphs break where ICU's Japanese iterator of ordinary
// strictness does (small kana, the prolonged sound mark, the wave dash and the double
// hyphen may begin a line), except inside runs of Thai, which have no dictionary here.
TEST(CjSegmenter, MatchesIcusJapaneseIteratorOutsideThai) {
  struct Row {
    const char* name;
    const char* lang;
    const char* text;
  };
  const Row rows[] = {
      {"kana, kanji and punctuation", "ja",
       "\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u66F8\u304D\u307E\u3059\u3002\u300C\u304B\u304E"
       "\u300D\u3068\u3001\u62EC\u5F27\u3002"},
      {"small kana and the prolonged sound mark begin lines", "ja",
       "\u30C1\u30E7\u30B3\u30EC\u30FC\u30C8\u3068\u30B3\u30FC\u30D2\u30FC\u3092\u3061\u3087\u3063"
       "\u3068\u30A1\u30A3\u30A5"},
      {"wave dash and double hyphen", "ja", "\u5341\u301C\u4E8C\u5341\u3001\u30A2\u30A0\u30A4"},
      {"latin words and numbers inside", "ja",
       "\u3053\u308C\u306F Quarnel Studio \u306E\u7248 2.5 \u3067\u3059\u3002"},
      {"chinese with its punctuation and quotes", "zh",
       "\u6211\u4EEC\u4ECA\u5929\u5B66\u4E60\u4E2D\u6587\uFF0C\u201C\u4F60\u597D\u201D\uFF1B"
       "\u5F88\u597D\uFF01\uFF08\u7B2C\u4E00\u8BFE\uFF09"},
      {"a thai run keeps together", "ja",
       "\u65E5\u672C\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E07\u0E48\u0E32\u0E22\u0E21"
       "\u0E32\u0E01\u65E5\u672C"},
  };
  for (const Row& r : rows) {
    const std::string text = r.text;
    std::vector<std::size_t> expected = icu_breaks(text, "ja@lb=normal");
    const std::size_t icu_count = expected.size();
    std::erase_if(expected, [&](std::size_t b) {
      if (b >= text.size()) return false;
      return is_thai(utils::decode_utf8_before(text, b).scalar) &&
             is_thai(utils::decode_utf8(text, b).scalar);
    });
    if (std::string_view(r.name).find("thai") != std::string_view::npos) {
      EXPECT_LT(expected.size(), icu_count) << "ICU's dictionary should break the Thai run";
    }
    EXPECT_EQ(segmented(text, r.lang), expected) << r.name;
  }
  // The default segmenter keeps small kana and the prolonged sound mark with what
  // precedes them, so the choice of segmenter shows.
  const std::string kana = "\u30C1\u30E7\u30B3\u30EC\u30FC\u30C8";
  EXPECT_NE(segmented(kana, "ja"), segmented(kana, "en"));
  EXPECT_EQ(segmented(kana, "ja"), segmented(kana, "zh"));
}

// The Unicode line-break test file through the Chinese and Japanese segmenter: the rows
// it decides otherwise than the default segmenter all hold a conditional Japanese
// starter or the wave dash or double hyphen.
TEST(CjSegmenter, DiffersFromTheUnicodeTestsOnlyAtCjStarters) {
  std::ifstream file("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  ASSERT_TRUE(file.good()) << "LineBreakTest.txt (unicode-data) is missing";
  std::size_t checked = 0, differ = 0, unexplained = 0;
  std::string first_unexplained;
  for (std::string row; std::getline(file, row);) {
    row = row.substr(0, row.find('#'));
    if (row.empty()) continue;
    std::istringstream in(row);
    std::string text;
    bool starter = false;
    for (std::string token; in >> token;) {
      if (token == "\u00F7" || token == "\u00D7") continue;
      const auto c = static_cast<char32_t>(std::stoul(token, nullptr, 16));
      starter = starter || c == 0x301C || c == 0x30A0 ||
                u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK) ==
                    U_LB_CONDITIONAL_JAPANESE_STARTER;
      utils::append_utf8(text, c);
    }
    if (text.find("://") != std::string::npos || text.find("www.") != std::string::npos) continue;
    ++checked;
    if (segmented(text, "ja") == segmented(text, "en")) continue;
    ++differ;
    if (!starter) {
      ++unexplained;
      if (first_unexplained.empty()) first_unexplained = row;
    }
  }
  EXPECT_GT(checked, 7000u);
  EXPECT_EQ(unexplained, 0u) << "first: " << first_unexplained;
  EXPECT_EQ(differ, kCjLineBreakDifferences);
  std::cout << checked << " rows checked, " << differ << " differ at CJ starters\n";
}

}  // namespace morvane::layout::par::testing
