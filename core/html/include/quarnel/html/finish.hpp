#pragma once
// The finishing pass: the custom elements of the cleaned preview HTML become the HTML that
// the preview, the standalone page or an EPUB book shows.

#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/html/services.hpp"
#include "quarnel/html/style.hpp"

namespace quarnel::finish {

enum class LayoutElement : std::uint8_t {
  Md = 0,
  Grid = 1,
  Cards = 2,
  Tabs = 3,
  Tab = 4,
  TabLabel = 5
};

// One piece of the HTML cut at the layout elements' tags.
struct LayoutToken {
  enum class Kind : std::uint8_t { Text, Open, Close };
  Kind kind = Kind::Text;
  LayoutElement element = LayoutElement::Md;
  // Text: the slice of HTML; Open: the attribute text after the element name.
  std::string_view text;
  bool operator==(const LayoutToken&) const = default;
};

// It cannot fail: markup it does not expect is copied unchanged.
std::string finish(std::string_view html, Style style,
                   const html::Services& services = html::services());

}  // namespace quarnel::finish
