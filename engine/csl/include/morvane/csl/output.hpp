#pragma once
// What the processor hands back: trees of pieces. Text carries its formatting; an element
// groups pieces under a display mode and a mark (the citation item that produced them, or
// a rendered citation number); math is a formula in the engine's math syntax; a link is
// formatted text with its address; a transparent piece stands where a citation item's
// supplement goes, with the formatting the style gives the locator.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::csl {

enum class FontStyle : std::uint8_t { Unset, Normal, Italic, Oblique };
enum class FontVariant : std::uint8_t { Unset, Normal, SmallCaps };
enum class FontWeight : std::uint8_t { Unset, Normal, Bold, Light };
enum class TextDecoration : std::uint8_t { Unset, None, Underline };
enum class VerticalAlign : std::uint8_t { Unset, Baseline, Superscript, Subscript };

struct Formatting {
  FontStyle font_style = FontStyle::Unset;
  FontVariant font_variant = FontVariant::Unset;
  FontWeight font_weight = FontWeight::Unset;
  TextDecoration text_decoration = TextDecoration::Unset;
  VerticalAlign vertical_align = VerticalAlign::Unset;

  bool empty() const {
    return font_style == FontStyle::Unset && font_variant == FontVariant::Unset &&
           font_weight == FontWeight::Unset && text_decoration == TextDecoration::Unset &&
           vertical_align == VerticalAlign::Unset;
  }
  // Fills what this one leaves unset from `outer`: the innermost setting wins.
  void inherit(const Formatting& outer);
  bool operator==(const Formatting&) const = default;
};

enum class Display : std::uint8_t { None, Block, LeftMargin, RightInline, Indent };

struct Piece {
  enum class Kind : std::uint8_t { Text, Element, Math, Link, Transparent };
  Kind kind = Kind::Text;
  std::string text;  // text, math source, or a link's text
  Formatting formatting;
  std::vector<Piece> children;        // element
  Display display = Display::None;    // element
  std::optional<std::uint32_t> item;  // element: item mark; transparent: the item number
  bool citation_number = false;       // element: the citation-number mark
  std::string url;                    // link
  // Kept out of case changes (rich text marked nocase, and math).
  bool nocase = false;

  static Piece make_text(std::string s, Formatting f = {}) {
    Piece p;
    p.text = std::move(s);
    p.formatting = f;
    return p;
  }
  static Piece make_element(std::vector<Piece> children) {
    Piece p;
    p.kind = Kind::Element;
    p.children = std::move(children);
    return p;
  }
};

struct RenderedItem {
  std::string key;
  std::optional<Piece> first_field;  // with second-field-align: the entry's first field
  std::vector<Piece> content;
};

struct RenderedBibliography {
  bool hanging_indent = false;
  std::vector<RenderedItem> items;
};

// The plain text of pieces (a transparent piece gives `supplement(item)`), and an HTML
// form for the developer command and the comparison with other processors.
using Supplement = std::function<std::string(std::uint32_t item)>;
std::string plain_text(const std::vector<Piece>& pieces, const Supplement& supplement = {});
std::string to_html(const std::vector<Piece>& pieces, const Supplement& supplement = {});
// One line per piece, indented by depth: kind, display, marks, formatting and text.
std::string to_tree(const std::vector<Piece>& pieces);

}  // namespace morvane::csl
