// The COLR paint graph reader on hand-made tables: the depth and paint bounds draw a
// graph past them blank, a graph within them is drawn, colours of the text are found,
// and tables cut anywhere are answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/colr.hpp"

namespace {

namespace colr = morvane::pdf::colr;
namespace pdfw = morvane::pdfw;

constexpr std::uint16_t kGlyph = 5;

struct Bytes {
  std::vector<std::uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v >> 8);
    u8(v);
  }
  void u24(unsigned v) {
    u8(v >> 16);
    u16(v & 0xFFFF);
  }
  void u32(unsigned v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
};

// A version 1 header whose base glyph list gives kGlyph the paint at `paint`, with
// the layer list (when `layers` is not 0) at `layers`.
Bytes header(unsigned layers, unsigned paint = 44) {
  Bytes t;
  t.u16(1);
  t.u16(0);
  t.u32(0);
  t.u32(0);
  t.u16(0);
  t.u32(34);      // base glyph list
  t.u32(layers);  // layer list
  t.u32(0);       // clip list
  t.u32(0);
  t.u32(0);
  t.u32(1);  // one record
  t.u16(kGlyph);
  t.u32(paint - 34);
  return t;
}

void solid(Bytes& t, unsigned index) {
  t.u8(2);
  t.u16(index);
  t.u16(0x4000);  // alpha 1
}

// `n` translations in a row, then a solid fill: the fill `n` + 1 paints deep.
std::vector<std::uint8_t> chain(unsigned n) {
  Bytes t = header(0);
  for (unsigned i = 0; i < n; ++i) {
    t.u8(14);
    t.u24(8);
    t.u16(1);
    t.u16(0);
  }
  solid(t, 0);
  return t.b;
}

// `levels` of layers, each level's two layers both the next level: 2^levels paints.
std::vector<std::uint8_t> doubling(unsigned levels) {
  const unsigned list = 44, paints = list + 4 + 8 * levels, leaf = paints + 6 * levels;
  Bytes t = header(list, paints);
  t.u32(2 * levels);
  for (unsigned k = 0; k < levels; ++k)
    for (int twice = 0; twice < 2; ++twice) {
      const unsigned next = k + 1 < levels ? paints + 6 * (k + 1) : leaf;
      t.u32(next - list);
    }
  for (unsigned k = 0; k < levels; ++k) {
    t.u8(1);
    t.u8(2);
    t.u32(2 * k);
  }
  solid(t, 0);
  return t.b;
}

colr::Source source_of(const std::vector<std::uint8_t>& table) {
  static const std::array<std::array<std::uint8_t, 4>, 1> palette{{{255, 0, 0, 255}}};
  colr::Source s;
  s.table = table;
  s.palette = palette;
  s.outline = [](std::uint16_t) {
    pdfw::Path p;
    p.rect({100, 0, 900, 800});
    return p;
  };
  s.box = {0, 0, 1000, 1000};
  return s;
}

colr::Outcome drawn(const std::vector<std::uint8_t>& table) {
  pdfw::Document doc;
  EXPECT_TRUE(doc.start_page({100, 100}));
  const auto out = colr::draw(source_of(table), kGlyph, doc, doc.surface());
  EXPECT_TRUE(std::move(doc).finish());
  return out;
}

TEST(PdfColr, GraphsPastTheDepthOrPaintBoundAreBlank) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> table;
    colr::Outcome outcome;
  };
  const std::vector<Case> cases{
      {"63 translations: the fill at depth 64", chain(63), colr::Outcome::Drawn},
      {"64 translations: the fill past it", chain(64), colr::Outcome::Blank},
      {"12 doubling levels: 8,191 paints", doubling(12), colr::Outcome::Drawn},
      {"13 doubling levels: 16,383 paints", doubling(13), colr::Outcome::Blank},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawn(c.table), c.outcome) << c.name;
    const auto walked = colr::check(source_of(c.table), kGlyph);
    EXPECT_EQ(walked.outcome, c.outcome) << c.name;
    EXPECT_LE(walked.paints, colr::kMaxPaints + 1) << c.name;
  }
}

TEST(PdfColr, TheTextsColourIsFoundWherePaletteIndicesAskForIt) {
  for (const auto& [index, foreground] :
       std::vector<std::pair<unsigned, bool>>{{0, false}, {0xFFFF, true}, {1, true}}) {
    Bytes t = header(0);
    solid(t, index);
    const auto walked = colr::check(source_of(t.b), kGlyph);
    EXPECT_EQ(walked.outcome, colr::Outcome::Drawn) << index;
    EXPECT_EQ(walked.foreground, foreground) << index;
  }
  EXPECT_EQ(colr::check(source_of(chain(3)), kGlyph + 1).outcome, colr::Outcome::Absent);
}

TEST(PdfColr, TablesCutAnywhereAreAnswered) {
  for (const auto& table : {chain(5), doubling(4)}) {
    for (std::size_t keep = 0; keep < table.size(); ++keep) {
      const std::vector<std::uint8_t> cut(table.begin(), table.begin() + keep);
      const auto out = drawn(cut);
      EXPECT_NE(out, colr::Outcome::Blank) << keep;
    }
  }
}

}  // namespace
