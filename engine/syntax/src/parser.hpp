#pragma once
// The machinery the three grammars share: one token of lookahead, a flat list of
// finished nodes grouped by `wrap`, newline modes, checkpoints and the memo of
// constructs that were parsed twice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvane/syntax/kind.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/syntax/node.hpp"

namespace morvane::syntax::parser {

// Recursion beyond this many nested steps is cut off with an error node, so that
// adversarial nesting cannot exhaust the stack.
inline constexpr std::uint32_t kMaxDepth = 256;

class KindSet {
 public:
  constexpr KindSet() = default;
  constexpr KindSet(std::initializer_list<SyntaxKind> kinds) {
    for (SyntaxKind k : kinds) add(k);
  }
  constexpr void add(SyntaxKind k) {
    const auto i = static_cast<unsigned>(k);
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  constexpr void remove(SyntaxKind k) {
    const auto i = static_cast<unsigned>(k);
    bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
  }
  constexpr bool contains(SyntaxKind k) const {
    const auto i = static_cast<unsigned>(k);
    return (bits_[i / 64] >> (i % 64)) & 1;
  }
  constexpr KindSet with(std::initializer_list<SyntaxKind> kinds) const {
    KindSet s = *this;
    for (SyntaxKind k : kinds) s.add(k);
    return s;
  }
  constexpr KindSet without(std::initializer_list<SyntaxKind> kinds) const {
    KindSet s = *this;
    for (SyntaxKind k : kinds) s.remove(k);
    return s;
  }

 private:
  std::array<std::uint64_t, 3> bits_{};
};

using K = SyntaxKind;

inline constexpr KindSet CODE_EXPR{
    K::Raw,    K::Label, K::LeftBrace, K::LeftBracket, K::LeftParen, K::Underscore,
    K::Dollar, K::Plus,  K::Minus,     K::Not,         K::None,      K::Auto,
    K::Let,    K::Set,   K::Show,      K::Context,     K::If,        K::For,
    K::While,  K::Break, K::Continue,  K::Return,      K::Import,    K::Include,
    K::Ident,  K::Bool,  K::Int,       K::Float,       K::Numeric,   K::Str};
inline constexpr KindSet ATOMIC_CODE_EXPR =
    CODE_EXPR.without({K::Underscore, K::Plus, K::Minus, K::Not});
inline constexpr KindSet PATTERN = ATOMIC_CODE_EXPR.with({K::Underscore});
inline constexpr KindSet PARAM = PATTERN.with({K::Dots});
inline constexpr KindSet ARRAY_ITEM = CODE_EXPR.with({K::Dots});
// Where list loops stop and expect no comma.
inline constexpr KindSet TERMINATORS{K::End, K::RightBrace, K::RightBracket, K::RightParen,
                                     K::Semicolon};
// Where an unclosed list gives up.
inline constexpr KindSet LIST_ABORT{K::End, K::RightBrace, K::RightBracket, K::Semicolon};

enum class NewlineMode : std::uint8_t { Continue, Stop, Contextual, StopParBreak, RequireColumn };

struct NlMode {
  NewlineMode mode = NewlineMode::Continue;
  std::size_t column = 0;  // for RequireColumn
  friend bool operator==(const NlMode&, const NlMode&) = default;
};

struct Newline {
  std::optional<std::size_t> column;  // known only in markup
  bool parbreak = false;
};

struct Token {
  SyntaxKind kind = SyntaxKind::End;  // as the grammar sees it
  SyntaxKind real = SyntaxKind::End;  // the node's own kind
  SyntaxNode node;
  std::size_t start = 0;
  std::size_t prev_end = 0;
  std::size_t n_trivia = 0;
  std::optional<Newline> newline;
};

struct Checkpoint {
  std::size_t node_len;
  std::size_t cursor;
  SyntaxMode mode;
  Token token;
};

class Parser {
 public:
  Parser(std::string_view text, std::size_t offset, SyntaxMode mode);

  SyntaxNode finish_into(SyntaxKind kind);

