/*
 * Builds syntax nodes by hand, through the parser and through the lexer, then checks their counts,
 * diagnostics, spans and hashes. Nodes are values that share records until one is written, so many
 * tests copy a node, change one of the two and check that the other kept its state. Diagnostics
 * are attached with the warn, hint and convert calls, moved by synthesize, and read back either
 * from the node itself or from a parent through errors_and_warnings(). The hash tests spell out
 * the exact sequence of writes, so a change in field order or width fails there even if hashing
 * stays self-consistent.
 */
#include "morvane/syntax/node.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <thread>

#include "morvane/syntax/lexer.hpp"
#include "morvane/syntax/parser.hpp"

namespace morvane::syntax {
namespace {

SyntaxNode leaf(SyntaxKind k, std::string_view t) { return SyntaxNode::leaf(k, SharedString(t)); }

// Keeps the hint texts in order and drops their spans, so a test that cares where a hint points
// has to look at the hints directly.
std::vector<std::string> hint_texts(const SyntaxDiagnostic& d) {
  std::vector<std::string> out;
  for (const auto& h : d.hints) out.emplace_back(h.v.view());
  return out;
}

// Lengths add up over the leaves: 1 + 9 + 1 for the strong node, plus 1 for the space, gives 12.
// The descendant count includes the node itself: the strong node counts 4 with its three leaves,
// the space 1 and the root 1, which makes 6. An inner node has no leaf text of its own; its text
// comes from full_text().
TEST(SyntaxNode, InnerNodeCounts) {
  SyntaxNode strong = SyntaxNode::inner(
      SyntaxKind::Strong, {leaf(SyntaxKind::Star, "*"), leaf(SyntaxKind::Text, "bold text"),
                           leaf(SyntaxKind::Star, "*")});
  SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, {strong, leaf(SyntaxKind::Space, " ")});
  EXPECT_EQ(root.len(), 12u);
  EXPECT_EQ(root.descendants(), 6u);
  EXPECT_FALSE(root.erroneous());
  EXPECT_EQ(root.full_text().view(), "*bold text* ");
  EXPECT_EQ(root.leaf_text(), "");
  EXPECT_EQ(SyntaxNode().kind(), SyntaxKind::End);
  EXPECT_TRUE(SyntaxNode().span().is_detached());
}

TEST(SyntaxNode, ConvertToErrorKeepsAnExistingError) {
  SyntaxNode err = SyntaxNode::error("first", "x");
  err.hint("a hint");
  // Converting an error again changes nothing: the first message and the hint already attached to
  // it both survive.
  err.convert_to_error("second");
  EXPECT_EQ(err.error_node()->message.view(), "first");
  EXPECT_EQ(err.error_node()->hints.size(), 1u);

  // Converting an inner node flattens it. The children are gone and their joined text, "*b",
  // becomes the text of the error, so the length stays 2 and the source can still be reproduced.
  SyntaxNode node = SyntaxNode::inner(SyntaxKind::Strong,
                                      {leaf(SyntaxKind::Star, "*"), leaf(SyntaxKind::Text, "b")});
  node.convert_to_error("bad");
  EXPECT_EQ(node.kind(), SyntaxKind::Error);
  EXPECT_EQ(node.leaf_text(), "*b");
  EXPECT_EQ(node.len(), 2u);
}

// The comparisons of error_node() are between pointers, so they check that one record is shared
// and not merely that two records have equal contents.
TEST(SyntaxNode, EqualDiagnosticsShareOneRecordCopiedOnWrite) {
  const SyntaxNode brackets = parse("]]");
  const SyntaxNode& a = brackets.children()[0];
  const SyntaxNode& b = brackets.children()[1];
  ASSERT_NE(a.error_node(), nullptr);
  EXPECT_EQ(a.error_node(), b.error_node());
  SyntaxNode changed = a;
  // The record is shared at this point, so the hint has to go to a private copy. That copy ends
  // with two hints, the parser's and this one, while a and b keep one hint and still point to the
  // same record.
  ASSERT_TRUE(changed.hint("another hint").has_value());
  EXPECT_EQ(changed.error_node()->hints.size(), 2u);
  EXPECT_EQ(a.error_node()->hints.size(), 1u);
  EXPECT_EQ(a.error_node(), b.error_node());
  changed.convert_to_error("ignored: already an error");
  EXPECT_EQ(changed.error_node()->message.view(), "unexpected closing bracket");

  const SyntaxNode stars = parse("****");
  // Returns the handle to the warning and not its contents. Comparing two handles therefore tests
  // identity, and the arrow reads the record behind one.
  auto warning = [](const SyntaxNode& n) { return n.own_warnings().front(); };
  ASSERT_EQ(stars.children()[0].own_warnings().size(), 1u);
  EXPECT_EQ(warning(stars.children()[0]), warning(stars.children()[1]));
  SyntaxNode hinted = stars.children()[0];
  ASSERT_TRUE(hinted.hint("one more").has_value());
  EXPECT_EQ(warning(hinted)->hints.size(), 2u);
  EXPECT_EQ(warning(stars.children()[1])->hints.size(), 1u);
  // The empty bodies of both share one record until one of them is written.
  EXPECT_EQ(std::get<1>(stars.children()[0].children()[1].node().base().repr),
            std::get<1>(stars.children()[1].children()[1].node().base().repr));
  SyntaxNode body = stars.children()[0].children()[1];
  // Giving one empty body a span must detach it from the shared record first. Otherwise the upper
  // bound of 9 would also show up in the other body, which has to stay at 0.
  body.synthesize(Span::from_number(FileId::from_raw(2), 9));
  EXPECT_EQ(body.upper(), 9u);
  EXPECT_EQ(stars.children()[1].children()[1].upper(), 0u);
}

// The hint about appending an underscore depends on both sides: the node must be a keyword and the
// thing expected must be an identifier or a pattern. `let` where an expression is expected gets no
// hint, and neither does an integer where an identifier is expected.
TEST(SyntaxNode, ExpectedAndUnexpectedMessages) {
  struct Case {
    SyntaxKind kind;
    const char* text;
    const char* thing;
    const char* message;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {SyntaxKind::Let,
       "let",
       "identifier",
       "expected identifier, found keyword `let`",
       {"keyword `let` is not allowed as an identifier; try `let_` instead"}},
      {SyntaxKind::For,
       "for",
       "pattern",
       "expected pattern, found keyword `for`",
       {"keyword `for` is not allowed as an identifier; try `for_` instead"}},
      {SyntaxKind::Let, "let", "expression", "expected expression, found keyword `let`", {}},
      {SyntaxKind::Int, "1", "identifier", "expected identifier, found integer", {}},
  };
  for (const auto& c : cases) {
    SyntaxNode n = leaf(c.kind, c.text);
    // Turns the leaf into an error in place. The message names what was expected and then what the
    // node was before the conversion.
    n.expected(c.thing);
    const auto diags = n.errors_and_warnings();
    ASSERT_EQ(diags.errors.size(), 1u);
    EXPECT_EQ(diags.errors[0].message.view(), c.message);
    EXPECT_EQ(hint_texts(diags.errors[0]), c.hints) << c.message;
  }
  SyntaxNode n = leaf(SyntaxKind::RightParen, ")");
  n.unexpected();
  EXPECT_EQ(n.error_node()->message.view(), "unexpected closing paren");
}

TEST(SyntaxNode, WarningsAreTransparent) {
  SyntaxNode raw = SyntaxNode::inner(SyntaxKind::Raw,
                                     {leaf(SyntaxKind::RawDelim, "`"), leaf(SyntaxKind::Text, "ab"),
                                      leaf(SyntaxKind::RawDelim, "`")});
  const Span span = Span::from_number(FileId::from_raw(1), 77);
  // The span is set before the warning is added. Synthesizing afterwards would drop the sub-ranges
  // that the checks below rely on.
  raw.synthesize(span);
  SyntaxNode warned = raw;
  // Offsets count from the start of the node, so 1 to 3 selects "ab" within the four bytes of
  // "`ab`".
  warned.warn_at(1, 3, "look here");
  warned.hint("no range");
  warned.hint_at(1, 2, "with range");
  EXPECT_EQ(warned.kind(), SyntaxKind::Raw);
  EXPECT_EQ(warned.len(), raw.len());
  EXPECT_EQ(warned.descendants(), raw.descendants());
  EXPECT_EQ(warned.full_text().view(), "`ab`");
  EXPECT_EQ(warned.span(), span);
  EXPECT_EQ(warned.children().size(), 3u);

  SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, {warned});
  // A warning raises only the warned flag in the parent. The erroneous flag is for errors, so a
  // tree with nothing but warnings does not count as broken.
  EXPECT_FALSE(root.erroneous());
  EXPECT_TRUE(root.warned());
  const auto diags = root.errors_and_warnings();
  EXPECT_TRUE(diags.errors.empty());
  ASSERT_EQ(diags.warnings.size(), 1u);
  const auto& w = diags.warnings[0];
  EXPECT_EQ(w.severity, Severity::Warning);
  EXPECT_EQ(w.span, DiagSpan::with_sub_range(span, SubRange{1, 3}));
  ASSERT_EQ(w.hints.size(), 2u);
  // A hint given without a range is reported with a detached span and does not inherit the range
  // of its warning. The second hint combines the node's span with its own range of 1 to 2.
  EXPECT_EQ(w.hints[0].span, DiagSpan::from(Span::detached()));
  EXPECT_EQ(w.hints[1].span, DiagSpan::with_sub_range(span, SubRange{1, 2}));

