#pragma once
// A parsed independent citation style: its options and its elements as a tree, every
// attribute checked against the element that carries it. Sorting, disambiguation and
// collapsing options are kept on the `citation` and `bibliography` nodes for the code that
// executes them.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::csl {

enum class El : std::uint8_t {
  Style,
  Info,
  Locale,
  Macro,
  Citation,
  Bibliography,
  Sort,
  Key,
  Layout,
  Text,
  Number,
  Date,
  DatePart,
  Names,
  Name,
  NamePart,
  EtAl,
  Substitute,
  Label,
  Group,
  Choose,
  If,
  ElseIf,
  Else,
  Terms,
  Term,
  Single,
  Multiple,
  StyleOptions,
  // Inside `info`: kept for the title and links, otherwise not read.
  InfoChild,
};

std::string_view element_name(El el);

struct Node {
  El kind = El::Style;
  std::uint32_t line = 0;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Node> children;
  std::string text;         // the text of a term, `single`, `multiple` or an info child
  std::string tag;          // the element's own name (for info children)
  std::int32_t macro = -1;  // for `text macro=` and sort keys: the macro's index

  const std::string* attr(std::string_view name) const;
  std::string_view attr_or(std::string_view name, std::string_view fallback) const;
};

struct Macro {
  std::string name;
  Node node;
};

enum class StyleClass : std::uint8_t { InText, Note };

struct Style {
  StyleClass style_class = StyleClass::InText;
  std::string version;
  std::string title;
  std::string id;
  std::string default_locale;
  Node root;                  // `style` with its own attributes, children moved out
  std::vector<Node> locales;  // the style's `locale` elements
  std::vector<Macro> macros;
  Node citation;  // always present in a loaded style
  bool has_bibliography = false;
  Node bibliography;

  std::int32_t find_macro(std::string_view name) const;
};

struct StyleError {
  std::string message;
};

inline constexpr std::size_t kMaxStyleBytes = 4u << 20;
inline constexpr int kMaxMacroDepth = 64;

// An independent style; a dependent one (linked to an independent parent) is refused.
std::expected<std::shared_ptr<const Style>, StyleError> parse_style(std::string_view text);

}  // namespace morvane::csl
