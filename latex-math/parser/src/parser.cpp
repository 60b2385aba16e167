/*
 * Reads the lexer's tokens by recursive descent and drives a Builder that writes the tree. The
 * item loop asks is_stop whether the current token ends the scope; if not, content() guards the
 * depth and item() picks the construct. clause_ and last_ hold the builder places where the
 * current clause and its last scriptable item begin, so scripts, primes and infix commands can
 * wrap nodes that are already built. Such a place is good only while the node around it is open,
 * so code that enters a nested scope saves and restores them. A stop token is left unread for the
 * code that started the scope.
 */
#include "kelvex/parser/parser.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "builder.hpp"
#include "kelvex/glob/glob.hpp"
#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/macro_engine.hpp"

namespace kelvex::parser {

namespace {

using commands::ArgPattern;
using commands::ArgShape;
using lexer::CommandKind;
using lexer::GroupKind;
using lexer::IfKind;
using lexer::LexItem;
using lexer::Token;
using lexer::TokenKind;
using K = SyntaxKind;

// What the parser is inside of, which decides the tokens that end the item loop. BracketItem and
// ParenItem arise only while arguments are matched; elsewhere "[" and "(" are plain tokens, so
// "[a[b]c]" read as one argument ends at the first "]".
enum class Scope : std::uint8_t {
  Root,
  DollarFormula,
  CmdFormula,
  Environment,
  LeftRight,
  CurlyItem,
  BracketItem,
  ParenItem,
};

bool is_command(const Token& t, CommandKind c) {
  return t.kind == TokenKind::Command && t.command == c;
}

bool is_close(const Token& t, GroupKind g) { return t.kind == TokenKind::Close && t.group == g; }

// A closing brace ends every scope but Root, so an unclosed construct cannot run past the braces
// around it: in "{$x}" the formula ends at "}" without its second "$", and the brace still closes
// the group. CurlyItem does not stop at \right or \end; item() handles those inside the braces.
bool is_stop(Scope scope, const Token& t) {
  const bool curly = is_close(t, GroupKind::Curly);
  const bool end_env = is_command(t, CommandKind::EndEnv);
  const bool right = is_command(t, CommandKind::Right);
  switch (scope) {
    case Scope::Root:
      return false;
    case Scope::DollarFormula:
      return curly || t.kind == TokenKind::Dollar || right || end_env;
    case Scope::CmdFormula:
      return curly || is_command(t, CommandKind::EndMath) || right || end_env;
    case Scope::Environment:
      return curly || end_env;
    case Scope::LeftRight:
      return curly || right || end_env;
    case Scope::CurlyItem:
      return curly;
    case Scope::BracketItem:
      return curly || is_close(t, GroupKind::Bracket) || right || end_env;
    case Scope::ParenItem:
      return curly || is_close(t, GroupKind::Paren) || right || end_env;
  }
  return false;
}

K group_token_kind(GroupKind g, bool open) {
  switch (g) {
    case GroupKind::Curly:
      return open ? K::LeftCurlyTok : K::RightCurlyTok;
    case GroupKind::Bracket:
      return open ? K::LeftBracketTok : K::RightBracketTok;
    case GroupKind::Paren:
      return open ? K::LeftParenTok : K::RightParenTok;
  }
  return K::ErrorTok;
}

// Some lexer kinds share one tree kind: a macro argument becomes a word, and the bad forms of
// begin and end become errors. The good forms must stay SymbolTok, since BeginItem::name() looks
// for that kind.
K token_kind(const Token& t) {
  switch (t.kind) {
    case TokenKind::LineBreak:
      return K::LineBreakTok;
    case TokenKind::Space:
      return K::SpaceTok;
    case TokenKind::Comment:
      return K::CommentTok;
    case TokenKind::Open:
      return group_token_kind(t.group, true);
    case TokenKind::Close:
      return group_token_kind(t.group, false);
    case TokenKind::Comma:
      return K::CommaTok;
    case TokenKind::Tilde:
      return K::TildeTok;
    case TokenKind::Slash:
      return K::SlashTok;
    case TokenKind::Ampersand:
      return K::AmpersandTok;
    case TokenKind::Caret:
      return K::CaretTok;
    case TokenKind::Apostrophe:
      return K::ApostropheTok;
    case TokenKind::DoubleQuote:
      return K::DoubleQuoteTok;
    case TokenKind::Semicolon:
      return K::SemicolonTok;
    case TokenKind::Hash:
      return K::HashTok;
    case TokenKind::Asterisk:
      return K::AsteriskTok;
    case TokenKind::At:
      return K::AtTok;
    case TokenKind::Underscore:
      return K::UnderscoreTok;
    case TokenKind::Word:
    case TokenKind::MacroArg:
      return K::WordTok;
    case TokenKind::Dollar:
      return K::DollarTok;
    case TokenKind::DoubleBackslash:
      return K::NewLineTok;
    case TokenKind::Error:
      return K::ErrorTok;
    case TokenKind::Command:
      switch (t.command) {
        case CommandKind::BeginMath:
          return K::MathOpenTok;
        case CommandKind::EndMath:
          return K::MathCloseTok;
        case CommandKind::BeginEnv:
        case CommandKind::EndEnv:
          return K::SymbolTok;
        case CommandKind::BadBeginEnv:
        case CommandKind::BadEndEnv:
          return K::ErrorTok;
        default:
          return K::CommandTok;
      }
  }
  return K::ErrorTok;
}

// The length of the UTF-8 character that starts `s` (at least one byte).
std::size_t first_char_len(std::string_view s) {
  // The lead byte gives the length: 0xC3 means 2 and 0xE2 means 3. A continuation byte at the
  // front counts as 1, and a character cut off by the end of the text is clipped to what is there.
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return n > s.size() ? s.size() : n;
}

// Which right-hand arguments a command or environment still takes.
class ArgMatcher {
 public:
  // FixedLen and Range both become an upper limit only. A command that finds fewer arguments ends
  // short, without an error node.
  explicit ArgMatcher(const ArgPattern& p) {
    switch (p.kind) {
      case ArgPattern::Kind::None:
        break;
      case ArgPattern::Kind::FixedLen:
        if (p.len > 0) kind_ = Kind::AtMost, max_ = p.len;
        break;
      case ArgPattern::Kind::Range:
        kind_ = Kind::AtMost, max_ = p.max;
        break;
      case ArgPattern::Kind::Greedy:
        // Never matched argument by argument; the caller reads the rest of the scope.
        break;
      case ArgPattern::Kind::Glob:
        if (p.pattern) kind_ = Kind::Glob, glob_ = p.pattern;
        break;
    }
  }
  bool at_most() const { return kind_ == Kind::AtMost; }
  // Asks and records in one step, so a true answer must be followed by exactly one argument. With
  // max_ at 2 the first two calls succeed and the third is refused. For a glob, letters_ spells
  // the arguments accepted so far; a refused letter is taken off again.
  bool takes(char letter) {
    switch (kind_) {
      case Kind::Nothing:
        return false;
      case Kind::AtMost:
        if (count_ >= max_) return false;
        ++count_;
        return true;
      case Kind::Glob:
        letters_.push_back(letter);
        if (glob::glob_match_prefix(*glob_, letters_)) return true;
        letters_.pop_back();
        return false;
    }
    return false;
  }

