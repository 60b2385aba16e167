/*
 * Cuts the snippet into tokens by the class of the first byte, looked up in a table built at
 * compile time. lex reads white space, comments, single characters and words itself and leaves a
 * backslash to lex_command, which reads the name and, for "\begin" and "\end", lets lex_begin_end
 * read the brace group. Each call starts where the last one stopped and, before the end of the
 * source, moves pos_ and end_ together past at least one byte, so the slices leave no gaps.
 */
#include "kelvex/lexer/recogniser.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace kelvex::lexer {
namespace {

// kWord has to stay the first enumerator: the class table starts out zeroed, and bytes that
// make_tables does not name, such as letters and digits, are words for that reason.
enum Class : std::uint8_t {
  kWord,
  kLineBreak,
  kSpace,
  kPercent,
  kBackslash,
  kDollar,
  kSingle,
  kNonAscii
};

// An entry of single has a meaning only where cls says kSingle.
struct ByteTables {
  std::array<Class, 256> cls{};
  std::array<Token, 256> single{};
};

constexpr ByteTables make_tables() {
  ByteTables t;
  for (int b = 0x80; b < 256; ++b) t.cls[static_cast<std::size_t>(b)] = kNonAscii;
  t.cls['\r'] = t.cls['\n'] = kLineBreak;
  t.cls['\t'] = t.cls['\v'] = t.cls['\f'] = t.cls[' '] = kSpace;
  t.cls['%'] = kPercent;
  t.cls['\\'] = kBackslash;
  t.cls['$'] = kDollar;
  const std::pair<char, Token> singles[] = {
      {'{', Token::open(GroupKind::Curly)},     {'[', Token::open(GroupKind::Bracket)},
      {'(', Token::open(GroupKind::Paren)},     {'}', Token::close(GroupKind::Curly)},
      {']', Token::close(GroupKind::Bracket)},  {')', Token::close(GroupKind::Paren)},
      {',', Token::of(TokenKind::Comma)},       {'~', Token::of(TokenKind::Tilde)},
      {'/', Token::of(TokenKind::Slash)},       {'&', Token::of(TokenKind::Ampersand)},
      {'^', Token::of(TokenKind::Caret)},       {'\'', Token::of(TokenKind::Apostrophe)},
      {'"', Token::of(TokenKind::DoubleQuote)}, {';', Token::of(TokenKind::Semicolon)},
      {'#', Token::of(TokenKind::Hash)},        {'*', Token::of(TokenKind::Asterisk)},
      {'@', Token::of(TokenKind::At)},          {'_', Token::of(TokenKind::Underscore)},
  };
  for (const auto& [c, tok] : singles) {
    t.cls[static_cast<unsigned char>(c)] = kSingle;
    t.single[static_cast<unsigned char>(c)] = tok;
  }
  return t;
}

constexpr ByteTables kTables = make_tables();

// char may be signed, and a byte such as 0xC3 would then give a negative index without the cast.
Class class_of(char c) { return kTables.cls[static_cast<unsigned char>(c)]; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "@" counts as a letter in command names, so "\@ifstar" is read as one name.
bool is_name_char(char c) { return is_letter(c) || c == '@'; }

struct Named {
  std::string_view name;
  Token token;
};

// Compared with the complete name, so "\ifx" is not taken for "\if", and an unlisted name such as
// "\iffoo" stays a Generic command.
constexpr Named kSpecialNames[] = {
    {"if", Token::conditional(IfKind::If)},
    {"ifmorvane", Token::conditional(IfKind::IfMorvane)},
    {"iffalse", Token::conditional(IfKind::IfFalse)},
    {"iftrue", Token::conditional(IfKind::IfTrue)},
    {"ifcase", Token::conditional(IfKind::IfCase)},
    {"ifnum", Token::conditional(IfKind::IfNum)},
    {"ifcat", Token::conditional(IfKind::IfCat)},
    {"ifx", Token::conditional(IfKind::IfX)},
    {"ifvoid", Token::conditional(IfKind::IfVoid)},
    {"ifhbox", Token::conditional(IfKind::IfHBox)},
    {"ifvbox", Token::conditional(IfKind::IfVBox)},
    {"ifhmode", Token::conditional(IfKind::IfHMode)},
    {"ifmmode", Token::conditional(IfKind::IfMMode)},
    {"ifvmode", Token::conditional(IfKind::IfVMode)},
    {"ifinner", Token::conditional(IfKind::IfInner)},
    {"ifdim", Token::conditional(IfKind::IfDim)},
    {"ifeof", Token::conditional(IfKind::IfEof)},
    {"@ifstar", Token::conditional(IfKind::IfStar)},
    {"else", Token::cmd(CommandKind::Else)},
    {"fi", Token::cmd(CommandKind::EndIf)},
    {"left", Token::cmd(CommandKind::Left)},
    {"right", Token::cmd(CommandKind::Right)},
};

}  // namespace

std::size_t space_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) {
    // Reads past the end as 0, which matches none of the cases, so a space character cut off by
    // the end of the source counts as no space.
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  switch (b(0)) {
    case '\t':
    case '\v':
    case '\f':
    case ' ':
      return 1;
    case 0xC2:
      return b(1) == 0x85 || b(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
    case 0xE1:
      return b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
      if (b(1) == 0x80) {
        const unsigned c = b(2);
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF
                   ? 3
                   : 0;  // U+2000-200A, 2028, 2029, 202F
      }
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:
      return b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;  // U+3000
    default:
      return 0;
  }
}

// The position must lie inside the string. The lead byte says how many bytes to expect, and
// counting stops early at a byte that is no continuation: E2 82 41 gives 2. A stray continuation
// byte or an invalid lead byte gives 1.
std::size_t char_len(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t want = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    want = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    want = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    want = 4;
  std::size_t n = 1;
  while (n < want && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::size_t next_non_trivia(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      ++i;
    } else if (c == '%') {
      const std::size_t eol = s.find_first_of("\r\n", i);
      // A comment on the last line runs to the end of the source, so nothing can follow it.
      if (eol == std::string_view::npos) return std::string_view::npos;
      i = eol + 1;
    } else if (const std::size_t w = space_at(s, i); w > 0) {
      i += w;
    } else {
      return i;
    }
  }
  return std::string_view::npos;
}

Recogniser::Recogniser(std::string_view source, commands::CommandTable command_table)
    : source_(source), command_table_(std::move(command_table)) {}

bool Recogniser::lex() {
  start_ = pos_;
  const std::string_view s = source_;
  const std::size_t n = s.size();
  if (pos_ >= n) {
    // Leaves start_ and end_ equal, so text() is empty at the end, and further calls give the same
    // result.
    end_ = pos_;
    token_.reset();
    return false;
  }
  std::size_t i = pos_;
  Token tok;
  Class first = class_of(s[i]);
  // Unicode spaces share the non-ASCII class with letters. Changing the class here lets one Space
  // token hold a mixed run of ASCII and Unicode spaces.
  if (first == kNonAscii && space_at(s, i) > 0) first = kSpace;
  switch (first) {
    case kLineBreak:
      while (i < n && (s[i] == '\r' || s[i] == '\n')) ++i;
      tok = Token::of(TokenKind::LineBreak);
      break;
    case kSpace:
      while (i < n) {
        const std::size_t w = space_at(s, i);
        if (w == 0) break;
        i += w;
      }
      tok = Token::of(TokenKind::Space);
      break;
    case kPercent: {
      const std::size_t eol = s.find_first_of("\r\n", i);
      // The line end is not part of the comment; it becomes a LineBreak token of its own.
      i = eol == std::string_view::npos ? n : eol;
      tok = Token::of(TokenKind::Comment);
      break;
    }
    case kBackslash:
      tok = lex_command();
      // lex_command has already moved pos_ and end_. Falling through to the common exit would set
      // them back to the backslash, and the same token would be read for ever.
      token_ = tok;
      return true;
    case kDollar:
      // "$$" is one Dollar token, told apart from "$" only by its text; "$$$" gives "$$" and then
      // "$".
      i += i + 1 < n && s[i + 1] == '$' ? 2 : 1;
      tok = Token::of(TokenKind::Dollar);
      break;
    case kSingle:
      tok = kTables.single[static_cast<unsigned char>(s[i])];
      ++i;
      break;
    case kNonAscii:
    case kWord:
      while (i < n) {
        const Class c = class_of(s[i]);
        if (c == kWord) {
          ++i;
        } else if (c == kNonAscii && space_at(s, i) == 0) {
          // Moves by whole characters, so the test for a Unicode space is made where a character
          // starts. Malformed bytes move it on by at least one.
          i += char_len(s, i);
        } else {
          break;
        }
      }
      tok = Token::of(TokenKind::Word);
      break;
  }
  pos_ = end_ = i;
  token_ = tok;
  return true;
}

Token Recogniser::lex_command() {
  const std::string_view s = source_;
  const std::size_t n = s.size();
  std::size_t i = pos_ + 1;  // past the backslash
  Token tok = Token::cmd(CommandKind::Generic);
  if (i < n && s[i] == '\\') {
    tok = Token::of(TokenKind::DoubleBackslash);
    ++i;
  } else if (i >= n || s[i] == '\r' || s[i] == '\n' || space_at(s, i) > 0) {
    // a lone backslash; the white space after it is a token of its own
  } else if (s[i] == '(' || s[i] == '[') {
    tok = Token::cmd(CommandKind::BeginMath);
    ++i;
  } else if (s[i] == ')' || s[i] == ']') {
    tok = Token::cmd(CommandKind::EndMath);
    ++i;
  } else if (is_name_char(s[i])) {
    i = advance_ascii_name(i, true);
    // The name has no backslash but includes a star if advance_ascii_name accepted one.
    const std::string_view name = s.substr(pos_ + 1, i - pos_ - 1);
    for (const Named& special : kSpecialNames) {
      if (special.name == name) {
        tok = special.token;
        break;
      }
    }
    if (name == "begin" || name == "end") {
      // Set before the call, because lex_begin_end searches from end_ and leaves both positions
      // alone when the group is malformed. The token is then just "\begin" or "\end", and what
      // follows is read as ordinary tokens.
      pos_ = end_ = i;
      tok = Token::cmd(lex_begin_end(name == "begin"));
      return tok;
    }
  } else {
    // Any other character forms a command by itself, as in "\,", and a multi-byte one is taken
    // whole.
    i += char_len(s, i);
  }
  pos_ = end_ = i;
  return tok;
}

// Returns the position after the name. With star_needs_entry a following "*" belongs to the name
// only if the command table has the starred form: "\foo*" is one command when "foo*" is listed,
// otherwise "\foo" and an Asterisk token.
std::size_t Recogniser::advance_ascii_name(std::size_t from, bool star_needs_entry) const {
  const std::string_view s = source_;
  std::size_t i = from;
  while (i < s.size() && is_name_char(s[i])) ++i;
  if (i < s.size() && s[i] == '*') {
    // Names in the table are short; a longer one cannot have a starred entry.
    constexpr std::size_t kLongest = 64;
    const std::size_t len = i - from;
    if (!star_needs_entry) return i + 1;
    if (len < kLongest) {
      std::array<char, kLongest + 1> buf{};
      s.copy(buf.data(), len, from);
      buf[len] = '*';
      if (command_table_.get(std::string_view(buf.data(), len + 1)) != nullptr) return i + 1;
    }
  }
  return i;
}

CommandKind Recogniser::lex_begin_end(bool begin) {
  const CommandKind bad = begin ? CommandKind::BadBeginEnv : CommandKind::BadEndEnv;
  const std::string_view s = source_;
  // White space and comments may stand between the command and its brace, and again before the
  // closing brace, but not between the opening brace and the name.
  const std::size_t open = next_non_trivia(s, end_);
  if (open == std::string_view::npos || s[open] != '{') return bad;
  const std::size_t name_start = open + 1;
  // The name may be empty, so "\begin{}" is well formed. A star after the name is taken without
  // asking the command table.
  std::size_t name_end = name_start;
  while (name_end < s.size() && is_name_char(s[name_end])) ++name_end;
  if (name_end < s.size() && s[name_end] == '*') ++name_end;
  const std::size_t close = next_non_trivia(s, name_end);
  if (close == std::string_view::npos || s[close] != '}') return bad;
  // Stored only once the whole group has been read, so after a malformed one env_name() still
  // gives the previous name.
  name_start_ = name_start;
  name_end_ = name_end;
  pos_ = end_ = close + 1;
  return begin ? CommandKind::BeginEnv : CommandKind::EndEnv;
}

}  // namespace kelvex::lexer
