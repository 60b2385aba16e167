#pragma once
// The state of laying out one equation, and the layouts of its items.

#include <vector>

#include "fragment.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/math/ir/item.hpp"
#include "morvane/library/text/font.hpp"

namespace morvane::layout::math {

namespace ir = library::math::ir;
using library::SourceResult;

struct MathContext {
  library::Engine& engine;
  std::vector<library::text::FontInstance> fonts;  // never empty while items are laid out
  Fragments fragments;
  library::Region region;

  const library::text::FontInstance& font() const { return fonts.back(); }
  void push(MathFragment f) { fragments.push_back(std::move(f)); }
  void push(FrameFragment f) { fragments.push_back(MathFragment{std::move(f)}); }
  void push(GlyphFragment f) { fragments.push_back(MathFragment{std::move(f)}); }

  SourceResult<Fragments> layout_into_fragments(const ir::MathItem& item, const StyleChain& styles);
  SourceResult<MathFragment> layout_into_fragment(const ir::MathItem& item,
                                                  const StyleChain& styles);
};

SourceResult<void> layout_realized(const ir::MathItem& item, MathContext& ctx,
                                   const StyleChain& styles);

// Math text: words set as a paragraph, numbers digit by digit, single glyphs.
SourceResult<void> layout_text(const ir::TextKind& text, MathContext& ctx, const StyleChain& styles,
                               const ir::MathProperties& props);
void layout_number(const ir::NumberKind& number, MathContext& ctx, const StyleChain& styles,
                   const ir::MathProperties& props);
void layout_glyph(const ir::GlyphItem& glyph, MathContext& ctx, const StyleChain& styles,
                  const ir::MathProperties& props);

// The equation's script scale taken from the font, in front of `styles`.
library::Styles script_scale_of(const library::text::FontInstance& font);

}  // namespace morvane::layout::math