  // A warning does not block a change of kind, whereas an error refuses it, as the first case of
  // BrokenRulesLeaveTheNodeAndSayWhy shows.
  warned.convert_to_kind(SyntaxKind::Text);
  EXPECT_EQ(warned.kind(), SyntaxKind::Text);
}

// A warning on an error node does not replace the error. Each is reported in its own list, and
// both carry the span that the node was given.
TEST(SyntaxNode, WarningOnAnErrorYieldsBoth) {
  SyntaxNode err = SyntaxNode::error("broken", "x");
  err.synthesize(Span::from_number(FileId::from_raw(3), 9));
  err.warn("careful");
  SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, {err});
  EXPECT_TRUE(root.erroneous());
  const auto diags = root.errors_and_warnings();
  ASSERT_EQ(diags.errors.size(), 1u);
  ASSERT_EQ(diags.warnings.size(), 1u);
  EXPECT_EQ(diags.errors[0].span, diags.warnings[0].span);
  EXPECT_EQ(diags.errors[0].span.span(), Span::from_number(FileId::from_raw(3), 9));
}

TEST(SyntaxNode, BrokenRulesLeaveTheNodeAndSayWhy) {
  struct Case {
    SyntaxNode node;
    std::function<std::expected<void, std::string>(SyntaxNode&)> call;
    std::string why;
  };
  // Ranges are checked against the node's own length, and the end may equal it but not pass it: 0
  // to 3 is too long for "xy". A range of 1 to 1 lies inside the text but is empty, so it fails
  // with a different message.
  const std::vector<Case> cases = {
      {SyntaxNode::error("m", "x"),
       [](SyntaxNode& n) { return n.convert_to_kind(SyntaxKind::Text); },
       "cannot convert an error to a different kind"},
      {leaf(SyntaxKind::Text, "x"), [](SyntaxNode& n) { return n.hint("h"); },
       "expected an error or warning"},
      {SyntaxNode::error("m", "xy"), [](SyntaxNode& n) { return n.hint_at(0, 3, "h"); },
       "assertion failed: end <= self.len()"},
      {SyntaxNode::error("m", "xy"), [](SyntaxNode& n) { return n.hint_at(1, 1, "h"); },
       "a valid sub-range"},
      {leaf(SyntaxKind::Text, "xy"), [](SyntaxNode& n) { return n.warn_at(1, 5, "w"); },
       "assertion failed: end <= self.len()"},
  };
  for (const auto& c : cases) {
    // Works on a copy so that the kind can be compared with the untouched original. A failed call
    // must leave no trace: same kind, no warning, and no hint on an error.
    SyntaxNode n = c.node;
    EXPECT_EQ(c.call(n), std::unexpected(c.why)) << c.why;
    EXPECT_EQ(n.kind(), c.node.kind());
    EXPECT_EQ(n.warned(), false);
    const auto diags = n.errors_and_warnings();
    for (const auto& d : diags.errors) EXPECT_TRUE(d.hints.empty());
  }
}

