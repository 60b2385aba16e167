#include "quarnel/render/blocks.hpp"

#include <gtest/gtest.h>

#include <random>

#include "quarnel/render/parse.hpp"
#include "../src/internal.hpp"

namespace quarnel::render {
namespace {

constexpr auto Added = BlockChangeKind::Added;
constexpr auto Modified = BlockChangeKind::Modified;
constexpr auto Removed = BlockChangeKind::Removed;

TEST(BlockHash, FnvVectorsAndLineRules) {
  std::vector<std::string_view> none;
  EXPECT_EQ(hash_lines(none), "cbf29ce484222325");
  // FNV-1a 64 of "a" is af63dc4c8601ec8c; a block hashes its lines each followed by LF.
  std::vector<std::string_view> abc{"abc"};
  EXPECT_EQ(block(abc, 1, 1, 3).hash, hash_lines(abc));
  std::vector<std::string_view> empty_line{""};
  EXPECT_NE(block(empty_line, 1, 1, 0).hash, "cbf29ce484222325");

  struct Case {
    std::uint64_t start, end, end_column, want_end;
  } cases[] = {{3, 5, 0, 4}, {5, 5, 0, 5}, {2, 3, 4, 3}, {0, 0, 0, 0}};
  std::vector<std::string_view> lines{"a", "b", "c", "d", "e"};
  for (const Case& c : cases) {
    Block b = block(lines, c.start, c.end, c.end_column);
    EXPECT_EQ(b.start_line, c.start);
    EXPECT_EQ(b.end_line, c.want_end) << c.start << "-" << c.end;
  }
  // Lines 3 to 4 are hashed for a block ending at column 0 of line 5.
  std::vector<std::string_view> three_four{"c", "d"};
  EXPECT_EQ(block(lines, 3, 5, 0).hash, hash_lines(three_four));
  // Past the end of the list, lines are simply absent.
  EXPECT_EQ(block(lines, 9, 12, 1).hash, "cbf29ce484222325");
}

// Texts on either side of what the value holds in place, copied, moved and assigned over
// one another, stay the texts they were.
TEST(BlockHash, KeepsAnyTextAcrossCopiesAndMoves) {
  const std::string nul("a\0b", 3);
  const std::string texts[] = {"",
                               "0123456789abcdef",
                               std::string(23, 'x'),
                               std::string(24, 'y'),
                               std::string(300, 'z') + "\xc3\xa9",
                               nul};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      BlockHash x(a);
      EXPECT_EQ(x, a);
      EXPECT_EQ(x.view(), std::string_view(a));
      EXPECT_EQ(x.str(), a);
      BlockHash y = x;
      BlockHash z(b);
      EXPECT_EQ(z == y, a == b) << a.size() << " " << b.size();
      z = y;
      EXPECT_EQ(z, a);
      BlockHash w(b);
      w = std::move(z);
      EXPECT_EQ(w, a);
      BlockHash v(std::move(w));
      EXPECT_EQ(v, a);
      v = v;
      v = b;
      EXPECT_EQ(v, b);
      EXPECT_EQ(x, y);
    }
  }
  EXPECT_EQ(BlockHash("00ff"), "00ff");
  EXPECT_NE(BlockHash("00ff"), std::string_view("00fe"));
  EXPECT_TRUE(BlockHash().empty());
}

TEST(BlockHash, LineEndsDoNotMatter) {
  auto lf = render::parse::source_lines("a\nb\n\nc\n");
  auto crlf = render::parse::source_lines("a\r\nb\r\n\r\nc\r\n");
  ASSERT_EQ(lf.size(), crlf.size());
  EXPECT_EQ(block(lf, 1, 2, 1), block(crlf, 1, 2, 1));
  EXPECT_EQ(block(lf, 4, 4, 1), block(crlf, 4, 4, 1));
}

// A render's block records hash each top-level block's lines as block() does, whatever
// order the blocks come in: forward, back over lines passed long ago (more often than the
// text is long to walk), inside the block before, past the text's end, from line 0, ending
// at column 0; and with and without a last LF, and with CR line ends.
TEST(BlockHash, RecordsOfBlocksInAnyOrder) {
  std::mt19937 random(5);
  std::string lf;
  for (int l = 0; l < 3000; ++l)
    lf += std::string(random() % 90, static_cast<char>('a' + l % 26)) + "\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, lf.substr(0, lf.size() - 1), crlf}) {
    const std::vector<std::string_view> all = parse::source_lines(text);
    const auto lines = static_cast<std::uint32_t>(all.size());
    for (const bool in_order : {true, false}) {
      std::vector<detail::BlockLines> spans;
      std::vector<Block> want;
      std::uint32_t line = 0;
      for (int b = 0; b < 2000; ++b) {
        std::uint32_t start = in_order ? line : static_cast<std::uint32_t>(random() % (lines + 40));
        if (b % 97 == 0) start = 0;
        const std::uint32_t end = start + static_cast<std::uint32_t>(random() % 6);
        const std::uint32_t end_column = random() % 3 == 0 ? 0 : 5;
        spans.push_back(detail::block_lines({start, 1, end, end_column}));
        want.push_back(block(all, start, end, end_column));
        line = end + static_cast<std::uint32_t>(random() % 3);
      }
      std::vector<Block> got;
      detail::collect_blocks(spans, text, got);
      EXPECT_EQ(got, want) << text.size() << " " << in_order;
    }
  }
}

