// libFuzzer target over font bytes: the math tables of every face read for a few glyphs,
// their cut-in kerns looked up at every corner, and those glyphs stretched both ways to
// fixed sizes, from a hair to 100 km. False when
// a result breaks what layout relies on; a crash or a hang is the other failure.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/fragment.hpp"
#include "math/math_table.hpp"
#include "morvane/library/text/font.hpp"

namespace {

using namespace morvane;
using namespace morvane::layout::math;
using library::text::Font;

bool finite(Abs a) { return std::isfinite(a.to_raw()); }

bool stretch_sound(const library::text::FontInstance& inst, std::uint16_t id, Axis axis,
                   double pt) {
  library::text::TextItem item{inst, Abs::pt(11), library::Paint::solid(library::Color()), "x", {}};
  library::text::Glyph glyph;
  glyph.id = id;
  glyph.x_advance = inst.x_advance(id).value_or(library::Em());
  item.glyphs.push_back(glyph);
  GlyphFragment g(std::move(item));
  g.update_glyph();
  Stretch request;
  library::math::ir::StretchInfo info;
  info.target = library::RelAbs{library::Ratio{0.0}, Abs::pt(pt)};
  request.axis(axis) = info;
  const StretchDecision d = decide(g, request);
  std::vector<library::SourceDiagnostic> warnings;
  carry_out(g, d, library::Span::detached(), warnings);
  if (warnings.size() > 2) return false;
  if (g.item.glyphs.size() > (std::size_t{1} << 20)) return false;
  return finite(g.width()) && finite(g.height()) && finite(g.ascent()) && finite(g.italics) &&
         finite(g.align);
}

// The cut-in kern at each corner, from far below the baseline to far above it.
bool kerns_sound(const library::text::FontInstance& inst, std::uint16_t id) {
  library::text::TextItem item{inst, Abs::pt(11), library::Paint::solid(library::Color()), "x", {}};
  library::text::Glyph glyph;
  glyph.id = id;
  item.glyphs.push_back(glyph);
  const MathFragment f{GlyphFragment(std::move(item))};
  for (const Corner c :
       {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft})
    for (const double pt : {-1e9, 0.0, 1.1, 2.2, 1e308})
      if (!finite(f.kern_at_height(c, Abs::pt(pt)))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const library::Bytes bytes =
      library::Bytes::from(std::string(reinterpret_cast<const char*>(data), size));
  for (const Font& font : Font::iter(bytes)) {
    const auto inst = font.instantiate({}, {}, Abs::pt(11));
    (void)min_connector_overlap(inst);
    for (std::uint16_t id = 0; id < 24; ++id) {
      (void)top_accent_attachment(inst, id);
      (void)construction(inst, id, true);
      (void)construction(inst, id, false);
      if (!kerns_sound(inst, id)) std::abort();
      for (const double pt : {0.5, 33.0, 2.83e9})
        for (const Axis axis : {Axis::X, Axis::Y})
          if (!stretch_sound(inst, id, axis, pt)) std::abort();
    }
  }
  return 0;
}
