/*
 * Checks the table of built-in styles against the committed `archive.tsv`, then loads and runs
 * each style. The table is reached by position: `find_archived` turns a name into an index,
 * `archived` turns an index into names, source and title, and `load_archived` gives the style
 * itself. The tests pin positions as well as contents, so moving a row among the first 77 breaks
 * `Order` and can shift the indexes in `Names`. The two data folders come from the macros
 * `MORVANE_CSL_DATA` and `MORVANE_CSL_ORACLE`, which the build has to define.
 */
#include "morvane/csl/archive.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"

namespace morvane::csl {
namespace {

// A file that cannot be opened reads as an empty string; for the table that means no rows, and the
// row count in `MatchesTheTable` fails.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The committed table, row by row: the names, the source, the title.
struct Row {
  std::vector<std::string> names;
  std::string source, title;
};

// A row has four tab-separated fields: first name, aliases, source, title. Blank lines and lines
// starting with `#` are skipped.
std::vector<Row> table() {
  std::istringstream in(read(MORVANE_CSL_DATA "/archive.tsv"));
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t i = 0;
    // Each turn takes the text up to the next tab and moves past it; the piece after the last tab
    // has no tab to end it, so it is added below the loop.
    for (std::size_t j; (j = line.find('\t', i)) != std::string::npos; i = j + 1)
      f.push_back(line.substr(i, j - i));
    f.push_back(line.substr(i));
    // A row with another number of fields is dropped without a message; the count of 80 is what
    // brings it to light.
    if (f.size() != 4) continue;
    Row r{{f[0]}, f[2], f[3]};
    std::istringstream aliases(f[1]);
    // A lone `-` stands for no aliases. Otherwise they are split at commas and follow the first
    // name in file order, which matters because the names are compared by position.
    for (std::string a; f[1] != "-" && std::getline(aliases, a, ',');) r.names.push_back(a);
    rows.push_back(std::move(r));
  }
  return rows;
}

TEST(Archive, MatchesTheTable) {
  const auto rows = table();
  // Both sizes are fixed before the loop, so each index below is valid in the file and in the
  // built-in table alike.
  ASSERT_EQ(rows.size(), 80u);
  ASSERT_EQ(archive_size(), 80u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ArchivedStyle& a = archived(static_cast<std::uint8_t>(i));
    // An assertion, not an expectation, since the inner loop indexes both lists with one counter.
    ASSERT_EQ(a.names.size(), rows[i].names.size()) << rows[i].names[0];
    for (std::size_t n = 0; n < a.names.size(); ++n) {
      EXPECT_EQ(a.names[n], rows[i].names[n]);
      // Looking up each name, aliases included, must lead back to this row, so a name shared by
      // two styles would fail for one of them.
      EXPECT_EQ(find_archived(rows[i].names[n]), i) << rows[i].names[n];
    }
    EXPECT_EQ(a.title, rows[i].title);
    EXPECT_EQ(a.source, rows[i].source);
  }
}

// The 77 styles named in their order, then the three person-named ones chosen for the
// archive.
TEST(Archive, Order) {
  const std::string listed =
      "alphanumeric american-anthropological-association american-chemical-society "
      "american-geophysical-union american-institute-of-aeronautics-and-astronautics "
      "american-institute-of-physics american-medical-association "
      "american-meteorological-society american-physics-society "
      "american-physiological-society american-political-science-association "
      "american-psychological-association american-society-for-microbiology "
      "american-society-of-civil-engineers american-society-of-mechanical-engineers "
      "american-sociological-association angewandte-chemie annual-reviews "
      "annual-reviews-author-date associacao-brasileira-de-normas-tecnicas "
      "association-for-computing-machinery biomed-central bristol-university-press "
      "british-medical-journal cell chicago-author-date chicago-notes "
      "chicago-shortened-notes copernicus cse-citation-sequence-brackets-8th-edition "
      "cse-name-year current-opinion deutsche-gesellschaft-für-psychologie "
      "deutsche-sprache elsevier-harvard elsevier-vancouver elsevier-with-titles frontiers "
      "future-medicine future-science gb-7714-2005-numeric gb-7714-2015-author-date "
      "gb-7714-2015-note gb-7714-2015-numeric gost-r-705-2008-numeric "
      "harvard-cite-them-right institute-of-electrical-and-electronics-engineers "
      "institute-of-physics-numeric iso-690-author-date iso-690-numeric karger "
      "modern-humanities-research-association-notes modern-language-association "
      "multidisciplinary-digital-publishing-institute nature nlm-citation-sequence "
      "nlm-citation-sequence-superscript pensoft public-library-of-science "
      "royal-society-of-chemistry sage-vancouver sist02 spie springer-basic "
      "springer-basic-author-date springer-fachzeitschriften-medizin-psychologie "
      "springer-humanities-author-date springer-lecture-notes-in-computer-science "
      "springer-mathphys springer-socpsych-author-date springer-vancouver "
      "taylor-and-francis-chicago-author-date "
      "taylor-and-francis-national-library-of-medicine "
      "the-institution-of-engineering-and-technology the-lancet thieme trends ";
  // The first names are joined with a space after each, so `listed` has to end in a space too.
  // Comparing one string shows the whole order when it fails.
  std::string first;
  for (std::size_t i = 0; i < 77; ++i)
    first += std::string(archived(static_cast<std::uint8_t>(i)).names[0]) + " ";
  EXPECT_EQ(first, listed);
  // Indexes 77 to 79 are the last three; their source has to be something other than `authored`.
  for (std::size_t i = 77; i < 80; ++i)
    EXPECT_NE(archived(static_cast<std::uint8_t>(i)).source, "authored");
}

// Lookup is exact: a different case, a file extension or a trailing space finds nothing, and
// neither does the empty name. An alias and its full name share an index, as `apa` and
// `american-psychological-association` share 11.
TEST(Archive, Names) {
  struct Case {
    std::string_view name;
    std::optional<std::uint8_t> index;
  };
  const Case cases[] = {
      {"alphanumeric", 0},
      {"apa", 11},
      {"american-psychological-association", 11},
      {"bristol-university-press", 22},
      {"chicago-fullnotes", 26},
      {"chicago-notes", 26},
      {"institute-of-electrical-and-electronics-engineers", 46},
      {"ieee", 46},
      {"mla-8", 52},
      {"modern-language-association", 52},
      {"trends", 76},
      {"IEEE", std::nullopt},
      {"Apa", std::nullopt},
      {"apa.csl", std::nullopt},
      {"", std::nullopt},
      {"ieee ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_archived(c.name), c.index) << c.name;
  // The last name is the one a style is written back as.
  for (auto [name, last] : {std::pair{"ieee", "ieee"},
                            {"modern-language-association", "mla-8"},
                            {"chicago-notes", "chicago-fullnotes"},
                            {"nlm-citation-sequence", "vancouver"},
                            {"nature", "nature"}})
    EXPECT_EQ(archived(*find_archived(name)).names.back(), last);
  // 200 fits the index type but lies past the 80 styles: `archived` still answers, with an entry
  // that has no names, and `load_archived` reports an error.
  EXPECT_TRUE(archived(200).names.empty());
  EXPECT_FALSE(load_archived(200));
}

// Every archived style is independent and renders the 40 entries as citations and as a
// bibliography; titles are the files' own but for the three the archive renames.
TEST(Archive, EveryStyleRenders) {
  auto entries = read_csl_json(read(MORVANE_CSL_ORACLE "/entries.json"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 40u);
  std::vector<CitationRequest> requests;
  // One request per entry, each citing a single item. The requests hold pointers into `*entries`,
  // so that vector must not grow or go away before the last `run`.
  for (const Entry& e : *entries) requests.push_back({{{&e, false, false, {}, {}}}, {}});
  const std::set<std::string_view> renamed = {"institute-of-electrical-and-electronics-engineers",
                                              "american-psychological-association",
                                              "modern-language-association"};
  for (std::size_t i = 0; i < archive_size(); ++i) {
    const ArchivedStyle& a = archived(static_cast<std::uint8_t>(i));
    auto style = load_archived(static_cast<std::uint8_t>(i));
    // The first style that fails to load ends the test, because the lines after it dereference the
    // result.
    ASSERT_TRUE(style) << a.names[0] << ": " << style.error().message;
    // The set holds first names, so the check must use `names[0]` and not an alias such as `ieee`.
    if (!renamed.contains(a.names[0])) {
      EXPECT_EQ((*style)->title, a.title);
    }
    auto out = run(**style, requests, BibliographyRequest{});
    ASSERT_TRUE(out) << a.names[0] << ": " << out.error().message;
    EXPECT_EQ(out->citations.size(), 40u);
    for (const auto& c : out->citations) EXPECT_FALSE(c.empty()) << a.names[0];
    // A style may have no bibliography at all; one that has it must list every entry, with none
    // dropped or merged.
    if (out->bibliography) {
      EXPECT_EQ(out->bibliography->items.size(), 40u) << a.names[0];
    }
  }
}

}  // namespace
}  // namespace morvane::csl
