/*
 * Follows a font from raw bytes to measurements: faces are read from single files and collections,
 * indexed in a book, instantiated for a variant, and asked for advances and edges. Handcrafted
 * fonts cover damage, sharing and edges; an installed variable font covers coordinates and is
 * compared with an external shaper. Process-wide counters show how much work was done, so the
 * tests compare differences and not totals.
 */
#include "morvane/library/text/font.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>

#include "morvane/library/text/book.hpp"
#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

constexpr const char* kInterVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

Bytes bytes_of(const std::string& path) { return Bytes::from(testing::read_file(path)); }

TEST(Font, IterOverFilesAndCollections) {
  // Ten bytes can't hold the 12-byte collection header.
  EXPECT_TRUE(Font::iter(Bytes::from(std::string("ttcf") + std::string(6, '\0'))).empty());
  // The header is whole here but claims 4294967295 faces with no offsets behind it. The explicit
  // length of 12 is needed, since the literal contains NUL bytes.
  EXPECT_TRUE(Font::iter(Bytes::from(std::string("ttcf\0\1\0\0\xFF\xFF\xFF\xFF", 12))).empty());
  // The damaged middle face is skipped, but the others keep their index in the file, so the second
  // result has index 2 and not 1.
  const auto fonts = Font::iter(bytes_of(testing::crafted("three-faces-damaged.ttc")));
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0].index(), 0u);
  EXPECT_EQ(fonts[0].info().family, "First");
  EXPECT_EQ(fonts[1].index(), 2u);
  EXPECT_EQ(fonts[1].info().family, "Third");
  EXPECT_EQ(Font::iter(bytes_of(testing::crafted("plain.ttf"))).size(), 1u);
}

TEST(Font, EqualBytesEqualFonts) {
  const std::string data = testing::read_file(testing::crafted("three-faces-damaged.ttc"));
  auto a = Font::make(Bytes::from(data), 0), b = Font::make(Bytes::from(data), 0);
  auto c = Font::make(Bytes::from(data), 2);
  ASSERT_TRUE(a && b && c);
  // The two fonts hold separate buffers, so the equality and equal hashes below must come from the
  // content and the face index.
  EXPECT_NE(a->data().p, b->data().p);
  EXPECT_TRUE(*a == *b);
  utils::StableHasher ha, hb, hc;
  a->hash(ha);
  b->hash(hb);
  c->hash(hc);
  EXPECT_EQ(ha.finish128(), hb.finish128());
  EXPECT_FALSE(*a == *c);
  EXPECT_NE(ha.finish128(), hc.finish128());
  // Face 1 is the damaged one, and 3 lies past the end of the collection.
  EXPECT_FALSE(Font::make(Bytes::from(data), 1));
  EXPECT_FALSE(Font::make(Bytes::from(data), 3));
}

TEST(Font, BookIndexIsFontIndex) {
  // The files are laid out one after the other: plain.ttf takes 0, and the two readable faces of
  // the collection take 1 and 2. A book index can therefore be used directly on this list.
  const auto fonts = fonts_of({bytes_of(testing::crafted("plain.ttf")),
                               bytes_of(testing::crafted("three-faces-damaged.ttc"))});
  const FontBook book = book_of(fonts);
  ASSERT_EQ(book.infos().size(), 3u);
  EXPECT_EQ(book.select("third", {}), 2u);
  EXPECT_EQ(fonts[2].info().family, "Third");
}

TEST(Instantiate, StaticFontSharesOneInstance) {
  std::string data = testing::read_file(testing::crafted("plain.ttf"));
  data += "static";  // content of its own, so no other test built its instance
  auto font = Font::make(Bytes::from(data), 0);
  ASSERT_TRUE(font);
  // The counter is shared by all tests in the process, so only its growth is compared.
  const std::size_t before = FontInstance::built();
  const FontInstance a = font->instantiate({}, {}, Abs::pt(10));
  const FontInstance b =
      font->instantiate({FontStyle::Italic, FontWeight{700}, FontStretch{1000}}, {}, Abs::pt(12));
  const FontInstance c = font->instantiate({}, {}, Abs::pt(10));
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_EQ(a.variations().size(), 0u);
  // Three calls with differing variants and sizes build one instance, because a face without axes
  // has nothing for them to change.
  EXPECT_EQ(FontInstance::built() - before, 1u);
}