TEST(SyntaxNode, SynthesizeMappedRefusesAnEmptyMapper) {
  // The empty text has length 0, which fits the mapper's length of 5, so the length check cannot
  // be what refuses the call. Only the missing pair is left as the cause.
  SyntaxNode n = leaf(SyntaxKind::Text, "");
  EXPECT_EQ(n.synthesize_mapped(FileId::from_raw(4), SpanMapper{{}, 5}),
            std::unexpected(std::string("a span mapper needs at least one pair")));
}

TEST(SyntaxNode, SynthesizeMapped) {
  SyntaxNode five = SyntaxNode::inner(
      SyntaxKind::Markup,
      {leaf(SyntaxKind::Text, "ab"), leaf(SyntaxKind::Space, " "), leaf(SyntaxKind::Text, "cd")});
  const FileId id = FileId::from_raw(4);
  SyntaxNode copy = five;
  // The length is checked before anything is written, so after the failure the copy still has a
  // detached span and can be used for the next call.
  EXPECT_EQ(copy.synthesize_mapped(id, SpanMapper{{{0, 0}}, 3}),
            std::unexpected(std::string("text length (5) is greater than mapper length (3)")));
  EXPECT_TRUE(copy.span().is_detached());
  // The text "ab cd" came from "ab" at 10 and " cd" at 20 of another text.
  ASSERT_TRUE(copy.synthesize_mapped(id, SpanMapper{{{0, 10}, {2, 20}}, 5}).has_value());
  auto range = [](const SyntaxNode& n) {
    return std::get<DiagSpan::Range>(DiagSpan::from(n.span()).get());
  };
  // The root covers offsets 0 to 5. Its start maps through the first pair to 10; its end falls
  // under the second pair, which begins at 2, and becomes 20 + (5 - 2) = 23.
  EXPECT_EQ(range(copy).start, 10u);
  EXPECT_EQ(range(copy).end, 23u);
  EXPECT_EQ(range(copy.children()[0]).end, 12u);  // the end maps with the pair before it
  // Offset 2 maps in two ways. As the end of "ab" it belongs to the first pair and gives 10 + 2 =
  // 12; as the start of the space it belongs to the second pair and gives 20.
  EXPECT_EQ(range(copy.children()[1]).start, 20u);
  EXPECT_EQ(copy.upper(), copy.span().number());
  EXPECT_TRUE(five.children()[0].span().is_detached());  // copy-on-write
}