 private:
  enum class Kind : std::uint8_t { Nothing, AtMost, Glob };
  Kind kind_ = Kind::Nothing;
  unsigned max_ = 0;
  unsigned count_ = 0;
  commands::GlobStr glob_;
  std::string letters_;
};

class Parser {
 public:
  // Token texts are views into *source, so the lexer and the builder must work on the same string.
  // The builder's shared pointer goes on into the tree and keeps the texts valid after the parser
  // is gone.
  Parser(std::shared_ptr<const std::string> source, const commands::CommandTable& table)
      : lex_(lexer::make_lexer(*source, table)), table_(table), b_(source) {}

  // Root has no stop token, so the loop ends only when the input does, and stray closing tokens
  // are handled as items.
  std::expected<Tree, std::string> run() {
    b_.open(K::RootNode);
    clause_ = b_.checkpoint();
    scope_body_loop();
    b_.close();
    return b_.finish();
  }

 private:
  using Cp = Builder::Checkpoint;

  // The current token: the rest of a word split by the parser, else the lexer's.
  const LexItem* cur() const {
    // The rest of a split word goes first, because the lexer already stands on the token after
    // that word. The pointer must not be used after advance() or a new split.
    if (split_) return &*split_;
    const auto& p = lex_.peek();
    return p ? &*p : nullptr;
  }
  void advance() {
    if (split_) {
      split_.reset();
    } else {
      lex_.eat();
    }
  }
  void eat() { eat_as(token_kind(cur()->token)); }
  void eat_as(K kind) {
    b_.token(kind, cur()->text);
    advance();
  }
  // The first character of the current word as its own word token; the rest stays current.
  void single_char() {
    // A copy, since setting split_ below may overwrite the very item that cur() points to.
    const LexItem item = *cur();
    const std::size_t n = first_char_len(item.text);
    b_.token(K::WordTok, item.text.substr(0, n));
    if (n < item.text.size()) {
      LexItem rest = item;
      rest.text = item.text.substr(n);
      // The lexer gives up the word once, at the first split. For "123", taking "1" eats the word
      // and leaves "23" in split_, taking "2" leaves "3", and taking "3" goes through advance(),
      // which clears split_.
      if (!split_) lex_.eat();
      split_ = rest;
    } else {
      advance();
    }
  }
  void eat_trivia() {
    while (const LexItem* c = cur()) {
      if (!c->token.is_trivia()) break;
      eat();
    }
  }
  void flush_held() {
    for (const LexItem& t : held_) b_.token(token_kind(t.token), t.text);
    held_.clear();
  }

