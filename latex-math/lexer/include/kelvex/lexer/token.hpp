#pragma once
// Tokens of a LaTeX math snippet: a kind with its payload, paired with a text that is a
// slice of the snippet (or of a fixed message for tokens the macro engine makes up).

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvex::lexer {

enum class TokenKind : std::uint8_t {
  LineBreak,
  Space,
  Comment,
  Open,
  Close,
  Comma,
  Tilde,
  Slash,
  Ampersand,
  Caret,
  Apostrophe,
  DoubleQuote,
  Semicolon,
  Hash,
  Asterisk,
  At,
  Underscore,
  Word,
  Dollar,
  DoubleBackslash,
  Command,
  Error,     // made by the macro engine; the text is the message
  MacroArg,  // "#n" inside a stored macro body
};

enum class GroupKind : std::uint8_t { Curly, Bracket, Paren };

enum class CommandKind : std::uint8_t {
  Generic,
  BeginEnv,
  EndEnv,
  BeginMath,
  EndMath,
  BadBeginEnv,
  BadEndEnv,
  Conditional,
  Else,
  EndIf,
  Left,
  Right,
};

enum class IfKind : std::uint8_t {
  If,
  IfMorvane,
  IfFalse,
  IfTrue,
  IfCase,
  IfNum,
  IfCat,
  IfX,
  IfVoid,
  IfHBox,
  IfVBox,
  IfHMode,
  IfMMode,
  IfVMode,
  IfInner,
  IfDim,
  IfEof,
  IfStar,
};

// Kind and payload; the fields a kind does not carry stay at their defaults, so equality
// of two tokens is plain member-wise equality (texts are never compared).
struct Token {
  TokenKind kind = TokenKind::Word;
  GroupKind group = GroupKind::Curly;          // Open, Close
  CommandKind command = CommandKind::Generic;  // Command
  IfKind if_kind = IfKind::If;                 // Command, Conditional
  std::uint8_t arg = 0;                        // MacroArg: 1 to 9

  static constexpr Token of(TokenKind k) { return Token{k}; }
  static constexpr Token open(GroupKind g) { return Token{TokenKind::Open, g}; }
  static constexpr Token close(GroupKind g) { return Token{TokenKind::Close, g}; }
  static constexpr Token cmd(CommandKind c) {
    return Token{TokenKind::Command, GroupKind::Curly, c};
  }
  static constexpr Token conditional(IfKind i) {
    return Token{TokenKind::Command, GroupKind::Curly, CommandKind::Conditional, i};
  }
  static constexpr Token macro_arg(std::uint8_t n) {
    return Token{TokenKind::MacroArg, GroupKind::Curly, CommandKind::Generic, IfKind::If, n};
  }

  bool is_trivia() const {
    return kind == TokenKind::LineBreak || kind == TokenKind::Space || kind == TokenKind::Comment;
  }
  friend constexpr bool operator==(const Token&, const Token&) = default;
};

// A token with its text. `expanded` marks tokens a macro expansion produced, so that the
// engine can drop the rest of an expansion without losing tokens of the snippet.
struct LexItem {
  Token token;
  std::string_view text;
  bool expanded = false;
};

std::string_view kind_name(TokenKind kind);
std::string_view group_name(GroupKind group);
std::string_view command_name(CommandKind command);
std::string_view if_name(IfKind kind);

// "Open Curly", "Command Conditional IfX", "MacroArg 2", "Word".
std::string describe(const Token& token);

}  // namespace kelvex::lexer
