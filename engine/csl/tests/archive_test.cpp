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

std::vector<Row> table() {
  std::istringstream in(read(MORVANE_CSL_DATA "/archive.tsv"));
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t i = 0;
    for (std::size_t j; (j = line.find('\t', i)) != std::string::npos; i = j + 1)
      f.push_back(line.substr(i, j - i));
    f.push_back(line.substr(i));
    if (f.size() != 4) continue;
    Row r{{f[0]}, f[2], f[3]};
    std::istringstream aliases(f[1]);
    for (std::string a; f[1] != "-" && std::getline(aliases, a, ',');) r.names.push_back(a);
    rows.push_back(std::move(r));
  }
  return rows;
}

TEST(Archive, MatchesTheTable) {
  const auto rows = table();
  ASSERT_EQ(rows.size(), 80u);
  ASSERT_EQ(archive_size(), 80u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ArchivedStyle& a = archived(static_cast<std::uint8_t>(i));
    ASSERT_EQ(a.names.size(), rows[i].names.size()) << rows[i].names[0];
    for (std::size_t n = 0; n < a.names.size(); ++n) {
      EXPECT_EQ(a.names[n], rows[i].names[n]);
      EXPECT_EQ(find_archived(rows[i].names[n]), i) << rows[i].names[n];
    }
    EXPECT_EQ(a.title, rows[i].title);
    EXPECT_EQ(a.source, rows[i].source);
  }
}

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
  for (const Entry& e : *entries) requests.push_back({{{&e, false, false, {}, {}}}, {}});
  const std::set<std::string_view> renamed = {"institute-of-electrical-and-electronics-engineers",
                                              "american-psychological-association",
                                              "modern-language-association"};
  for (std::size_t i = 0; i < archive_size(); ++i) {
    const ArchivedStyle& a = archived(static_cast<std::uint8_t>(i));
    auto style = load_archived(static_cast<std::uint8_t>(i));
    ASSERT_TRUE(style) << a.names[0] << ": " << style.error().message;
    if (!renamed.contains(a.names[0])) {
      EXPECT_EQ((*style)->title, a.title);
    }
    auto out = run(**style, requests, BibliographyRequest{});
    ASSERT_TRUE(out) << a.names[0] << ": " << out.error().message;
    EXPECT_EQ(out->citations.size(), 40u);
    for (const auto& c : out->citations) EXPECT_FALSE(c.empty()) << a.names[0];
    if (out->bibliography) {
      EXPECT_EQ(out->bibliography->items.size(), 40u) << a.names[0];
    }
  }
}

}  // namespace
}  // namespace morvane::csl
