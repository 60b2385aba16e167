/*
 * Keeps the parser's token window and flat node list, on which the grammar functions build the
 * syntax tree. The lexer fills one current token, whose leading trivia go into the node list ahead
 * of it; eating appends the token and loads the next. Grammar code remembers an index into the
 * list and later wraps the nodes from there into an inner node. Problems become error nodes inside
 * the tree, so parsing carries on. The entry points at the end run a grammar function in their
 * syntax mode and fold the list into the root.
 */
#include "parser.hpp"

#include <algorithm>
#include <utility>

#include "morvane/syntax/parser.hpp"

namespace morvane::syntax {
namespace parser {
namespace {

// The grammar broke one of its own rules. The text stays in the tree as an error the
// caller reports, so the desktop application hosting the engine keeps running.
SharedString internal(std::string_view what) {
  return SharedString("internal error: " + std::string(what));
}

bool opens(SyntaxKind k) { return k == K::LeftBrace || k == K::LeftBracket || k == K::LeftParen; }
bool closes(SyntaxKind k) {
  return k == K::RightBrace || k == K::RightBracket || k == K::RightParen;
}

}  // namespace

Parser::Parser(std::string_view source, std::size_t offset, SyntaxMode mode)
    : text(source), lexer(source, mode) {
  // The flat node list becomes the root's children, and dense input makes up to one
  // top-level node per byte. Growing by doubling holds the old and the new copy at once;
  // starting at an eighth of that bound makes the capacities step up to the bound
  // itself, so a copy, when one happens, moves at most half the largest list. Reserving
  // the whole bound instead would map fresh pages for every parse of a large text.
  nodes.reserve((source.size() - std::min(offset, source.size())) / 8 + 16);
  // The first token is loaded here because the other methods read token without checking that one
  // exists.
  lexer.jump(offset);
  lex();
}

// Moves the node list out, so the parser is spent afterwards. Trivia before the current token are
// already in the list, which is why the leftover text starts at token.start.
SyntaxNode Parser::finish_into(SyntaxKind kind) {
  if (!at(K::End)) {
    nodes.push_back(SyntaxNode::error(internal("the parser stopped before the end of the text"),
                                      SharedString(text.substr(token.start))));
  }
  return SyntaxNode::inner(kind, std::move(nodes));
}

std::size_t Parser::current_column() const {
  if (token.newline && token.newline->column) return *token.newline->column;
  return lexer.column(token.start);
}

// Newline handling works by disguise: a token after a line break may show up as End, which stops
// grammar loops, while token.real keeps its true kind. With RequireColumn and column 3, a token at
// column 3 ends the construct and one at column 4 continues it. Outside markup no column is
// recorded, so that mode never stops there.
SyntaxKind Parser::classify(SyntaxKind real) const {
  if (!token.newline) return real;
  switch (nl_mode_.mode) {
    case NewlineMode::Continue:
      return real;
    case NewlineMode::Stop:
      return K::End;
    case NewlineMode::Contextual:
      return real == K::Else || real == K::Dot ? real : K::End;
    case NewlineMode::StopParBreak:
      return token.newline->parbreak ? K::End : real;
    case NewlineMode::RequireColumn:
      return token.newline->column && *token.newline->column <= nl_mode_.column ? K::End : real;
  }
  return real;
}

void Parser::lex() {
  token.prev_end = lexer.cursor();
  token.n_trivia = 0;
  token.newline.reset();
  bool newline = false;
  bool parbreak = false;
  // Reset before each lexer call, so it ends up at the token itself, while prev_end stays in front
  // of the trivia.
  token.start = lexer.cursor();
  auto next = lexer.next();
  while (is_trivia(next.first)) {
    newline = newline || lexer.newline();
    parbreak = parbreak || next.first == K::Parbreak;
    nodes.push_back(std::move(next.second));
    ++token.n_trivia;
    token.start = lexer.cursor();
    next = lexer.next();
  }
  token.real = next.first;
  token.node = std::move(next.second);
  if (newline) {
    Newline nl{std::nullopt, parbreak};
    if (lexer.mode() == SyntaxMode::Markup) nl.column = lexer.column(token.start);
    token.newline = nl;
  }
  token.kind = classify(token.real);
}

// The trivia are dropped and lexed again too, since the new mode may split them differently. The
// resize has to come before lex(), which resets n_trivia.
void Parser::relex_in(SyntaxMode mode) {
  lexer.set_mode(mode);
  nodes.resize(nodes.size() - token.n_trivia);
  lexer.jump(token.prev_end);
  lex();
}

// The token already loaded is classified again; otherwise it would keep the answer of the previous
// mode.
void Parser::set_nl_mode(NlMode mode) {
  nl_mode_ = mode;
  token.kind = classify(token.real);
}

void Parser::eat() {
  nodes.push_back(std::move(token.node));
  lex();
}

bool Parser::eat_if(SyntaxKind k) {
  if (!at(k)) return false;
  eat();
  return true;
}

void Parser::assert_at(SyntaxKind k) {
  if (token.kind != k && token.node.kind() != K::Error)
    token.node.convert_to_error(internal("token kind mismatch"));
  eat();
}

void Parser::convert_and_eat(SyntaxKind k) {
  // An error token keeps its own message.
  if (token.node.kind() != K::Error) (void)token.node.convert_to_kind(k);
  eat();
}

// Swaps the current token for the len bytes at its start and moves the lexer just behind them, so
// the next lex() picks up there. The kind is set directly, without newline classification.
void Parser::replace_token(SyntaxKind k, std::size_t len, std::string_view message) {
  const std::string_view slice = text.substr(token.start, len);
  token.node = message.empty() ? SyntaxNode::leaf(k, SharedString(slice))
                               : SyntaxNode::error(SharedString(message), SharedString(slice));
  token.real = token.node.kind();
  token.kind = token.real;
  lexer.jump(token.start + len);
}

// Trailing trivia stay outside the new node. With nodes a, b, c and one space, wrapping from 1
// gives a, inner(b, c), space. An empty range inserts an empty inner node.
void Parser::wrap(std::size_t from, SyntaxKind kind) {
  const std::size_t end = before_trivia();
  if (from > end) from = end;
  const auto first = nodes.begin() + static_cast<std::ptrdiff_t>(from);
  const auto last = nodes.begin() + static_cast<std::ptrdiff_t>(end);
  if (from == end) {
    nodes.insert(first, SyntaxNode::inner(kind, {}));
    return;
  }
  SyntaxNode made = SyntaxNode::inner_from(kind, std::span<SyntaxNode>(first, last));
  *first = std::move(made);
  nodes.erase(first + 1, last);  // only the trailing trivia move down
}

// Makes the pending trivia count as eaten content: a later wrap includes them, and relex_in no
// longer drops them.
void Parser::flush_trivia() {
  token.n_trivia = 0;
  token.prev_end = token.start;
}

Checkpoint Parser::checkpoint() const {
  return Checkpoint{nodes.size(), lexer.cursor(), lexer.mode(), token};
}

// Works by truncation, so nodes below cp.node_len must not have been wrapped or erased since the
// checkpoint. The newline mode is not saved; the restored token.kind reflects the mode in force
// back then.
void Parser::restore(const Checkpoint& cp) {
  nodes.resize(cp.node_len);
  lexer.jump(cp.cursor);
  lexer.set_mode(cp.mode);
  token = cp.token;
}

// Removes the run of empty errors just before the trivia, so that a following error with real text
// is not reported on top of them.
void Parser::trim_errors() {
  const std::size_t end = before_trivia();
  std::size_t start = end;
  while (start > 0 && nodes[start - 1].kind() == K::Error && nodes[start - 1].len() == 0) --start;
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(start),
              nodes.begin() + static_cast<std::ptrdiff_t>(end));
}

void Parser::unexpected() {
  trim_errors();
  eat();
  // eat() has already pushed the trivia of the next token, so the eaten node is the last one
  // before those, not the last in the list.
  nodes[before_trivia() - 1].unexpected();
}

void Parser::expected(std::string_view thing) {
  if (at(K::Error)) {
    trim_errors();
    eat();
    return;
  }
  // An error directly before this point already covers the spot, so no second one is added.
  // Otherwise the empty error goes before the trivia, right after the preceding content.
  const std::size_t bt = before_trivia();
  if (bt > 0 && nodes[bt - 1].kind() == K::Error) return;
  expected_at(bt, thing);
}

void Parser::expected_at(std::size_t at, std::string_view thing) {
  at = std::min(at, nodes.size());
  std::string message = "expected ";
  message += thing;
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at),
               SyntaxNode::error(SharedString(message), ""));
}

