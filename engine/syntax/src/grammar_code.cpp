// Code: expressions by precedence, calls, collections, closures, patterns and the
// statements. A parenthesized construct that turns out to be a closure or a
// destructuring assignment is parsed again from a checkpoint; the memo keeps nested
// backtracking linear.

#include <string>
#include <unordered_set>

#include "parser.hpp"

namespace morvane::syntax::parser {
namespace {

using Names = std::unordered_set<std::string>;

// Turns code tokens into syntax nodes in one growing list: a rule notes its marker, reads tokens
// and child rules, then wraps what was added since the marker into one node. code_expr_prec is the
// centre: primary reads an operand, often by handing over to a statement or bracket rule, and a
// loop then adds calls, field accesses and operators. Those rules call back into expressions for
// their parts. A parenthesized text is read first as a group, array or dictionary, and read again
// as a pattern or parameter list if `=` or `=>` follows. Syntax errors become nodes in the same
// list, so parsing goes on after them.
constexpr NlMode kContinue{NewlineMode::Continue, 0};

// A higher prec binds tighter. right_assoc lets the right operand take operators of the same
// level, as code_expr_prec does when it picks the minimum for that operand.
struct BinOp {
  int prec;
  bool right_assoc;
};

// A kind without an entry ends the operator loop. In `1 + 2 * 3`, `+` has level 5, so its right
// operand is read with minimum 6; `*` has 6 and is taken into that operand, which gives `1 + (2 *
// 3)`.
std::optional<BinOp> binary_op(SyntaxKind k) {
  switch (k) {
    case K::Star:
    case K::Slash:
      return BinOp{6, false};
    case K::Plus:
    case K::Minus:
      return BinOp{5, false};
    case K::EqEq:
    case K::ExclEq:
    case K::Lt:
    case K::LtEq:
    case K::Gt:
    case K::GtEq:
    // `in` ranks with the comparisons. `not in` is two tokens and has no entry here;
    // code_expr_prec handles it at the same level 4.
    case K::In:
      return BinOp{4, false};
    case K::And:
      return BinOp{3, false};
    case K::Or:
      return BinOp{2, false};
    case K::Eq:
    case K::PlusEq:
    case K::HyphEq:
    case K::StarEq:
    case K::SlashEq:
      return BinOp{1, true};
    default:
      return std::nullopt;
  }
}

void args(Parser& p);
void expr_with_paren(Parser& p, bool atomic);
SyntaxKind parenthesized_or_array_or_dict(Parser& p);
void destructuring_or_parenthesized(Parser& p, bool reassignment, Names& names);
void pattern(Parser& p, bool reassignment, Names& names, std::string_view word);
void pattern_leaf(Parser& p, bool reassignment, Names& names, std::string_view word);
void params(Parser& p);
void let_binding(Parser& p);
void set_rule(Parser& p);
void show_rule(Parser& p);
void contextual(Parser& p, bool atomic);
void conditional(Parser& p);
void while_loop(Parser& p);
void for_loop(Parser& p);
void module_import(Parser& p);
void import_items(Parser& p);
void keyword_stmt(Parser& p, SyntaxKind kind);
void return_stmt(Parser& p);

// A closure's body or the value of an assignment after `_`, `x =>` and so on.
void closure_from_params(Parser& p, std::size_t m) {
  // The node at the marker, an identifier or underscore already eaten, becomes the whole parameter
  // list. It must be wrapped before the arrow is read, or the arrow would end up inside Params.
  // The second wrap starts at the same marker and so encloses Params, arrow and body.
  p.wrap(m, K::Params);
  p.assert_at(K::Arrow);
  code_expr(p);
  p.wrap(m, K::Closure);
}

// Reads one operand without the operators after it. With atomic set, as for code embedded in
// markup and for pattern leaves, forms that reach across spaces, such as `x => y` or `_ = y`, are
// not tried.
void primary(Parser& p, bool atomic) {
  const std::size_t m = p.marker();
  switch (p.current()) {
    case K::Raw:
    case K::Label:
    case K::None:
    case K::Auto:
    case K::Bool:
    case K::Int:
    case K::Float:
    case K::Numeric:
    case K::Str:
      p.eat();
      return;
    case K::LeftBrace:
      return code_block(p);
    case K::LeftBracket:
      return content_block(p);
    case K::Dollar:
      return equation(p);
    case K::LeftParen:
      return expr_with_paren(p, atomic);
    case K::Underscore:
      if (atomic) return p.unexpected();
      p.eat();
      if (p.at(K::Eq)) {
        p.eat();
        code_expr(p);
        p.wrap(m, K::DestructAssignment);
      } else if (p.at(K::Arrow)) {
        closure_from_params(p, m);
      } else {
        // An underscore has no value of its own: without `=` or `=>` behind it, the node just
        // eaten is itself marked as the error.
        p.nodes[m].expected("expression");
      }
      return;
    case K::Let:
      return let_binding(p);
    case K::Set:
      return set_rule(p);
    case K::Show:
      return show_rule(p);
    case K::Context:
      return contextual(p, atomic);
    case K::If:
      return conditional(p);
    case K::For:
      return for_loop(p);
    case K::While:
      return while_loop(p);
    case K::Break:
      return keyword_stmt(p, K::LoopBreak);
    case K::Continue:
      return keyword_stmt(p, K::LoopContinue);
    case K::Return:
      return return_stmt(p);
    case K::Import:
      return module_import(p);
    case K::Include:
      return keyword_stmt(p, K::ModuleInclude);
    case K::Ident:
      p.eat();
      // In atomic mode the arrow stays unread, so an identifier followed by `=>` in markup is just
      // the identifier.
      if (!atomic && p.at(K::Arrow)) closure_from_params(p, m);
      return;
    default:
      if (atomic) return p.unexpected();
      return p.expected("expression");
  }
}

// A body has to be a brace or bracket block. An error token in its place is eaten as the body, so
// no second message about a missing block is added.
void block(Parser& p) {
  if (p.at(K::LeftBrace)) return code_block(p);
  if (p.at(K::LeftBracket)) return content_block(p);
  if (p.at(K::Error)) {
    p.trim_errors();
    return p.eat();
  }
  p.expected("block");
}

// The list must touch what precedes it. code_expr_prec calls this only once it has seen a touching
// delimiter, so the error below can arise only from a set rule, whose target may be followed by
// anything.
void args(Parser& p) {
  const bool paren = p.directly_at(K::LeftParen);
  if (!paren && !p.directly_at(K::LeftBracket)) {
    p.expected("argument list");
    if (p.at(K::LeftParen) || p.at(K::LeftBracket))
      p.hint("there may not be any spaces before the argument list");
  }
  const std::size_t m = p.marker();
  // This test ignores spaces, unlike the one above, so after the spacing error a parenthesized
  // list is still read as arguments instead of causing further errors.
  if (p.at(K::LeftParen)) {
    p.with_nl_mode(kContinue, [&] {
      const std::size_t open = p.marker();
      p.assert_at(K::LeftParen);
      Names names;
      while (true) {
        if (p.at_set(LIST_ABORT)) {
          // The error is put on the opening parenthesis, not on the place where the input ran out,
          // since that is the delimiter lacking a partner.
          p.nodes[open].convert_to_error("unclosed delimiter");
          break;
        }
        if (p.eat_if(K::RightParen)) break;
        if (!p.at_set(ARRAY_ITEM)) {
          p.unexpected();
          continue;
        }
        // Whether an argument is named is known only after its first expression: a colon behind it
        // makes that expression the name, which then has to be a plain identifier.
        const std::size_t am = p.marker();
        if (p.eat_if(K::Dots)) {
          code_expr(p);
          p.wrap(am, K::Spread);
        } else {
          code_expr(p);
          if (p.eat_if(K::Colon)) {
            // This reference is used only up to the next code_expr, which adds nodes to the same
            // list and could move the stored ones.
            SyntaxNode& key = p.nodes[am];
            if (key.kind() == K::Ident) {
              std::string name(key.leaf_text());
              if (!names.insert(name).second)
                key.convert_to_error(SharedString("duplicate argument: " + name));
            } else {
              key.expected("identifier");
            }
            code_expr(p);
            p.wrap(am, K::Named);
          }
        }
        // The comma may be left out only before a terminator. A trailing comma is accepted,
        // because the next round then sees the closing parenthesis directly.
        if (!p.at_set(TERMINATORS)) p.expect(K::Comma);
      }
    });
  }
  while (p.directly_at(K::LeftBracket)) content_block(p);
  // Content blocks touching the list belong to the same Args node, so `f(1)[a][b]` is one call
  // with three arguments, and `f[a]` needs no parentheses.
  p.wrap(m, K::Args);
}

// Reads a parenthesized text whose meaning depends on the token after its closing parenthesis. The
// first reading is kept unless `=` or `=>` follows; then the parser goes back to the checkpoint
// and reads the same text by the other grammar.
void expr_with_paren(Parser& p, bool atomic) {
  if (atomic) {
    parenthesized_or_array_or_dict(p);
    return;
  }
  const std::size_t key = p.current_start();
  // When an outer construct is read a second time, it reaches the inner ones at the same start
  // positions again; a stored result is replayed instead of repeating both readings.
  if (p.memo_replay(key)) return;
  const Checkpoint cp = p.checkpoint();
  const std::size_t m = p.marker();
  const SyntaxKind kind = parenthesized_or_array_or_dict(p);
  if (p.at(K::Eq)) {
    // `(a) = 1` is not destructuring. The group is kept and the `=` left unread, so the operator
    // loop of code_expr_prec treats it as an ordinary assignment.
    if (kind == K::Parenthesized) return;
    p.restore(cp);
    Names names;
    destructuring_or_parenthesized(p, true, names);
    if (!p.expect(K::Eq)) return;
    code_expr(p);
    p.wrap(m, K::DestructAssignment);
  } else if (p.at(K::Arrow)) {
    p.restore(cp);
    params(p);
    if (!p.expect(K::Arrow)) return;
    code_expr(p);
    p.wrap(m, K::Closure);
  } else {
    return;
  }
  // Reached only after a successful second reading, the costly case. The checkpoint's node length
  // tells the memo where the nodes of this construct begin.
  p.memo_store(key, cp.node_len);
}

// Gives the text by which duplicate keys are found. An identifier and a string can give the same
// key, so `(a: 1, "a": 2)` is a duplicate. Other key expressions give nothing and are not
// compared.
std::optional<std::string> key_of(const SyntaxNode& node) {
  if (node.kind() == K::Ident) return std::string(node.leaf_text());
  if (node.kind() == K::Str) return string_value(node.leaf_text());
  return std::nullopt;
}

// Returns the kind so that expr_with_paren can tell a group from a collection. `(1)` is a group,
// `(1,)` and `()` are arrays, `(:)` and `(a: 1)` are dictionaries.
SyntaxKind parenthesized_or_array_or_dict(Parser& p) {
  const std::size_t m = p.marker();
  std::size_t count = 0;
  // Stays empty until an item settles the kind. Spreads don't settle it, since they fit both
  // collections, so `(..x)` falls back to an array at the end.
  std::optional<SyntaxKind> decided;
  bool maybe_group = true;
  Names keys;
  p.with_nl_mode(kContinue, [&] {
    p.assert_at(K::LeftParen);
    // A leading colon forces a dictionary, which is how an empty one is written: `(:)`.
    if (p.eat_if(K::Colon)) decided = K::Dict;
    while (true) {
      if (p.at_set(LIST_ABORT)) {
        p.nodes[m].convert_to_error("unclosed delimiter");
        break;
      }
      if (p.eat_if(K::RightParen)) break;
      if (!p.at_set(ARRAY_ITEM)) {
        p.unexpected();
        continue;
      }
      const std::size_t im = p.marker();
      if (p.eat_if(K::Dots)) {
        code_expr(p);
        p.wrap(im, K::Spread);
        maybe_group = false;
      } else {
        code_expr(p);
        if (p.eat_if(K::Colon)) {
          code_expr(p);
          SyntaxNode& key_node = p.nodes[im];
          if (auto key = key_of(key_node); key && !keys.insert(*key).second)
            key_node.convert_to_error(SharedString("duplicate key: " + *key));
          // The value has already been read, so the wrap covers key, colon and value. The kind of
          // the key node at this point chooses between the two pair forms.
          p.wrap(im, p.nodes[im].kind() == K::Ident ? K::Named : K::Keyed);
          maybe_group = false;
          // The first deciding item sets the rule for the rest. In `(1, a: 2)` the pair is marked
          // as an error, and in `(a: 1, 2)` the plain `2` is.
          if (decided == K::Array)
            p.nodes[im].expected("expression");
          else
            decided = K::Dict;
        } else if (decided == K::Dict) {
          p.nodes[im].expected("named or keyed pair");
        } else {
          decided = K::Array;
        }
      }
      ++count;
      // A comma that is really there rules out a group even with one item. expect reports a
      // missing one and yields false, which leaves the flag alone.
      if (!p.at_set(TERMINATORS) && p.expect(K::Comma)) maybe_group = false;
    }
  });
  const SyntaxKind kind = count == 1 && maybe_group ? K::Parenthesized : decided.value_or(K::Array);
  p.wrap(m, kind);
  return kind;
}

// Reads a parenthesized pattern. names is shared with nested patterns, so `let (a, (b, a)) = x`
// reports the second `a` although it sits one level deeper.
void destructuring_or_parenthesized(Parser& p, bool reassignment, Names& names) {
  const std::size_t m = p.marker();
  bool sink = false;
  std::size_t count = 0;
  bool maybe_group = true;
  p.with_nl_mode(kContinue, [&] {
    p.assert_at(K::LeftParen);
    while (!p.at_set(TERMINATORS)) {
      if (!p.at_set(PARAM)) {
        p.unexpected();
        continue;
      }
      const std::size_t im = p.marker();
      if (p.eat_if(K::Dots)) {
        // The name after the dots is optional: a bare `..` takes the remaining items without
        // binding them.
        if (p.at_set(ATOMIC_CODE_EXPR)) pattern_leaf(p, reassignment, names, "binding");
        p.wrap(im, K::Spread);
        if (sink) p.nodes[im].convert_to_error("only one destructuring sink is allowed");
        sink = true;
      } else {
        bool named = false;
        if (p.at(K::Ident)) {
          // Looks one token ahead for a key. In `(a: b)` only `b` is bound, so `a` must not reach
          // pattern_leaf, which would enter it in names. Without a colon the identifier is given
          // back and read as a pattern.
          const Checkpoint cp = p.checkpoint();
          p.eat();
          if (p.at(K::Colon))
            named = true;
          else
            p.restore(cp);
        }
        if (!named) {
          // A colon may also follow something other than an identifier, as in `(_: x)`. It is
          // still read as a pair, and the key is then reported.
          pattern(p, reassignment, names, "binding");
          named = p.at(K::Colon);
        }
        if (named) {
          p.assert_at(K::Colon);
          if (p.nodes[im].kind() != K::Ident) p.nodes[im].expected("identifier");
          pattern(p, reassignment, names, "binding");
          p.wrap(im, K::Named);
          maybe_group = false;
        }
      }
      ++count;
      if (!p.at_set(TERMINATORS) && p.expect(K::Comma)) maybe_group = false;
    }
    if (!p.eat_if(K::RightParen)) p.nodes[m].convert_to_error("unclosed delimiter");
  });
  // Only one plain item without comma, key or sink counts as grouping: `(a)` is Parenthesized,
  // while `(a,)`, `(a: b)`, `(..a)` and `()` are Destructuring.
  p.wrap(m, count == 1 && maybe_group && !sink ? K::Parenthesized : K::Destructuring);
}

// Nested patterns recurse through here without an expression step, so this takes its own depth
// step; otherwise a long run of `(` would escape the limit. An underscore is eaten without
// entering names, so `(_, _)` is no duplicate.
void pattern(Parser& p, bool reassignment, Names& names, std::string_view word) {
  DepthStep step(p);
  if (!step.ok()) return p.depth_check_error(false, {});
  if (p.at(K::LeftParen)) return destructuring_or_parenthesized(p, reassignment, names);
  if (p.at(K::Underscore)) return p.eat();
  pattern_leaf(p, reassignment, names, word);
}

void pattern_leaf(Parser& p, bool reassignment, Names& names, std::string_view word) {
  const std::size_t m = p.marker();
  // Keywords are tested first, so that one able to start an expression is reported as a bad
  // pattern instead of being parsed with all that follows it.
  if (is_keyword(p.current())) {
    p.eat();
    p.nodes[m].expected("pattern");
  } else if (p.at_set(ATOMIC_CODE_EXPR)) {
    // A whole atomic expression is read even where only an identifier will do, so `let a.b = 1`
    // gives one error over `a.b` rather than a binding of `a` with leftovers.
    code_expr_prec(p, true, 0);
    // In a reassignment the target may be any atomic expression, such as `a.b`, and the same
    // target may occur twice.
    if (reassignment) return;
    SyntaxNode& node = p.nodes[m];
    if (node.kind() != K::Ident) return node.expected("pattern");
    std::string name(node.leaf_text());
    if (!names.insert(name).second) {
      std::string message = "duplicate ";
      message += word;
      message += ": ";
      message += name;
      node.convert_to_error(SharedString(message));
    }
  } else if (p.at(K::Error)) {
    p.trim_errors();
    p.eat();
  } else {
    p.expected("pattern");
  }
}

// Reads a closure's parameter list. names is local, so duplicates are looked for within one list,
// including names inside its destructuring patterns.
void params(Parser& p) {
  const std::size_t m = p.marker();
  p.with_nl_mode(kContinue, [&] {
    p.assert_at(K::LeftParen);
    bool sink = false;
    Names names;
    while (true) {
      if (p.at_set(LIST_ABORT)) {
        p.nodes[m].convert_to_error("unclosed delimiter");
        break;
      }
      if (p.eat_if(K::RightParen)) break;
      if (!p.at_set(PARAM)) {
        p.unexpected();
        continue;
      }
      const std::size_t im = p.marker();
      if (p.eat_if(K::Dots)) {
        if (p.at_set(ATOMIC_CODE_EXPR)) pattern_leaf(p, false, names, "parameter");
        p.wrap(im, K::Spread);
        if (sink) p.nodes[im].convert_to_error("only one argument sink is allowed");
        sink = true;
      } else {
        pattern(p, false, names, "parameter");
        // Only a plain identifier can have a default. Any other pattern before the colon is marked
        // as an error, but its default is still read, which keeps the rest of the list in step.
        if (p.eat_if(K::Colon)) {
          if (p.nodes[im].kind() != K::Ident) p.nodes[im].expected("identifier");
          code_expr(p);
          p.wrap(im, K::Named);
        }
      }
      if (!p.at_set(TERMINATORS)) p.expect(K::Comma);
    }
  });
  p.wrap(m, K::Params);
}

// Reads three forms: a plain name, a name with a touching parameter list, and a pattern. Only the
// plain name may go without a value: `let x` is complete, `let f(x)` and `let (a, b)` are not.
void let_binding(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::Let);
  Names names;
  bool closure = false;
  bool required = false;
  const std::size_t im = p.marker();
  if (p.at(K::Ident)) {
    p.eat();
    // The parenthesis must touch the name; `let f (x) = 1` is not read as a function definition.
    if (p.directly_at(K::LeftParen)) {
      params(p);
      closure = required = true;
    }
  } else {
    pattern(p, false, names, "binding");
    required = true;
  }
  const bool has_eq = required ? p.expect(K::Eq) : p.eat_if(K::Eq);
  if (has_eq) code_expr(p);
  // The closure starts at the name, behind the keyword, so LetBinding holds the keyword and a
  // Closure made of name, Params, `=` and body.
  if (closure) p.wrap(im, K::Closure);
  p.wrap(m, K::LetBinding);
}

void set_rule(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::Set);
  const std::size_t target = p.marker();
  p.expect(K::Ident);
  while (p.eat_if(K::Dot)) {
    p.expect(K::Ident);
    // Wrapping from the same marker in each round nests to the left: `a.b.c` becomes the access of
    // `c` on the access `a.b`.
    p.wrap(target, K::FieldAccess);
  }
  args(p);
  if (p.eat_if(K::If)) code_expr(p);
  p.wrap(m, K::SetRule);
}

