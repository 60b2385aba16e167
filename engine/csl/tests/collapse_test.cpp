/*
 * Checks how neighbouring cites in one citation merge into number ranges, grouped names or joined
 * year suffixes, and that a very large citation is handled. Table rows go through a helper that
 * builds a style from attributes and a layout, runs it over five fixed entries and returns plain
 * text. On failure the helper returns a bracketed message instead, so the comparison itself shows
 * what went wrong. The large test calls the processor directly with its own style.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// The titles A to E give the bibliography order, so a to e are numbered 1 to 5. The first three
// share name and year and so need the suffixes a, b and c; d shares just the name, e neither.
constexpr std::string_view kEntries = R"([
  {"id":"a","title":"A","author":[{"family":"Doe"}],"issued":{"date-parts":[[2000]]}},
  {"id":"b","title":"B","author":[{"family":"Doe"}],"issued":{"date-parts":[[2000]]}},
  {"id":"c","title":"C","author":[{"family":"Doe"}],"issued":{"date-parts":[[2000]]}},
  {"id":"d","title":"D","author":[{"family":"Doe"}],"issued":{"date-parts":[[2003]]}},
  {"id":"e","title":"E","author":[{"family":"Roe"}],"issued":{"date-parts":[[1999]]}}
])";

// All cites of `keys` in one citation ("@" marks a locator).
std::string citation(std::string_view citation_attrs, std::string_view layout,
                     std::initializer_list<std::string_view> keys) {
  // The arguments are pasted in unescaped, so they must be well-formed XML attributes and
  // elements.
  const std::string text =
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation disambiguate-add-year-suffix="true" )" +
      std::string(citation_attrs) + "><layout prefix=\"(\" suffix=\")\" delimiter=\"; \">" +
      std::string(layout) +
      R"(</layout></citation><bibliography><sort><key variable="title"/></sort><layout><text variable="title"/></layout></bibliography></style>)";
  auto style = parse_style(text);
  if (!style) return "<style: " + style.error().message + ">";
  auto entries = read_csl_json(kEntries);
  if (!entries) return "<entries>";
  // Every entry is in the bibliography: numbers and suffixes do not depend on the cites.
  CitationRequest all;
  // The items hold pointers into `entries`, which must therefore stay alive and unmoved until the
  // run is over.
  for (const Entry& e : *entries) all.items.push_back({&e, false, true, Purpose::Normal, {}});
  CitationRequest r;
  for (std::string_view k : keys) {
    // "b@" becomes key "b" with the locator flag set. A key that matches no entry adds no item, so
    // a typo shows up as a shorter citation.
    const bool loc = k.ends_with('@');
    if (loc) k.remove_suffix(1);
    for (const Entry& e : *entries)
      if (e.id == k) r.items.push_back({&e, loc, false, Purpose::Normal, {}});
  }
  auto out = run(**style, {all, r}, BibliographyRequest{});
  if (!out) return "<error: " + out.error().message + ">";
  // The last citation is the one under test, since `all` goes first. The callback supplies the
  // same locator text for whichever cite asks.
  return plain_text(out->citations.back(), [](std::uint32_t) { return std::string("p. 5"); });
}

constexpr std::string_view kAuthorDate =
    R"(<group delimiter=" "><names variable="author"/><date variable="issued"><date-part name="year"/></date><text variable="locator"/></group>)";
// The brackets belong to the number, not to the layout, so a range reads [1]–[3] and not [1–3].
constexpr std::string_view kNumber =
    R"(<text variable="citation-number" prefix="[" suffix="]"/><text variable="locator" prefix=" "/>)";

TEST(Collapse, Cases) {
  struct Case {
    std::string_view name, attrs, layout;
    std::initializer_list<std::string_view> keys;
    std::string_view want;
  };
  // Grouping moves cites: with keys a, e, d the 2003 cite joins the first Doe ahead of Roe.
  // Setting a cite group delimiter is enough to group, even with no collapse attribute, as the
  // last row shows.
  const Case cases[] = {
      {"none", "", kNumber, {"a", "b", "c"}, "([1]; [2]; [3])"},
      {"number ranges of three or more",
       R"(collapse="citation-number")",
       kNumber,
       {"a", "b", "c", "e"},
       "([1]–[3]; [5])"},
      {"two in a row stay apart",
       R"(collapse="citation-number")",
       kNumber,
       {"a", "b", "d"},
       "([1]; [2]; [4])"},
      {"a locator breaks the range",
       R"(collapse="citation-number")",
       kNumber,
       {"a", "b@", "c"},
       "([1]; [2] p. 5; [3])"},
      {"after-collapse delimiter",
       R"(collapse="citation-number" after-collapse-delimiter=", ")",
       kNumber,
       {"a", "b", "c", "e"},
       "([1]–[3], [5])"},
      {"year, grouping the same names",
       R"(collapse="year")",
       kAuthorDate,
       {"a", "e", "d"},
       "(Doe 2000a, 2003; Roe 1999)"},
      {"year-suffix",
       R"(collapse="year-suffix" year-suffix-delimiter=", ")",
       kAuthorDate,
       {"a", "b", "e"},
       "(Doe 2000a, b; Roe 1999)"},
      {"year-suffix-ranged",
       R"(collapse="year-suffix-ranged" cite-group-delimiter=", ")",
       kAuthorDate,
       {"a", "b", "c", "d"},
       "(Doe 2000a–c, 2003)"},
      {"cite groups without collapsing",
       R"(cite-group-delimiter=", ")",
       kAuthorDate,
       {"d", "e", "a"},
       "(Doe 2003, Doe 2000a; Roe 1999)"},
  };
  for (const Case& c : cases) EXPECT_EQ(citation(c.attrs, c.layout, c.keys), c.want) << c.name;
}

TEST(Collapse, HundredThousandCitesInOneRequest) {
  auto style = parse_style(
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation collapse="year-suffix" disambiguate-add-year-suffix="true"><sort><key variable="author"/></sort><layout delimiter="; "><group delimiter=" "><names variable="author"/><date variable="issued"><date-part name="year"/></date></group></layout></citation></style>)");
  ASSERT_TRUE(style);
  auto entries = read_csl_json(kEntries);
  ASSERT_TRUE(entries);
  CitationRequest r;
  // The index cycles through the five entries, so each is cited 20000 times and the author sort
  // has long runs of equal keys to deal with.
  for (std::size_t i = 0; i < 100000; ++i)
    r.items.push_back({&(*entries)[i % entries->size()], false, false, Purpose::Normal, {}});
  auto out = run(**style, {r}, std::nullopt);
  // Either the cites render or the piece bound says why not.
  if (out)
    EXPECT_FALSE(out->citations.front().empty());
  else
    EXPECT_NE(out.error().message.find("pieces"), std::string::npos) << out.error().message;
}

}  // namespace
}  // namespace morvane::csl
