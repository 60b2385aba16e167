/*
 * Drives StreamContext directly, with no macro expansion, and checks both what its helpers return
 * and which token is current afterwards. The helpers work on the current token, so the tests that
 * use them load it with next_stream() first.
 */
#include <gtest/gtest.h>

#include "lex_util.hpp"

namespace kelvex::lexer {
namespace {

// The bar after each text makes token borders visible: "a|b|" differs from "ab|".
std::string texts(const std::vector<LexItem>& items) {
  std::string out;
  for (const auto& t : items) out += std::string(t.text) + "|";
  return out;
}

TEST(StreamContext, ReadUntilBalanced) {
  struct Case {
    const char* source;
    GroupKind group;
    const char* collected;
    const char* after;  // the current raw token afterwards, "" for none
  };
  // In "a{]}]x" the "{" raises the depth to 1, so the first "]" is collected; "}" brings it back
  // to 0 and the next "]" ends the group.
  const Case cases[] = {
      {"a{b}c}d", GroupKind::Curly, "a|{|b|}|c|", "d"},
      {"a{b", GroupKind::Curly, "a|{|b|", ""},
      {"a[b]c]", GroupKind::Bracket, "a|[|b|", "c"},
      {"a{]}]x", GroupKind::Bracket, "a|{|]|}|", "x"},
      {"}y", GroupKind::Curly, "", "y"},
      {"a}b]", GroupKind::Bracket, "a|}|b|", ""},
  };
  for (const Case& c : cases) {
    StreamContext ctx(c.source, commands::CommandTable::default_table());
    ctx.next_stream();
    EXPECT_EQ(texts(ctx.read_until_balanced(c.group)), c.collected) << c.source;
    EXPECT_EQ(ctx.current() ? std::string(ctx.current()->text) : std::string(), c.after)
        << c.source;
  }
}

TEST(StreamContext, PeekU8Opt) {
  struct Case {
    const char* source;
    std::optional<int> count;
    const char* after;
  };
  // A rejected number is consumed like a valid one. In the ")" case the trivia after "3" is
  // skipped, but ")" does not close a bracket group and so stays current.
  const Case cases[] = {
      {"2 ]z", 2, "z"},
      {"x]z", std::nullopt, "z"},
      {"+7]", 7, ""},
      {"255]", 255, ""},
      {"256]", std::nullopt, ""},
      {"-1]", std::nullopt, ""},
      {"2x]", std::nullopt, ""},
      {"+]", std::nullopt, ""},
      {"3 %c\n ) q", 3, ")"},
      {"3", 3, ""},
  };
  for (const Case& c : cases) {
    StreamContext ctx(c.source, commands::CommandTable::default_table());
    ctx.next_stream();
    const auto got = ctx.peek_u8_opt(GroupKind::Bracket);
    EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, c.count) << c.source;
    EXPECT_EQ(ctx.current() ? std::string(ctx.current()->text) : std::string(), c.after)
        << c.source;
  }
}

// "b" is pushed first and so comes out second; "z" is read from the source once the stack is
// empty.
TEST(StreamContext, PendingTokensComeBackLastInFirstOut) {
  StreamContext ctx("z", commands::CommandTable::default_table());
  ctx.push_pending(LexItem{Token::of(TokenKind::Word), "b"});
  ctx.push_pending(LexItem{Token::of(TokenKind::Word), "a"});
  std::string seen;
  while (auto t = ctx.next_token()) seen += t->text;
  EXPECT_EQ(seen, "abz");
}

TEST(StreamContext, EatIfComparesKindAndPayload) {
  StreamContext ctx("]x", commands::CommandTable::default_table());
  ctx.next_stream();
  // The current token is also a Close, but of another group, so it must stay.
  ctx.eat_if(Token::close(GroupKind::Curly));
  EXPECT_EQ(ctx.current()->text, "]");
  ctx.eat_if(Token::close(GroupKind::Bracket));
  EXPECT_EQ(ctx.current()->text, "x");
}

}  // namespace
}  // namespace kelvex::lexer
