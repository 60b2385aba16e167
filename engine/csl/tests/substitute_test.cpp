/*
 * Renders one fixed list of seven entries under different `subsequent-author-substitute` settings
 * and compares the whole bibliography as a single string. Since only the bibliography's attributes
 * vary, any difference between cases comes from the substitution rule.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// Failures come back as marked text, so a broken step shows up in the comparison's output. Sorting
// by title fixes the order A, B, C, C2, C3, D, E, which decides the entry each one is compared
// with.
std::string bibliography(std::string_view bib_attrs) {
  const std::string text =
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><citation><layout><text variable="title"/></layout></citation><bibliography )" +
      std::string(bib_attrs) +
      R"(><sort><key variable="title"/></sort><layout><group delimiter=". "><names variable="author"><substitute><text value="Anon"/></substitute></names><text variable="title"/></group></layout></bibliography></style>)";
  auto style = parse_style(text);
  if (!style) return "<style: " + style.error().message + ">";
  auto entries = read_csl_json(R"([
    {"id":"a","title":"A","author":[{"family":"Doe"}]},
    {"id":"b","title":"B","author":[{"family":"Doe"}]},
    {"id":"c","title":"C","author":[{"family":"Doe"},{"family":"Roe"}]},
    {"id":"c2","title":"C2","author":[{"family":"Doe"},{"family":"Roe"}]},
    {"id":"c3","title":"C3","author":[{"family":"Doe"},{"family":"Poe"}]},
    {"id":"d","title":"D"},
    {"id":"e","title":"E"}])");
  if (!entries) return "<entries>";
  CitationRequest r;
  // The loop variable must be a reference: `&e` has to point into `entries`, not at a copy that
  // ends with each pass.
  for (const Entry& e : *entries) r.items.push_back({&e, false, true, Purpose::Normal, {}});
  auto out = run(**style, {r}, BibliographyRequest{});
  if (!out) return "<error: " + out.error().message + ">";
  std::string s;
  for (const auto& b : out->bibliography->items) s += plain_text(b.content) + " | ";
  return s;
}

TEST(SubsequentAuthor, Substitute) {
  struct Case {
    std::string_view attrs, want;
  };
  // Entries are matched on their names, not on the printed text: under `partial-each`, B prints
  // `--`, yet C after it still has its Doe replaced. C3 shares only Doe with C2, so
  // `complete-each` leaves it whole. An empty substitute also drops the group's delimiter, giving
  // `B` and not `. B`. `Anon`, which comes from `substitute`, is replaced only when no rule is
  // named.
  const Case cases[] = {
      {"", "Doe. A | Doe. B | Doe, Roe. C | Doe, Roe. C2 | Doe, Poe. C3 | Anon. D | Anon. E | "},
      {R"(subsequent-author-substitute="———")",
       "Doe. A | ———. B | Doe, Roe. C | ———. C2 | Doe, Poe. C3 | Anon. D | ———. E | "},
      {R"(subsequent-author-substitute="")",
       "Doe. A | B | Doe, Roe. C | C2 | Doe, Poe. C3 | Anon. D | E | "},
      {R"(subsequent-author-substitute="--" subsequent-author-substitute-rule="complete-each")",
       "Doe. A | --. B | Doe, Roe. C | --, --. C2 | Doe, Poe. C3 | Anon. D | Anon. E | "},
      {R"(subsequent-author-substitute="--" subsequent-author-substitute-rule="partial-each")",
       "Doe. A | --. B | --, Roe. C | --, --. C2 | --, Poe. C3 | Anon. D | Anon. E | "},
      {R"(subsequent-author-substitute="--" subsequent-author-substitute-rule="partial-first")",
       "Doe. A | --. B | --, Roe. C | --, Roe. C2 | --, Poe. C3 | Anon. D | Anon. E | "},
  };
  for (const Case& c : cases) EXPECT_EQ(bibliography(c.attrs), c.want) << c.attrs;
}

}  // namespace
}  // namespace morvane::csl
