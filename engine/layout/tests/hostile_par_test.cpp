// Hostile paragraphs end with a result: a very long one, deep bidi embeddings, nothing
// but default-ignorables, a font that maps everything to notdef, a damaged font in the
// family list, a thousand families to fall back through, a megabyte of Japanese without
// punctuation and a word of 100,000 letters to hyphenate.
#include <string>

#include "morvane/layout/lines.hpp"
#include "par_probe.hpp"

namespace morvane::layout::par::testing {

using shaping::ShapedText;

namespace {

std::size_t glyph_count(const PreparedPar& p) {
  std::size_t n = 0;
  for (const auto& e : p.prep.items)
    if (const auto* t = std::get_if<ShapedText>(&e.item.v)) n += t->glyphs.size();
  return n;
}

}  // namespace

TEST(HostileParagraph, TenMegabytes) {
  std::string words;
  words.reserve(10'000'000);
  while (words.size() < 10'000'000) words += "acab bacca ";
  with_paragraph("#set text(font: \"Filler\")\n" + words + "\n",
                 [&](auto&, const PreparedPar& p, auto&) {
                   EXPECT_GE(p.prep.text.size(), 9'999'990u);
                   EXPECT_EQ(p.prep.indices.size(), p.prep.text.size());
                   EXPECT_FALSE(p.prep.bidi.has_value());
                   EXPECT_GT(glyph_count(p), 9'000'000u);
                 });
}

TEST(HostileParagraph, HundredThousandNestedEmbeddings) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "\u202B";
  text += "\u05D0b";  // a right-to-left letter stays at the odd level 125
  for (int i = 0; i < 100'000; ++i) text += "\u202C";
  with_paragraph("#set text(font: \"Filler\")\n" + text + "\n",
                 [&](auto&, const PreparedPar& p, auto&) {
                   ASSERT_TRUE(p.prep.bidi.has_value());
                   EXPECT_EQ(p.prep.bidi->levels.size(), p.prep.text.size());
                   EXPECT_EQ(glyph_count(p), 2u);
                 });
}

TEST(HostileParagraph, OnlyDefaultIgnorables) {
  with_paragraph("#set text(font: \"Filler\")\n\u200B\u200D\u2060\u00AD\n",
                 [&](auto&, const PreparedPar& p, auto&) { EXPECT_EQ(glyph_count(p), 0u); });
}

TEST(HostileParagraph, CmapOfNotdefOnly) {
  for (const bool fallback : {false, true}) {
    const std::string src = std::string("#set text(font: \"Zero Map\", fallback: ") +
                            (fallback ? "true" : "false") + ")\naxa\n";
    with_paragraph(src, [&](auto&, const PreparedPar& p, auto&) {
      const ShapedText* t = nullptr;
      for (const auto& e : p.prep.items)
        if ((t = std::get_if<ShapedText>(&e.item.v))) break;
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->glyphs.size(), 3u);
      for (const auto& g : t->glyphs.kept()) EXPECT_EQ(g.glyph_id == 0, !fallback);
    });
  }
}

TEST(HostileParagraph, TruncatedFontInTheFamilyList) {
  with_paragraph("#set text(font: (\"Truncated\", \"Gappy\"), fallback: false)\naca\n",
                 [&](auto&, const PreparedPar& p, auto&) {
                   ASSERT_EQ(glyph_count(p), 3u);
                   for (const auto& e : p.prep.items) {
                     const auto* t = std::get_if<ShapedText>(&e.item.v);
                     if (t == nullptr) continue;
                     for (const auto& g : t->glyphs.kept())
                       EXPECT_EQ(g.font.font().info().family, "Gappy");
                   }
                 });
}

TEST(HostileParagraph, ThousandFallbackFamilies) {
  // Each restricted family takes the stretch and hands its quotes on to the next: a
  // thousand levels deep before Gappy shows them.
  std::string list = "(";
  for (int i = 0; i < 1000; ++i) list += "(name: \"Kanji Punct\", covers: \"latin-in-cjk\"), ";
  list += "\"Gappy\")";
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\u201D";
  with_paragraph(
      "#set text(font: " + list + ")\nA" + text + "\n", [&](auto&, const PreparedPar& p, auto&) {
        EXPECT_EQ(glyph_count(p), 201u);
        for (const auto& e : p.prep.items) {
          const auto* t = std::get_if<ShapedText>(&e.item.v);
          if (t == nullptr) continue;
          for (const auto& g : t->glyphs.kept())
            EXPECT_EQ(g.font.font().info().family, g.c == U'A' ? "Kanji Punct" : "Gappy");
        }
      });
}

// Every ideograph and kana may end a line: one opportunity per character, no more.
TEST(HostileParagraph, MegabyteOfJapaneseWithoutPunctuation) {
  static const char* const kChars[] = {"\u65E5", "\u672C", "\u8A9E", "\u3042",
                                       "\u306E", "\u30A2", "\u30AB", "\u5B57"};
  std::string text;
  std::size_t chars = 0;
  while (text.size() < 1'000'000) text += kChars[chars++ % 8];
  with_paragraph("#set text(font: \"Filler\", lang: \"ja\")\n" + text + "\n",
                 [&](auto&, const PreparedPar& p, auto&) {
                   ASSERT_EQ(p.prep.text.size(), text.size());
                   std::size_t normal = 0, other = 0;
                   breakpoints(p.prep, [&](const Breakpoint& b) {
                     (b.kind == BreakKind::Normal ? normal : other) += 1;
                   });
                   EXPECT_EQ(normal, chars - 1);
                   EXPECT_EQ(other, 1u);  // the end
                 });
}

// The patterns run once over the word; the letter counts of each point are capped.
TEST(HostileParagraph, HundredThousandLetterWordHyphenated) {
  std::string word;
  while (word.size() < 100'000) word += "silbentrennung";
  word.resize(100'000);
  with_paragraph("#set text(font: \"Filler\", lang: \"de\", hyphenate: true)\n" + word + "\n",
                 [&](auto&, const PreparedPar& p, auto&) {
                   std::size_t hyphens = 0, capped = 0;
                   std::uint8_t first_before = 0;
                   breakpoints(p.prep, [&](const Breakpoint& b) {
                     if (b.kind != BreakKind::Hyphen) return;
                     if (hyphens++ == 0) first_before = b.before;
                     if (b.before == 255 && b.after == 255) ++capped;
                   });
                   EXPECT_GT(hyphens, 10'000u);
                   EXPECT_LT(hyphens, 50'000u);
                   EXPECT_LT(first_before, 10u);
                   // Points far from both ends count 255 letters either side, not wrapped.
                   EXPECT_GT(capped, hyphens / 2);
                 });
}

}  // namespace morvane::layout::par::testing
