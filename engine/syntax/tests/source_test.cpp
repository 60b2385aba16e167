// Line tables (CR LF, lone CR, astral characters, offsets off a boundary) and sources
// resolving numbered spans back to byte ranges.

#include <gtest/gtest.h>

#include "morvane/syntax/source.hpp"

#include "morvane/syntax/linked.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/utils/hash.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace morvane::syntax {
namespace {

TEST(Source, ReplacesEachMalformedByteWithAReplacementCharacter) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain \u00e9 \xEF\xBF\xBD", "plain \u00e9 \xEF\xBF\xBD"},  // already well-formed: kept
      {"a\xFF"
       "b",
       "a\uFFFDb"},
      {"\xC3", "\uFFFD"},                      // cut short at the end
      {"\xE2\x28\xA1", "\uFFFD(\uFFFD"},       // a lead byte without its continuation
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  for (const auto& c : cases) {
    const Source s(FileId::from_raw(3), c.in);
    EXPECT_EQ(s.text(), c.out) << c.in;
    EXPECT_EQ(s.root().len(), c.out.size());
  }
  EXPECT_EQ(Source(FileId::from_raw(3), "a\xFF").hash128(),
            Source(FileId::from_raw(3), "a\uFFFD").hash128());
}

TEST(Lines, Entries) {
  const struct {
    std::string_view text;
    std::vector<Line> entries;
  } cases[] = {
      {"", {{0, 0}}},
      {"a\r\nb", {{0, 0}, {3, 3}}},
      {"a\rb", {{0, 0}, {2, 2}}},
      {"x\xF0\x9F\x98\x80\ny", {{0, 0}, {6, 4}}},
      {"a\n", {{0, 0}, {2, 2}}},
      {"a\xE2\x80\xA8"
       "b\xC2\x85",
       {{0, 0}, {4, 2}, {7, 4}}},
      {"\n\n", {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text), c.entries) << c.text;
}

TEST(Lines, Conversions) {
  const Lines l(std::string("a\n\xC3\xA9z\n"));
  using LC = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(l.byte_to_line_column(0), (LC{0, 0}));
  EXPECT_EQ(l.byte_to_line_column(2), (LC{1, 0}));
  EXPECT_EQ(l.byte_to_line_column(4), (LC{1, 1}));
  EXPECT_EQ(l.byte_to_column(3), std::nullopt);  // inside é
  EXPECT_EQ(l.byte_to_line(6), 2u);              // the empty last line
  EXPECT_EQ(l.byte_to_line(7), std::nullopt);

  const Lines abc(std::string("ab\nc"));
  EXPECT_EQ(abc.line_column_to_byte(0, 3), 3u);  // the LF counts as a character of line 0
  EXPECT_EQ(abc.line_column_to_byte(0, 4), std::nullopt);
  EXPECT_EQ(abc.line_column_to_byte(1, 1), 4u);
  EXPECT_EQ(abc.line_column_to_byte(2, 0), std::nullopt);

  const Lines crlf(std::string("a\r\nb"));
  EXPECT_EQ(crlf.byte_to_line_column(3), (LC{1, 0}));
  EXPECT_EQ(crlf.byte_to_line_column(2), (LC{0, 2}));  // between CR and LF
}

// Columns on lines far longer than the stops they are counted from, with characters of
// every width and stray bytes, agree with counting from the line's start.
TEST(Lines, ColumnsOnLongLines) {
  using LC = std::pair<std::uint32_t, std::uint32_t>;
  std::string text = "short\n";
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF"};
  for (int i = 0; i < 5000; ++i) text += pieces[(i * 7) % 5];
  text += "\nend";
  const Lines lines(text);
  std::size_t column = 0;
  std::size_t at = 6;
  for (int i = 0; i < 5000; ++i) {
    const auto lc = lines.byte_to_line_column(at);
    ASSERT_TRUE(lc) << at;
    EXPECT_EQ(*lc, (LC{1, static_cast<std::uint32_t>(column)})) << at;
    if (pieces[(i * 7) % 5].size() > 1) {
      EXPECT_FALSE(lines.byte_to_column(at + 1)) << "inside a character at " << at + 1;
    }
    at += pieces[(i * 7) % 5].size();
    ++column;
  }
  EXPECT_EQ(lines.byte_to_line_column(at), (LC{1, static_cast<std::uint32_t>(column)}));
  EXPECT_EQ(lines.byte_to_line_column(at + 2), (LC{2, 1}));
  EXPECT_EQ(lines.line_column_to_byte(1, column), at);
}

TEST(Source, NumberedSpansResolveToByteRanges) {
  const FileId id = FileId::from_raw(3);
  const Source empty(id, "");
  EXPECT_EQ(empty.root().kind(), SyntaxKind::Markup);
  EXPECT_TRUE(empty.root().children().empty());
  ASSERT_EQ(empty.lines().entries().size(), 1u);

  const Source src(id, "= Hé\n*bold* #f(x)");
  // Every node's span resolves to the range where its text stands.
  std::size_t checked = 0;
  struct Item {
    const SyntaxNode* node;
    std::uint64_t offset;
  };
  std::vector<Item> stack{{&src.root(), 0}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const auto r = src.span_range(it.node->span());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (ByteRange{it.offset, it.offset + it.node->len()}));
    EXPECT_EQ(src.text().substr(r->start, r->end - r->start), it.node->full_text().view());
    ++checked;
    std::uint64_t off = it.offset;
    for (const auto& child : it.node->children()) {
      stack.push_back({&child, off});
      off += child.len();
    }
  }
  EXPECT_GT(checked, 10u);
  // Another file's span with a number this tree holds finds nothing.
  const Span foreign = Span::from_number(FileId::from_raw(4), src.root().span().number());
  EXPECT_EQ(src.span_range(foreign), std::nullopt);
  EXPECT_EQ(src.span_range(Span::detached()), std::nullopt);
  EXPECT_EQ(src.range(src.root().upper() + 5), std::nullopt);
  // A sub-range narrows the node's range.
  const SyntaxNode& heading = src.root().children()[0];
  EXPECT_EQ(src.range(heading.span().number(), SubRange{2, 4}), (ByteRange{2, 4}));
  EXPECT_EQ(src.range(heading.span().number(),
                      SubRange{2, static_cast<std::uint32_t>(heading.len() + 1)}),
            std::nullopt);
  // Byte to line and column through the source's table.
  EXPECT_EQ(src.lines().byte_to_line_column(src.text().find('#')),
            (std::pair<std::uint32_t, std::uint32_t>{1, 7}));
}