TEST(SyntaxNode, StableHashFollowsTheStream) {
  const SyntaxNode a = leaf(SyntaxKind::Text, "ab");
  utils::StableHasher expect;
  // A leaf writes a tag of 0, then its text, then its kind. Its span is left out here because the
  // parent writes it, after each child.
  expect.write_u64(0);
  expect.write_str("ab");
  expect.write_u8(static_cast<std::uint8_t>(SyntaxKind::Text));
  EXPECT_EQ(utils::hash128(a), expect.finish128());

  const SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, {a});
  utils::StableHasher inner;
  inner.write_u64(1);
  inner.write_u64(2);  // len
  inner.write_u64(2);  // descendants
  inner.write_u8(0);
  inner.write_u8(0);
  inner.write_u64(0);  // upper
  inner.write_u64(1);  // children
  inner.write_u64(0);
  inner.write_str("ab");
  inner.write_u8(static_cast<std::uint8_t>(SyntaxKind::Text));
  inner.write_u64(1);  // the child's span
  inner.write_u8(static_cast<std::uint8_t>(SyntaxKind::Markup));
  EXPECT_EQ(utils::hash128(root), inner.finish128());

  // A warning hashes as a layer around the node it is on, wherever it is kept.
  SyntaxNode warned = root;
  warned.warn("w");
  utils::StableHasher layered;
  // The layer opens with a tag of 3, continues with the whole stream of the node beneath, kind
  // included, and then adds the sub-range, the message, the hints and the kind once more.
  layered.write_u64(3);
  layered.write_u64(1);
  layered.write_u64(2);
  layered.write_u64(2);
  layered.write_u8(0);
  layered.write_u8(0);
  layered.write_u64(0);
  layered.write_u64(1);
  layered.write_u64(0);
  layered.write_str("ab");
  layered.write_u8(static_cast<std::uint8_t>(SyntaxKind::Text));
  layered.write_u64(1);
  layered.write_u8(static_cast<std::uint8_t>(SyntaxKind::Markup));
  layered.write_u64(0);  // no sub-range
  layered.write_str("w");
  layered.write_u64(0);  // no hints
  layered.write_u8(static_cast<std::uint8_t>(SyntaxKind::Markup));
  EXPECT_EQ(utils::hash128(warned), layered.finish128());
  EXPECT_NE(utils::hash128(warned), utils::hash128(root));
}

