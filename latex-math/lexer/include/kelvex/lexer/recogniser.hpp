#pragma once
// The recogniser: one token at a time from the bytes of a snippet. Every byte belongs to
// exactly one token, so the source slices of the tokens concatenate to the snippet.
//
// The snippet is expected to be UTF-8; malformed bytes are not an error here, they are
// taken one at a time into words, so any input stays lossless and nothing reads past it.

#include <cstddef>
#include <optional>
#include <string_view>

#include "kelvex/lexer/token.hpp"
#include "kelvex/commands/command_table.hpp"

namespace kelvex::lexer {

class Recogniser {
 public:
  Recogniser(std::string_view source, commands::CommandTable command_table);

  // Recognises the next token; false (and no token) at the end of the source.
  bool lex();

  const std::optional<Token>& token() const { return token_; }
  std::size_t start() const { return start_; }
  std::size_t end() const { return end_; }
  // The source slice of the last token.
  std::string_view text() const { return source_.substr(start_, end_ - start_); }
  // The name of the environment read by the last well-formed "\begin{…}" or "\end{…}".
  std::string_view env_name() const { return source_.substr(name_start_, name_end_ - name_start_); }
  std::string_view source() const { return source_; }
  const commands::CommandTable& command_table() const { return command_table_; }

 private:
  Token lex_command();
  std::size_t advance_ascii_name(std::size_t from, bool star_needs_entry) const;
  CommandKind lex_begin_end(bool begin);

  std::string_view source_;
  commands::CommandTable command_table_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::optional<Token> token_;
  std::size_t name_start_ = 0;
  std::size_t name_end_ = 0;
};

// Byte length of the white-space character at `i` other than CR and LF (ASCII or one of
// the Unicode spaces), or 0.
std::size_t space_at(std::string_view s, std::size_t i);

// Byte length of the UTF-8 character at `i`: at least 1, never past the end, and a
// malformed sequence counts up to its first bad byte.
std::size_t char_len(std::string_view s, std::size_t i);

// The position of the next character after `i` that is neither white space nor part of a
// "%" comment, or npos at the end.
std::size_t next_non_trivia(std::string_view s, std::size_t i);

}  // namespace kelvex::lexer
