/*
 * Checks how cites that would read alike are told apart: by more names, given names, year suffixes
 * or the style's own disambiguate condition. Table rows cite Doe, Smith or Ash entries through a
 * helper that puts each key in its own request and joins the cites and bibliography into one line.
 * A separate test runs thousands of identical entries through the processor to cover scale and
 * long suffixes.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// The entries clash in different ways. The d pair has the same author and year. The s entries
// share family names but not given names, where John and Jack also share an initial. The m pair
// differs in the fourth name alone.
constexpr std::string_view kEntries = R"([
  {"id":"d1","title":"First","author":[{"family":"Doe","given":"John"}],"issued":{"date-parts":[[2020]]}},
  {"id":"d2","title":"Another","author":[{"family":"Doe","given":"John"}],"issued":{"date-parts":[[2020]]}},
  {"id":"s1","title":"S one","author":[{"family":"Smith","given":"John"},{"family":"Stone","given":"Al"},{"family":"Tate"}],"issued":{"date-parts":[[2010]]}},
  {"id":"s2","title":"S two","author":[{"family":"Smith","given":"Anne"},{"family":"Stone","given":"Bo"},{"family":"Tate"}],"issued":{"date-parts":[[2010]]}},
  {"id":"s3","title":"S three","author":[{"family":"Smith","given":"Jack"},{"family":"Stone","given":"Al"},{"family":"Tate"}],"issued":{"date-parts":[[2010]]}},
  {"id":"m1","title":"M one","author":[{"family":"Ash"},{"family":"Birch"},{"family":"Cork"},{"family":"Deal"}],"issued":{"date-parts":[[2000]]}},
  {"id":"m2","title":"M two","author":[{"family":"Ash"},{"family":"Birch"},{"family":"Cork"},{"family":"Elm"}],"issued":{"date-parts":[[2000]]}}
])";

// The cites of `keys`, one request each, and the bibliography's lines.
std::string cites(std::string_view citation_attrs, std::initializer_list<std::string_view> keys,
                  std::string_view extra_layout = "") {
  // With three or more names the cite shortens to the first plus "et al.", which is what makes the
  // s and m entries collide. The extra layout lands inside the group, so a space separates it from
  // the date.
  const std::string text =
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation et-al-min="3" et-al-use-first="1" )" +
      std::string(citation_attrs) +
      R"(><layout><group delimiter=" "><names variable="author"><name form="short" and="text" initialize-with=". "/></names><date variable="issued"><date-part name="year"/></date>)" +
      std::string(extra_layout) +
      R"(</group></layout></citation><bibliography><sort><key variable="title"/></sort><layout><text variable="title" suffix=" "/><date variable="issued"><date-part name="year"/></date></layout></bibliography></style>)";
  auto style = parse_style(text);
  if (!style) return "<style: " + style.error().message + ">";
  auto entries = read_csl_json(kEntries);
  if (!entries) return "<entries>";
  std::vector<CitationRequest> rs;
  for (std::string_view k : keys) {
    CitationRequest r;
    // One request per key gives separate citations, so a clash has to be found across the whole
    // run and not within a single citation.
    for (const Entry& e : *entries)
      if (e.id == k) r.items.push_back({&e, false, false, Purpose::Normal, {}});
    rs.push_back(std::move(r));
  }
  auto out = run(**style, rs, BibliographyRequest{});
  if (!out) return "<error: " + out.error().message + ">";
  std::string s;
  // The result has the form "cite | cite || line; line;", with the cites in key order and the
  // bibliography in title order.
  for (const auto& c : out->citations) s += (s.empty() ? "" : " | ") + plain_text(c);
  s += " ||";
  for (const auto& b : out->bibliography->items) s += " " + plain_text(b.content) + ";";
  return s;
}

TEST(Disambiguate, Methods) {
  struct Case {
    std::string_view name, attrs;
    std::initializer_list<std::string_view> keys;
    std::string_view want;
    std::string_view extra = "";
  };
  // Suffixes follow the bibliography, not the cites: "Another" sorts before "First", so d2 gets a
  // and d1 gets b although d1 is cited first. In the row with both names and given names, A. is
  // enough for Anne, while John and Jack need the whole name. Where initials may not grow into
  // whole names, J. helps neither entry, so it is left off and the year suffix decides. With year
  // suffixes on, the cites already differ, so the disambiguate condition stays false and no title
  // is printed.
  const Case cases[] = {
      {"nothing asked", "", {"d1", "d2"}, "Doe 2020 | Doe 2020 ||"},
      {"year suffixes in bibliography order",
       R"(disambiguate-add-year-suffix="true")",
       {"d1", "d2"},
       "Doe 2020b | Doe 2020a || Another 2020a; First 2020b;"},
      {"explicit year-suffix variable",
       R"(disambiguate-add-year-suffix="true")",
       {"d1", "d2"},
       "Doe 2020 b | Doe 2020 a ||",
       R"(<text variable="year-suffix"/>)"},
      {"initials first by-cite",
       R"(disambiguate-add-givenname="true")",
       {"s1", "s2"},
       "J. Smith et al. 2010 | A. Smith et al. 2010 ||"},
      {"whole given names when initials collide",
       R"(disambiguate-add-givenname="true")",
       {"s1", "s3"},
       "John Smith et al. 2010 | Jack Smith et al. 2010 ||"},
      {"initials only under with-initials",
       R"(disambiguate-add-givenname="true" givenname-disambiguation-rule="primary-name-with-initials" disambiguate-add-year-suffix="true")",
       {"s1", "s3"},
       "Smith et al. 2010a | Smith et al. 2010b ||"},
      {"added names",
       R"(disambiguate-add-names="true")",
       {"m1", "m2"},
       "Ash, Birch, Cork, and Deal 2000 | Ash, Birch, Cork, and Elm 2000 ||"},
      {"added names that do not help are dropped",
       R"(disambiguate-add-names="true")",
       {"s1", "s2"},
       "Smith et al. 2010 | Smith et al. 2010 ||"},
      {"names and given names together",
       R"(disambiguate-add-names="true" disambiguate-add-givenname="true")",
       {"s1", "s2", "s3"},
       "John Smith et al. 2010 | A. Smith et al. 2010 | Jack Smith et al. 2010 ||"},
      {"the disambiguate condition",
       "",
       {"d1", "d2"},
       "Doe 2020 First | Doe 2020 Another ||",
       R"(<choose><if disambiguate="true"><text variable="title"/></if></choose>)"},
      {"a condition after year suffixes stays unused",
       R"(disambiguate-add-year-suffix="true")",
       {"d1", "d2"},
       "Doe 2020b | Doe 2020a ||",
       R"(<choose><if disambiguate="true"><text variable="title"/></if></choose>)"},
  };
  for (const Case& c : cases) {
    const std::string got = cites(c.attrs, c.keys, c.extra);
    // Only as much of the result as the expected text covers is compared, so a row ending in "||"
    // checks the cites and leaves the bibliography open. The full line is printed on a mismatch.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.name << "\n" << got;
  }
}

// Names and given names are switched on as well, yet cannot separate entries that are equal in
// both, so the work must fall through to year suffixes without growing out of hand.
TEST(Disambiguate, ManyEntriesAndIdenticalOnes) {
  std::string json = "[";
  for (int i = 0; i < 10000; ++i) {
    // JSON allows no trailing comma, so the comma goes before every object but the first.
    if (i) json += ',';
    json += R"({"id":"k)" + std::to_string(i) +
            R"(","author":[{"family":"Doe"}],"issued":{"date-parts":[[2020]]}})";
  }
  json += "]";
  auto entries = read_csl_json(json);
  ASSERT_TRUE(entries);
  auto style = parse_style(
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation disambiguate-add-names="true" disambiguate-add-givenname="true" disambiguate-add-year-suffix="true"><layout delimiter="; "><names variable="author"/><date variable="issued" prefix=" "><date-part name="year"/></date></layout></citation></style>)");
  ASSERT_TRUE(style);
  CitationRequest r;
  for (const Entry& e : *entries) r.items.push_back({&e, false, false, Purpose::Normal, {}});
  auto out = run(**style, {r}, std::nullopt);
  ASSERT_TRUE(out);
  const std::string text = plain_text(out->citations.front());
  EXPECT_TRUE(text.starts_with("Doe 2020a; Doe 2020b;")) << text.substr(0, 40);
  // Suffixes count a to z, then aa and onwards, with no zero digit. The 10000th is ntp: n=14,
  // t=20, p=16, and 14*676 + 20*26 + 16 = 10000.
  EXPECT_TRUE(text.ends_with("Doe 2020ntp")) << text.substr(text.size() - 40);
}

}  // namespace
}  // namespace morvane::csl
