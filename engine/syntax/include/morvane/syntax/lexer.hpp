#pragma once
// The on-demand lexer: each call of `next` yields one token whose text is exactly the
// consumed slice, so the concatenated tokens reproduce the source.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvane/syntax/kind.hpp"
#include "morvane/syntax/node.hpp"

namespace morvane::syntax {

enum class SyntaxMode : std::uint8_t { Markup = 0, Math = 1, Code = 2 };

// "markup", "math" or "code".
std::optional<SyntaxMode> syntax_mode_from_str(std::string_view text);

class Lexer {
 public:
  Lexer(std::string_view text, SyntaxMode mode) : text_(text), mode_(mode) {}

  SyntaxMode mode() const { return mode_; }
  void set_mode(SyntaxMode mode) { mode_ = mode; }
  std::size_t cursor() const { return cursor_; }
  // Clamped to the text and moved back to a character boundary.
  void jump(std::size_t index);
  bool newline() const { return newline_; }
  // Characters since the last newline (0 at the start of a line). Counted forward
  // from the last answer, so asking along a line costs its length once, not per ask.
  std::size_t column(std::size_t index) const;
  // Characters stepped over by `column` so far: lets tests check its cost.
  std::size_t column_work() const { return column_work_; }
  std::pair<SyntaxKind, SyntaxNode> next();

 private:
  struct PendingError {
    std::string message;
    std::vector<std::string> hints;
  };

  // Scanning over the text.
  bool done() const { return cursor_ >= text_.size(); }
  char32_t peek() const;
  char32_t peek_at(std::size_t pos) const;  // the character at a byte offset
  char32_t peek_second() const;             // the character after the next one
  char32_t before(std::size_t pos) const;   // the character ending at `pos`
  char32_t eat();
  bool eat_if(char c);
  bool eat_if(std::string_view s);
  bool at(std::string_view s) const;
  template <class Pred>
  void eat_while(Pred pred) {
    while (!done() && pred(peek())) eat();
  }
  std::string_view from(std::size_t start) const { return text_.substr(start, cursor_ - start); }

  void error(std::string message);
  void hint(std::string text);

  SyntaxKind whitespace(std::size_t start, char32_t c);
  void line_comment();
  void block_comment();

  // Markup.
  SyntaxKind markup(std::size_t start, char32_t c);
  SyntaxKind backslash();
  SyntaxKind link();
  SyntaxKind numbering(std::size_t start);
  SyntaxKind label();
  SyntaxKind reference();
  SyntaxKind text_run();
  bool in_word(std::size_t start) const;
  bool space_or_end() const;

  // Code.
  SyntaxKind code(std::size_t start, char32_t c);
  SyntaxKind ident(std::size_t start);
  SyntaxKind number(std::size_t start, char32_t c);
  SyntaxKind string();
  SyntaxKind invalid_char_in_code(std::size_t start, char32_t c);

  // Math.
  SyntaxKind math(std::size_t start, char32_t c);
  SyntaxKind generic_math(std::size_t start, char32_t c);
  SyntaxKind math_ident_or_field(std::size_t start);
  bool called_field_follows(std::size_t pos);
  SyntaxKind math_text(std::size_t start, char32_t c);
  bool shorthand(std::initializer_list<std::string_view> rests);

  // Raw text builds its node itself.
  SyntaxKind raw(std::size_t start);

  std::optional<PendingError> error_;
  std::string_view text_;
  std::size_t cursor_ = 0;
  SyntaxMode mode_;
  bool newline_ = false;
  std::optional<SyntaxNode> built_;  // a node a rule assembled itself
  // The last dotted-name scan of `called_field_follows`: from any letter inside it the scan
  // ends at the same place, so a long chain of one-letter names is scanned once.
  std::size_t call_scan_from_ = 0;
  std::size_t call_scan_end_ = 0;
  bool call_scan_found_ = false;
  // The last column answer: a character boundary and its column.
  mutable std::size_t column_at_ = 0;
  mutable std::size_t column_ = 0;
  mutable std::size_t column_work_ = 0;
};

bool is_newline(char32_t c);
bool is_id_start(char32_t c);
bool is_id_continue(char32_t c);
bool is_math_id_continue(char32_t c);
bool is_valid_in_label_literal(char32_t c);
bool is_ident(std::string_view text);
bool is_valid_label_literal_id(std::string_view text);
// Lines without their separators (CR LF counts as one); at least one line.
std::vector<std::string_view> split_newlines(std::string_view text);

struct LinkPrefix {
  std::size_t len;
  bool balanced;
};
LinkPrefix link_prefix(std::string_view text);

// Consumes one newline (CR LF as one) at `*cursor`; false when none is there.
bool eat_newline(std::string_view text, std::size_t* cursor);

}  // namespace morvane::syntax