  struct Saved {
    std::optional<Cp> clause;
    std::optional<Cp> last;
    Scope scope;
  };
  Saved save() const { return {clause_, last_, scope_}; }
  void restore(const Saved& s) {
    clause_ = s.clause;
    last_ = s.last;
    scope_ = s.scope;
  }

  // The items of the current scope until one of its stop tokens.
  void scope_body_loop() {
    while (const LexItem* c = cur()) {
      if (is_stop(scope_, c->token)) break;
      // Taken before the item is read, as this is the index its node will have in the builder's
      // list. An item that returns false leaves last_ alone: after "x_1" it still names the place
      // of "x", where the attachment now stands, so the "^2" in "x_1^2" wraps both.
      const Cp at = b_.checkpoint();
      if (content(true)) last_ = at;
    }
  }
  // Gives the nested scope its own clause and last item, so a script or infix command in it cannot
  // reach the items outside. The inner places lose their meaning once the caller closes its node,
  // hence the restore.
  void scope_body(Scope s) {
    const Saved saved = save();
    clause_ = b_.checkpoint();
    last_.reset();
    scope_ = s;
    scope_body_loop();
    restore(saved);
  }

  // One item; true when it can take a script.
  bool content(bool text_runs) {
    const LexItem* c = cur();
    if (!c) return true;
    // The limit is checked before the level is added. The error node counts as an item that can
    // take a script.
    if (depth_ >= kMaxDepth) {
      swallow_rest();
      return true;
    }
    ++depth_;
    const bool r = item(*c, text_runs);
    --depth_;
    return r;
  }

