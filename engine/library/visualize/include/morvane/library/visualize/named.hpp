#pragma once
// The ready-made colours of the colour type's scope and the colour maps of its `map`
// module, in their scope order.

#include <span>
#include <string_view>
#include <vector>

#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

struct NamedColor {
  std::string_view name;
  ProcessColor color;
};

std::span<const NamedColor> named_colors();

struct ColorMap {
  std::string_view name;
  std::vector<ProcessColor> colors;  // sRGB, channels k/255, alpha 1, low end first
};

// Built once per process.
std::span<const ColorMap> color_maps();

// The colour type's scope: the named colours, then the `map` module of arrays.
Scope color_scope();
const char* color_docs();

}  // namespace morvane::library