TEST(Source, FindsTheNodeASpanDenotes) {
  const FileId id = FileId::from_raw(3);
  const Source src(id, "= Hé\n*bold* #f(x)");
  const SyntaxNode& strong = src.root().children()[2];
  ASSERT_EQ(strong.kind(), SyntaxKind::Strong);
  const auto found = src.find(strong.span());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(&found->get(), &strong);
  EXPECT_EQ(found->offset(), src.text().find('*'));
  EXPECT_EQ(found->parent_kind(), SyntaxKind::Markup);
  // A range span finds the outermost node with exactly that range, none if no node has it.
  const auto ranged = src.find(Span::from_range(id, 7, 11));
  ASSERT_TRUE(ranged.has_value());
  EXPECT_EQ(ranged->offset(), 7u);
  EXPECT_EQ(ranged->kind(), SyntaxKind::Markup);
  EXPECT_EQ(ranged->parent_kind(), SyntaxKind::Strong);
  EXPECT_EQ(src.find(Span::from_range(id, 7, 9)), std::nullopt);
  EXPECT_EQ(src.find(Span::from_number(FileId::from_raw(4), strong.span().number())), std::nullopt);
  EXPECT_EQ(src.find(Span::detached()), std::nullopt);
  EXPECT_EQ(src.find(Span::from_number(id, src.root().upper() + 5)), std::nullopt);
}