  // The result tells the loop whether to move last_. Without text_runs, as in a script, a word
  // gives up only its first character: "x^12" has "1" in the script, and "2" follows as ordinary
  // text.
  bool item(const LexItem& c, bool text_runs) {
    const Token& t = c.token;
    switch (t.kind) {
      case TokenKind::LineBreak:
      case TokenKind::Space:
      case TokenKind::Comment:
        eat();
        return false;
      case TokenKind::Open:
        if (t.group == GroupKind::Curly) {
          item_group(Scope::CurlyItem);
        } else {
          eat();
        }
        return true;
      case TokenKind::Close:
        if (t.group == GroupKind::Curly) {
          error_node();
        } else {
          eat();
        }
        return true;
      case TokenKind::Word:
        if (text_runs) {
          text();
        } else {
          single_char();
        }
        return true;
      case TokenKind::Comma:
        text();
        return true;
      case TokenKind::Tilde:
      case TokenKind::Slash:
      case TokenKind::DoubleQuote:
      case TokenKind::Semicolon:
        eat();
        return true;
      case TokenKind::Ampersand:
      case TokenKind::Hash:
      case TokenKind::Asterisk:
      case TokenKind::At:
      case TokenKind::DoubleBackslash:
      case TokenKind::Error:
        eat();
        return false;
      case TokenKind::Caret:
      case TokenKind::Underscore:
        attach();
        return false;
      case TokenKind::Apostrophe:
        prime();
        return false;
      case TokenKind::Dollar:
        item_group(Scope::DollarFormula);
        return false;
      case TokenKind::MacroArg:
        error_node();
        return true;
      case TokenKind::Command:
        break;
    }
    switch (t.command) {
      case CommandKind::BeginEnv:
        environment();
        return true;
      case CommandKind::EndEnv:
      case CommandKind::EndMath:
        error_node();
        return true;
      case CommandKind::BeginMath:
        item_group(Scope::CmdFormula);
        return false;
      case CommandKind::BadBeginEnv:
      case CommandKind::BadEndEnv:
        eat();
        return true;
      case CommandKind::Conditional:
        if (t.if_kind == IfKind::IfMorvane) {
          raw_block(K::MorvaneCodeNode);
          return true;
        }
        if (t.if_kind == IfKind::IfFalse) {
          raw_block(K::BlockCommentNode);
          return true;
        }
        // Other conditionals are looked up like ordinary commands, and what follows them, the
        // "\fi" included, is parsed as normal content.
        return command();
      case CommandKind::Left:
        item_lr();
        return true;
      case CommandKind::Generic:
      case CommandKind::Else:
      case CommandKind::EndIf:
      case CommandKind::Right:
        return command();
    }
    return true;
  }

  // Too deep: the rest of the group, up to the scope's stop token, as one error node.
  void swallow_rest() {
    b_.open(K::ErrorTok);
    // Counts the braces opened inside the skipped part, so that in "{a}b}" the first "}" is
    // skipped and the second one ends the skipping.
    std::size_t braces = 0;
    while (const LexItem* c = cur()) {
      const Token& t = c->token;
      if (braces == 0 && is_stop(scope_, t)) break;
      if (t.kind == TokenKind::Open && t.group == GroupKind::Curly) ++braces;
      if (is_close(t, GroupKind::Curly)) {
        if (braces == 0) break;
        --braces;
      }
      eat();
    }
    b_.close();
  }

  // Wraps the token in a node whose kind is ErrorTok; is_node() tells it from a bare error token.
  void error_node() {
    b_.open(K::ErrorTok);
    eat();
    b_.close();
  }

  // Words, commas and the trivia between or after them form one node, so in "a, b ^2" the base of
  // the script is all of "a, b ", with its last space.
  void text() {
    b_.open(K::TextNode);
    eat();
    while (const LexItem* c = cur()) {
      const TokenKind k = c->token.kind;
      if (k != TokenKind::Word && k != TokenKind::Comma && !c->token.is_trivia()) break;
      eat();
    }
    b_.close();
  }

  void item_group(Scope s) {
    K node = K::CurlyNode;
    switch (s) {
      case Scope::CurlyItem:
        node = K::CurlyNode;
        break;
      case Scope::BracketItem:
        node = K::BracketNode;
        break;
      case Scope::ParenItem:
        node = K::ParenNode;
        break;
      case Scope::DollarFormula:
      case Scope::CmdFormula:
        node = K::FormulaNode;
        break;
      default:
        // No group belongs to this scope: a fault of the caller, kept out of the tree.
        internal_ = "a group in a scope without one";
        return;
    }
    b_.open(node);
    eat();
    scope_body(s);
    // The body may have stopped at a token of an outer construct. Only the group's own closing
    // token is eaten; another one stays for the scope it belongs to.
    if (const LexItem* c = cur()) {
      const Token& t = c->token;
      const bool closes = (s == Scope::CurlyItem && is_close(t, GroupKind::Curly)) ||
                          (s == Scope::BracketItem && is_close(t, GroupKind::Bracket)) ||
                          (s == Scope::ParenItem && is_close(t, GroupKind::Paren)) ||
                          (s == Scope::DollarFormula && t.kind == TokenKind::Dollar) ||
                          (s == Scope::CmdFormula && is_command(t, CommandKind::EndMath));
      if (closes) eat();
    }
    b_.close();
  }