TEST(SyntaxNode, AnInnerNodeKeepsEachWarningWithItsHints) {
  SyntaxNode n = SyntaxNode::inner(SyntaxKind::Strong,
                                   {leaf(SyntaxKind::Star, "*"), leaf(SyntaxKind::Star, "*")});
  n.warn("first");
  // A hint goes to the warning added last. Swapping this line with the next would attach it to
  // "second" instead.
  ASSERT_TRUE(n.hint("of the first").has_value());
  ASSERT_TRUE(n.warn_at(0, 1, "second").has_value());
  ASSERT_TRUE(n.hint_at(1, 2, "of the second").has_value());
  const SyntaxNode before = n;
  const Span span = Span::from_number(FileId::from_raw(5), 40);
  n.synthesize(span);

  const auto diags = SyntaxNode::inner(SyntaxKind::Markup, {n}).errors_and_warnings();
  ASSERT_EQ(diags.warnings.size(), 2u);
  // The newest warning comes first, both in the collected diagnostics and in own_warnings().
  EXPECT_EQ(diags.warnings[0].message.view(), "second");
  EXPECT_EQ(hint_texts(diags.warnings[0]), std::vector<std::string>{"of the second"});
  EXPECT_EQ(diags.warnings[1].message.view(), "first");
  EXPECT_EQ(hint_texts(diags.warnings[1]), std::vector<std::string>{"of the first"});
  // A synthesized node has no sub-ranges left to point at.
  for (const auto& w : diags.warnings) EXPECT_EQ(w.span, DiagSpan::from(span));

  // The copy taken before kept its own ranges and its children's spans.
  ASSERT_EQ(before.own_warnings().size(), 2u);
  EXPECT_EQ(before.own_warnings()[0]->range, (SubRange{0, 1}));
  EXPECT_EQ(before.own_warnings()[0]->hints[0].range, (SubRange{1, 2}));
  EXPECT_TRUE(before.children()[0].span().is_detached());
  EXPECT_EQ(n.children()[0].span(), span);
}