// A copy under a count of its own is the shared instance in all but its count, and holds
// it without the handle it was taken from.
TEST(Instantiate, CountedApartIsTheSameInstance) {
  std::string data = testing::read_file(testing::crafted("plain.ttf"));
  data += "apart";
  // Lives outside the block, so the instance is used after the font handle it came from is gone.
  std::optional<FontInstance> shared;
  {
    auto font = Font::make(Bytes::from(data), 0);
    ASSERT_TRUE(font);
    shared = font->instantiate({}, {}, Abs::pt(10));
  }
  // The pointer, advance and hash are recorded now because shared is emptied before the
  // comparison.
  const hb_font_t* hb = shared->hb_font();
  const auto advance = shared->x_advance(1);
  utils::StableHasher before;
  shared->hash(before);
  const FontInstance apart = shared->counted_apart();
  // Drops the original handle; from here on only the separately counted copy holds the instance.
  shared.reset();
  EXPECT_EQ(apart.hb_font(), hb);
  ASSERT_TRUE(advance.has_value());
  EXPECT_EQ(apart.x_advance(1)->get(), advance->get());
  const FontInstance again = apart;
  EXPECT_TRUE(again == apart);
  utils::StableHasher after;
  again.hash(after);
  EXPECT_EQ(before.finish128(), after.finish128());
}

TEST(Instantiate, AutomaticAndExplicitCoordinates) {
  auto font = Font::make(bytes_of(kInterVariable), 0);
  ASSERT_TRUE(font);
  struct Case {
    FaceVariant variant;
    FontVariations explicit_;
    FontVariations expected;
  };
  const FaceVariant normal{FontStyle::Normal, FontWeight{400}, FontStretch{1000}};
  // Coordinates derived from the variant come first and explicit ones override them, so 650
  // replaces 400. The oblique request takes the slnt minimum, -10. A tag the face doesn't have is
  // kept, and the expected lists are in tag order.
  const Case cases[] = {
      {normal, {}, {{Tag::of("wght"), 400}}},
      {normal, {{Tag::of("wght"), 650}}, {{Tag::of("wght"), 650}}},
      {{FontStyle::Oblique, FontWeight{900}, FontStretch{1000}},
       {},
       {{Tag::of("slnt"), -10}, {Tag::of("wght"), 900}}},
      {normal, {{Tag::of("zzzz"), 3}}, {{Tag::of("wght"), 400}, {Tag::of("zzzz"), 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(font->instantiate(c.variant, c.explicit_, Abs::pt(10)).variations() == c.expected);
  }
}

// Advances of Inter's variable face against HarfBuzz's own shaping tool, kerning off so that
// each glyph keeps its own advance.
TEST(Instantiate, AdvancesMatchTheShaper) {
  auto font = Font::make(bytes_of(kInterVariable), 0);
  ASSERT_TRUE(font);
  struct Case {
    float wght, slnt;
  };
  for (const Case c : {Case{100, 0}, Case{400, -5}, Case{650, -10}, Case{900, 0}}) {
    const std::string cmd =
        "hb-shape --no-glyph-names --no-clusters --features=-kern --variations=wght=" +
        std::to_string(c.wght) + ",slnt=" + std::to_string(c.slnt) + " " + kInterVariable +
        " 'AVxg'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    const FontInstance inst =
        font->instantiate({}, {{Tag::of("wght"), c.wght}, {Tag::of("slnt"), c.slnt}}, Abs::pt(10));
    // The regex iterator refers to both this string and the pattern, so they must outlive the
    // loop.
    const std::string line = out;  // [id+advance|id+advance|...]
    // The advance may be negative; the glyph id may not.
    std::regex item(R"((\d+)\+(-?\d+))");
    std::size_t n = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), item);
         it != std::sregex_iterator(); ++it, ++n) {
      const auto glyph = static_cast<std::uint16_t>(std::stoi((*it)[1]));
      const double advance = std::stod((*it)[2]);
      ASSERT_TRUE(inst.x_advance(glyph)) << glyph;
      // The instance gives advances in em and the tool in font units, so the value is scaled by
      // the units per em: 0.5 em at 1000 units is 500.
      EXPECT_DOUBLE_EQ(inst.x_advance(glyph)->get() * inst.metrics().units_per_em, advance)
          << "wght " << c.wght << " slnt " << c.slnt << " glyph " << glyph;
    }
    // If the tool is absent the output has no items and the loop checks nothing; the count of 4,
    // one for each letter, makes that a failure.
    EXPECT_EQ(n, 4u) << out;
  }
}

