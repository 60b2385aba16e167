// Code-mode rules: identifiers and keywords, numbers with units, strings, and the
// diagnostics for characters that mean nothing in code.

#include <charconv>
#include <cstdlib>
#include <string>

#include "chars.hpp"
#include "float_text.hpp"
#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax {
namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Keyword {
  std::string_view word;
  SyntaxKind kind;
};

// Words are compared exactly, so `None` is an ordinary identifier. Both truth values share one
// kind and are told apart by their text.
constexpr Keyword kKeywords[] = {
    {"none", SyntaxKind::None},       {"auto", SyntaxKind::Auto},
    {"true", SyntaxKind::Bool},       {"false", SyntaxKind::Bool},
    {"not", SyntaxKind::Not},         {"and", SyntaxKind::And},
    {"or", SyntaxKind::Or},           {"let", SyntaxKind::Let},
    {"set", SyntaxKind::Set},         {"show", SyntaxKind::Show},
    {"context", SyntaxKind::Context}, {"if", SyntaxKind::If},
    {"else", SyntaxKind::Else},       {"for", SyntaxKind::For},
    {"in", SyntaxKind::In},           {"while", SyntaxKind::While},
    {"break", SyntaxKind::Break},     {"continue", SyntaxKind::Continue},
    {"return", SyntaxKind::Return},   {"import", SyntaxKind::Import},
    {"include", SyntaxKind::Include}, {"as", SyntaxKind::As},
};

// Units are case-sensitive and must match in full: `pt` is one, `PT` and `pts` are not.
bool is_unit(std::string_view s) {
  for (const std::string_view u : {"%", "pt", "mm", "cm", "in", "em", "fr", "deg", "rad"}) {
    if (s == u) return true;
  }
  return false;
}

}  // namespace

// Picks the token from its first character and joins a second one where the pair has its own
// meaning. Cases that return directly rely on next() for the slice.
SyntaxKind Lexer::code(std::size_t start, char32_t c) {
  switch (c) {
    case '!':
      if (eat_if('=')) return SyntaxKind::ExclEq;
      return invalid_char_in_code(start, c);
    case '"':
      return string();
    case '$':
      return SyntaxKind::Dollar;
    case '(':
      return SyntaxKind::LeftParen;
    case ')':
      return SyntaxKind::RightParen;
    case '[':
      return SyntaxKind::LeftBracket;
    case ']':
      return SyntaxKind::RightBracket;
    case '{':
      return SyntaxKind::LeftBrace;
    case '}':
      return SyntaxKind::RightBrace;
    case ',':
      return SyntaxKind::Comma;
    case ';':
      return SyntaxKind::Semicolon;
    case ':':
      return SyntaxKind::Colon;
    case '*':
      return eat_if('=') ? SyntaxKind::StarEq : SyntaxKind::Star;
    case '+':
      return eat_if('=') ? SyntaxKind::PlusEq : SyntaxKind::Plus;
    case '-':
    case 0x2212:
      return eat_if('=') ? SyntaxKind::HyphEq : SyntaxKind::Minus;
    case '/':
      return eat_if('=') ? SyntaxKind::SlashEq : SyntaxKind::Slash;
    case '=':
      if (eat_if('>')) return SyntaxKind::Arrow;
      if (eat_if('=')) return SyntaxKind::EqEq;
      return SyntaxKind::Eq;
    case '<':
      // Labels win over comparison: `<b` without a space is read as a label and fails if no `>`
      // closes it, whereas `< b` gives Lt.
      if (is_id_continue(peek())) return label();
      return eat_if('=') ? SyntaxKind::LtEq : SyntaxKind::Lt;
    case '>':
      return eat_if('=') ? SyntaxKind::GtEq : SyntaxKind::Gt;
    case '.':
      // The digit test comes first so that `.5` is a number; after it, `..` is tried before the
      // single dot.
      if (is_ascii_digit(peek())) return number(start, c);
      if (eat_if('.')) return SyntaxKind::Dots;
      return SyntaxKind::Dot;
    default:
      if (is_ascii_digit(c)) return number(start, c);
      if (is_id_start(c)) return ident(start);
      return invalid_char_in_code(start, c);
  }
}