// Blocks named by a letter on consecutive lines; equal letters are equal blocks.
std::vector<Block> list(std::string_view letters) {
  std::vector<Block> out;
  std::uint64_t line = 1;
  for (char c : letters) {
    out.push_back({std::string(16, c), line, line + 1});
    line += 3;
  }
  return out;
}

TEST(BlockDiff, Examples) {
  struct Case {
    std::string_view old_list, new_list;
    std::vector<ComparedChange> want;
  } cases[] = {
      {"AB", "AB", {}},
      {"", "", {}},
      {"", "ABC", {{Added, 1, 2, {}, {}}, {Added, 4, 5, {}, {}}, {Added, 7, 8, {}, {}}}},
      {"ABC", "", {{Removed, 1, 1, 1, 8}}},
      // The last two deleted: removed at the line after the new last block.
      {"ABC", "A", {{Removed, 3, 3, 4, 8}}},
      {"AB", "CDE", {{Modified, 1, 2, 1, 2}, {Modified, 4, 5, 4, 5}, {Added, 7, 8, {}, {}}}},
      // E equals C: A→D modified, B removed at E's start line.
      {"ABC", "DC", {{Modified, 1, 2, 1, 2}, {Removed, 4, 4, 4, 5}}},
      {"ABC", "D", {{Modified, 1, 2, 1, 2}, {Removed, 3, 3, 4, 8}}},
      // A moved block: removed at one place, added at the other.
      {"ABC", "BCA", {{Removed, 1, 1, 1, 2}, {Added, 7, 8, {}, {}}}},
      // Identical texts are equal wherever they stand.
      {"AA", "AA", {}},
  };
  for (const Case& c : cases) {
    auto got = diff_blocks_paired(list(c.old_list), list(c.new_list));
    EXPECT_EQ(got, c.want) << c.old_list << " -> " << c.new_list;
    auto plain = diff_blocks(list(c.old_list), list(c.new_list));
    ASSERT_EQ(plain.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(plain[i], (BlockChange{got[i].kind, got[i].start_line, got[i].end_line}));
  }
}

TEST(BlockDiff, UnchangedBlockMovedDownGivesNoChange) {
  auto old_blocks = list("AB");
  auto new_blocks = old_blocks;
  for (Block& b : new_blocks) b.start_line += 10, b.end_line += 10;
  EXPECT_TRUE(diff_blocks(old_blocks, new_blocks).empty());
}

std::size_t lcs(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  return t[0][0];
}

// Random lists against a brute-force LCS: the script keeps exactly an LCS, and its runs
// cover both lists in order.
TEST(BlockDiff, ScriptIsMinimalAndValid) {
  std::mt19937 rng(7);
  static const std::string_view alphabet[] = {"a", "b", "c", "d"};
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string_view> a(rng() % 14), b(rng() % 14);
    for (auto& x : a) x = alphabet[rng() % 4];
    for (auto& x : b) x = alphabet[rng() % 4];
    auto ops = edit_script(a, b);
    std::size_t i = 0, j = 0, kept = 0;
    Operation::Kind previous = Operation::Kind::Equal;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      const Operation& op = ops[k];
      ASSERT_EQ(op.old_index, i);
      ASSERT_EQ(op.new_index, j);
      if (op.kind == Operation::Kind::Equal) {
        for (std::size_t t = 0; t < op.old_length; ++t) ASSERT_EQ(a[i + t], b[j + t]);
        kept += op.old_length;
      } else if (k > 0) {
        ASSERT_EQ(previous, Operation::Kind::Equal) << "changes between two equal runs are one run";
      }
      previous = op.kind;
      i += op.old_length;
      j += op.new_length;
    }
    ASSERT_EQ(i, a.size());
    ASSERT_EQ(j, b.size());
    ASSERT_EQ(kept, lcs(a, b)) << "round " << round;
  }
}

