/*
 * Splits source text into tokens for three syntax modes and holds the character and string rules
 * those modes share. Each call to next() clears the state left by the previous token, eats one
 * character, tries whitespace, comments, a shebang and raw text, and then hands over to the rules
 * of the current mode. A rule moves cursor_ past the rest of its token and returns a kind, and
 * next() cuts the text between start and cursor_ into a leaf. A rule can instead leave a message
 * in error_ or a finished node in built_, and either one replaces the plain leaf.
 */
#include "morvane/syntax/lexer.hpp"

#include <array>

#include "chars.hpp"

namespace morvane::syntax {

using chars::kNone;

namespace {
bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
}  // namespace

// The match is exact and case-sensitive, so "Math" or an empty string gives nullopt.
std::optional<SyntaxMode> syntax_mode_from_str(std::string_view text) {
  if (text == "markup") return SyntaxMode::Markup;
  if (text == "math") return SyntaxMode::Math;
  if (text == "code") return SyntaxMode::Code;
  return std::nullopt;
}

bool is_newline(char32_t c) { return chars::is_newline(c); }
bool is_id_start(char32_t c) { return c == '_' || chars::is_xid_start(c); }
// The hyphen makes `foo-bar` one identifier. It is not accepted by is_id_start, so a name cannot
// begin with one.
bool is_id_continue(char32_t c) { return c == '-' || chars::is_xid_continue(c); }
// XID continue characters include the underscore, which math mode needs as a token of its own:
// `ab_c` must stop after `ab`.
bool is_math_id_continue(char32_t c) { return c != '_' && chars::is_xid_continue(c); }
bool is_valid_in_label_literal(char32_t c) {
  return c == '-' || c == '.' || c == ':' || c == '_' || chars::is_xid_continue(c);
}

namespace {
// Walks the text by decoded character, not by byte, testing the first one with `first` and the
// others with `rest`. Empty text fails, so neither an identifier nor a label can be empty.
template <class First, class Rest>
bool all_chars(std::string_view text, First first, Rest rest) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  bool is_first = true;
  while (pos < text.size()) {
    std::size_t len = 0;
    const char32_t c = chars::decode(text, pos, &len);
    if (!(is_first ? first(c) : rest(c))) return false;
    is_first = false;
    pos += len;
  }
  return true;
}
}  // namespace

bool is_ident(std::string_view text) { return all_chars(text, is_id_start, is_id_continue); }

// One test serves both positions, so a label may begin with a digit, dot or hyphen where an
// identifier may not: `1.a` passes here but fails in is_ident().
bool is_valid_label_literal_id(std::string_view text) {
  return all_chars(text, is_valid_in_label_literal, is_valid_in_label_literal);
}

// Moves the cursor past one line break, counting `\r\n` as a single one. The cursor stays put when
// the result is false, and callers rely on that to step over the character themselves.
bool eat_newline(std::string_view text, std::size_t* cursor) {
  if (*cursor >= text.size()) return false;
  std::size_t len = 0;
  const char32_t c = chars::decode(text, *cursor, &len);
  if (!chars::is_newline(c)) return false;
  *cursor += len;
  if (c == '\r' && *cursor < text.size() && text[*cursor] == '\n') ++*cursor;
  return true;
}

// A text with n line breaks gives n + 1 lines, so "a\r\nb\n" yields "a", "b" and an empty last
// line, and empty text yields one empty line. The results are views into `text` and must not
// outlive it.
std::vector<std::string_view> split_newlines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t line_start = 0, pos = 0;
  while (pos < text.size()) {
    const std::size_t here = pos;
    if (eat_newline(text, &pos)) {
      lines.push_back(text.substr(line_start, here - line_start));
      line_start = pos;
    } else {
      std::size_t len = 0;
      chars::decode(text, pos, &len);
      pos += len;
    }
  }
  lines.push_back(text.substr(line_start));
  return lines;
}