TEST(SyntaxNode, AWarningHashesTheSameWhereverItIsKept) {
  // Short texts are kept once for the process; a long message or hint goes to a slot in
  // the record. Either way the node hashes as a wrapper around it would.
  const std::string long_text(300, 'x');
  struct Case {
    std::string message, hint;
    bool kept;
  };
  // The flag tells whether two nodes built separately end up with the same warning record. One
  // long text is enough to prevent that, whether it is the message or the hint.
  for (const Case& c : {Case{"kept", "", true}, Case{long_text, "", false},
                        Case{"kept with a long hint", long_text, false}}) {
    SCOPED_TRACE(c.message.substr(0, 24));
    auto make = [&] {
      SyntaxNode n = SyntaxNode::inner(SyntaxKind::Strong,
                                       {leaf(SyntaxKind::Star, "*"), leaf(SyntaxKind::Star, "*")});
      n.warn(SharedString(c.message));
      if (!c.hint.empty()) {
        EXPECT_TRUE(n.hint(SharedString(c.hint)).has_value());
      }
      return n;
    };
    const SyntaxNode n = make(), twin = make();
    ASSERT_EQ(n.own_warnings().size(), 1u);
    // Equality of handles means one shared record. For the long texts it is false although the
    // contents match, which is why the hash below is checked against the contents in every case.
    EXPECT_EQ(n.own_warnings()[0] == twin.own_warnings()[0], c.kept);

    utils::StableHasher expect;
    expect.write_u64(3);  // the warning
    expect.write_u64(1);
    expect.write_u64(2);  // len
    expect.write_u64(3);  // descendants
    expect.write_u8(0);
    expect.write_u8(0);
    expect.write_u64(0);  // upper
    expect.write_u64(2);  // children
    for (int i = 0; i < 2; ++i) {
      expect.write_u64(0);
      expect.write_str("*");
      expect.write_u8(static_cast<std::uint8_t>(SyntaxKind::Star));
      expect.write_u64(Span::detached().into_raw());
    }
    expect.write_u8(static_cast<std::uint8_t>(SyntaxKind::Strong));
    expect.write_u64(0);  // no sub-range
    expect.write_str(c.message);
    // The hint count is followed, for each hint, by its text and a 0 for the absent sub-range.
    expect.write_u64(c.hint.empty() ? 0 : 1);
    if (!c.hint.empty()) {
      expect.write_str(c.hint);
      expect.write_u64(0);
    }
    expect.write_u8(static_cast<std::uint8_t>(SyntaxKind::Strong));
    EXPECT_EQ(utils::hash128(n), expect.finish128());
  }
}

TEST(SyntaxNode, FixedWarningsAreOneRecordAcrossThreads) {
  const SyntaxNode here = parse("**");
  SyntaxNode there;
  // The thread is joined at once, so `there` is complete before it is read and its nodes outlive
  // the thread that made them. The shared record must therefore not depend on a thread's lifetime.
  std::thread([&] { there = parse("**"); }).join();
  ASSERT_EQ(here.children()[0].own_warnings().size(), 1u);
  EXPECT_EQ(here.children()[0].own_warnings().front(), there.children()[0].own_warnings().front());
  EXPECT_EQ(utils::hash128(here), utils::hash128(there));
}

TEST(SyntaxNode, AWarningTooLongToShareStillBehavesAsOne) {
  const std::string message(300, 'w'), hint(300, 'h');
  SyntaxNode n = SyntaxNode::inner(SyntaxKind::Strong,
                                   {leaf(SyntaxKind::Star, "*"), leaf(SyntaxKind::Star, "*")});
  ASSERT_TRUE(n.warn_at(0, 1, SharedString(message)).has_value());
  ASSERT_TRUE(n.hint_at(1, 2, SharedString(hint)).has_value());
  ASSERT_TRUE(n.hint("short").has_value());
  // Copied after the hints and before synthesize, so the two nodes share state that the next write
  // has to separate, even for texts too long to be shared by content.
  const SyntaxNode before = n;
  const Span span = Span::from_number(FileId::from_raw(3), 7);
  n.synthesize(span);

  ASSERT_EQ(n.own_warnings().size(), 1u);
  EXPECT_EQ(n.own_warnings()[0]->message.view(), message);
  EXPECT_FALSE(n.own_warnings()[0]->range.has_value());
  const auto diags = SyntaxNode::inner(SyntaxKind::Markup, {n}).errors_and_warnings();
  ASSERT_EQ(diags.warnings.size(), 1u);
  EXPECT_EQ(hint_texts(diags.warnings[0]), (std::vector<std::string>{hint, "short"}));
  ASSERT_EQ(before.own_warnings().size(), 1u);
  EXPECT_EQ(before.own_warnings()[0]->range, (SubRange{0, 1}));
  EXPECT_EQ(before.own_warnings()[0]->hints[0].range, (SubRange{1, 2}));
}