void show_rule(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::Show);
  // Taken before the optional selector is read, so a missing colon is reported right after the
  // keyword and not behind the selector.
  const std::size_t after = p.before_trivia();
  if (!p.at(K::Colon)) code_expr(p);
  if (p.eat_if(K::Colon))
    code_expr(p);
  else
    p.expected_at(after, "colon");
  p.wrap(m, K::ShowRule);
}

void contextual(Parser& p, bool atomic) {
  const std::size_t m = p.marker();
  p.assert_at(K::Context);
  // Passes atomic on, so in markup `#context x + 1` covers only `x`, while in a code block it
  // covers the whole sum.
  code_expr_prec(p, atomic, 0);
  p.wrap(m, K::Contextual);
}

void conditional(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::If);
  code_expr(p);
  // The condition cannot swallow a content body set off by a space: in `if x [a]` the bracket
  // doesn't touch `x`, so it isn't taken as a call argument.
  block(p);
  if (p.eat_if(K::Else)) {
    if (p.at(K::If)) {
      // An else-if chain nests without passing through an expression step, so it
      // counts against the depth limit here.
      DepthStep step(p);
      if (step.ok())
        conditional(p);
      else
        p.depth_check_error(false, {});
    } else {
      block(p);
    }
  }
  p.wrap(m, K::Conditional);
}