  // The script item reaches back to nothing outside its attachment.
  void script_item() {
    const auto clause = clause_;
    const auto last = last_;
    // With the old places kept, a command in the script that looks to its left would wrap the
    // base, or start before the open node, which the builder records as a fault.
    clause_.reset();
    last_.reset();
    if (cur()) content(false);
    clause_ = clause;
    last_ = last;
  }

  void attach() {
    if (last_) {
      // Two nodes start at the same place. The inner one is closed at once and folds in the base,
      // then the outer one goes on with the mark and the script: "x^2" gives an AttachNode of
      // ArgumentNode, "^" and "2". Without a base there is no ArgumentNode.
      const Cp at = *last_;
      b_.open_at(K::AttachNode, at);
      b_.open_at(K::ArgumentNode, at);
      b_.close();
    } else {
      b_.open(K::AttachNode);
    }
    eat();
    eat_trivia();
    script_item();
    b_.close();
  }

  // Like attach(), but nothing after the mark is read. last_ stays at the base, so a second mark
  // wraps the first attachment. A mark with nothing before it remains a bare token.
  void prime() {
    if (!last_) {
      eat();
      return;
    }
    const Cp at = *last_;
    b_.open_at(K::AttachNode, at);
    b_.open_at(K::ArgumentNode, at);
    b_.close();
    eat();
    b_.close();
  }

  bool command() {
    const std::string_view text = cur()->text;
    const std::string_view name = text.starts_with('\\') ? text.substr(1) : text;
    const commands::CommandShape* shape = table_.get_cmd(name);
    // A command missing from the table counts as one without arguments, so what follows it is
    // ordinary content.
    const bool plain = !shape || (shape->args.kind == ArgShape::Kind::Right &&
                                  (shape->args.pattern.kind == ArgPattern::Kind::None ||
                                   (shape->args.pattern.kind == ArgPattern::Kind::FixedLen &&
                                    shape->args.pattern.len == 0)));
    if (plain) {
      b_.open(K::CmdNode);
      eat();
      b_.close();
      return true;
    }
    switch (shape->args.kind) {
      case ArgShape::Kind::Left1: {
        // The left side is the last item, else the whole clause so far, else nothing. When it was
        // the last item, last_ now names the command's own place, so a script that follows wraps
        // the command.
        const Cp at = last_ ? *last_ : clause_ ? *clause_ : b_.checkpoint();
        b_.open_at(K::CmdNode, at);
        b_.open_at(K::ArgumentNode, at);
        b_.close();
        eat();
        b_.close();
        return false;
      }
      case ArgShape::Kind::Infix: {
        // The left side is everything since the start of the clause. The right side starts a
        // clause of its own in greedy_argument, so with \over as an infix command "a \over b \over
        // c" groups as a over (b over c).
        const auto at = clause_;
        clause_.reset();
        if (at) {
          b_.open_at(K::CmdNode, *at);
          b_.open_at(K::ArgumentNode, *at);
          b_.close();
        } else {
          b_.open(K::CmdNode);
        }
        eat();
        greedy_argument();
        b_.close();
        clause_.reset();
        // The command took in the last item; a script after it (past a "&") goes on the
        // command, whose place the old one no longer names.
        if (at && last_ && *last_ > *at) last_ = *at;
        flush_held();
        return false;
      }
      case ArgShape::Kind::Right:
        break;
    }
    if (shape->args.pattern.kind == ArgPattern::Kind::Greedy) {
      // greedy_argument moves clause_ into the argument, a place that is folded away when the node
      // closes, so the old value has to come back.
      const auto clause = clause_;
      b_.open(K::CmdNode);
      eat();
      greedy_argument();
      b_.close();
      clause_ = clause;
      flush_held();
      return false;
    }
    b_.open(K::CmdNode);
    eat();
    matched_arguments(shape->args.pattern);
    b_.close();
    // Trivia that no argument followed goes out after the close, which makes it a sibling of the
    // command and not a child.
    flush_held();
    return true;
  }

