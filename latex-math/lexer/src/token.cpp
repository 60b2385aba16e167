/*
 * Turns the token enums into fixed names, which describe() joins into one readable string per
 * token. The lookups go by the enumerator's numeric value, so the order of each table has to match
 * the order of its enum.
 */
#include "kelvex/lexer/token.hpp"

#include <array>

namespace kelvex::lexer {

std::string_view kind_name(TokenKind kind) {
  // A new kind needs its name at the same position here, and a larger array size. Too many names
  // fail to compile, while too few leave empty strings at the end.
  static constexpr std::array<std::string_view, 23> names = {
      "LineBreak",  "Space",       "Comment",   "Open",      "Close",
      "Comma",      "Tilde",       "Slash",     "Ampersand", "Caret",
      "Apostrophe", "DoubleQuote", "Semicolon", "Hash",      "Asterisk",
      "At",         "Underscore",  "Word",      "Dollar",    "DoubleBackslash",
      "Command",    "Error",       "MacroArg"};
  const auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? names[i] : "?";
}

std::string_view group_name(GroupKind group) {
  switch (group) {
    case GroupKind::Curly:
      return "Curly";
    case GroupKind::Bracket:
      return "Bracket";
    case GroupKind::Paren:
      return "Paren";
  }
  return "?";
}

std::string_view command_name(CommandKind command) {
  static constexpr std::array<std::string_view, 12> names = {
      "Generic",   "BeginEnv",    "EndEnv", "BeginMath", "EndMath", "BadBeginEnv",
      "BadEndEnv", "Conditional", "Else",   "EndIf",     "Left",    "Right"};
  const auto i = static_cast<std::size_t>(command);
  return i < names.size() ? names[i] : "?";
}

std::string_view if_name(IfKind kind) {
  static constexpr std::array<std::string_view, 18> names = {
      "If",      "IfMorvane", "IfFalse", "IfTrue", "IfCase", "IfNum",
      "IfCat",   "IfX",       "IfVoid",  "IfHBox", "IfVBox", "IfHMode",
      "IfMMode", "IfVMode",   "IfInner", "IfDim",  "IfEof",  "IfStar"};
  const auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? names[i] : "?";
}

// Appends a payload just for the kinds that carry one. An opening brace gives "Open Curly", and a
// conditional gets a third word, as in "Command Conditional IfX". The recogniser tests compare
// these strings exactly, so a changed name breaks them.
std::string describe(const Token& token) {
  std::string out(kind_name(token.kind));
  switch (token.kind) {
    case TokenKind::Open:
    case TokenKind::Close:
      out += ' ';
      out += group_name(token.group);
      break;
    case TokenKind::Command:
      out += ' ';
      out += command_name(token.command);
      if (token.command == CommandKind::Conditional) {
        out += ' ';
        out += if_name(token.if_kind);
      }
      break;
    case TokenKind::MacroArg:
      out += ' ';
      out += std::to_string(token.arg);
      break;
    default:
      break;
  }
  return out;
}

}  // namespace kelvex::lexer
