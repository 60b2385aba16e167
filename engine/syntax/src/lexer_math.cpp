// Math-mode rules: shorthands, delimiters, identifiers with field access, math text.

#include "chars.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/math_class.hpp"

namespace morvane::syntax {

// The first match wins, so each list must put a longer form before any shorter one that begins it.
// The caller has eaten the first character, and the entries hold only what follows.
bool Lexer::shorthand(std::initializer_list<std::string_view> rests) {
  for (const auto rest : rests) {
    if (eat_if(rest)) return true;
  }
  return false;
}

SyntaxKind Lexer::math(std::size_t start, char32_t c) {
  switch (c) {
    case 0x221A:
    case 0x221B:
    case 0x221C:
      return SyntaxKind::Root;
    case '!':
      return eat_if('=') ? SyntaxKind::MathShorthand : SyntaxKind::Bang;
    case '"':
      return string();
    case '#':
      return SyntaxKind::Hash;
    case '$':
      return SyntaxKind::Dollar;
    case '&':
      return SyntaxKind::MathAlignPoint;
    case '\'':
      // All primes in a row form one token, so `f'''` does not give three.
      while (eat_if('\'')) {
      }
      return SyntaxKind::MathPrimes;
    case '(':
      return SyntaxKind::LeftParen;
    case ')':
      return SyntaxKind::RightParen;
    case ',':
      return SyntaxKind::Comma;
    case ';':
      return SyntaxKind::Semicolon;
    case '*':
      return SyntaxKind::MathShorthand;
    case '-':
      // The result is ignored because a lone hyphen is a shorthand too; the call only extends the
      // token when it can.
      shorthand({">>", "->", ">"});
      return SyntaxKind::MathShorthand;
    case '.':
      return eat_if("..") ? SyntaxKind::MathShorthand : SyntaxKind::Dot;
    case '/':
      return SyntaxKind::Slash;
    case ':':
      if (shorthand({"=", ":="})) return SyntaxKind::MathShorthand;
      return generic_math(start, c);
    case '<':
      // With `==` ahead of `==>`, the text `<==>` would break into `<==` and a stray `>`.
      if (shorthand(
              {"==>", "-->", "--", "-<", "->", "<-", "<<", "=>", "==", "~~", "-", "~", "<", "="}))
        return SyntaxKind::MathShorthand;
      return generic_math(start, c);
    case '=':
      if (shorthand({"=>", ":", ">"})) return SyntaxKind::MathShorthand;
      return generic_math(start, c);
    case '>':
      if (shorthand({"->", ">>", ">", "="})) return SyntaxKind::MathShorthand;
      return generic_math(start, c);
    case '\\':
      return backslash();
    case '^':
      return SyntaxKind::Hat;
    case '_':
      return SyntaxKind::Underscore;
    case '~':
      shorthand({"~>", ">"});
      return SyntaxKind::MathShorthand;
    case '[':
      // The pair gets the same kind that generic_math() gives to opening delimiters, and `|]`
      // below mirrors it for closing ones.
      if (eat_if('|')) return SyntaxKind::LeftBrace;
      return generic_math(start, c);
    case '|':
      if (shorthand({"->", "=>"})) return SyntaxKind::MathShorthand;
      if (eat_if(']')) return SyntaxKind::RightBrace;
      if (eat_if('|')) return SyntaxKind::MathShorthand;
      return generic_math(start, c);
    default:
      return generic_math(start, c);
  }
}

// Handles characters without a rule of their own, in order of precedence: delimiters by their math
// class, names of two or more characters, single letters that begin a called field access, and
// finally plain text.
SyntaxKind Lexer::generic_math(std::size_t start, char32_t c) {
  if (const auto cls = utils::default_math_class(c)) {
    if (*cls == utils::MathClass::Opening) return SyntaxKind::LeftBrace;
    if (*cls == utils::MathClass::Closing) return SyntaxKind::RightBrace;
  }
  if (chars::is_xid_start(c) && is_math_id_continue(peek())) {
    eat_while(is_math_id_continue);
    // A letter with combining marks is one character of math text, not a name.
    if (chars::grapheme_end(text_.substr(0, cursor_), start) == cursor_)
      return SyntaxKind::MathText;
    return math_ident_or_field(start);
  }
  // A lone letter is text ("x", and "f(x)" is a letter times a group), but a letter
  // that starts a field access called directly names its target: "a.b(x)" is a call.
  if (chars::is_xid_start(c) && called_field_follows(cursor_)) return math_ident_or_field(start);
  return math_text(start, c);
}

// Whether one or more ".name" from `pos` end directly before "(".
bool Lexer::called_field_follows(std::size_t pos) {
  // An earlier scan that went over this position ended at the same place, so its answer holds
  // here. In `a.b.c` the scan after `a` covers 1 to 5, and the question after `b` at 3 needs no
  // new scan; without this, long chains would be rescanned from each letter.
  if (pos > call_scan_from_ && pos < call_scan_end_) return call_scan_found_;
  std::size_t at = pos;
  std::size_t len = 0;
  // A dot must be followed by a byte to decode, and by a character that can begin a name. In
  // `a.b(x)` the scan from 1 stops at 3, finds `(` and succeeds.
  while (at + 1 < text_.size() && text_[at] == '.' &&
         chars::is_xid_start(chars::decode(text_, at + 1, &len))) {
    at += 1 + len;
    while (at < text_.size() && is_math_id_continue(chars::decode(text_, at, &len))) at += len;
  }
  const bool found = at > pos && at < text_.size() && text_[at] == '(';
  call_scan_from_ = pos;
  call_scan_end_ = at;
  call_scan_found_ = found;
  return found;
}

// Expects cursor_ at the end of the first name, then wraps the node once per `.name`, so `a.b.c`
// becomes the access of `c` on the access of `b` on `a`. The loop takes each further field,
// whether or not a call follows.
SyntaxKind Lexer::math_ident_or_field(std::size_t start) {
  SyntaxNode node = SyntaxNode::leaf(SyntaxKind::MathIdent, SharedString(from(start)));
  bool field = false;
  while (peek() == '.' && chars::is_xid_start(peek_at(cursor_ + 1))) {
    ++cursor_;  // the dot
    const std::size_t name_start = cursor_;
    eat();
    eat_while(is_math_id_continue);
    std::vector<SyntaxNode> children;
    children.reserve(3);
    children.push_back(std::move(node));
    children.push_back(SyntaxNode::leaf(SyntaxKind::Dot, "."));
    children.push_back(SyntaxNode::leaf(SyntaxKind::MathIdent, SharedString(from(name_start))));
    node = SyntaxNode::inner(SyntaxKind::MathFieldAccess, std::move(children));
    field = true;
  }
  // A leaf could not hold this nesting, so the tree is handed to next() through built_.
  built_ = std::move(node);
  return field ? SyntaxKind::MathFieldAccess : SyntaxKind::MathIdent;
}

SyntaxKind Lexer::math_text(std::size_t start, char32_t c) {
  if (chars::is_numeric(c)) {
    eat_while(chars::is_numeric);
    // The dot joins only with a digit behind it: `3.14` is one token, while `3.` leaves the dot
    // for the next call.
    if (peek() == '.' && chars::is_numeric(peek_at(cursor_ + 1))) {
      ++cursor_;
      eat_while(chars::is_numeric);
    }
    return SyntaxKind::MathText;
  }
  // Sets the cursor from the start of the token and not from behind the first character, so
  // combining marks stay with their base.
  cursor_ = chars::grapheme_end(text_, start);
  return SyntaxKind::MathText;
}

}  // namespace morvane::syntax