SyntaxKind Lexer::ident(std::size_t start) {
  // The first character was checked by code(), so only the continuation is eaten here.
  eat_while(is_id_continue);
  const std::string_view word = from(start);
  if (word == "_") return SyntaxKind::Underscore;
  const char32_t prev = before(start);
  // A word right after `@` or a single dot is a name even if it is spelled like a keyword, as in
  // `x.in`.
  if (prev == '@') return SyntaxKind::Ident;
  if (prev == '.') {
    const std::size_t dot = start - 1;
    // Two dots are a spread or range and not a field access, so in `..none` the word is still a
    // keyword.
    if (before(dot) != '.') return SyntaxKind::Ident;
  }
  for (const auto& k : kKeywords) {
    if (k.word == word) return k.kind;
  }
  return SyntaxKind::Ident;
}

// Reads the digits, then a fraction and exponent for decimals, then whatever letters or percent
// signs are attached as a suffix. The whole piece is eaten before anything is checked, so a
// malformed number such as `12abc` gives one error token and not a number followed by a name.
SyntaxKind Lexer::number(std::size_t start, char32_t c) {
  int base = 10;
  if (c == '0') {
    if (eat_if('b'))
      base = 2;
    else if (eat_if('o'))
      base = 8;
    else if (eat_if('x'))
      base = 16;
  }
  // Hexadecimal takes all letters, so in `0xFFpt` the `pt` counts as digits and makes the number
  // invalid. The other bases stop at the first letter.
  if (base == 16)
    eat_while(is_ascii_alnum);
  else
    eat_while(is_ascii_digit);

  bool is_float = false;
  if (base == 10) {
    if (c == '.') {
      is_float = true;
    } else if (!at("..") && peek() == '.') {
      // The dot belongs to the number unless a name follows it: `1.5` and `1.` are floats, but in
      // `1.foo` the dot is left for a field access. The test above keeps `1..3` as a range in the
      // same way.
      const char32_t after = peek_at(cursor_ + 1);
      if (after == chars::kNone || !(after == '_' || chars::is_xid_start(after))) {
        ++cursor_;
        eat_while(is_ascii_digit);
        is_float = true;
      }
    }
    // Without the check for `em`, the `e` in `2em` would be taken for an exponent.
    if (!at("em") && (peek() == 'e' || peek() == 'E')) {
      eat();
      if (!eat_if('+')) eat_if('-');
      eat_while(is_ascii_digit);
      // `1e` is marked as a float as well, and is_float_text() decides below whether the text is
      // well formed.
      is_float = true;
    }
  }
  // The digits are captured before the suffix is eaten, because from() reaches up to cursor_.
  const std::string_view number = from(start);
  const std::size_t suffix_start = cursor_;
  eat_while([](char32_t ch) { return is_ascii_alnum(ch) || ch == '%'; });
  const std::string_view suffix = from(suffix_start);

  if (base == 10 && !is_float) {
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    (void)ptr;
    // An integer beyond the signed 64-bit range becomes a float if it can be read as one:
    // 9223372036854775808 is one above the limit and ends up as Float.
    if (ec == std::errc::result_out_of_range && read_float(number)) is_float = true;
  }

  std::optional<std::string> suffix_error;
  if (!suffix.empty() && !is_unit(suffix))
    suffix_error = "invalid number suffix: `" + std::string(suffix) + "`";

  std::optional<std::string> number_error;
  std::vector<std::string> number_hints;
  bool suffix_taken = false;
  if (is_float) {
    if (!is_float_text(number))
      number_error = "invalid floating point number: `" + std::string(number) + "`";
  } else if (base != 10) {
    const char* base_name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
    // Skips the two characters of the base prefix; nothing may be left after it, as in a bare
    // `0b`.
    const std::string_view digits = number.substr(2);
    std::int64_t value = 0;
    if (digits.empty()) {
      number_error = std::string(base == 2   ? "expected a binary number"
                                 : base == 8 ? "expected an octal number"
                                             : "expected a hexadecimal number");
    } else if (auto [ptr, ec] =
                   std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
               ec != std::errc() || ptr != digits.data() + digits.size()) {
      number_error = "invalid " + std::string(base_name) + " number: `" + std::string(number) + "`";
    } else if (!suffix.empty()) {
      // Only a readable number gets this far, so its value can be used in the hint: `0b10pt`
      // suggests `2pt`.
      number_error = std::string(base_name) + " numbers cannot have a suffix";
      if (is_unit(suffix)) {
        number_hints.push_back("try using a decimal number: `" + std::to_string(value) +
                               std::string(suffix) + "`");
      } else {
        number_hints.push_back(*suffix_error);
        // The suffix message is now a hint already. Without this flag, `0b10px` would show it
        // twice.
        suffix_taken = true;
      }
    }
  }

  // A problem with the digits outranks one with the suffix, which is then attached as a hint so
  // that both are reported together.
  if (number_error) {
    error(*number_error);
    for (auto& h : number_hints) hint(std::move(h));
    if (suffix_error && !suffix_taken) hint(*suffix_error);
    return SyntaxKind::Error;
  }
  if (suffix_error) {
    error(*suffix_error);
    return SyntaxKind::Error;
  }
  // A unit decides the kind alone, so `2pt` and `2.5pt` are both Numeric.
  if (!suffix.empty()) return SyntaxKind::Numeric;
  return is_float ? SyntaxKind::Float : SyntaxKind::Int;
}

