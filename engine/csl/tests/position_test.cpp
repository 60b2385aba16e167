/*
 * Checks how a cite's position (first, ibid, near or subsequent) is worked out from the cites
 * before it. The style prints a different word for each position, so the rendered text names the
 * branch that was taken. Short note strings are turned into citation requests, run together in
 * order, and joined into one line to compare. Two further tests cover the hooks passed to a run:
 * one answers the position question itself, the other stops the run.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// The branches go from narrow to wide, because the first match wins: a cite that is ibid is also a
// later cite of the same entry, so testing "subsequent" earlier would hide the others. Later cites
// shorten three authors to one, which gives "Ash et al.".
constexpr std::string_view kStyle =
    R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="note" version="1.0">
<citation et-al-min="3" et-al-use-first="3" et-al-subsequent-min="3" et-al-subsequent-use-first="1" near-note-distance="2">
<layout delimiter="; "><choose>
<if position="ibid-with-locator"><text value="ibid-loc"/></if>
<else-if position="ibid"><text value="ibid"/></else-if>
<else-if position="near-note"><text value="near "/><names variable="author"><name form="short"/></names></else-if>
<else-if position="subsequent"><text value="sub "/><names variable="author"><name form="short"/></names></else-if>
<else><text value="first "/><names variable="author"><name form="short"/></names></else>
</choose></layout></citation></style>)";

constexpr std::string_view kEntries = R"([
  {"id":"a","author":[{"family":"Ash"},{"family":"Birch"},{"family":"Cedar"}]},
  {"id":"b","author":[{"family":"Beech"}]},
  {"id":"c","author":[{"family":"Cork"}]}
])";

// Each string is one note: keys separated by commas, "@x" a locator.
std::string notes(std::initializer_list<std::string_view> requests) {
  // Failures come back as text in angle brackets, so they show up in the caller's comparison as a
  // mismatch.
  auto style = parse_style(kStyle);
  if (!style) return "<style: " + style.error().message + ">";
  auto entries = read_csl_json(kEntries);
  if (!entries) return "<entries>";
  std::vector<CitationRequest> rs;
  for (std::string_view req : requests) {
    CitationRequest r;
    std::size_t i = 0;
    while (i < req.size()) {
      std::size_t j = req.find(',', i);
      // The last key has no comma after it, so it runs to the end. The step to j + 1 then passes
      // the size and ends the loop.
      if (j == std::string_view::npos) j = req.size();
      std::string_view part = req.substr(i, j - i);
      const std::size_t at = part.find('@');
      const std::string_view key = part.substr(0, at);
      CitationItem it;
      // The item points into the parsed entries, which must stay alive until the run is over.
      for (const Entry& e : *entries)
        if (e.id == key) it.entry = &e;
      // For "b@5" the key is "b" and the locator text is "5". The text is needed as well as the
      // flag, since ibid depends on whether two locators are equal.
      if (at != std::string_view::npos) {
        it.locator = true;
        it.locator_text = std::string(part.substr(at + 1));
      }
      r.items.push_back(it);
      i = j + 1;
    }
    rs.push_back(std::move(r));
  }
  auto out = run(**style, rs, std::nullopt);
  if (!out) return "<error: " + out.error().message + ">";
  std::string s;
  for (const auto& c : out->citations) s += (s.empty() ? "" : " | ") + plain_text(c);
  return s;
}

TEST(Positions, Notes) {
  struct Case {
    std::string_view name;
    std::initializer_list<std::string_view> requests;
    std::string_view want;
  };
  // Distances count notes. In the last row c is in notes 2 and 4, a distance of 2, so it is
  // "near". b is in notes 1 and 6, a distance of 5, so it is "sub". In the locator row the final
  // bare "b" follows "b@6" and falls back from ibid to "near".
  const Case cases[] = {
      {"first, then ibid, subsequent names shortened",
       {"a", "a", "b", "a"},
       "first Ash, Birch, Cedar | ibid | first Beech | near Ash et al."},
      {"ibid with and without locators",
       {"b", "b@5", "b@5", "b@6", "b"},
       "first Beech | ibid-loc | ibid | ibid-loc | near Beech"},
      {"ibid inside one note", {"b,b", "c,b"}, "first Beech; ibid | first Cork; near Beech"},
      {"no ibid after a note of several cites",
       {"b,c", "c"},
       "first Beech; first Cork | near Cork"},
      {"near-note by distance",
       {"b", "c", "a", "c", "a", "b"},
       "first Beech | first Cork | first Ash, Birch, Cedar | near Cork | near Ash et al. | sub Beech"},
  };
  for (const Case& c : cases) EXPECT_EQ(notes(c.requests), c.want) << c.name;
}

TEST(Positions, HooksStillOverride) {
  auto style = parse_style(kStyle);
  ASSERT_TRUE(style);
  auto entries = read_csl_json(kEntries);
  ASSERT_TRUE(entries);
  CitationRequest r;
  r.items.push_back({&(*entries)[1], false, false, Purpose::Normal, {}});
  Hooks hooks;
  // This is the only cite, so its own position would be first. The hook says no to
  // "ibid-with-locator" and yes to "ibid", which leads to the second branch.
  hooks.position = [](std::string_view p, std::size_t, std::size_t) { return p == "ibid"; };
  auto out = run(**style, {r}, std::nullopt, hooks);
  ASSERT_TRUE(out);
  EXPECT_EQ(plain_text(out->citations.front()), "ibid");
}

// The host's stop is looked at before each citation and each entry, whether the run has
// citations, a bibliography or both.
TEST(Positions, AStoppedRunSaysSoAndRendersNothing) {
  auto style = parse_style(kStyle);
  ASSERT_TRUE(style);
  auto entries = read_csl_json(kEntries);
  ASSERT_TRUE(entries);
  CitationRequest r;
  r.items.push_back({&(*entries)[1], false, false, Purpose::Normal, {}});
  std::atomic<bool> stop{false};
  Hooks hooks;
  hooks.cancel = &stop;
  // With the flag still false the run succeeds, so the errors below come from its value and not
  // from the hook being set.
  ASSERT_TRUE(run(**style, {r}, std::nullopt, hooks));
  stop = true;
  for (const bool with_citation : {true, false}) {
    auto out = run(**style, with_citation ? std::vector{r} : std::vector<CitationRequest>{},
                   BibliographyRequest{}, hooks);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, "compilation was cancelled");
  }
}

}  // namespace
}  // namespace morvane::csl
