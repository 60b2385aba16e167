// Math: a flat sequence of atoms combined by attachments, fractions, roots and a
// postfix factorial, with delimited groups and calls.

#include <string>
#include <unordered_set>

#include <unicode/uchar.h>

#include "chars.hpp"
#include "morvane/utils/math_class.hpp"
#include "parser.hpp"

namespace morvane::syntax::parser {
namespace {

// Reads an equation's content as a run of atoms. math_exprs loops over them, and math_expr_prec
// reads one by starting with math_primary and climbing through fractions, scripts, primes and
// factorials by precedence. Delimited groups and call arguments go back to math_exprs with stop
// sets of their own. Much is settled by touch and context: a name directly before a parenthesis
// becomes a call, and parentheses around a whole operand are reduced to grouping tokens. The count
// that math_exprs returns lets math_args decide whether an argument needs a wrapping node.
constexpr KindSet MATH_EXPR{
    K::Linebreak,     K::Escape,         K::MathText,   K::MathIdent, K::MathFieldAccess,
    K::MathShorthand, K::MathAlignPoint, K::MathPrimes, K::Hash,      K::LeftBrace,
    K::RightBrace,    K::LeftParen,      K::RightParen, K::Comma,     K::Semicolon,
    K::Dot,           K::Root,           K::Bang,       K::Str};
// A comma and a semicolon both end an argument; the others end the whole list as well.
constexpr KindSet kArgEnd{K::End, K::RightParen, K::Comma, K::Semicolon, K::Dollar};

void math_expr_prec(Parser& p, int min_prec, const KindSet& stop);

bool alphabetic_char(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Decides whether a text may take a following group, as `f` does in `f(x)` and `2` does not in
// `2(x)`. Longer texts must consist of alphabetic characters throughout.
bool is_alphabetic(std::string_view text) {
  if (text.empty()) return true;
  std::size_t len = 0;
  const char32_t first = chars::decode(text, 0, &len);
  // For a single character the math class counts too, which admits symbols that act as letters in
  // formulas without being alphabetic in Unicode.
  if (len == text.size()) {
    const auto cls = utils::default_math_class(first);
    return alphabetic_char(first) || (cls && *cls == utils::MathClass::Alphabetic);
  }
  for (std::size_t i = 0; i < text.size(); i += len) {
    if (!alphabetic_char(chars::decode(text, i, &len))) return false;
  }
  return true;
}

// Parentheses that only group an operand are turned into plain tokens.
void math_unparen(Parser& p, std::size_t at) {
  // A missing operand may have added no node, and then the index lies at the end of the list.
  if (at >= p.nodes.size()) return;
  const SyntaxNode& node = p.nodes[at];
  if (node.kind() != K::MathDelimited) return;
  const auto children = node.children();
  // Only round parentheses are taken as grouping; in `[a]/2` the brackets stay visible delimiters.
  if (children.size() < 2 || children.front().leaf_text() != "(" ||
      children.back().leaf_text() != ")")
    return;
  // The children are copied because they belong to the very node that is replaced below.
  std::vector<SyntaxNode> copy(children.begin(), children.end());
  copy.front().convert_to_kind(K::LeftParen);
  copy.back().convert_to_kind(K::RightParen);
  p.nodes[at] = SyntaxNode::inner(K::Math, std::move(copy));
}

void math_delimited(Parser& p) {
  const std::size_t m = p.marker();
  p.convert_and_eat(p.current_text() == "[|" ? K::MathShorthand : K::MathText);
  const std::size_t body = p.marker();
  math_exprs(p, {K::End, K::RightBrace, K::RightParen, K::Dollar});
  // Without a closing delimiter there is no error: the opening one is ordinary text, and the
  // sequence becomes plain Math. Otherwise opener and closer need not match, so `(a]` is a
  // delimited group.
  if (!p.at(K::RightBrace) && !p.at(K::RightParen)) return p.wrap(m, K::Math);
  p.wrap(body, K::Math);
  p.convert_and_eat(p.current_text() == "|]" ? K::MathShorthand : K::MathText);
  p.wrap(m, K::MathDelimited);
}

// Joins an operand with a group touching it into one node, so in `f(x)/2` the numerator is all of
// `f(x)` and not just the parentheses.
void group_rule(Parser& p, std::size_t m) {
  if (p.directly_at(K::LeftBrace) || p.directly_at(K::LeftParen)) {
    math_delimited(p);
    p.wrap(m, K::Math);
  }
}

// A comment counts as space, as it separates tokens in the same way.
bool space_or_end(std::string_view rest) {
  if (rest.empty() || rest.starts_with("//") || rest.starts_with("/*")) return true;
  std::size_t len = 0;
  return chars::is_whitespace(chars::decode(rest, 0, &len));
}

// The length of a spread's two dots, or 0 when the text there is no spread.
bool at_spread(std::string_view rest) {
  if (!rest.starts_with("..")) return false;
  rest.remove_prefix(2);
  // Dots before a space or the end are no spread, and neither are those before the listed
  // characters: `...` fails on its third dot. The check also guarantees that front() has a
  // character to read.
  if (space_or_end(rest)) return false;
  return std::string_view(",.$);").find(rest.front()) == std::string_view::npos;
}

// The length of a named argument's name, or 0.
std::size_t named_len(std::string_view rest) {
  std::size_t len = 0;
  if (rest.empty() || !is_id_start(chars::decode(rest, 0, &len))) return 0;
  std::size_t i = len;
  while (i < rest.size()) {
    const char32_t c = chars::decode(rest, i, &len);
    if (!is_id_continue(c)) break;
    i += len;
  }
  const std::string_view after = rest.substr(i);
  // The colon must directly follow the name, and it must not begin one of the `:=` or `::=`
  // symbols, so `f(x := 1)` and `f(x:=1)` have no named argument.
  if (!after.starts_with(':') || after.starts_with(":=") || after.starts_with("::=")) return 0;
  return i;
}

void math_args(Parser& p) {
  const std::size_t m = p.marker();
  p.assert_at(K::LeftParen);
  std::unordered_set<std::string> names;
  static constexpr KindSet kEnd{K::End, K::RightParen, K::Dollar};
  while (!p.at_set(kEnd)) {
    const std::size_t am = p.marker();
    // Spreads and names are recognized in the source text itself, since math tokens divide it
    // differently; replace_token then swaps the current token for one of the length found.
    const std::string_view rest = p.text.substr(p.current_start());
    if (at_spread(rest)) {
      p.replace_token(K::Dots, 2);
      p.eat();
      const std::size_t value = p.marker();
      if (math_exprs(p, kArgEnd) > 1) p.wrap(value, K::Math);
      p.wrap(am, K::Spread);
    } else if (const std::size_t len = named_len(rest); len > 0) {
      const std::string name(rest.substr(0, len));
      if (name == "_")
        p.replace_token(K::Ident, len, "expected identifier, found underscore");
      else
        p.replace_token(K::Ident, len);
      p.eat();
      p.convert_and_eat(K::Colon);
      // An underscore already carries an error from above, so it is left out of the duplicate
      // check.
      if (name != "_" && !names.insert(name).second)
        p.nodes[am].convert_to_error(SharedString("duplicate argument: " + name));
      const std::size_t value = p.marker();
      const std::size_t n = math_exprs(p, kArgEnd);
      if (n == 0) p.expected("expression");
      // Just one atom stands as the value by itself. Several are wrapped into one, and so is the
      // error left by an empty value, so that Named has a single value node.
      if (n != 1) p.wrap(value, K::Math);
      p.wrap(am, K::Named);
    } else if (math_exprs(p, kArgEnd) != 1) {
      // No atoms at all also gives a Math node, so the gap in `f(a,,b)` counts as an empty
      // argument.
      p.wrap(am, K::Math);
    }
    // The closing parenthesis is tested before and after the separator is eaten. The first test
    // ends the list after a last argument, the second keeps the trailing comma of `f(a,)` from
    // adding an empty one.
    if (p.at_set(kEnd)) break;
    p.eat();  // the comma or semicolon that ended the argument
    if (p.at_set(kEnd)) break;
  }
  if (!p.eat_if(K::RightParen)) p.nodes[m].convert_to_error("unclosed delimiter");
  p.wrap(m, K::MathArgs);
}

// Reads one atom; m is the caller's marker, from which calls and groups are wrapped.
void math_primary(Parser& p, int min_prec, std::size_t m) {
  switch (p.current()) {
    case K::MathText: {
      // Has to be read before the token is eaten, while it is still the current one.
      const bool alpha = is_alphabetic(p.current_text());
      p.eat();
      if (alpha && min_prec < 3) group_rule(p, m);
      return;
    }
    case K::Escape:
    case K::MathPrimes:
    case K::Str:
      p.eat();
      if (min_prec < 3) group_rule(p, m);
      return;
    case K::MathIdent:
    case K::MathFieldAccess:
      p.eat();
      if (min_prec <= 2) {
        // Only a touching round parenthesis makes a call; with another opening delimiter, as in
        // `f[x]`, name and group are merely joined.
        if (p.directly_at(K::LeftParen)) {
          math_args(p);
          p.wrap(m, K::MathCall);
        } else {
          group_rule(p, m);
        }
      }
      return;
    case K::LeftBrace:
    case K::LeftParen:
      return math_delimited(p);
    case K::RightBrace:
      return p.convert_and_eat(p.current_text() == "|]" ? K::MathShorthand : K::MathText);
    case K::RightParen:
    case K::Comma:
    case K::Semicolon:
    case K::Dot:
    case K::Bang:
      // Closers without a partner and loose punctuation are valid in math and become text.
      return p.convert_and_eat(K::MathText);
    case K::Linebreak:
    case K::MathShorthand:
    case K::MathAlignPoint:
      return p.eat();
    case K::Root: {
      p.eat();
      const std::size_t radicand = p.marker();
      // Level 2 lets scripts into the radicand but not a fraction: `√x^2` is the root of `x^2`,
      // and `√x/2` is the root of `x` over 2.
      math_expr_prec(p, 2, {});
      math_unparen(p, radicand);
      p.wrap(m, K::MathRoot);
      return;
    }
    case K::Hash:
      return embedded_code_expr(p);
    default:
      return p.expected("expression");
  }
}

// Precedence climbing from `/` at 1 over scripts at 2 to `!` at 3. A token in stop ends the loop
// even if its level would fit, which lets an outer attachment claim it.
void math_expr_prec(Parser& p, int min_prec, const KindSet& stop) {
  DepthStep step(p);
  if (!step.ok()) return p.depth_check_error(false, {});
  const std::size_t m = p.marker();
  math_primary(p, min_prec, m);
  while (!p.at_set(stop)) {
    const SyntaxKind op = p.current();
    SyntaxKind node_kind;
    int prec;
    bool postfix = false;
    switch (op) {
      case K::Slash:
        node_kind = K::MathFrac, prec = 1;
        break;
      case K::Underscore:
      case K::Hat:
        node_kind = K::MathAttach, prec = 2;
        break;
      case K::MathPrimes:
        node_kind = K::MathAttach, prec = 2, postfix = true;
        break;
      case K::Bang:
        node_kind = K::Math, prec = 3, postfix = true;
        break;
      default:
        return;
    }
    // Postfix marks must touch their operand: in `a !` the exclamation mark is left as an atom of
    // its own.
    if ((postfix && p.had_trivia()) || prec < min_prec) return;
    if (op == K::Bang)
      p.convert_and_eat(K::MathText);
    else
      p.eat();
    if (op == K::Slash) {
      math_unparen(p, m);
      const std::size_t rhs = p.marker();
      // Level 2 excludes a further slash, so `a/b/c` is `(a/b)/c`, while scripts still go into the
      // denominator.
      math_expr_prec(p, 2, {});
      math_unparen(p, rhs);
    } else if (op == K::Underscore || op == K::Hat) {
      const std::size_t rhs = p.marker();
      // The other script is a stop token for the operand, so in `a_b^c` the `^c` is left for `a`.
      // The same script isn't stopped, which makes `a^b^c` equal to `a^(b^c)`.
      math_expr_prec(p, 2, {op == K::Underscore ? K::Hat : K::Underscore});
      math_unparen(p, rhs);
    }
    if (op == K::Underscore || op == K::Hat || op == K::MathPrimes) {
      // Holds the scripts this base can still take into the same attachment: the opposite one
      // after `_` or `^`, both after primes.
      KindSet missing;
      if (op != K::Hat) missing.add(K::Hat);
      if (op != K::Underscore) missing.add(K::Underscore);
      // In `a_b'^c` the prime belongs to `b`, but the hat is in the stop set that came from `a`.
      // Without this test `b` would take the exponent.
      if (!(op == K::MathPrimes && p.at_set(stop))) {
        while (p.at_set(missing)) {
          // Taken out before the operand is read, so a script is accepted once per attachment, and
          // the operand stops just at the one still open: in `a'_b^c` reading `b` stops at the
          // hat.
          missing.remove(p.current());
          p.eat();
          const std::size_t rhs = p.marker();
          math_expr_prec(p, 2, missing);
          math_unparen(p, rhs);
        }
      }
    }
    // Wrapping from the first operand's marker makes the result a single node, which is the left
    // operand in the next round.
    p.wrap(m, node_kind);
  }
}

}  // namespace

std::size_t math_exprs(Parser& p, const KindSet& stop) {
  if (p.depth >= kMaxDepth) {
    p.depth_check_error(true, stop);
    // The error stands for the whole skipped content, so it is counted as one atom and math_args
    // treats it as an argument that is present.
    return 1;
  }
  std::size_t count = 0;
  while (!p.at_set(stop)) {
    if (p.at_set(MATH_EXPR))
      math_expr_prec(p, 0, {});
    else
      p.unexpected();
    ++count;
  }
  return count;
}

}  // namespace morvane::syntax::parser