void while_loop(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::While);
  code_expr(p);
  block(p);
  p.wrap(m, K::WhileLoop);
}

void for_loop(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::For);
  Names names;
  pattern(p, false, names, "binding");
  // For `for a, b in c` the comma is reported and the second pattern still read, so the parser
  // arrives at `in` and the rest of the loop parses normally.
  if (p.at(K::Comma)) {
    p.unexpected();
    p.hint("destructuring patterns must be wrapped in parentheses");
    if (p.at_set(PATTERN)) pattern(p, false, names, "binding");
  }
  p.expect(K::In);
  code_expr(p);
  block(p);
  p.wrap(m, K::ForLoop);
}

void module_import(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::Import);
  code_expr(p);
  if (p.eat_if(K::As)) p.expect(K::Ident);
  if (p.eat_if(K::Colon)) {
    // Parentheses only let the item list run over several lines; the items follow the same rules
    // with or without them.
    if (p.at(K::LeftParen)) {
      p.with_nl_mode(kContinue, [&] {
        const std::size_t open = p.marker();
        p.eat();
        import_items(p);
        if (!p.eat_if(K::RightParen)) p.nodes[open].convert_to_error("unclosed delimiter");
      });
    } else if (!p.eat_if(K::Star)) {
      import_items(p);
    }
  }
  p.wrap(m, K::ModuleImport);
}

