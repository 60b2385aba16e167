/*
 * Checks how font data is opened, first by asking how many faces it announces and then by parsing
 * a face at an index. Byte strings built by hand cover bad headers, and two crafted fonts cover a
 * damaged collection and a plain font. The count is taken from the header without proof that the
 * faces exist, so a nonzero count does not promise that a parse succeeds.
 */
#include "morvane/library/text/sfnt.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

// Gives the four bytes most significant first, the order font headers use: 3 becomes 00 00 00 03.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

TEST(FaceCount, CollectionHeaderOrOne) {
  struct Case {
    std::string data;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"", 1},
      {std::string("ttcf") + std::string(6, '\0'), 1},  // 10 bytes: too short for a count
      {"ttcf" + be32(0x00010000) + be32(3), 3},
      {"ttcf" + be32(0x00010000) + be32(0xFFFFFFFF), 0xFFFFFFFF},
      {"ttcf" + be32(0x00010000) + be32(0), 0},
      {be32(0x00010000) + be32(7) + be32(0), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(face_count(c.data), c.count) << c.data.size();
}

// The row with table count 0xFFFF asks for 65535 records of 16 bytes, far more than its 12 bytes
// hold.
TEST(SfntFace, RefusesWhatIsNoFace) {
  const std::string cases[] = {
      "",
      std::string("ttcf") + std::string(6, '\0'),
      "ttcf" + be32(0x00010000) + be32(0xFFFFFFFF),            // faces announced, no offsets
      "ttcf" + be32(0x00010000) + be32(1) + be32(0x7FFFFFF0),  // an offset past the end
      be32(0x00010000) + std::string(8, '\0'),                 // no tables, so no head
      be32(0x00010000) + std::string("\xFF\xFF", 2) +
          std::string(6, '\0'),  // directory past the end
      "wOFF" + std::string(40, '\0'),
  };
  for (const auto& c : cases) EXPECT_FALSE(SfntFace::parse(c, 0)) << c.size();
}

// The damaged middle face fails without spoiling its neighbours, and index 3 is one past the last
// face.
TEST(SfntFace, CollectionFacesByIndex) {
  const std::string data = testing::read_file(testing::crafted("three-faces-damaged.ttc"));
  EXPECT_EQ(face_count(data), 3u);
  EXPECT_TRUE(SfntFace::parse(data, 0));
  EXPECT_FALSE(SfntFace::parse(data, 1));
  EXPECT_TRUE(SfntFace::parse(data, 2));
  EXPECT_FALSE(SfntFace::parse(data, 3));
}

TEST(SfntFace, PlainFontHasOnlyFaceZero) {
  const std::string data = testing::read_file(testing::crafted("plain.ttf"));
  ASSERT_TRUE(SfntFace::parse(data, 0));
  EXPECT_FALSE(SfntFace::parse(data, 1));
  EXPECT_TRUE(SfntFace::parse(data, 0)->table(make_tag('c', 'm', 'a', 'p')));
  EXPECT_FALSE(SfntFace::parse(data, 0)->table(make_tag('M', 'A', 'T', 'H')));
}

}  // namespace
}  // namespace morvane::library::text
