/*
 * Searches workspaces built in memory and checks the matching lines, the excerpt cut around the
 * first match, and the ranges marked in it. Most tests go through run, which reports a refused
 * query as a test failure and hands back an empty result; tests that expect a refusal call the
 * search directly. Results follow the workspace's reading order and stop at 1,000 matching lines,
 * however many documents there are. The last tests use inputs that would take very long if
 * matching were not bounded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/folder/workspace.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A workspace made in memory: one document per list of lines, in reading order.
Workspace in_memory(const std::vector<std::vector<std::string>>& documents) {
  Workspace ws;
  ws.root = ws.scan_root = "/w";
  for (std::size_t d = 0; d < documents.size(); ++d) {
    DocEntry e;
    e.path = fs::path("/w") / ("d" + std::to_string(d) + ".md");
    e.title = "Doc " + std::to_string(d);
    const auto section = e.lines.add_section("Top");
    for (std::size_t k = 0; k < documents[d].size(); ++k)
      e.lines.add_collapsed(section, k + 1, documents[d][k]);
    // The path is copied into the order before the entry is moved into the map.
    ws.order.push_back(e.path);
    ws.docs.emplace(e.path, std::move(e));
  }
  return ws;
}

search::SearchResult run(const Workspace& ws, std::string_view q, bool cs = false,
                         bool word = false, bool re = false) {
  auto r = ws.search(q, cs, word, re);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
  // empty result returned. Callers therefore check the number of files before indexing.
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? *r : search::SearchResult{};
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Ranges are half-open, counted in characters from the start of the excerpt, and a leading
// ellipsis counts as one character.
struct WindowCase {
  const char* name;
  std::string line;
  std::string query;
  std::string excerpt;
  Ranges ranges;
};

TEST(Search, ExcerptWindowAndRanges) {
  const std::string e = "\u2026";
  // Lines of 'a' with "xy" placed at a character index; "xy" matches only there.
  auto at = [](std::size_t before, std::size_t total) {
    // The total must be at least two more than the characters before the match, or the unsigned
    // count wraps.
    return repeat('a', before) + "xy" + repeat('a', total - before - 2);
  };
  // The window holds at most 160 characters and starts 60 before the first match, or at 0 if the
  // match is nearer than that. With the match at 100 of 300 it covers 40 to 200, and the ellipsis
  // shifts the range by one: 100 - 40 + 1 = 61. In the last case é takes two bytes but one
  // character, so x is at 2.
  const std::vector<WindowCase> cases = {
      {"first match at 0", at(0, 100), "xy", at(0, 100), {{0, 2}}},
      {"at 59: no lead", at(59, 100), "xy", at(59, 100), {{59, 61}}},
      {"at 60: still no lead", at(60, 100), "xy", at(60, 100), {{60, 62}}},
      {"at 61: cut one off", at(61, 100), "xy", e + at(61, 100).substr(1), {{61, 63}}},
      {"150 chars, match at 10", at(10, 150), "xy", at(10, 150), {{10, 12}}},
      {"300 chars, match at 100",
       at(100, 300),
       "xy",
       e + at(100, 300).substr(40, 160) + e,
       {{61, 63}}},
      {"exactly 160 chars", at(0, 160), "xy", at(0, 160), {{0, 2}}},
      {"161 chars", at(0, 161), "xy", at(0, 161).substr(0, 160) + e, {{0, 2}}},
      {"match cut at the window's end", repeat('a', 100) + "b" + repeat('c', 100), "a+bc+", "", {}},
      {"multi-byte text counts characters", "\u00e9 x", "x", "\u00e9 x", {{2, 3}}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Workspace ws = in_memory({{c.line}});
    // The one regular expression case is recognised by the start of its name, so that name must be
    // kept. Its excerpt and ranges in the table are left empty and are checked separately below.
    const bool regex = std::string(c.name).starts_with("match cut");
    const auto r = run(ws, c.query, false, false, regex);
    ASSERT_EQ(r.files.size(), 1u);
    ASSERT_EQ(r.files[0].hits.size(), 1u);
    const search::LineHit& h = r.files[0].hits[0];
    if (regex) {
      // Starts at 0: window 0..160, the match runs to 201 and is cut at 160.
      EXPECT_EQ(h.excerpt, c.line.substr(0, 160) + e);
      EXPECT_EQ(h.ranges, (Ranges{{0, 160}}));
    } else {
      EXPECT_EQ(h.excerpt, c.excerpt);
      EXPECT_EQ(h.ranges, c.ranges);
    }
    EXPECT_EQ(h.line, 1u);
    EXPECT_EQ(h.section, "Top");
  }
}

TEST(Search, MatchesOutsideTheWindowAreNotReported) {
  // 300 characters, first match at 100 (window 40..200), a second at 190..230 and a third at 210.
  std::string line = repeat('a', 300);
  line.replace(100, 2, "QQ");
  line.replace(190, 40, repeat('Q', 40));
  line.replace(210, 1, "a");  // splits the run: 190..210 and 211..230
  const Workspace ws = in_memory({{line}});
  auto r = run(ws, "Q+", true, false, true);
  ASSERT_EQ(r.files.size(), 1u);
  // The second match is clipped at the window's end: 190 becomes 190 - 40 + 1 = 151 and 200
  // becomes 161. The third starts at 211, past the window, and is left out.
  EXPECT_EQ(r.files[0].hits[0].ranges, (Ranges{{61, 63}, {151, 161}}));

  std::string wide = repeat('a', 300);
  wide.replace(100, 1, "Z");
  wide.replace(190, 40, repeat('Z', 40));
  r = run(ws.docs.empty() ? ws : in_memory({{wide}}), "Z+", true, false, true);
  EXPECT_EQ(r.files[0].hits[0].ranges, (Ranges{{61, 62}, {151, 161}}));
}

TEST(Search, LiteralQueries) {
  const Workspace ws = in_memory({{"cat at start", "a cat here", "see a.b now", "xa.b glued", "aXb",
                                   "STRASSE", "strasse", "Strasse"}});
  // Collects the numbers of the matching lines, which are positions in the list above counted from
  // 1.
  auto lines = [&](std::string_view q, bool cs, bool word) {
    std::vector<std::uint64_t> out;
    for (const auto& f : run(ws, q, cs, word).files)
      for (const auto& h : f.hits) out.push_back(h.line);
    return out;
  };
  using ::testing::ElementsAre;
  EXPECT_THAT(lines(" cat", false, false), ElementsAre(2u));     // the leading space is kept
  EXPECT_THAT(lines("a.b", false, false), ElementsAre(3u, 4u));  // the dot is literal
  EXPECT_THAT(lines("a.b", false, true), ElementsAre(3u));       // not inside xa.b
  // Ignoring case matches all three spellings; with case on, only the last line is left.
  EXPECT_THAT(lines("Strasse", false, false), ElementsAre(6u, 7u, 8u));
  EXPECT_THAT(lines("Strasse", true, false), ElementsAre(8u));
}

TEST(Search, BlankQueriesFindNothingEvenAsBrokenPatterns) {
  const Workspace ws = in_memory({{"some text"}});
  // The last query is an ideographic space, which counts as blank like the ASCII ones. A blank
  // query is a success with no files, not an error.
  for (std::string_view q : {"", "   ", "\t \t", "\u3000"}) {
    for (bool re : {false, true}) {
      auto r = ws.search(q, false, true, re);
      ASSERT_TRUE(r);
      EXPECT_TRUE(r->files.empty());
      EXPECT_FALSE(r->truncated);
    }
  }
}

TEST(Search, RefusedPatternsGiveTheEnginesMessage) {
  const Workspace ws = in_memory({{"text"}});
  auto r = ws.search("(", false, true, true);
  ASSERT_FALSE(r);
  // Whole word is on here, yet the message must quote the pattern as it was typed, so no group
  // syntax that the user did not write may appear in it.
  EXPECT_THAT(r.error().message, ::testing::HasSubstr("missing )"));
  EXPECT_THAT(r.error().message, ::testing::HasSubstr(": ("));
  EXPECT_THAT(r.error().message, ::testing::Not(::testing::HasSubstr("?:")));
  // A program past the memory budget.
  auto big = ws.search("((a{100}){100}){100}", false, false, true);
  ASSERT_FALSE(big);
  EXPECT_FALSE(big.error().message.empty());
  // Invalid UTF-8 in the query is refused, not matched byte-wise.
  auto bad = ws.search("\xff\xfe", false, false, false);
  EXPECT_FALSE(bad);
}

TEST(Search, EmptyMatchesAreDropped) {
  const Workspace ws = in_memory({{"no such letter", "one x", "xx and x"}});
  // The pattern also matches the empty string at places without an x. Without the dropping, the
  // first line would be a hit and the gaps in the third would add ranges.
  const auto r = run(ws, "x*", false, false, true);
  ASSERT_EQ(r.files.size(), 1u);
  ASSERT_EQ(r.files[0].hits.size(), 2u);
  EXPECT_EQ(r.files[0].hits[0].line, 2u);
  EXPECT_EQ(r.files[0].hits[1].ranges, (Ranges{{0, 2}, {7, 8}}));
}

TEST(Search, WholeWordKnowsEveryScript) {
  const Workspace ws =
      in_memory({{"привет мир", "приветствие", "αβγ δ", "αβγδ", "café au lait", "cafés",
                  "東京 タワー", "東京タワー", "under_score", "v2 rocket"}});
  auto count = [&](std::string_view q, bool re = false) {
    std::size_t n = 0;
    for (const auto& f : run(ws, q, false, true, re).files) n += f.hits.size();
    return n;
  };
  // Each of these words stands alone on one line and is the start of a longer word on another, so
  // a count of 2 would mean that the boundary was missed in that script.
  EXPECT_EQ(count("привет"), 1u);
  EXPECT_EQ(count("αβγ"), 1u);
  EXPECT_EQ(count("café"), 1u);
  EXPECT_EQ(count("東京"), 1u);
  // An underscore and a digit belong to the word, so neither "under" nor "v" stands alone.
  EXPECT_EQ(count("under"), 0u);
  EXPECT_EQ(count("v"), 0u);
  EXPECT_EQ(count("ПРИВЕТ"), 1u);
  EXPECT_EQ(count("caf\\S", true), 1u);  // "café", not the start of "cafés"
}

TEST(Search, ThousandLinesAndOneMore) {
  for (const std::size_t n : {1000u, 1001u}) {
    std::vector<std::string> lines(n, "match");
    const Workspace ws = in_memory({lines});
    const auto r = run(ws, "match");
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].hits.size(), 1000u);
    // Exactly 1,000 matching lines is a complete result; only a further match marks it as
    // truncated.
    EXPECT_EQ(r.truncated, n == 1001);
  }
  // A document whose only matching line is the 1,001st does not appear.
  const Workspace ws = in_memory({std::vector<std::string>(1000, "match"), {"nothing", "match"}});
  const auto r = run(ws, "match");
  EXPECT_EQ(r.files.size(), 1u);
  EXPECT_TRUE(r.truncated);
}

TEST(Search, ManyDocumentsGiveTheOrderedWalksResult) {
  // Enough documents to be searched on several threads; the matching lines are spread so
  // that the cap falls inside a document in the middle of the order.
  std::vector<std::vector<std::string>> documents;
  for (int d = 0; d < 300; ++d) {
    std::vector<std::string> lines;
    // Twelve consecutive values hold four multiples of 3, so each document has four matching
    // lines, 1,200 in all, and the first 250 documents supply the 1,000 that are kept.
    for (int k = 0; k < 12; ++k)
      lines.push_back((d * 7 + k) % 3 ? "hay" : "needle " + std::to_string(d));
    documents.push_back(lines);
  }
  const Workspace ws = in_memory(documents);
  const auto r = run(ws, "needle");
  EXPECT_TRUE(r.truncated);
  std::size_t total = 0;
  std::size_t expected_doc = 0;
  for (const auto& f : r.files) {
    // Every document up to the cut appears, in order, with all of its matching lines.
    while (documents[expected_doc].end() ==
           std::find_if(documents[expected_doc].begin(), documents[expected_doc].end(),
                        [](const std::string& l) { return l.starts_with("needle"); }))
      ++expected_doc;
    EXPECT_EQ(f.path, fs::path("/w") / ("d" + std::to_string(expected_doc) + ".md"));
    ++expected_doc;
    total += f.hits.size();
  }
  EXPECT_EQ(total, 1000u);
  // The counter is already one past the last document seen, hence the minus one: the final hit
  // reads "needle 249".
  EXPECT_EQ(r.files.back().hits.back().excerpt, "needle " + std::to_string(expected_doc - 1));
}

TEST(Search, OrderFollowsReadingOrderAndSkipsUnindexed) {
  Workspace ws = in_memory({{"needle one"}, {"needle two"}});
  std::reverse(ws.order.begin(), ws.order.end());
  // This path is in the order but has no entry, and the search has to pass over it without giving
  // an empty result for it.
  ws.order.insert(ws.order.begin(), "/w/gone.md");
  const auto r = run(ws, "needle");
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].path, fs::path("/w/d1.md"));
  EXPECT_EQ(r.files[0].title, "Doc 1");
}

TEST(Search, HostilePatternsOverLongLinesStayBounded) {
  const std::string aaa = repeat('a', 100000);
  const std::string xxx = repeat('x', 100000);
  const Workspace ws = in_memory({{aaa, xxx, aaa + "b"}});
  // An engine that backtracks could try exponentially many ways to split the run of a's before it
  // gave up on the line ending in "b".
  auto r = run(ws, "(a+)+$", false, false, true);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].hits.size(), 1u);  // the line ending in "b" does not match
  r = run(ws, "(x*)*y", false, false, true);
  EXPECT_TRUE(r.files.empty());
  // Whole word over a line where every start fails the boundary test.
  r = run(ws, "aa", false, true, false);
  // Every "aa" in these lines has another letter on at least one side, so no start can succeed,
  // although nearly 100,000 of them have to be ruled out in each long run of a's.
  EXPECT_TRUE(r.files.empty());
}

}  // namespace
}  // namespace quarnel::folder
