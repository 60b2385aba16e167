// Named colours and colour maps: names, order, sizes, telling rows, whole bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/visualize/named.hpp"

namespace morvane::library {
namespace {

TEST(NamedColors, NamesSpacesAndBytes) {
  // The order is part of the test, since names and bytes are compared by index with this table.
  const std::pair<const char*, const char*> want[] = {
      {"black", "#000000"},   {"gray", "#aaaaaa"},   {"white", "#ffffff"},   {"silver", "#dddddd"},
      {"navy", "#001f3f"},    {"blue", "#0074d9"},   {"aqua", "#7fdbff"},    {"teal", "#39cccc"},
      {"eastern", "#239dad"}, {"purple", "#b10dc9"}, {"fuchsia", "#f012be"}, {"maroon", "#85144b"},
      {"red", "#ff4136"},     {"orange", "#ff851b"}, {"yellow", "#ffdc00"},  {"olive", "#3d9970"},
      {"green", "#2ecc40"},   {"lime", "#01ff70"},
  };
  const auto named = named_colors();
  // Stops on a different count, because the loop indexes the table by the size of the other list.
  ASSERT_EQ(named.size(), std::size(want));
  for (std::size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i].name, want[i].first);
    EXPECT_EQ(named[i].color.to_hex(), want[i].second) << want[i].first;
    // The four greys come first and are stored as luma, the rest as RGB. The check goes by
    // position, so a grey added elsewhere in the list would need this condition changed.
    EXPECT_EQ(named[i].color.variant, i < 4 ? ColorVariant::Luma : ColorVariant::Rgb)
        << want[i].first;
  }
}

TEST(ColorMaps, OrderSizesAndWholeBytes) {
  // Map names in their expected order with the number of colours in each. A map resampled to
  // another length fails here even if its ends stay the same.
  const std::pair<const char*, std::size_t> want[] = {
      {"turbo", 256},    {"cividis", 256}, {"rainbow", 256}, {"spectral", 11}, {"viridis", 9},
      {"inferno", 11},   {"magma", 11},    {"plasma", 11},   {"rocket", 256},  {"mako", 256},
      {"coolwarm", 256}, {"vlag", 256},    {"icefire", 256}, {"flare", 256},   {"crest", 256},
  };
  const auto maps = color_maps();
  ASSERT_EQ(maps.size(), std::size(want));
  for (std::size_t i = 0; i < maps.size(); ++i) {
    EXPECT_EQ(maps[i].name, want[i].first);
    EXPECT_EQ(maps[i].colors.size(), want[i].second) << want[i].first;
    // Checks all colours of a map, while the sampled rows in the next test look at the values of a
    // few.
    for (const ProcessColor& c : maps[i].colors) {
      EXPECT_EQ(c.variant, ColorVariant::Rgb);
      EXPECT_EQ(c.c[3], 1.0f);
      // The comparison is exact, so a channel has to be the very float that n / 255.0f gives for a
      // whole n, not just a value near it.
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(c.c[k], std::round(c.c[k] * 255.0f) / 255.0f) << maps[i].name;
    }
  }
}

TEST(ColorMaps, TellingRows) {
  // The pointers are used after the loop that fills the map, so color_maps must hand out storage
  // that outlives that loop, not a temporary list.
  std::map<std::string, const ColorMap*> by_name;
  for (const ColorMap& m : color_maps()) by_name[std::string(m.name)] = &m;
  struct Row {
    const char* map;
    int index;
    const char* hex;
  };
  // First and last colours catch a reversed or shifted map, and inner ones catch a wrong middle.
  // Rainbow is cyclic: 0 and 255 are both #7c4bbb, so its rows 1 and 254 are what tell the
  // directions apart. Viridis has nine colours, which makes index 8 its last.
  const Row rows[] = {
      {"turbo", 0, "#23171b"},     {"turbo", 255, "#900c00"},    {"spectral", 5, "#ffffbf"},
      {"viridis", 8, "#fee825"},   {"plasma", 0, "#0d0887"},     {"rainbow", 0, "#7c4bbb"},
      {"rainbow", 1, "#7f4bbc"},   {"rainbow", 64, "#ff666a"},   {"rainbow", 128, "#adf05a"},
      {"rainbow", 192, "#54cbc9"}, {"rainbow", 254, "#7b4dbe"},  {"rainbow", 255, "#7c4bbb"},
      {"rocket", 0, "#03051a"},    {"rocket", 128, "#cb1b4f"},   {"rocket", 255, "#faebdd"},
      {"mako", 0, "#0b0405"},      {"mako", 192, "#4bc2ad"},     {"mako", 255, "#def5e5"},
      {"coolwarm", 0, "#3b4cc0"},  {"coolwarm", 128, "#dddcdc"}, {"coolwarm", 255, "#b40426"},
      {"vlag", 0, "#2369bd"},      {"vlag", 128, "#faf5f4"},     {"vlag", 255, "#a9373b"},
      {"icefire", 0, "#bde7db"},   {"icefire", 128, "#1f1e1e"},  {"icefire", 255, "#ffd4ac"},
      {"flare", 0, "#edb081"},     {"flare", 64, "#e5715e"},     {"flare", 255, "#4b2362"},
      {"crest", 0, "#a5cd90"},     {"crest", 192, "#1e5d86"},    {"crest", 255, "#2c3172"},
  };
  for (const Row& r : rows) {
    // Needed before the lookup below, where the subscript would insert a null pointer for an
    // unknown name.
    ASSERT_TRUE(by_name.contains(r.map)) << r.map;
    // An index past the end throws in at and fails the test, instead of reading outside the map.
    EXPECT_EQ(by_name[r.map]->colors.at(r.index).to_hex(), r.hex) << r.map << " " << r.index;
  }
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

TEST(ColorScope, NamedColoursThenMaps) {
  // The scope that scripts reach through the colour type, where the named colours and the map
  // module are bound.
  const Scope& s = type_scope(Type{&builtin_type(Value::Kind::Color)});
  const Binding* red = s.get("red");
  // A missing name gives null, so each pointer is asserted before it is followed.
  ASSERT_NE(red, nullptr);
  ASSERT_NE(red->value.get_if<Color>(), nullptr);
  EXPECT_EQ(color_repr(*red->value.get_if<Color>()), "rgb(\"#ff4136\")");
  // The grey keeps its luma form: #aaaaaa is 170 / 255, or 66.67%.
  EXPECT_EQ(color_repr(*s.get("gray")->value.get_if<Color>()), "luma(66.67%)");
  const Binding* map = s.get("map");
  ASSERT_NE(map, nullptr);
  // The maps sit one level deeper, in a module of their own, so their names do not mix with those
  // of the colours.
  const Module* m = map->value.get_if<Module>();
  ASSERT_NE(m, nullptr);
  const Binding* turbo = m->inner->scope.get("turbo");
  ASSERT_NE(turbo, nullptr);
  // A map reaches scripts as a plain array with one item per colour.
  EXPECT_EQ(turbo->value.get_if<Array>()->items.size(), 256u);
}

}  // namespace
}  // namespace morvane::library