// Measures how much of the text belongs to a link, stopping at the first character that cannot.
// Brackets are tracked on a stack: in `a(b)c)` the last `)` finds it empty and ends the link at
// length 5, while `a(b` leaves an opener behind and is reported as unbalanced. Only ASCII bytes
// are passed over, so the length falls on a character boundary.
LinkPrefix link_prefix(std::string_view text) {
  std::vector<char> stack;
  std::size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+,-./:;=?@_~").find(c) != std::string_view::npos;
    if (plain) continue;
    if (c == '(' || c == '[') {
      stack.push_back(c);
      continue;
    }
    if (c == ')' || c == ']') {
      if (stack.empty()) break;
      const char opener = stack.back();
      stack.pop_back();
      if ((c == ')') != (opener == '(')) break;  // the mismatched opener stays popped
      continue;
    }
    break;  // any other character, including every non-ASCII one
  }
  // Trimming waits until the scan is over because these characters are fine inside a link and
  // unwanted only at its end: `a.org/x?!` shrinks from 9 to 7, keeping the inner dot.
  while (pos > 0 && std::string_view("!',.:;?").find(text[pos - 1]) != std::string_view::npos)
    --pos;
  return LinkPrefix{pos, stack.empty()};
}

// Scanning.

char32_t Lexer::peek_at(std::size_t pos) const {
  // kNone stands for the end of the text, so rules can look ahead without testing done() first.
  if (pos >= text_.size()) return kNone;
  std::size_t len = 0;
  return chars::decode(text_, pos, &len);
}

char32_t Lexer::peek() const { return peek_at(cursor_); }

char32_t Lexer::peek_second() const {
  if (done()) return kNone;
  std::size_t len = 0;
  chars::decode(text_, cursor_, &len);
  return peek_at(cursor_ + len);
}

char32_t Lexer::before(std::size_t pos) const {
  if (pos == 0) return kNone;
  // Steps back over a whole character, since the byte just before `pos` may be the tail of a
  // multi-byte one.
  return peek_at(chars::prev_boundary(text_, pos));
}

char32_t Lexer::eat() {
  if (done()) return kNone;
  std::size_t len = 0;
  const char32_t c = chars::decode(text_, cursor_, &len);
  cursor_ += len;
  return c;
}

bool Lexer::eat_if(char c) {
  // Compares a single byte, so this overload is meant for ASCII characters; other characters go
  // through eat() or peek().
  if (!done() && text_[cursor_] == c) {
    ++cursor_;
    return true;
  }
  return false;
}

bool Lexer::at(std::string_view s) const { return text_.substr(cursor_).starts_with(s); }

bool Lexer::eat_if(std::string_view s) {
  if (!at(s)) return false;
  cursor_ += s.size();
  return true;
}