TEST(BlockDiff, FarApartListsFallBackToOneReplacement) {
  // Common ends are kept; past the distance bound the middle is one replacement.
  std::vector<std::string> a_store, b_store;
  for (int i = 0; i < 300; ++i) a_store.push_back("a" + std::to_string(i));
  for (int i = 0; i < 300; ++i) b_store.push_back("b" + std::to_string(i));
  a_store.front() = b_store.front() = "same-first";
  a_store.back() = b_store.back() = "same-last";
  std::vector<std::string_view> a(a_store.begin(), a_store.end()),
      b(b_store.begin(), b_store.end());
  auto ops = edit_script(a, b, 100);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[1], (Operation{Operation::Kind::Replace, 1, 298, 1, 298}));
  // Within the bound the same lists give the same runs (nothing there to keep).
  EXPECT_EQ(edit_script(a, b, 10'000), ops);
}

TEST(BlockDiff, TheBoundCountsOnlySharedItems) {
  // Items of one side alone are changed in any script, so they spend none of the bound:
  // 600 of them around 20 shared items, one of those changed, stay exact under a bound of 10.
  std::vector<std::string> a_store, b_store;
  for (int i = 0; i < 300; ++i) {
    a_store.push_back("a" + std::to_string(i));
    b_store.push_back("b" + std::to_string(i));
    if (i % 15 == 0) {
      a_store.push_back("c" + std::to_string(i));
      b_store.push_back(i == 150 ? "changed" : "c" + std::to_string(i));
    }
  }
  std::vector<std::string_view> a(a_store.begin(), a_store.end()),
      b(b_store.begin(), b_store.end());
  std::size_t kept = 0;
  for (const Operation& op : edit_script(a, b, 10))
    if (op.kind == Operation::Kind::Equal) kept += op.old_length;
  EXPECT_EQ(kept, lcs(a, b));
  EXPECT_EQ(kept, 19u);

  // Shared items far out of order still fall back to one replacement past the bound.
  std::vector<std::string_view> reversed(a.rbegin(), a.rend());
  EXPECT_EQ(edit_script(a, reversed, 10),
            (std::vector<Operation>{{Operation::Kind::Replace, 0, a.size(), 0, a.size()}}));
}

TEST(BlockDiff, LargeUnrelatedListsStayBounded) {
  std::vector<std::string> a_store, b_store;
  for (int i = 0; i < 200'000; ++i) a_store.push_back("a" + std::to_string(i));
  for (int i = 0; i < 200'000; ++i) b_store.push_back("b" + std::to_string(i));
  std::vector<Block> a, b;
  for (std::size_t i = 0; i < a_store.size(); ++i) a.push_back({a_store[i], i + 1, i + 1});
  for (std::size_t i = 0; i < b_store.size(); ++i) b.push_back({b_store[i], i + 1, i + 1});
  auto changes = diff_blocks(a, b);
  EXPECT_EQ(changes.size(), 200'000u);
}

TEST(BlockJson, ReadsObjectsAndTriples) {
  auto ok =
      from_json(R"([{"hash":"00ff","start_line":1,"end_line":2,"extra":{"x":[1]}},["ab",3,4]])");
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(*ok, (std::vector<Block>{{"00ff", 1, 2}, {"ab", 3, 4}}));
  auto round = from_json(to_json(*ok));
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(*round, *ok);

  // Hashes of any length, escapes and all, come back as they were written.
  const std::vector<Block> odd = {{"", 1, 1},
                                  {std::string(23, '7'), 2, 2},
                                  {std::string(24, '8'), 3, 3},
                                  {std::string(200, 'f') + "\"\\\n\xc3\xa9", 4, 5},
                                  {std::string("\0x", 2), 6, 6}};
  auto odd_round = from_json(to_json(odd));
  ASSERT_TRUE(odd_round.has_value()) << odd_round.error().message;
  EXPECT_EQ(*odd_round, odd);
  EXPECT_EQ(to_json(*odd_round), to_json(odd));

  struct Bad {
    std::string_view json, message;
  } bad[] = {
      {R"([{"hash":"a","start_line":1}])", "missing field `end_line`"},
      {R"([{"hash":"a","hash":"b","start_line":1,"end_line":1}])", "duplicate field `hash`"},
      {R"([5])", "invalid type: integer, expected struct Block"},
      {R"([["a",1]])", "invalid length 2, expected struct Block with 3 elements"},
      {R"([{"hash":1,"start_line":1,"end_line":1}])", "invalid type: integer, expected a string"},
      {R"([{"hash":"a","start_line":-1,"end_line":1}])",
       "invalid type: a negative integer, expected u64"},
  };
  for (const Bad& b : bad) {
    auto r = from_json(b.json);
    ASSERT_FALSE(r.has_value()) << b.json;
    EXPECT_EQ(r.error().message, b.message);
  }
  EXPECT_FALSE(from_json("[").has_value());
  EXPECT_FALSE(from_json(std::string(100'000, '[')).has_value());
}

}  // namespace
}  // namespace quarnel::render