  // Arguments start with no clause and no last item, so a command read as an argument cannot reach
  // back over the name or over earlier arguments.
  void matched_arguments(const ArgPattern& pattern) {
    const auto clause = clause_;
    const auto last = last_;
    clause_.reset();
    last_.reset();
    match_arguments(ArgMatcher(pattern));
    clause_ = clause;
    last_ = last;
  }

  // Reads on in the surrounding scope without changing scope_, so the stop token still belongs to
  // the group outside. An "&" also ends the argument. A "\\" does so only directly in an
  // environment; within braces it is part of the argument.
  void greedy_argument() {
    const auto last = last_;
    b_.open(K::ArgumentNode);
    clause_ = b_.checkpoint();
    last_.reset();
    while (const LexItem* c = cur()) {
      const Token& t = c->token;
      if (t.is_trivia()) {
        eat();
        continue;
      }
      if (t.kind == TokenKind::Ampersand) break;
      if (t.kind == TokenKind::DoubleBackslash && scope_ == Scope::Environment) break;
      if (is_stop(scope_, t)) break;
      const Cp at = b_.checkpoint();
      if (t.kind == TokenKind::Open && t.group == GroupKind::Curly) {
        // Braces go straight to item_group and not through content(), so the depth is checked and
        // counted here.
        if (depth_ >= kMaxDepth) {
          swallow_rest();
        } else {
          ++depth_;
          item_group(Scope::CurlyItem);
          --depth_;
        }
        last_ = at;
      } else if (t.kind == TokenKind::Open) {
        eat();
        last_ = at;
      } else if (content(true)) {
        last_ = at;
      }
    }
    b_.close();
    last_ = last;
  }

  // Wraps each accepted token or group in an ArgumentNode and returns at the first one the matcher
  // refuses, which stays unread.
  void match_arguments(ArgMatcher m) {
    while (const LexItem* c = cur()) {
      const Token t = c->token;
      if (t.is_trivia()) {
        // Where trivia belongs is known only at the next token: if an argument follows, it is left
        // out of the tree, otherwise the caller's flush_held() writes it.
        held_.push_back(*c);
        advance();
        continue;
      }
      // A script ends the matching even when more arguments are allowed, so it falls to the
      // command itself: "\sqrt^2 x" attaches the "2" to a bare \sqrt.
      if (t.kind == TokenKind::Ampersand || t.kind == TokenKind::Caret ||
          t.kind == TokenKind::Underscore) {
        return;
      }
      if (t.kind == TokenKind::Open) {
        const char letter = t.group == GroupKind::Curly     ? 't'
                            : t.group == GroupKind::Bracket ? 'b'
                                                            : 'p';
        if (!m.takes(letter)) return;
        // Must be empty before the argument is read, because a command inside it collects its own
        // trivia in the same list.
        held_.clear();
        b_.open(K::ArgumentNode);
        // Under a plain count "[" or "(" is an argument by itself, as a single token. Under a glob
        // the whole group up to its closing token is one argument.
        if (m.at_most() && t.group != GroupKind::Curly) {
          eat();
        } else if (depth_ >= kMaxDepth) {
          swallow_rest();
        } else {
          ++depth_;
          item_group(t.group == GroupKind::Curly     ? Scope::CurlyItem
                     : t.group == GroupKind::Bracket ? Scope::BracketItem
                                                     : Scope::ParenItem);
          --depth_;
        }
        b_.close();
        continue;
      }
      if (t.kind == TokenKind::Word) {
        // Each character of a word is one argument. With a limit of 2, "\frac123" takes "1" and
        // "2"; "3" is refused, stays in split_ and is read next as ordinary text.
        while (cur() && cur()->token.kind == TokenKind::Word) {
          if (!m.takes('t')) return;
          held_.clear();
          b_.open(K::ArgumentNode);
          single_char();
          b_.close();
          if (!split_) break;  // the word is used up
        }
        continue;
      }
      // Has to come before takes(), or the closing token of the scope outside would be counted and
      // read as an argument.
      if (is_stop(scope_, t)) return;
      if (!m.takes('t')) return;
      held_.clear();
      b_.open(K::ArgumentNode);
      content(true);
      b_.close();
    }
  }