TEST(SyntaxNode, CountsTooLargeForTheHeaderAreKeptWhole) {
  // Shared halves make a node of 2 TiB from 1 MiB of text; nothing walks it.
  SyntaxNode n = leaf(SyntaxKind::Text, std::string(std::size_t{1} << 20, 'a'));
  // Each round doubles the length, so 2^20 bytes become 2^41 after 21 rounds. The descendant count
  // goes from d to 2d + 1, which starts at 1 and ends at 2^22 - 1.
  for (int i = 0; i < 21; ++i) n = SyntaxNode::inner(SyntaxKind::Markup, {n, n});
  const std::uint64_t len = std::uint64_t{1} << 41, descendants = (std::uint64_t{1} << 22) - 1;
  EXPECT_EQ(n.len(), len);
  EXPECT_EQ(n.descendants(), descendants);
  SyntaxNode warned = n;  // shares the record, so the warning copies it
  // The range sits at the very end of the text, so its offsets do not fit in 32 bits and would be
  // cut or refused if they were stored that narrowly.
  ASSERT_TRUE(warned.warn_at(len - 2, len, SharedString(std::string(300, 'w'))).has_value());
  ASSERT_TRUE(warned.hint("a hint").has_value());
  for (const SyntaxNode* m : {&n, &warned}) {
    EXPECT_EQ(m->len(), len);
    EXPECT_EQ(m->descendants(), descendants);
    EXPECT_EQ(m->children()[1].len(), len / 2);
  }
  EXPECT_TRUE(n.own_warnings().empty());
  ASSERT_EQ(warned.own_warnings().size(), 1u);
  EXPECT_EQ(warned.own_warnings()[0]->hints.size(), 1u);
  EXPECT_EQ(warned.child_offset(1), len / 2);
}

TEST(SyntaxNode, DeepFieldAccessChainIsHandledWithoutRecursion) {
  // 100,000 nested field accesses: walking, hashing and dropping must not recurse.
  std::string text = "ab";
  for (int i = 0; i < 100000; ++i) text += ".b";
  {
    Lexer lexer(text, SyntaxMode::Math);
    auto [kind, node] = lexer.next();
    EXPECT_EQ(kind, SyntaxKind::MathFieldAccess);
    EXPECT_TRUE(node.full_text().view() == text);  // not printed: 200 kB
    // Each access adds three nodes, namely itself, its dot and the name after it, on top of the
    // single identifier at the bottom of the chain.
    EXPECT_EQ(node.descendants(), 1u + 100000u * 3u);
    (void)utils::hash128(node);
    SyntaxNode copy = node;
    // Numbering has to give distinct spans to 300,001 nodes, so it gets nearly the full number
    // range. The following synthesize then overwrites them all with one span.
    ASSERT_TRUE(copy.numberize(FileId::from_raw(1), 2, Span::kNumberHigh).has_value());
    copy.synthesize(Span::from_number(FileId::from_raw(1), 5));
    EXPECT_TRUE(copy.errors_and_warnings().errors.empty());
    std::size_t visited = 0;
    // Returning true asks the traversal to go on into the children. The count includes the root,
    // just as descendants() does.
    copy.traverse([&](const SyntaxNode&) { return ++visited, true; });
    EXPECT_EQ(visited, copy.descendants());
  }
}

}  // namespace
}  // namespace morvane::syntax
