#pragma once
// The layout elements of the preview HTML, as the finishing pass cuts a page at their tags
// and as the standalone page's tab exporter (a module above this one) reads the pieces.

#include <cstdint>
#include <string_view>

namespace quarnel::html {

enum class LayoutElement : std::uint8_t { Md, Grid, Cards, Tabs, Tab, TabLabel };

// One piece of the HTML cut at the layout elements' tags.
struct LayoutToken {
  enum class Kind : std::uint8_t { Text, Open, Close };
  Kind kind = Kind::Text;
  LayoutElement element = LayoutElement::Md;
  // Text: the slice of HTML; Open: the attribute text between the name and the closing ">".
  std::string_view text;
  bool operator==(const LayoutToken&) const = default;
};

}  // namespace quarnel::html
