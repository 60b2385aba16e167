// The paper table (every name found, nothing else, and the texts of its documentation),
// and page ranges.

#include <gtest/gtest.h>

#include <string>

#include "morvane/library/layout/page.hpp"
#include "morvane/library/layout/paper.hpp"

namespace morvane::library {
namespace {

// Checks the paper table through name lookup and script casts, then the documentation texts
// generated for it, and finally which pages a set of ranges includes. The helper wraps a C string
// as a script value, so one spelling can be tried both as a lookup and as a cast.
Value str(const char* s) { return Value(Str{utils::SharedString(s)}); }

TEST(Paper, EveryNameIsFoundAndNothingElse) {
  ASSERT_EQ(Paper::all().size(), 107u);
  for (const Paper& p : Paper::all()) {
    // Comparing addresses proves that lookup returns the table's own entry, and that no two
    // entries share a name.
    EXPECT_EQ(Paper::lookup(p.name), &p) << p.name;
    EXPECT_TRUE(Cast<Paper>::castable(Value(Str{utils::SharedString(std::string(p.name))})));
  }
  // Names match byte for byte: case, spaces and prefixes count. The accented name is spelled here
  // with a combining accent and is refused, while the precomposed form below is found.
  for (const char* bad : {"", "a", "A4", "a4 ", " a4", "fr-je\xcc\x81sus", "iso-b0", "a12",
                          "newspaper-broadsheets"}) {
    EXPECT_EQ(Paper::lookup(bad), nullptr) << bad;
    EXPECT_FALSE(Cast<Paper>::castable(str(bad))) << bad;
  }
  EXPECT_FALSE(Cast<Paper>::castable(Value(std::int64_t{4})));
  EXPECT_EQ(Paper::lookup("fr-j\xc3\xa9sus")->width_mm, 560);
  EXPECT_EQ(Paper::a4().width(), Abs::mm(210));
  EXPECT_EQ(Paper::lookup("us-letter")->width().to_raw(), 215.9 * 360);
}

TEST(Paper, DescriptionsNameTheSizeInMillimetres) {
  const CastInfo info = Cast<Paper>::info();
  ASSERT_EQ(info.members.size(), 107u);
  EXPECT_STREQ(info.members[0].docs,
               "A paper that is\n841.0\n\xc3\x97\n1189.0\nmillimeters in size.");
  // Relies on the cast info listing its members in table order. An unknown name gives an empty
  // string, which fails the comparison.
  const auto docs_of = [&](const char* name) {
    for (std::size_t i = 0; i < info.members.size(); ++i) {
      if (Paper::all()[i].name == name) return std::string(info.members[i].docs);
    }
    return std::string();
  };
  EXPECT_EQ(docs_of("iso-id-1"), "A paper that is\n85.6\n\xc3\x97\n53.98\nmillimeters in size.");
  EXPECT_EQ(docs_of("us-executive"),
            "A paper that is\n184.15\n\xc3\x97\n266.7\nmillimeters in size.");
  EXPECT_EQ(docs_of("presentation-16-9"),
            "A paper that is\n297.0\n\xc3\x97\n167.0625\nmillimeters in size.");
}

TEST(PageRanges, BoundsAreInclusiveAndOpenWhenUnset) {
  using R = PageRanges::Range;
  // No ranges at all includes nothing, unlike one range with both ends unset, which includes every
  // page tried.
  const PageRanges none;
  EXPECT_FALSE(none.includes_page(1));
  const PageRanges all{{R{std::nullopt, std::nullopt}}};
  EXPECT_TRUE(all.includes_page(1));
  EXPECT_TRUE(all.includes_page(1'000'000));
  const PageRanges three{{R{3, 3}}};
  EXPECT_FALSE(three.includes_page(2));
  EXPECT_TRUE(three.includes_page(3));
  EXPECT_FALSE(three.includes_page(4));
  // A page needs to lie in just one range: 1 is in the first, 10 starts the second, and 5 falls in
  // the gap.
  const PageRanges mixed{{R{std::nullopt, 2}, R{10, std::nullopt}}};
  EXPECT_TRUE(mixed.includes_page(1));
  EXPECT_FALSE(mixed.includes_page(5));
  EXPECT_TRUE(mixed.includes_page(10));
  // Index 0 is page 1.
  EXPECT_FALSE(three.includes_page_index(3));
  EXPECT_TRUE(three.includes_page_index(2));
  const PageRanges first{{R{1, 1}}};
  EXPECT_TRUE(first.includes_page_index(0));
}

}  // namespace
}  // namespace morvane::library