void import_items(Parser& p) {
  const std::size_t m = p.marker();
  while (!p.at_set(TERMINATORS)) {
    const std::size_t im = p.marker();
    if (p.at(K::Ident))
      p.eat();
    else
      p.unexpected();
    while (p.eat_if(K::Dot)) p.expect(K::Ident);
    // The path is wrapped even for a single name. With `as`, a second wrap from the same marker
    // puts path and new name together, so `a.b as c` is a RenamedImportItem around an
    // ImportItemPath.
    p.wrap(im, K::ImportItemPath);
    if (p.eat_if(K::As)) {
      p.expect(K::Ident);
      p.wrap(im, K::RenamedImportItem);
    }
    if (!p.at_set(TERMINATORS)) p.expect(K::Comma);
  }
  p.wrap(m, K::ImportItems);
}

// `include`, `break` and `continue`: the keyword, and for `include` its path.
void keyword_stmt(Parser& p, SyntaxKind kind) {
  const std::size_t m = p.marker();
  p.eat();
  if (kind == K::ModuleInclude) code_expr(p);
  p.wrap(m, kind);
}

void return_stmt(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::Return);
  // The value is optional, and whether there is one depends only on whether the next token can
  // start an expression.
  if (p.at_set(CODE_EXPR)) code_expr(p);
  p.wrap(m, K::FuncReturn);
}

}  // namespace