  SyntaxKind current() const { return token.kind; }
  bool at(SyntaxKind k) const { return token.kind == k; }
  bool at_set(const KindSet& s) const { return s.contains(token.kind); }
  bool directly_at(SyntaxKind k) const { return token.kind == k && token.n_trivia == 0; }
  bool had_trivia() const { return token.n_trivia > 0; }
  bool had_newline() const { return token.newline.has_value(); }
  std::string_view current_text() const { return token.node.leaf_text(); }
  std::size_t current_start() const { return token.start; }
  std::size_t marker() const { return nodes.size(); }
  std::size_t before_trivia() const { return nodes.size() - token.n_trivia; }
  // The column of the current token: from its line break when known, else counted.
  std::size_t current_column() const;

  void eat();
  bool eat_if(SyntaxKind k);
  void assert_at(SyntaxKind k);
  void convert_and_eat(SyntaxKind k);
  // Replaces the current token by a leaf of `len` bytes at its start (or an error
  // node with `message`), continuing the lexer after it.
  void replace_token(SyntaxKind k, std::size_t len, std::string_view message = {});
  void wrap(std::size_t from, SyntaxKind kind);
  // Makes the trivia before the current token part of the next wrap.
  void flush_trivia();

  Checkpoint checkpoint() const;
  void restore(const Checkpoint& cp);

  NlMode nl_mode() const { return nl_mode_; }
  // Sets the newline mode and reads the current token again under it.
  void set_nl_mode(NlMode mode);
  template <class F>
  void with_nl_mode(NlMode mode, F&& f) {
    const NlMode saved = nl_mode_;
    nl_mode_ = mode;
    f();
    set_nl_mode(saved);
  }
  template <class F>
  void enter_modes(SyntaxMode mode, NlMode nl, F&& f) {
    const SyntaxMode saved = lexer.mode();
    lexer.set_mode(mode);
    with_nl_mode(nl, f);
    if (saved != mode) relex_in(saved);
  }

  void trim_errors();
  void unexpected();
  void expected(std::string_view thing);
  void expected_at(std::size_t at, std::string_view thing);
  bool expect(SyntaxKind k);
  void hint(std::string_view text);
  void depth_check_error(bool stop_at_set, const KindSet& stop);

  // Memo of constructs parsed twice; true when a stored result was replayed.
  bool memo_replay(std::size_t key);
  void memo_store(std::size_t key, std::size_t from);

  std::string_view text;
  Lexer lexer;
  Token token;
  std::vector<SyntaxNode> nodes;
  std::uint32_t depth = 0;

 private:
  struct Memo {
    std::size_t from;
    std::size_t to;
    std::size_t cursor;
    SyntaxMode mode;
    Token token;
  };

  void lex();
  void relex_in(SyntaxMode mode);
  SyntaxKind classify(SyntaxKind real) const;

  NlMode nl_mode_;
  std::vector<SyntaxNode> memo_arena_;
  std::unordered_map<std::size_t, Memo> memo_;
};

// Increments the depth for one nesting step; `ok` is false at the limit, and the step
// must then recover with `depth_check_error` instead of parsing.
class DepthStep {
 public:
  explicit DepthStep(Parser& p) : p_(p), ok_(p.depth < kMaxDepth) {
    if (ok_) ++p_.depth;
  }
  ~DepthStep() {
    if (ok_) --p_.depth;
  }
  DepthStep(const DepthStep&) = delete;
  DepthStep& operator=(const DepthStep&) = delete;
  bool ok() const { return ok_; }

 private:
  Parser& p_;
  bool ok_;
};

// Markup.
void markup_exprs(Parser& p, bool at_start, const KindSet& stop);
void content_block(Parser& p);
void equation(Parser& p);
void embedded_code_expr(Parser& p);
// Code.
void code_exprs(Parser& p, const KindSet& stop);
void code_expr_prec(Parser& p, bool atomic, int min_prec);
inline void code_expr(Parser& p) { code_expr_prec(p, false, 0); }
void code_block(Parser& p);
// Math.
std::size_t math_exprs(Parser& p, const KindSet& stop);

// The value of a string literal's text (quotes included), escapes resolved.
std::string string_value(std::string_view literal);

}  // namespace morvane::syntax::parser