bool Parser::expect(SyntaxKind k) {
  if (eat_if(k)) return true;
  // A keyword in place of an identifier is consumed and marked as the error itself. The result is
  // still false, although the parser has moved on.
  if (k == K::Ident && is_keyword(current())) {
    trim_errors();
    eat();
    nodes[before_trivia() - 1].expected("identifier");
  } else {
    expected(name(k));
  }
  return false;
}

void Parser::hint(std::string_view message) {
  const std::size_t bt = before_trivia();
  if (bt == 0) return;
  nodes[bt - 1].hint(SharedString(message));
}

void Parser::depth_check_error(bool stop_at_set, const KindSet& stop) {
  // Already at the end of the enclosing construct (an empty block at the limit): eating
  // its closing bracket would leave every enclosing block one short, and the rest of the
  // document would be swallowed as their contents. The error stays, empty, right here.
  if (stop_at_set && !at(K::End) && at_set(stop)) {
    nodes.push_back(SyntaxNode::error("maximum parsing depth exceeded", SharedString("")));
    return;
  }
  // Trivia before the current token lie below start and survive; only what gets skipped is folded
  // into the error.
  const std::size_t start = nodes.size();
  const NlMode saved = nl_mode_;
  nl_mode_ = NlMode{};
  // Stop tokens count only outside brackets opened during the skip. For "(a] b) ]" with stop "]",
  // however, any closer lowers the count, so skipping ends at the first "]" and bracket kinds are
  // not matched.
  std::size_t nesting = 0;
  auto step = [&] {
    if (opens(token.kind)) {
      if (nesting != SIZE_MAX) ++nesting;
    } else if (closes(token.kind) && nesting > 0) {
      --nesting;
    }
    eat();
  };
  if (stop_at_set) {
    do step();
    while (!at(K::End) && !(nesting == 0 && at_set(stop)));
  } else {
    step();
    while (nesting > 0 && !at(K::End)) step();
  }
  set_nl_mode(saved);
  const std::size_t end = before_trivia();
  std::uint64_t len = 0;
  for (std::size_t i = start; i < end; ++i) len += nodes[i].len();
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(start),
              nodes.begin() + static_cast<std::ptrdiff_t>(end));
  // The skipped nodes are contiguous and end at prev_end, so their summed length locates the
  // source text: prev_end 10 and length 7 give bytes 3 to 9.
  const std::string_view slice = text.substr(token.prev_end - len, len);
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(start),
               SyntaxNode::error("maximum parsing depth exceeded", SharedString(slice)));
}

