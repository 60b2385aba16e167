/*
 * Checks the citation labels that are made from names, title and year when an entry brings none of
 * its own. The table test renders one entry at a time through a tiny style that prints the label
 * or "none". The second test loads the archived alphanumeric style and checks the labels in both
 * citations and bibliography, including two entries whose labels collide.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/archive.hpp"
#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// The condition tests the variable itself, so "none" shows that no label was made, as opposed to
// one that printed empty.
constexpr std::string_view kLabelStyle =
    R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
<citation><layout><choose><if variable="citation-label"><text variable="citation-label"/></if>
<else><text value="none"/></else></choose></layout></citation></style>)";

// Takes a single JSON object, not an array; the reader accepts it as one entry, which is what
// makes front() valid.
std::string label_of(std::string_view entry_json) {
  auto style = parse_style(kLabelStyle);
  auto entries = read_csl_json(entry_json);
  if (!style || !entries) return "<input>";
  auto out = run(**style, {{{{&entries->front(), false, false, {}, {}}}, {}}}, std::nullopt);
  return out ? plain_text(out->citations.front()) : "<error>";
}

TEST(Label, MadeWhenTheEntryHasNone) {
  struct Case {
    const char* what;
    std::string_view json;
    const char* label;
  };
  // One name gives its first three letters; two to four names give one initial each; five give
  // three initials and a plus sign. The last two digits of the year follow, zero included, so 2005
  // ends in 05 and -380 in 80; without a date there are none. Letters are counted as characters,
  // not bytes, so Ång keeps all three, and spaces and apostrophes are skipped: "On things" gives
  // Ont.
  const Case cases[] = {
      {"one author", R"({"id":"a","author":[{"family":"Knuth"}],"issued":{"date-parts":[[1984]]}})",
       "Knu84"},
      {"two authors",
       R"({"id":"a","author":[{"family":"Kernighan"},{"family":"Plauger"}],"issued":{"date-parts":[[1978]]}})",
       "KP78"},
      {"four authors",
       R"({"id":"a","author":[{"family":"Ash"},{"family":"Birch"},{"family":"Cork"},{"family":"Deal"}],"issued":{"date-parts":[[2010]]}})",
       "ABCD10"},
      {"five authors",
       R"({"id":"a","author":[{"family":"Ash"},{"family":"Birch"},{"family":"Cork"},{"family":"Deal"},{"family":"Elm"}],"issued":{"date-parts":[[2005]]}})",
       "ABC+05"},
      {"particle and punctuation left out",
       R"({"id":"a","author":[{"family":"O'Brien","non-dropping-particle":"van"}],"issued":{"date-parts":[[1901]]}})",
       "OBr01"},
      {"letters beyond ASCII",
       R"({"id":"a","author":[{"family":"Ångström"}],"issued":{"date-parts":[[1868]]}})", "Ång68"},
      {"editors when no authors",
       R"({"id":"a","editor":[{"family":"Lamport"}],"issued":{"date-parts":[[1986]]}})", "Lam86"},
      {"a literal name", R"({"id":"a","author":[{"literal":"World Health"}]})", "Wor"},
      {"no names: the title", R"({"id":"a","title":"On things","issued":{"date-parts":[[2000]]}})",
       "Ont00"},
      {"a year before the era",
       R"({"id":"a","author":[{"family":"Plato"}],"issued":{"date-parts":[[-380]]}})", "Pla80"},
      {"the entry's own label",
       R"({"id":"a","citation-label":"Own","author":[{"family":"Knuth"}]})", "Own"},
      {"nothing to make it from", R"({"id":"a"})", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(label_of(c.json), c.label) << c.what;
}

// The alphanumeric style prints the labels; two entries with one label get year suffixes
// in bibliography order.
TEST(Label, AlphanumericStyle) {
  auto index = find_archived("alphanumeric");
  ASSERT_TRUE(index);
  auto style = load_archived(*index);
  ASSERT_TRUE(style);
  auto entries = read_csl_json(R"([
    {"id":"knuth","type":"book","title":"The book","author":[{"family":"Knuth","given":"Donald"}],"issued":{"date-parts":[[1984]]}},
    {"id":"knudsen","type":"book","title":"Waves","author":[{"family":"Knudsen","given":"Ole"}],"issued":{"date-parts":[[1984]]}},
    {"id":"kp","type":"book","title":"Programs","author":[{"family":"Kernighan","given":"Brian"},{"family":"Plauger","given":"P."}],"issued":{"date-parts":[[1978]]}}
  ])");
  ASSERT_TRUE(entries);
  // Knuth is cited before Knudsen on purpose: both make Knu84, and the opposite order in the
  // bibliography shows which one decides the suffix.
  std::vector<CitationRequest> requests = {
      {{{&(*entries)[0], false, false, {}, {}}, {&(*entries)[1], false, false, {}, {}}}, {}},
      {{{&(*entries)[2], false, false, {}, {}}}, {}}};
  auto out = run(**style, requests, BibliographyRequest{});
  ASSERT_TRUE(out);
  // Knudsen sorts first in the bibliography and takes a. The citation still keeps the order of its
  // items, so b comes before a.
  EXPECT_EQ(plain_text(out->citations[0]), "[Knu84b, Knu84a]");
  EXPECT_EQ(plain_text(out->citations[1]), "[KP78]");
  ASSERT_TRUE(out->bibliography);
  std::vector<std::string> firsts;
  // An item without a first field adds an empty string, so the list keeps one element per item and
  // a missing label shows in its place.
  for (const auto& item : out->bibliography->items)
    firsts.push_back(item.first_field ? plain_text({*item.first_field}) : "");
  EXPECT_EQ(firsts, (std::vector<std::string>{"[Knu84a]", "[Knu84b]", "[KP78]"}));
}

}  // namespace
}  // namespace morvane::csl