  void environment() {
    b_.open(K::EnvNode);
    b_.open(K::BeginNode);
    // The token's text is the name looked up below. The view stays valid after eat() because it
    // points into the source.
    const std::string_view name = cur()->text;
    eat();
    if (const commands::EnvironmentShape* env = table_.get_env(name)) {
      const auto& p = env->args;
      const bool takes = p.kind != ArgPattern::Kind::None && p.kind != ArgPattern::Kind::Greedy &&
                         !(p.kind == ArgPattern::Kind::FixedLen && p.len == 0);
      if (takes) matched_arguments(p);
    }
    b_.close();
    // Written after BeginNode is closed, so trivia without an argument behind it lies between the
    // begin part and the body.
    flush_held();
    scope_body(Scope::Environment);
    // Names are not compared: any \end closes the innermost environment. If the body stopped at a
    // "}" or at the end of the input, the node has no EndNode.
    if (const LexItem* c = cur(); c && is_command(c->token, CommandKind::EndEnv)) {
      b_.open(K::EndNode);
      eat();
      b_.close();
    }
    b_.close();
  }

  // Reads \left or \right with its delimiter. A word gives only its first character and the rest
  // stays as content. A generic command such as \langle is stored as SymbolTok. Other commands and
  // a "$" are left unread, so that a "$" can still close its formula.
  void lr_clause() {
    b_.open(K::LeftRightClauseNode);
    eat();
    eat_trivia();
    if (const LexItem* c = cur()) {
      const Token& t = c->token;
      if (t.kind == TokenKind::Word) {
        single_char();
      } else if (t.kind == TokenKind::Command) {
        if (t.command == CommandKind::Generic) eat_as(K::SymbolTok);
      } else if (t.kind != TokenKind::Dollar) {
        eat();
      }
    }
    b_.close();
  }

  void item_lr() {
    b_.open(K::LeftRightNode);
    lr_clause();
    scope_body(Scope::LeftRight);
    // Without a matching \right the node keeps just its opening clause, and the token that stopped
    // the body is left for the scope outside.
    if (const LexItem* c = cur(); c && is_command(c->token, CommandKind::Right)) lr_clause();
    b_.close();
  }

  // The block's tokens unchanged, up to the "\fi" that matches its conditional; neither
  // of the two is kept.
  void raw_block(K kind) {
    b_.open(kind);
    advance();
    // Counts the conditionals opened inside the block. In "\iffalse a \iffalse b \fi c \fi" the
    // inner pair raises it to 1 and back to 0 and is kept as tokens; the last "\fi" finds 0 and
    // ends the block. Without a match the block runs to the end of the input.
    std::size_t depth = 0;
    while (const LexItem* c = cur()) {
      const Token& t = c->token;
      if (is_command(t, CommandKind::Conditional)) {
        ++depth;
      } else if (is_command(t, CommandKind::EndIf)) {
        if (depth == 0) {
          advance();
          break;
        }
        --depth;
      }
      eat();
    }
    b_.close();
  }

  lexer::Lexer lex_;
  commands::CommandTable table_;
  Builder b_;
  std::optional<LexItem> split_;
  // Where the current clause begins, from which an infix command takes its left side. It is empty
  // where nothing may be taken, as in a script, and after an infix command has used it.
  std::optional<Cp> clause_;
  // Where the last item that can take a script begins; empty at the start of a scope.
  std::optional<Cp> last_;
  Scope scope_ = Scope::Root;
  std::vector<LexItem> held_;
  // Counts nested items and not just groups, so a script within a script adds levels as well.
  int depth_ = 0;

 public:
  std::string internal_;
};

}  // namespace

std::expected<Tree, std::string> parse(std::string_view snippet,
                                       const commands::CommandTable& table) {
  // The snippet is copied, so the tree does not depend on the caller's buffer.
  auto source = std::make_shared<const std::string>(snippet);
  Parser parser(source, table);
  auto tree = parser.run();
  if (tree && !parser.internal_.empty()) {
    return std::unexpected("internal error: " + parser.internal_);
  }
  return tree;
}

}  // namespace kelvex::parser