// Runs to the first quote that is not escaped; escapes are skipped here, not interpreted.
SyntaxKind Lexer::string() {
  bool escaped = false;
  while (!done()) {
    const char32_t ch = eat();
    if (ch == '\\') {
      // Toggling handles runs of backslashes: after `\\` the flag is off again and a quote closes
      // the string, while after `\` it does not.
      escaped = !escaped;
    } else if (ch == '"') {
      if (!escaped) return SyntaxKind::Str;
      escaped = false;
    } else {
      escaped = false;
    }
  }
  // The loop ended with the text, so the error node covers everything from the opening quote on.
  error("unclosed string");
  return SyntaxKind::Error;
}

// Builds the message for a character that begins no token and adds hints for habits from other
// languages. The character before it is tested first, because a hash directly in front is the
// likelier cause.
SyntaxKind Lexer::invalid_char_in_code(std::size_t start, char32_t c) {
  std::string ch;
  chars::append_utf8(ch, c);
  const std::string message = "the character `" + ch + "` is not valid in code";
  if (before(start) == '#') {
    error(message);
    hint("the preceding hash is causing this to parse in code mode");
    hint("try escaping the preceding hash: `\\#`");
  } else if (c == '!') {
    error(message);
    hint("in Morvane, `not` is used for negation");
    hint("or did you mean to write `!=` for not-equal?");
  } else if (c == '#') {
    error(message);
    hint("you are already in code mode");
    hint("try removing the `#`");
  } else if (c == '&' && eat_if('&')) {
    // eat_if() has taken the second character too, so the error node covers the pair and it is not
    // reported again.
    error("`&&` is not valid in code");
    hint("in Morvane, `and` is used for logical AND");
  } else if (c == '|' && eat_if('|')) {
    error("`||` is not valid in code");
    hint("in Morvane, `or` is used for logical OR");
  } else if (c == '~' && eat_if('=')) {
    error("`~=` is not valid in code");
    hint("in Morvane, `!=` is used for not-equal");
  } else {
    error(message);
  }
  return SyntaxKind::Error;
}

}  // namespace morvane::syntax