// Reads one expression and its separator; code_block supplies the loop. The newline mode holds
// just for this one expression, so a line break can end it without ending the block around it.
void code_exprs(Parser& p, const KindSet& stop) {
  p.with_nl_mode({NewlineMode::Contextual, 0}, [&] {
    if (!p.at_set(CODE_EXPR)) return p.unexpected();
    code_expr(p);
    if (p.at_set(stop)) return;
    if (p.eat_if(K::Semicolon)) return;
    const bool label = p.at(K::Label);
    p.expected("semicolon or line break");
    if (label) {
      // Hints come after the error they belong to, and the label is tested before that error is
      // recorded.
      p.hint("labels can only be applied in markup mode");
      p.hint("try wrapping your code in a markup block (`[ ]`)");
    }
  });
}

void code_block(Parser& p) {
  // Foreign closers are included, so an unclosed `{` inside `[...]` or `(...)` stops at the outer
  // delimiter instead of running through the rest of the text.
  static constexpr KindSet kEnd{K::End, K::RightBrace, K::RightBracket, K::RightParen};
  const std::size_t m = p.marker();
  p.enter_modes(SyntaxMode::Code, kContinue, [&] {
    p.assert_at(K::LeftBrace);
    const std::size_t body = p.marker();
    // At the depth limit the body is not parsed but replaced by an error up to the stop set; the
    // closing brace is still looked for afterwards.
    if (p.depth >= kMaxDepth) {
      p.depth_check_error(true, kEnd);
    } else {
      while (!p.at_set(kEnd)) code_exprs(p, kEnd);
    }
    p.wrap(body, K::Code);
    if (!p.eat_if(K::RightBrace)) p.nodes[m].convert_to_error("unclosed delimiter");
  });
  p.wrap(m, K::CodeBlock);
}