TEST(Source, DenseDiagnosticsShareRecordsYetEveryNodeHasItsOwnSpan) {
  // Equal errors, equal warnings and empty bodies share one record each; numbering must
  // still give each node its own number, and each number must find its node.
  for (const std::string text : {"]]]", "******", "__ __", "#() #()", "*a* ]]"}) {
    const FileId id = FileId::from_raw(5);
    const Source src(id, text);
    std::vector<std::pair<const SyntaxNode*, std::uint64_t>> stack{{&src.root(), 0}};
    std::set<std::uint64_t> numbers;
    while (!stack.empty()) {
      const auto [n, offset] = stack.back();
      stack.pop_back();
      EXPECT_TRUE(numbers.insert(n->span().number()).second) << text;
      const auto found = src.find(n->span());
      ASSERT_TRUE(found.has_value()) << text;
      EXPECT_EQ(&found->get(), n) << text;
      EXPECT_EQ(found->offset(), offset) << text;
      std::uint64_t at = offset;
      for (const auto& c : n->children()) {
        stack.push_back({&c, at});
        at += c.len();
      }
    }
  }
}

// The same tree with a record of its own for every inner node, as it was before empty
// pairs shared one.
SyntaxNode unshared(const SyntaxNode& n) {
  if (n.node().base().tag() != Node::Tag::Inner) return n;
  std::vector<SyntaxNode> kids;
  for (const auto& c : n.children()) kids.push_back(unshared(c));
  SyntaxNode out = SyntaxNode::inner(n.kind(), std::move(kids));
  auto warnings = n.own_warnings();
  for (auto it = warnings.rbegin(); it != warnings.rend(); ++it) {
    const Warning& w = **it;
    if (w.range)
      EXPECT_TRUE(out.warn_at(w.range->start, w.range->end, w.message).has_value());
    else
      out.warn(w.message);
    for (const Hint& h : w.hints) {
      if (h.range)
        EXPECT_TRUE(out.hint_at(h.range->start, h.range->end, h.message).has_value());
      else
        EXPECT_TRUE(out.hint(h.message).has_value());
    }
  }
  return out;
}

std::uint64_t hash_of(const SyntaxNode& n) {
  utils::StableHasher h;
  n.hash(h);
  return h.finish();
}

TEST(Source, SharedEmptyPairsNumberAndFindAsPrivateOnesDo) {
  // Every empty `**` and `__` of a thread shares one record, whose children's spans are
  // computed from their holder's: they must read, hash and be found as if each pair had
  // its own record.
  const struct {
    std::string text;
    bool shared;
  } cases[] = {
      {"**", true},
      {"__", true},
      {"******", true},
      {"** __ ** __", true},
      {"_**_ *__*", true},
      {"a**b __c", true},
      {"= **\n- __\n+ **", true},
      {"#[**] #strong[__]", true},
      {"** ]] _ab_ ** *", true},
      {"*a* _b_", false},
  };
  const FileId id = FileId::from_raw(8);
  for (const auto& c : cases) {
    const Source src(id, c.text);
    SyntaxNode plain = unshared(src.root());
    ASSERT_TRUE(plain.numberize(id, Span::kNumberLow, Span::kNumberHigh).has_value());
    EXPECT_EQ(hash_of(src.root()), hash_of(plain)) << c.text;
    bool shared = false;
    std::vector<std::pair<const SyntaxNode*, const SyntaxNode*>> stack{{&src.root(), &plain}};
    std::vector<std::uint64_t> offsets{0};
    while (!stack.empty()) {
      const auto [n, p] = stack.back();
      const std::uint64_t offset = offsets.back();
      stack.pop_back();
      offsets.pop_back();
      shared = shared || n->shares_spans();
      EXPECT_EQ(n->kind(), p->kind()) << c.text;
      EXPECT_EQ(n->span(), p->span()) << c.text << " at " << offset;
      EXPECT_EQ(n->upper(), p->upper()) << c.text << " at " << offset;
      const auto found = src.find(n->span());
      ASSERT_TRUE(found.has_value()) << c.text << " at " << offset;
      EXPECT_EQ(&found->get(), n) << c.text;
      EXPECT_EQ(found->offset(), offset) << c.text;
      const auto range = src.span_range(n->span());
      ASSERT_TRUE(range.has_value()) << c.text;
      EXPECT_EQ(range->start, offset) << c.text;
      EXPECT_EQ(range->end, offset + n->len()) << c.text;
      const auto kids = n->children();
      ASSERT_EQ(kids.size(), p->children().size()) << c.text;
      for (std::size_t i = 0; i < kids.size(); ++i) {
        stack.push_back({&kids[i], &p->children()[i]});
        offsets.push_back(offset + n->child_offset(i));
      }
      if (!n->shares_spans()) continue;
      // A write makes the record private and keeps every span; so does a copy.
      SyntaxNode copy = *n;
      EXPECT_EQ(copy.children()[1].span(), kids[1].span()) << c.text;
      EXPECT_EQ(&copy.children()[1], &copy.children()[1]) << c.text;
      ASSERT_TRUE(copy.hint("one more").has_value());
      EXPECT_FALSE(copy.shares_spans()) << c.text;
      EXPECT_EQ(copy.upper(), n->upper()) << c.text;
      for (std::size_t i = 0; i < kids.size(); ++i)
        EXPECT_EQ(copy.children()[i].span(), kids[i].span()) << c.text;
      EXPECT_EQ(n->own_warnings().front()->hints.size(), 1u) << c.text;
    }
    EXPECT_EQ(shared, c.shared) << c.text;
    // Linked nodes see the same nodes.
    std::vector<LinkedNode> links{LinkedNode(src.root())};
    while (!links.empty()) {
      const LinkedNode at = std::move(links.back());
      links.pop_back();
      const auto again = LinkedNode(src.root()).find_number(at.get().span().number());
      ASSERT_TRUE(again.has_value()) << c.text;
      EXPECT_EQ(&again->get(), &at.get()) << c.text;
      for (auto& k : at.children()) links.push_back(std::move(k));
    }
  }
}

