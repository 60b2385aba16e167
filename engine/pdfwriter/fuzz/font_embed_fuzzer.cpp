// libFuzzer target over font bytes: reading the face, drawing a run and embedding its subset.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"

// Draws three fixed glyphs with a font read from the input and finishes the document; any refusal
// other than a font one aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pdfw = morvane::pdfw;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto font = pdfw::Font::from_data(bytes, 0);
  if (!font) return 0;
  pdfw::Document doc;
  if (!doc.start_page({100, 100, std::nullopt, std::nullopt})) std::abort();
  auto& s = doc.surface();
  s.set_fill(pdfw::Fill{pdfw::Paint::solid(pdfw::Color::gray(0))});
  // The last glyph's id, 0xFFFF, lies past any 16-bit glyph count, and its text range 2 to 9
  // overruns the two bytes of "ab".
  const pdfw::Glyph glyphs[] = {
      {1, 0, 1, 5, 0, 0, 0}, {2, 1, 2, 5, 1, 0, 2}, {0xFFFF, 2, 9, 5, 0, 0, 0}};
  s.draw_glyphs({10, 50}, glyphs, *font, "ab", 12);
  auto result = std::move(doc).finish();
  if (!result && result.error().kind != pdfw::ErrorKind::Font) std::abort();
  return 0;
}