TEST(Instance, Edges) {
  auto font = Font::make(bytes_of(testing::crafted("plain.ttf")), 0);
  ASSERT_TRUE(font);
  const FontInstance inst = font->instantiate({}, {}, Abs::pt(10));
  const Abs size = Abs::pt(10);
  const auto near = [](Abs a, double pt) { return std::abs(a.to_pt() - pt) < 1e-9; };
  struct Case {
    TopEdge top;
    BottomEdge bottom;
    EdgeBoundsSource source;
    double up, down;
  };
  // Both results are distances from the baseline, so a descender of -0.2 em at 10pt is 2 down. A
  // frame 10pt high with its baseline at 7pt gives 7 up and 3 down; without a baseline, the full
  // height counts as up. With no source, bounds give 0 for both.
  const Case cases[] = {
      {TopEdgeMetric::Bounds,
       BottomEdgeMetric::Bounds,
       {std::uint16_t{1}},
       0,
       0},  // the space: no outline
      {TopEdgeMetric::Bounds,
       BottomEdgeMetric::Bounds,
       {std::uint16_t{2}},
       7,
       2},  // A: -200 to 700
      {TopEdgeMetric::Bounds,
       BottomEdgeMetric::Bounds,
       {EdgeBoundsSource::FrameExtent{Abs::pt(10), Abs::pt(7)}},
       7,
       3},
      {TopEdgeMetric::Bounds,
       BottomEdgeMetric::Bounds,
       {EdgeBoundsSource::FrameExtent{Abs::pt(10), std::nullopt}},
       10,
       0},
      {TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, {}, 0, 0},
      {EdgeLength{Abs::zero(), Em(0.8)}, EdgeLength{Abs::zero(), Em(-0.2)}, {}, 8, 2},
      {TopEdgeMetric::Ascender, BottomEdgeMetric::Descender, {}, 8, 2},
      {TopEdgeMetric::Baseline, BottomEdgeMetric::Baseline, {}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto [up, down] = inst.edges(c.top, c.bottom, size, c.source);
    EXPECT_TRUE(near(up, c.up)) << up.to_pt() << " vs " << c.up;
    EXPECT_TRUE(near(down, c.down)) << down.to_pt() << " vs " << c.down;
  }
  const std::size_t before = FontInstance::outlines_traced();
  inst.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, size, {std::uint16_t{2}});
  EXPECT_EQ(FontInstance::outlines_traced() - before, 1u);  // one box for both edges
  EXPECT_FALSE(inst.y_advance(2));                          // no vertical metrics
  EXPECT_FALSE(inst.x_advance(999));
  // Half an em, independent of any size: x_advance takes none.
  EXPECT_DOUBLE_EQ(inst.x_advance(2)->get(), 0.5);
}

}  // namespace
}  // namespace morvane::library::text
