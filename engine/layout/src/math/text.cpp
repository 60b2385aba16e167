/*
 * Lays out the text-like leaves of an equation, namely plain text, numbers and single glyphs, and
 * appends the results to the fragments of the MathContext. Text goes through the ordinary frame
 * layout and a number becomes one frame of separately made digits; both are marked `text_like`. A
 * glyph is pushed as a glyph fragment, so that it can still stretch and carry a class. Before
 * that, its text is rewritten if it holds a dotless letter and the font can remove dots itself.
 */
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "context.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/symbols/styling.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/utf8.hpp"
#include "run.hpp"

namespace morvane::layout::math {

namespace {

// The dotless i and j, first as plain letters and then as their mathematical italic forms.
bool is_dotless(char32_t c) { return c == 0x131 || c == 0x237 || c == 0x1D6A4 || c == 0x1D6A5; }

// Whether the GSUB table lists the feature; the records are sorted by tag.
bool has_gsub_feature(const library::text::FontInstance& font, hb_tag_t tag) {
  hb_face_t* face = font.hb_face();
  unsigned int total =
      hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr);
  // Binary search over [lo, hi), fetching one tag per step instead of copying the whole list. An
  // empty table gives `total` = 0 and skips the loop.
  std::size_t lo = 0, hi = total;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    hb_tag_t got = 0;
    // In and out: the room offered, then the number of tags written. Zero means there was nothing
    // at `mid`, and `got` would be meaningless.
    unsigned int one = 1;
    hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, static_cast<unsigned int>(mid), &one,
                                        &got);
    if (one == 0) return false;
    if (got == tag) return true;
    if (got < tag)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

}  // namespace

SourceResult<void> layout_text(const ir::TextKind& text, MathContext& ctx, const StyleChain& styles,
                               const ir::MathProperties& props) {
  const timing::TimingScope scope("math text layout", props.span.into_raw());
  library::TextElem elem;
  elem.text = library::Str{text.text};
  const library::Content content = library::Content::make(std::move(elem)).spanned(props.span);
  library::SplitLocator split(text.locator);
  // With unlimited space in both directions, the text is not wrapped to the width of the page.
  const library::Region region{Size{Abs::inf(), Abs::inf()}, library::Axes<bool>{false, false}};
  auto frame = layout_frame(ctx.engine, content, split.next(props.span), styles, region);
  if (!frame) return std::unexpected(std::move(frame.error()));
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(*frame));
  f.text_like = true;
  ctx.push(std::move(f));
  return {};
}

// Each character is made into a glyph on its own, so neighbouring digits are not shaped together.
// A character for which no glyph can be made is left out, and the rest of the number still
// appears.
void layout_number(const ir::NumberKind& number, MathContext& ctx, const StyleChain& styles,
                   const ir::MathProperties& props) {
  const timing::TimingScope scope("math number layout", props.span.into_raw());
  Fragments digits;
  const std::string_view s = number.text.view();
  for (std::size_t at = 0; at < s.size();) {
    const auto d = utils::decode_utf8(s, at);
    at += d.length;
    if (auto g = GlyphFragment::synthetic(ctx.engine, styles, d.scalar, props.span))
      digits.push_back(MathFragment{std::move(*g)});
  }
  FrameFragment f =
      FrameFragment::make(props.size, props.class_, styles, into_frame(std::move(digits)));
  f.text_like = true;
  ctx.push(std::move(f));
}

// `item_chain` tells whether `given` is the chain of the item itself; only then may the hash kept
// in the context stand for it.
void layout_glyph(const ir::GlyphItem& glyph, MathContext& ctx, const StyleChain& given,
                  const ir::MathProperties& props, bool item_chain) {
  const timing::TimingScope scope("math glyph layout", props.span.into_raw());
  // Two constant lists, built once: every glyph of every equation passes here.
  static const library::Styles* const flac =
      new library::Styles(library::math::style::style_flac());
  static const library::Styles* const dtls =
      new library::Styles(library::math::style::style_dtls());
  const StyleChain flat = glyph.flattened ? given.chain(*flac) : given;
  const std::string_view given_text = glyph.text.view();
  std::string text(given_text);
  StyleChain styles = flat;
  bool dotless = false;
  for (std::size_t at = 0; at < given_text.size();) {
    const auto d = utils::decode_utf8(given_text, at);
    at += d.length;
    dotless = dotless || is_dotless(d.scalar);
  }
  // With the font's dotless forms, the letter is styled as the plain one and the shaper
  // takes its dots off.
  bool dotless_styled = false;
  // Both conditions are needed. Without the font feature the text stays as given and the dotless
  // characters are shaped directly.
  if (dotless && has_gsub_feature(ctx.font(), HB_TAG('d', 't', 'l', 's'))) {
    dotless_styled = true;
    styles = flat.chain(*dtls);
    // Read from the new chain, as the text is styled again from the start. One character may turn
    // into several, hence the inner loop that appends.
    const auto variant = library::EquationElem::get_variant(styles);
    const bool bold = library::EquationElem::get_bold(styles);
    const auto italic = library::EquationElem::get_italic(styles);
    text.clear();
    for (std::size_t at = 0; at < given_text.size();) {
      auto d = utils::decode_utf8(given_text, at);
      at += d.length;
      char32_t c = d.scalar;
      // U+0131 and its italic form both become i, so the styling chosen below decides the letter's
      // shape, not the form in which it was typed.
      if (c == 0x131 || c == 0x1D6A4) c = U'i';
      if (c == 0x237 || c == 0x1D6A5) c = U'j';
      const auto style = symbols::select_math_style(c, variant, bold, italic);
      for (char32_t out : symbols::to_style(c, style)) utils::append_utf8(text, out);
    }
  }
  // Most glyphs are shaped under their item's own chain, whose hash the context keeps.
  const bool own = item_chain && !glyph.flattened && !dotless_styled;
  GlyphFragment* g = push_glyph(ctx.fragments, ctx.engine, text, glyph.stretch.get(), styles,
                                own ? &ctx.item_chain_hash(given) : nullptr, props.span, props.size,
                                glyph.glyph_class);
  // No glyph was pushed, so there is nothing to centre or classify.
  if (g == nullptr) return;
  // Has to come before the class is overwritten in the next step, since it depends on the class
  // that push_glyph left on the glyph.
  if (g->cls == MathClass::Large) g->center_on_axis();
  g->cls = props.class_.value_or(MathClass::Normal);
}

}  // namespace morvane::layout::math
