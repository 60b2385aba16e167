/*
 * Checks the order of bibliography entries and of cites within a citation, and the numbers that
 * follow from it. A fixed set of entries is cited in one request, a style with the sort under test
 * is run, and the entry keys are read back in bibliography order. Numbers are given out after the
 * bibliography is sorted, so a citation can print them or sort by them. Later tests cover item
 * marks, the number offset, hidden cites and the stability of a large sort.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// The entries differ in ways that matter for sorting: two works by one author, names with
// particles, an accented capital, dates that give a year, a month or a day, and entries with no
// date or no volume.
constexpr std::string_view kEntries = R"([
  {"id":"doe20","type":"book","author":[{"family":"Doe","given":"Jane"}],"issued":{"date-parts":[[2020,5]]},"title":"Zeta","volume":"10"},
  {"id":"doe19","type":"book","author":[{"family":"Doe","given":"Jane"}],"issued":{"date-parts":[[2019]]},"title":"Alpha","volume":"9"},
  {"id":"gogh","type":"book","author":[{"family":"Gogh","given":"Vincent","non-dropping-particle":"van"}],"issued":{"date-parts":[[2001]]},"title":"Letters","volume":"2"},
  {"id":"lafo","type":"book","author":[{"family":"Lafontaine","given":"Jean","non-dropping-particle":"de la"}],"issued":{"date-parts":[[2005,3,1]]},"title":"Fables"},
  {"id":"nodate","type":"book","author":[{"family":"Able","given":"Ann"},{"family":"Zed","given":"Zoe"}],"title":"Undated"},
  {"id":"many","type":"book","author":[{"family":"Able","given":"Ann"},{"family":"Baker","given":"Bo"},{"family":"Cole","given":"Cy"}],"issued":{"date-parts":[[2005,3]]},"title":"Many"},
  {"id":"emile","type":"book","author":[{"family":"Émile","given":"Paul"}],"issued":{"date-parts":[[2003]]},"title":"Accents"}
])";

// The author macro is used both as a sort key and as the citation's output. The year macro serves
// only as a sort key.
constexpr std::string_view kAuthorMacro =
    R"(<macro name="author"><names variable="author"><name name-as-sort-order="all" initialize-with=". "/></names></macro>
<macro name="year"><date variable="issued"><date-part name="year"/></date></macro>)";

// Every entry cited once in file order; the bibliography's keys in its order, then the
// one citation.
std::string run_sort(std::string_view bib_sort, std::string_view cite_sort = "",
                     std::string_view root = "") {
  // Each sort goes in front of the layout it belongs to. An empty string leaves that part
  // unsorted.
  const std::string text =
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0" )" +
      std::string(root) + ">" + std::string(kAuthorMacro) + "<citation>" + std::string(cite_sort) +
      R"(<layout delimiter="; "><text variable="citation-number" suffix=":"/><text macro="author"/></layout></citation><bibliography>)" +
      std::string(bib_sort) + R"(<layout><text variable="title"/></layout></bibliography></style>)";
  auto style = parse_style(text);
  if (!style) return "<style: " + style.error().message + ">";
  auto entries = read_csl_json(kEntries);
  if (!entries) return "<entries>";
  CitationRequest r;
  // One citation holds all the entries, in file order, so with no sort the numbers 1 to 7 follow
  // the file.
  for (const Entry& e : *entries) r.items.push_back({&e, false, false, Purpose::Normal, {}});
  auto out = run(**style, {r}, BibliographyRequest{"en-US", 0});
  if (!out) return "<error: " + out.error().message + ">";
  std::string s;
  // Every key is followed by a space, so the key list runs straight into the "|" that closes it.
  for (const auto& item : out->bibliography->items) s += item.key + " ";
  return s + "| " + plain_text(out->citations.front());
}

TEST(Sort, Keys) {
  struct Case {
    std::string_view name, bib_sort, want;
    std::string_view root = "";
  };
  // Volumes compare as numbers: 2, 9, 10, where text order would put 10 first. Entries without a
  // volume follow in citation order. For dates, 2005-3 comes before 2005-3-1, and the undated
  // entry is last in both directions. With names cut to the first author, nodate and many both
  // become "Able", so the descending title decides: Undated before Many.
  const Case cases[] = {
      {"no sort keeps citation order", "",
       "doe20 doe19 gogh lafo nodate many emile | 1:Doe, J.; 2:Doe, J.; 3:Gogh, V. van; "
       "4:Lafontaine, J. de la; 5:Able, A., Zed, Z.; 6:Able, A., Baker, B., Cole, C.; 7:Émile, P."},
      {"names then date; particles demoted; accents collate",
       R"(<sort><key variable="author"/><key variable="issued"/></sort>)",
       "many nodate doe19 doe20 emile gogh lafo |"},
      {"particles kept with never",
       R"(<sort><key variable="author"/><key variable="issued"/></sort>)",
       "many nodate lafo doe19 doe20 emile gogh |", R"(demote-non-dropping-particle="never")"},
      {"descending dates, missing date last",
       R"(<sort><key variable="issued" sort="descending"/></sort>)",
       "doe20 doe19 lafo many emile gogh nodate |"},
      {"less precise date first", R"(<sort><key variable="issued"/></sort>)",
       "gogh emile many lafo doe19 doe20 nodate |"},
      {"numbers numerically, empty last", R"(<sort><key variable="volume"/></sort>)",
       "gogh doe19 doe20 lafo nodate many emile |"},
      {"macro key with names-min and names-use-first",
       R"(<sort><key macro="author" names-min="2" names-use-first="1"/><key variable="title" sort="descending"/></sort>)",
       "nodate many doe20 doe19 emile gogh lafo |"},
      {"macro key of a date compares numerically",
       R"(<sort><key macro="year" sort="descending"/><key variable="title"/></sort>)",
       "doe20 doe19 lafo many emile gogh nodate |"},
  };
  for (const Case& c : cases) {
    const std::string got = run_sort(c.bib_sort, "", c.root);
    // Only the start is compared. A row that ends at "|" checks the order of the keys and leaves
    // the citation text open, while the first row checks both.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.name << "\n" << got;
  }
}

TEST(Sort, CitationNumbersFollowTheBibliography) {
  // Sorted by title, from Accents to Zeta, emile gets 1 and doe20 gets 7. The citation sorts on
  // those same numbers, so both halves list the entries in the same order.
  const std::string got = run_sort(R"(<sort><key variable="title"/></sort>)",
                                   R"(<sort><key variable="citation-number"/></sort>)");
  EXPECT_EQ(got,
            "emile doe19 lafo gogh many nodate doe20 | 1:Émile, P.; 2:Doe, J.; 3:Lafontaine, J. de "
            "la; 4:Gogh, V. van; 5:Able, A., Baker, B., Cole, C.; 6:Able, A., Zed, Z.; 7:Doe, J.");
}

TEST(Sort, CitationItemsSortAndKeepTheirMarks) {
  auto style = parse_style(
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation><sort><key variable="title"/></sort><layout delimiter="; "><text variable="title"/></layout></citation></style>)");
  ASSERT_TRUE(style);
  auto entries = read_csl_json(kEntries);
  ASSERT_TRUE(entries);
  CitationRequest r;
  // The request order is Zeta, Alpha, Letters, which is not the title order, so the sort has to
  // move items.
  for (std::size_t i : {0, 1, 2})
    r.items.push_back({&(*entries)[i], false, false, Purpose::Normal, {}});
  auto out = run(**style, {r}, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_EQ(plain_text(out->citations.front()), "Alpha; Letters; Zeta");
  // Three items and the two delimiters between them.
  ASSERT_EQ(out->citations.front().size(), 5u);
  // A mark keeps the item's place in the request, not its place after sorting. Alpha prints first
  // but was item 1, and Zeta prints last but was item 0. A caller can use the mark to find its own
  // item again.
  EXPECT_EQ(out->citations.front()[0].item, 1u);
  EXPECT_EQ(out->citations.front()[4].item, 0u);
}

TEST(Sort, OffsetAndHiddenItemsAreNumbered) {
  auto style = parse_style(
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation><layout><text variable="citation-number"/></layout></citation><bibliography><sort><key variable="title"/></sort><layout><text variable="citation-number" suffix=". "/><text variable="title"/></layout></bibliography></style>)");
  ASSERT_TRUE(style);
  auto entries = read_csl_json(kEntries);
  ASSERT_TRUE(entries);
  CitationRequest hidden, shown;
  hidden.items.push_back({&(*entries)[1], false, true, Purpose::Normal, {}});  // Alpha
  shown.items.push_back({&(*entries)[0], false, false, Purpose::Normal, {}});  // Zeta
  // The offset is 5 and Alpha sorts before Zeta, so Alpha is 6 and Zeta is 7. The hidden cite
  // prints nothing itself but still takes a number and a place in the bibliography.
  auto out = run(**style, {hidden, shown}, BibliographyRequest{"", 5});
  ASSERT_TRUE(out);
  EXPECT_EQ(plain_text(out->citations[1]), "7");
  ASSERT_EQ(out->bibliography->items.size(), 2u);
  EXPECT_EQ(plain_text(out->bibliography->items[0].content), "6. Alpha");
}

TEST(Sort, ManyEntriesSortStably) {
  std::string json = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i) json += ',';
    // Only seven different titles, T0 to T6, are spread over 20,000 entries, so the order within a
    // title depends on the sort being stable.
    json += R"({"id":"k)" + std::to_string(i) + R"(","title":"T)" + std::to_string(i % 7) + R"("})";
  }
  json += "]";
  auto entries = read_csl_json(json);
  ASSERT_TRUE(entries);
  auto style = parse_style(
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation><layout><text variable="title"/></layout></citation><bibliography><sort><key variable="title" sort="descending"/></sort><layout><text variable="title"/></layout></bibliography></style>)");
  ASSERT_TRUE(style);
  CitationRequest r;
  // Hidden items keep the citation free of 20,000 titles and still bring every entry into the
  // bibliography.
  for (const Entry& e : *entries) r.items.push_back({&e, false, true, Purpose::Normal, {}});
  auto out = run(**style, {r}, BibliographyRequest{});
  ASSERT_TRUE(out);
  const auto& items = out->bibliography->items;
  ASSERT_EQ(items.size(), 20000u);
  // T6 comes first in descending order, and its earliest entries are k6 and k13. Descending must
  // not turn equal titles around.
  EXPECT_EQ(items[0].key, "k6");
  EXPECT_EQ(items[1].key, "k13");
  // 19999 is 7 times 2857, so k19999 has title T0 and is the last entry with it.
  EXPECT_EQ(items.back().key, "k19999");
}

}  // namespace
}  // namespace morvane::csl
