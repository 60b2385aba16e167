/*
 * Checks how typed text is matched to titles and headings: first the score of one text, then the
 * ranking of a list, then the hits a whole workspace returns. The later tests rest on the scores,
 * since ties and a one-point lead decide their order. Workspaces are built in memory by with_docs,
 * so no document is written to disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/folder/fuzzy.hpp"
#include "quarnel/folder/workspace.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// An empty score means the query does not match, which differs from the 0 a blank query gets.
struct ScoreCase {
  const char* query;
  const char* candidate;
  std::optional<std::int64_t> score;
};

TEST(FuzzyScore, Table) {
  // The sums fit one scheme: 24 for a character that opens the text, 18 at a later word start, 10
  // elsewhere, 12 more right after the last match, and 1 off for each character skipped between
  // matches. So "rd" in "readme" gives 24 + 10 - 2 = 32. A late start costs a little too: "r" in
  // "the readme" is 18 - 1 = 17.
  const std::vector<ScoreCase> cases = {
      {"rd", "readme", 32},
      {"rm", "Read Me", 38},
      {"ab", "abc", 46},
      {"r", "the readme", 17},
      {"README", "readme", 134},
      {"readme", "ReadMe", 134},
      {"xyz", "readme", std::nullopt},
      {"", "readme", 0},
      {"   ", "", 0},
      {"", "", 0},
      {"a", "", std::nullopt},
      {"readmes", "readme", std::nullopt},       // longer than the candidate
      {"ma", "summary mail", 18 + 10 + 12 - 2},  // the start at "mail" beats the first m
      {"aa", "aaa", 24 + 22},                    // repeated characters: the first start is best
      // ß lower-cases to itself; "SS" does not become ß, so it needs two s.
      {"ß", "Straße", 10 - 1},
      {"ss", "STRASSE", 10 - 1 + 22},
      // İ lower-cases to i and a combining dot, two characters.
      {"i", "İstanbul", 24},
      {"i\u0307s", "İstanbul", 24 + 22 + 30},  // the dot is no letter: "s" starts a word
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.candidate);
    EXPECT_EQ(folder::fuzzy_score(c.query, c.candidate), c.score);
  }
  // Words match on their own, in any order, and may share characters.
  const auto both = folder::fuzzy_score("read me", "meread");
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, *folder::fuzzy_score("read", "meread") + *folder::fuzzy_score("me", "meread"));
  EXPECT_EQ(folder::fuzzy_score("me me", "me"), 2 * *folder::fuzzy_score("me", "me"));
}

TEST(FuzzyScore, HostileSizesStayBounded) {
  const std::string heading(100000, 'a');
  EXPECT_TRUE(folder::fuzzy_score("aaa", heading));
  EXPECT_FALSE(folder::fuzzy_score("ab", heading));
  std::string many;
  for (int k = 0; k < 10000; ++k) many += "word ";
  EXPECT_TRUE(folder::fuzzy_score(many, "a word"));
  // The repeated text ends in a space, so "zzz" is a word of its own, and one word without a match
  // fails the query.
  EXPECT_FALSE(folder::fuzzy_score(many + "zzz", "a word"));
  EXPECT_TRUE(folder::fuzzy_score("\xff", "\xfe\xff"));  // both sides read as U+FFFD
}

TEST(FuzzyRank, BestFirstTiesInPosition) {
  const std::vector<std::string> titles = {"Install", "Read me", "install guide", "xyz",
                                           "Installation"};
  // The results are positions in titles; the three that open with "inst" tie, so the lower
  // position comes first.
  EXPECT_THAT(folder::rank("inst", titles), ElementsAre(0u, 2u, 4u));
  EXPECT_THAT(folder::rank(" ", titles), ElementsAre(0u, 1u, 2u, 3u, 4u));
  EXPECT_THAT(folder::rank("zz", titles), ElementsAre());
}

struct Doc {
  std::string name;
  std::string title;
  std::vector<std::pair<int, std::string>> headings;
};

Workspace with_docs(const std::vector<Doc>& list) {
  Workspace ws;
  ws.root = ws.scan_root = "/w";
  for (const Doc& d : list) {
    DocEntry e;
    e.path = fs::path("/w") / d.name;
    e.title = d.title;
    for (const auto& [level, text] : d.headings)
      e.headings.add(text, "id-" + text, 1, static_cast<std::uint8_t>(level));
    // The path is copied here, before the emplace below moves the entry away.
    ws.order.push_back(e.path);
    ws.docs.emplace(e.path, std::move(e));
  }
  return ws;
}

TEST(QuickOpen, TitleHeadingAndBonus) {
  const Workspace ws = with_docs(
      {{"a.md", "Guide", {{1, "Guide"}, {2, "Guide"}, {2, "Install"}}}, {"b.md", "Install", {}}});
  auto hits = ws.quick_open("guide", std::nullopt, {});
  // Three texts in a.md read "Guide", its title and two headings, but only the document and one
  // heading come back.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_FALSE(hits[0].anchor);  // the document outranks its own equal heading
  EXPECT_EQ(hits[1].heading, "Guide");
  EXPECT_EQ(hits[1].anchor, "id-Guide");
  EXPECT_EQ(hits[1].title, "Guide");
  EXPECT_EQ(hits[0].score, hits[1].score + 1);

  // The doubled slash still names a.md, because paths compare by component. Being the shown
  // document lifts its heading above the equal title of b.md.
  hits = ws.quick_open("Install", fs::path("/w//a.md"), {});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].heading, "Install");
  EXPECT_EQ(hits[0].path, fs::path("/w/a.md"));
  EXPECT_EQ(hits[1].path, fs::path("/w/b.md"));
}

TEST(QuickOpen, EmptyQueryIsRecentThenOrder) {
  const Workspace ws = with_docs({{"a.md", "A", {}}, {"b.md", "B", {}}, {"c.md", "C", {}}});
  // gone.md is not indexed and is passed over; c.md, which is not recent, follows from the
  // folder's order, and nothing is listed twice.
  const std::vector<fs::path> recent = {"/w/b.md", "/w/gone.md", "/w/a.md"};
  const auto hits = ws.quick_open("  ", std::nullopt, recent);
  std::vector<std::string> titles;
  for (const auto& h : hits) {
    titles.push_back(h.title);
    EXPECT_EQ(h.score, 0);
    EXPECT_FALSE(h.anchor);
  }
  EXPECT_THAT(titles, ElementsAre("B", "A", "C"));
}

TEST(QuickOpen, AtMostFiftyBestFirst) {
  std::vector<Doc> list;
  for (int k = 0; k < 80; ++k)
    list.push_back(
        {"d" + std::to_string(k) + ".md", (k % 2 ? "note " : "xnote ") + std::to_string(k), {}});
  const Workspace ws = with_docs(list);
  const auto hits = ws.quick_open("note", std::nullopt, {});
  // The 40 titles that open with "note" fill the first places, and ten of the "xnote" titles make
  // up the 50.
  ASSERT_EQ(hits.size(), 50u);
  EXPECT_EQ(hits[0].title, "note 1");
  EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end(),
                             [](const auto& a, const auto& b) { return a.score > b.score; }));
  EXPECT_EQ(ws.quick_open("", std::nullopt, {}).size(), 50u);
}

// Past the cut, equal scores keep the folder's order; the shown document's heading leads.
TEST(QuickOpen, EqualScoresCutInFolderOrder) {
  std::vector<Doc> list;
  for (int k = 0; k < 60; ++k)
    list.push_back({"d" + std::to_string(100 + k) + ".md", "same", {{2, "same"}}});
  const Workspace ws = with_docs(list);
  // d159 is last in the order, yet its heading leads. Its title gets no such lift: places 1 to 49
  // go to the titles of d100 to d148.
  const auto hits = ws.quick_open("same", fs::path("/w/d159.md"), {});
  ASSERT_EQ(hits.size(), 50u);
  EXPECT_EQ(hits[0].path, fs::path("/w/d159.md"));
  EXPECT_EQ(hits[0].heading, "same");
  for (std::size_t i = 1; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].path, fs::path("/w/d" + std::to_string(100 + i - 1) + ".md")) << i;
    EXPECT_FALSE(hits[i].heading) << i;
  }
}

}  // namespace
}  // namespace quarnel::folder
