#pragma once
// Highlighting of code by TextMate scopes: scope selectors and their ranking, themes in
// the tmTheme format, and the style a theme gives a stack of scopes.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::highlight {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// Font-style flags, as tmTheme files name them.
enum FontStyle : std::uint8_t { kBold = 1, kUnderline = 2, kItalic = 4 };

struct Style {
  Color foreground;
  Color background{255, 255, 255, 255};
  std::uint8_t font_style = 0;
  friend bool operator==(const Style&, const Style&) = default;
};

// What one theme item changes; unset parts are left to other items.
struct StyleModifier {
  std::optional<Color> foreground;
  std::optional<Color> background;
  std::optional<std::uint8_t> font_style;
  friend bool operator==(const StyleModifier&, const StyleModifier&) = default;
};

// One alternative of a selector list: a path of scope prefixes, each matching a scope
// of the stack deeper than the one before, and paths the stack must not match.
struct ScopePath {
  std::vector<std::string> scopes;
  std::vector<std::vector<std::string>> excluded;
  friend bool operator==(const ScopePath&, const ScopePath&) = default;
};

struct ScopeSelectors {
  std::vector<ScopePath> alternatives;
  friend bool operator==(const ScopeSelectors&, const ScopeSelectors&) = default;
};

// "a b.c, d - e": comma-separated alternatives, each a space-separated path, "-" before
// paths that exclude. An empty text selects every stack, with the least rank.
std::expected<ScopeSelectors, std::string> parse_selectors(std::string_view text);

// The rank of the best alternative matching the stack (outermost scope first), or
// nothing. A match deeper in the stack ranks higher; at the same depth, a prefix of more
// dotted parts; then the matches of the path's outer scopes.
std::optional<std::uint64_t> match_rank(const ScopeSelectors& selectors,
                                        std::span<const std::string> stack);

struct ThemeItem {
  ScopeSelectors scope;
  StyleModifier style;
};

struct Theme {
  std::optional<std::string> name;
  std::optional<std::string> author;
  std::optional<Color> foreground;
  std::optional<Color> background;
  std::vector<ThemeItem> items;
};

// A colour of a theme: "#rgb", "#rrggbb" or "#rrggbbaa".
std::optional<Color> parse_color(std::string_view text);

// A theme from a property list in XML or binary form ("bplist00"), up to 16 MiB.
std::expected<Theme, std::string> read_theme(std::string_view bytes);

// The style of a stack of scopes: the theme's defaults (black on white when the theme
// sets none), changed by every matching item from the lowest rank up; of equal ranks the
// later item wins.
Style style_for(const Theme& theme, std::span<const std::string> stack);

// ---- Syntax definitions (sublime-syntax) ----

struct SyntaxError {
  std::string message;
  // A YAML scanning error's place: byte offset, 1-based line, 0-based column.
  std::optional<std::size_t> offset;
  std::size_t line = 0;
  std::size_t column = 0;
};

// A compiled definition: its contexts with their patterns' regular expressions.
struct Syntax;
std::expected<std::shared_ptr<const Syntax>, SyntaxError> compile_syntax(std::string_view text);
const std::string& syntax_name(const Syntax& syntax);
const std::vector<std::string>& syntax_extensions(const Syntax& syntax);

// The built-in collection (about forty usual languages and "Plain Text" for "txt"): the
// definition for a tag by file extension, then by name, ASCII case ignored; compiled at
// its first lookup, shared afterwards.
std::shared_ptr<const Syntax> builtin_syntax(std::string_view tag);
std::vector<std::string> builtin_syntax_names();

// A run of a line's bytes with the scopes that apply to it, outermost first.
struct Token {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::string> scopes;
};

// Highlights a text line by line (lines given without their breaks and matched with a line
// feed appended, as both formats expect), carrying the context stack from one line to the
// next; `\G` matches only where the last push of the line ended, as in TextMate. Work is bounded: a
// line over 64 KiB, or one that needs more than 256 searches per byte, gives its rest as one token
// of the current scopes; the stack holds at most 1,000 contexts.
class LineHighlighter {
 public:
  explicit LineHighlighter(std::shared_ptr<const Syntax> syntax);
  ~LineHighlighter();
  LineHighlighter(const LineHighlighter&) = delete;
  LineHighlighter& operator=(const LineHighlighter&) = delete;
  std::vector<Token> line(std::string_view text);
  // Regular-expression searches run so far, for tests of the bounds.
  std::size_t searches() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morvane::highlight