// Precedence climbing: reads an operand, then takes operators as long as their level is at least
// min_prec, wrapping from the same marker in each round so that the result becomes the left
// operand of the next operator.
void code_expr_prec(Parser& p, bool atomic, int min_prec) {
  DepthStep step(p);
  if (!step.ok()) return p.depth_check_error(false, {});
  const std::size_t m = p.marker();
  const SyntaxKind first = p.current();
  if (first == K::Plus || first == K::Minus || first == K::Not) {
    if (atomic) {
      p.unexpected();
      p.hint("to use a unary operator here, wrap the entire expression in parentheses");
    } else {
      p.eat();
      // A sign binds tighter than any binary operator, so `-a * b` is `(-a) * b`. `not` takes
      // comparisons but not `and`: `not a == b and c` is `(not (a == b)) and c`.
      code_expr_prec(p, false, first == K::Not ? 4 : 7);
      p.wrap(m, K::Unary);
    }
  } else {
    primary(p, atomic);
  }

  while (true) {
    // Calls and field accesses are not checked against min_prec and so bind tightest: `-f(x)`
    // negates the result of the call.
    if (p.directly_at(K::LeftParen) || p.directly_at(K::LeftBracket)) {
      args(p);
      p.wrap(m, K::FuncCall);
      continue;
    }
    if (atomic) {
      // Embedded in markup, a dot counts only if it touches and an identifier directly follows, so
      // the full stop in `#x.` stays text. A copy of the lexer looks ahead, leaving the parser
      // where it is. Operators further down are never reached in atomic mode.
      if (!p.directly_at(K::Dot)) break;
      Lexer ahead = p.lexer;
      if (ahead.next().first != K::Ident) break;
    }
    if (p.eat_if(K::Dot)) {
      p.expect(K::Ident);
      p.wrap(m, K::FieldAccess);
      continue;
    }
    if (p.at(K::Not) && min_prec <= 4) {
      p.eat();
      if (!p.at(K::In)) {
        p.expected("keyword `in`");
        break;
      }
      p.eat();
      // Minimum 5 leaves out the other level 4 operators, so a comparison chain with `not in`
      // groups to the left.
      code_expr_prec(p, false, 5);
      p.wrap(m, K::Binary);
      continue;
    }
    const auto op = binary_op(p.current());
    if (!op || op->prec < min_prec) break;
    p.eat();
    // One level more makes an operator left-associative: in `a - b - c` the right operand stops at
    // the second `-`, giving `(a - b) - c`. Assignments keep their level, so `a = b = c` is `a =
    // (b = c)`.
    code_expr_prec(p, false, op->right_assoc ? op->prec : op->prec + 1);
    p.wrap(m, K::Binary);
  }
}

}  // namespace morvane::syntax::parser