// Appends copies of the stored nodes and puts lexer and token where they stood after the first
// parse. The node list must be as it was before that parse, or content appears twice.
bool Parser::memo_replay(std::size_t key) {
  const auto it = memo_.find(key);
  if (it == memo_.end()) return false;
  const Memo& m = it->second;
  for (std::size_t i = m.from; i < m.to; ++i) nodes.push_back(memo_arena_[i]);
  lexer.jump(m.cursor);
  lexer.set_mode(m.mode);
  token = m.token;
  return true;
}

// Ranges are kept as arena indices, which stay valid when the arena grows. The nodes from the
// given index on include the trivia of the current token, matching the token saved with them.
void Parser::memo_store(std::size_t key, std::size_t from) {
  const std::size_t arena_from = memo_arena_.size();
  for (std::size_t i = from; i < nodes.size(); ++i) memo_arena_.push_back(nodes[i]);
  memo_.insert_or_assign(key,
                         Memo{arena_from, memo_arena_.size(), lexer.cursor(), lexer.mode(), token});
}

}  // namespace parser

SyntaxNode parse(std::string_view text) {
  parser::Parser p(text, 0, SyntaxMode::Markup);
  parser::markup_exprs(p, true, {SyntaxKind::End});
  return p.finish_into(SyntaxKind::Markup);
}

SyntaxNode parse_code(std::string_view text) {
  parser::Parser p(text, 0, SyntaxMode::Code);
  // Covers a code_exprs call that returns before End; a single call would leave the remainder to
  // finish_into as one internal error.
  while (!p.at(SyntaxKind::End)) {
    if (p.depth >= parser::kMaxDepth) {
      p.depth_check_error(true, {SyntaxKind::End});
      break;
    }
    parser::code_exprs(p, {SyntaxKind::End});
  }
  return p.finish_into(SyntaxKind::Code);
}

SyntaxNode parse_math(std::string_view text) {
  parser::Parser p(text, 0, SyntaxMode::Math);
  parser::math_exprs(p, {SyntaxKind::End});
  return p.finish_into(SyntaxKind::Math);
}

}  // namespace morvane::syntax