void Lexer::jump(std::size_t index) {
  if (index > text_.size()) index = text_.size();
  // Back to the start of the character that spans `index`, a well-formed one or an
  // ill-formed subpart, as the decoder reads it.
  std::size_t start = index;
  // A UTF-8 character has at most three continuation bytes, so three steps back are enough to find
  // its lead byte.
  for (int i = 0; i < 3 && start > 0 && start < text_.size() &&
                  (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80;
       ++i)
    --start;
  if (start < index) {
    std::size_t len = 0;
    chars::decode(text_, start, &len);
    // Moves back only if the decoded character really covers `index`. For a three-byte character
    // at 4 to 6, a jump to 5 lands on 4, while a jump to 7 is left alone.
    if (start + len > index) index = start;
  }
  cursor_ = index;
}

// Counts the characters between the last line break and `index`, so index 4 in "ab\ncd" is column
// 1. The position and result of the last call are kept, and a later index costs only the decoding
// of the gap. The method is const but writes that cache, so two threads must not call it on one
// lexer at once.
std::size_t Lexer::column(std::size_t index) const {
  if (index > text_.size()) index = text_.size();
  std::size_t pos = column_at_;
  std::size_t count = column_;
  if (index < pos) {
    // Behind the last answer: restart after the last ASCII line break, which is always
    // a character boundary, so the answer never depends on what was asked before.
    pos = index;
    while (pos > 0 && (text_[pos - 1] < 0x0A || text_[pos - 1] > 0x0D)) --pos;
    count = 0;
    column_work_ += index - pos;
  }
  while (pos < index) {
    std::size_t len = 0;
    const char32_t c = chars::decode(text_, pos, &len);
    // An index inside a character gets the column of that character, and the cache stays on a
    // character boundary.
    if (pos + len > index) break;
    count = chars::is_newline(c) ? 0 : count + 1;
    pos += len;
    ++column_work_;
  }
  column_at_ = pos;
  column_ = count;
  return count;
}

// Replaces any earlier error of this token together with its hints, so hint() has to come after
// error().
void Lexer::error(std::string message) { error_ = PendingError{std::move(message), {}}; }

void Lexer::hint(std::string text) {
  // A hint without a pending error is dropped silently.
  if (error_) error_->hints.push_back(std::move(text));
}

// The dispatch shared by all modes.

std::pair<SyntaxKind, SyntaxNode> Lexer::next() {
  // These three describe a single token, so a value left from the previous one would change the
  // node built below.
  newline_ = false;
  error_.reset();
  built_.reset();
  const std::size_t start = cursor_;
  if (done()) return {SyntaxKind::End, SyntaxNode::leaf(SyntaxKind::End, "")};
  const char32_t c = eat();
  SyntaxKind kind;
  const bool space =
      mode_ == SyntaxMode::Markup ? chars::is_markup_whitespace(c) : chars::is_whitespace(c);
  if (space) {
    kind = whitespace(start, c);
  } else if (c == '/' && eat_if('/')) {
    // Comments are recognised before the mode switch because `/` and `*` are also tokens or text
    // there, and a mode rule would take the first character alone.
    line_comment();
    kind = SyntaxKind::LineComment;
  } else if (c == '/' && eat_if('*')) {
    block_comment();
    kind = SyntaxKind::BlockComment;
  } else if (c == '*' && eat_if('/')) {
    error("unexpected end of block comment");
    hint("consider escaping the `*` with a backslash or opening the block comment with `/*`");
    kind = SyntaxKind::Error;
  } else if (c == '#' && start == 0 && eat_if('!')) {
    // Only the very first bytes of the text can form a shebang; a later `#!` goes on to the mode
    // rules.
    line_comment();
    kind = SyntaxKind::Shebang;
  } else if (c == '`' && mode_ != SyntaxMode::Math) {
    kind = raw(start);
  } else {
    switch (mode_) {
      case SyntaxMode::Markup:
        kind = markup(start, c);
        break;
      case SyntaxMode::Math:
        kind = math(start, c);
        break;
      default:
        kind = code(start, c);
        break;
    }
  }
  // A rule that built its own tree is served first. Its kind has to match the node, because both
  // are returned as they are.
  if (built_) {
    SyntaxNode node = std::move(*built_);
    built_.reset();
    return {kind, std::move(node)};
  }
  const std::string_view slice = from(start);
  if (error_) {
    PendingError e = std::move(*error_);
    error_.reset();
    SyntaxNode node = SyntaxNode::error(SharedString(e.message), SharedString(slice));
    for (auto& h : e.hints) node.hint(SharedString(h));
    // The kind returned by the rule is ignored once an error is pending, so a rule that forgets to
    // return Error still yields an error node.
    return {SyntaxKind::Error, std::move(node)};
  }
  return {kind, SyntaxNode::leaf(kind, SharedString(slice))};
}

SyntaxKind Lexer::whitespace(std::size_t start, char32_t c) {
  const bool markup_mode = mode_ == SyntaxMode::Markup;
  // A single space is by far the most common token: skip the newline count.
  if (c == ' ' && (done() || (markup_mode ? !chars::is_markup_whitespace(peek())
                                          : !chars::is_whitespace(peek())))) {
    // Returning here is correct because next() has already set newline_ to false.
    return SyntaxKind::Space;
  }
  if (markup_mode)
    eat_while(chars::is_markup_whitespace);
  else
    eat_while(chars::is_whitespace);
  std::size_t newlines = 0;
  std::size_t pos = start;
  while (pos < cursor_) {
    // The text is cut at cursor_ so that the count cannot run past the whitespace just eaten.
    if (eat_newline(text_.substr(0, cursor_), &pos)) {
      ++newlines;
    } else {
      std::size_t len = 0;
      chars::decode(text_, pos, &len);
      pos += len;
    }
  }
  newline_ = newlines > 0;
  // Two breaks make a paragraph, but only in markup: "\n\n" is a Parbreak there and a Space in
  // code, while a lone "\r\n" counts once and stays a Space.
  return markup_mode && newlines >= 2 ? SyntaxKind::Parbreak : SyntaxKind::Space;
}

void Lexer::line_comment() {
  // The line break itself is left for the next token, where it still counts as whitespace and can
  // set newline_.
  eat_while([](char32_t c) { return !chars::is_newline(c); });
}

void Lexer::block_comment() {
  constexpr char32_t kNeutral = 0;
  int64_t depth = 1;
  char32_t previous = kNeutral;
  while (!done()) {
    char32_t x = eat();
    if (previous == '/' && x == '*') {
      ++depth;
      x = kNeutral;
    } else if (previous == '*' && x == '/') {
      if (depth == 1) return;
      --depth;
      x = kNeutral;
    }
    previous = x;
  }
}

// Markup.

SyntaxKind Lexer::markup(std::size_t start, char32_t c) {
  switch (c) {
    case '\\':
      return backslash();
    case 'h':
      // The `h` is already eaten, so only the rest of the scheme is compared, and link() starts
      // right behind it.
      if (eat_if("ttp://") || eat_if("ttps://")) return link();
      return text_run();
    case '"':
    case '\'':
      return SyntaxKind::SmartQuote;
    case '*':
      // A star or underscore between two word characters is plain text, which keeps names such as
      // `snake_case` free of emphasis.
      return in_word(start) ? text_run() : SyntaxKind::Star;
    case '_':
      return in_word(start) ? text_run() : SyntaxKind::Underscore;
    case '#':
      return SyntaxKind::Hash;
    case '$':
      return SyntaxKind::Dollar;
    case '[':
      return SyntaxKind::LeftBracket;
    case ']':
      return SyntaxKind::RightBracket;
    case ':':
      return SyntaxKind::Colon;
    case '~':
      return SyntaxKind::Shorthand;
    case '.':
      if (eat_if("..")) return SyntaxKind::Shorthand;
      return text_run();
    case '-':
      // The three-hyphen form is tried before the two-hyphen one, which would otherwise match its
      // first half.
      if (eat_if("--")) return SyntaxKind::Shorthand;
      if (eat_if('-') || eat_if('?')) return SyntaxKind::Shorthand;
      // Only the hyphen becomes the token; in `-5` the digit is left for the next call.
      if (chars::is_numeric(peek())) return SyntaxKind::Shorthand;
      if (space_or_end()) return SyntaxKind::ListMarker;
      return text_run();
    case '+':
      if (space_or_end()) return SyntaxKind::EnumMarker;
      return text_run();
    case '/':
      if (space_or_end()) return SyntaxKind::TermMarker;
      return text_run();
    case '=':
      // Eats the whole run first, so `== a` gives one marker of two signs, and `==a` falls back to
      // text from the same position.
      while (eat_if('=')) {
      }
      if (space_or_end()) return SyntaxKind::HeadingMarker;
      return text_run();
    case '<':
      if (is_id_continue(peek())) return label();
      return text_run();
    case '@':
      if (is_id_continue(peek())) return reference();
      return text_run();
    default:
      if (c >= '0' && c <= '9') return numbering(start);
      return text_run();
  }
}

bool Lexer::space_or_end() const {
  return done() || chars::is_whitespace(peek()) || at("//") || at("/*");
}

bool Lexer::in_word(std::size_t start) const {
  const char32_t prev = before(start);
  const char32_t next = peek();
  auto wordy = [](char32_t ch) {
    // CJK scripts are written without spaces, so a neighbour from one of them does not make a star
    // or underscore part of a word.
    return ch != kNone && chars::is_alphanumeric(ch) && !chars::is_cjk_script(ch);
  };
  return wordy(prev) && wordy(next);
}

SyntaxKind Lexer::backslash() {
  if (at("u{")) {
    cursor_ += 2;
    const std::size_t digits = cursor_;
    eat_while([](char32_t ch) { return is_ascii_alnum(ch); });
    const std::string_view h = from(digits);
    if (!eat_if('}')) {
      error("unclosed Unicode escape sequence");
      return SyntaxKind::Error;
    }
    std::uint64_t value = 0;
    bool ok = !h.empty();
    for (const char ch : h) {
      int d = -1;
      if (ch >= '0' && ch <= '9')
        d = ch - '0';
      else if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f')
        d = (ch | 0x20) - 'a' + 10;
      if (d < 0) {
        ok = false;
        break;
      }
      value = value * 16 + static_cast<std::uint64_t>(d);
      // Stopping here keeps a long digit string from wrapping the 64-bit value around to something
      // that looks valid.
      if (value > 0xFFFFFFFFULL) {
        ok = false;
        break;
      }
    }
    // Values above the Unicode range and the surrogates D800 to DFFF are not characters, even
    // though they parse as hexadecimal.
    if (ok && (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) ok = false;
    if (!ok) {
      error("invalid Unicode codepoint: " + std::string(h));
      return SyntaxKind::Error;
    }
    return SyntaxKind::Escape;
  }
  // The whitespace is not eaten, so a line break after the backslash still reaches the next token.
  if (done() || chars::is_whitespace(peek())) return SyntaxKind::Linebreak;
  eat();
  return SyntaxKind::Escape;
}

SyntaxKind Lexer::link() {
  const LinkPrefix lp = link_prefix(text_.substr(cursor_));
  // The cursor moves before the balance check, so an error node covers the entire link text.
  cursor_ += lp.len;
  if (!lp.balanced) {
    error("automatic links cannot contain unbalanced brackets, use the `link` function instead");
    return SyntaxKind::Error;
  }
  return SyntaxKind::Link;
}

// Handles digits at the start of a token: `12. ` is an enum marker, while `12.5` continues as text
// from behind the dot.
SyntaxKind Lexer::numbering(std::size_t start) {
  eat_while([](char32_t ch) { return ch >= '0' && ch <= '9'; });
  const std::string_view digits = from(start);
  if (eat_if('.') && space_or_end()) {
    std::uint64_t value = 0;
    bool fits = true;
    for (const char ch : digits) {
      // A number too large for 64 bits cannot be an enum marker and is treated as text, with no
      // error.
      if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
          __builtin_add_overflow(value, static_cast<std::uint64_t>(ch - '0'), &value)) {
        fits = false;
        break;
      }
    }
    if (fits) return SyntaxKind::EnumMarker;
  }
  return text_run();
}

SyntaxKind Lexer::label() {
  // Callers have checked that at least one identifier character follows the `<`, so the name is
  // not empty.
  eat_while(is_valid_in_label_literal);
  if (eat_if('>')) return SyntaxKind::Label;
  error("unclosed label");
  return SyntaxKind::Error;
}

SyntaxKind Lexer::reference() {
  // The dots and colons at the end are handed back, so `@fig:one.` refers to `fig:one`. Going back
  // stops at the `@` at the latest.
  eat_while(is_valid_in_label_literal);
  while (text_[cursor_ - 1] == '.' || text_[cursor_ - 1] == ':') --cursor_;
  return SyntaxKind::RefMarker;
}

namespace {
// The ASCII stop characters of a markup text run.
constexpr std::array<bool, 128> make_stop_table() {
  std::array<bool, 128> t{};
  for (int c = 0x09; c <= 0x0D; ++c) t[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view(" \"#$'*-./:<>@[\\]_`h~"))
    t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 128> kStop = make_stop_table();
}  // namespace

// Extends a text token from cursor_, after the caller has eaten its beginning. Bytes outside the
// stop table are passed over quickly; a stop character is looked at with what follows it and
// either joins the run or ends it. Ending the run lets next() judge the character afresh, so `a_b`
// gives two text tokens, `a` and `_b`.
SyntaxKind Lexer::text_run() {
  while (!done()) {
    const unsigned char b = static_cast<unsigned char>(text_[cursor_]);
    if (b < 0x80) {
      if (!kStop[b]) {
        ++cursor_;
        continue;
      }
    } else {
      std::size_t len = 0;
      const char32_t ch = chars::decode(text_, cursor_, &len);
      if (!chars::is_whitespace(ch)) {
        cursor_ += len;
        continue;
      }
      break;  // non-ASCII whitespace always ends the run
    }
    const std::size_t after = cursor_ + 1;
    bool through = false;
    switch (b) {
      case ' ': {
        const char32_t next = peek_at(after);
        // A single space between words stays in the text, so `one two` is one token, but a double
        // space or a space before a symbol ends it.
        through = next != kNone && chars::is_alphanumeric(next);
        break;
      }
      case '-': {
        const char32_t next = peek_at(after);
        through = next != '-' && next != '?';
        break;
      }
      case '.':
        through = !text_.substr(after).starts_with("..");
        break;
      case '/': {
        const char32_t next = peek_at(after);
        through = next != '*' && next != '/';
        break;
      }
      case '@': {
        const char32_t next = peek_at(after);
        // An `@` that cannot begin a reference, as at the end of the text or before a space, is
        // ordinary text.
        through = next == kNone || !is_valid_in_label_literal(next);
        break;
      }
      case 'h': {
        const std::string_view rest = text_.substr(after);
        through = !rest.starts_with("ttp://") && !rest.starts_with("ttps://");
        break;
      }
      default:
        break;
    }
    // Stop characters without a case above leave `through` false and end the run whatever follows
    // them.
    if (!through) break;
    ++cursor_;
  }
  return SyntaxKind::Text;
}

}  // namespace morvane::syntax