TEST(Source, WideNodesPlaceEveryChildWhereItStarts) {
  // Ten thousand top-level nodes of one, two and zero bytes (an empty strong body sits
  // between two stars): lookups by number and by range land on the child at its offset.
  std::string text;
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < 10'000; ++i) text += i % 3 == 0 ? "]" : i % 3 == 1 ? "**" : " ";
  const Source src(FileId::from_raw(6), text);
  const auto kids = src.root().children();
  ASSERT_GT(kids.size(), 9'000u);
  std::uint64_t offset = 0;
  for (const auto& k : kids) {
    starts.push_back(offset);
    offset += k.len();
  }
  for (std::size_t i = 0; i < kids.size(); i += 37) {
    EXPECT_EQ(src.root().child_offset(i), starts[i]) << i;
    const auto found = src.find(kids[i].span());
    ASSERT_TRUE(found.has_value()) << i;
    EXPECT_EQ(found->offset(), starts[i]) << i;
    EXPECT_EQ(&found->get(), &kids[i]);
    const auto range = src.span_range(kids[i].span());
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range, (ByteRange{starts[i], starts[i] + kids[i].len()}));
    const auto by_range = LinkedNode(src.root()).find_range(range->start, range->end);
    ASSERT_TRUE(by_range.has_value());
    EXPECT_EQ(by_range->offset(), starts[i]) << i;
  }
  EXPECT_EQ(src.root().child_offset(kids.size()), text.size());
  // The text ends "** ]": a space and an error after the last star.
  EXPECT_EQ(LinkedNode(src.root()).rightmost_leaf()->end(), text.size() - 2);
}

TEST(Source, HashIsCachedAndDependsOnIdAndText) {
  const Source a(FileId::from_raw(3), "a *b*");
  const Source copy = a;
  EXPECT_EQ(a.hash128(), copy.hash128());
  EXPECT_EQ(a.hash128(), Source(FileId::from_raw(3), "a *b*").hash128());
  EXPECT_NE(a.hash128(), Source(FileId::from_raw(4), "a *b*").hash128());
  EXPECT_NE(a.hash128(), Source(FileId::from_raw(3), "a *c*").hash128());
  // Hashing a source elsewhere feeds exactly its 16 cached bytes.
  utils::StableHasher outer, expected;
  a.hash(outer);
  expected.write_u128(a.hash128());
  EXPECT_EQ(outer.finish128(), expected.finish128());
}

}  // namespace
}  // namespace morvane::syntax
