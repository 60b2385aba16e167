/*
 * Answers the layout's questions about a math fragment, which is a glyph run, a finished frame, a
 * space or a tag, and turns it into a frame or a bare frame item. Measures switch on the kind
 * held, and kinds that lack a property give zero or a neutral value. Glyph runs carry a hash that
 * is built in stages, so that the final text item needs little more hashing. The conversions
 * consume the fragment, so measures have to be read before them. Differences and sums that come
 * out as NaN are turned into zero.
 */
#include "fragment.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <bit>
#include <cmath>

#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/item_hash.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::math {

namespace {

// Infinite lengths that cancel out give NaN, which would spread through later sums and make
// comparisons false. Infinity itself passes through.
Abs sane(Abs a) { return std::isnan(a.to_raw()) ? Abs::zero() : a; }

// Where a glyph's run sits in the glyph's own frame.
Point glyph_origin(const GlyphFragment& g) {
  return Point{Abs::zero(), sane(sane(g.ascent() + g.shift) + g.align)};
}

}  // namespace

// Hashes the member, as the parameter has been moved from. The result is used again when the item
// is handed over, so whatever it covers must not change in between.
GlyphFragment::GlyphFragment(library::text::TextItem i) : item(std::move(i)) {
  library::text::hash_item_head(head_hash, item);
}

namespace {

// Whether the glyphs hash alike but for the first part of their spans.
bool same_but_span(const library::text::Glyph& a, const library::text::Glyph& b) {
  // Compares bit patterns rather than values: 0.0 and -0.0 are equal as numbers but differ in
  // their bits, and so could hash differently.
  const auto bits = [](library::Em e) { return std::bit_cast<std::uint64_t>(e.get()); };
  return a.id == b.id && a.range == b.range && a.span.second == b.span.second &&
         bits(a.x_advance) == bits(b.x_advance) && bits(a.x_offset) == bits(b.x_offset) &&
         bits(a.y_advance) == bits(b.y_advance) && bits(a.y_offset) == bits(b.y_offset);
}

}  // namespace

// Prepares the hash of a run of exactly one glyph, all but the first part of its span. The glyph
// is copied so that into_text_item can tell whether it has changed since. Other runs only clear
// the flag.
void GlyphFragment::keep_lone_hash() {
  has_lone = item.glyphs.size() == 1;
  if (!has_lone) return;
  lone_glyph = item.glyphs.front();
  lone_hash = head_hash;
  library::text::hash_lone_glyph_but_span(lone_hash, lone_glyph);
}

library::TextItem GlyphFragment::into_text_item() && {
  // Must be computed before the item is moved from below. An unchanged lone glyph needs only its
  // span added to the kept hash; a changed glyph or a longer run is hashed from the head on.
  const utils::Hash128 h =
      has_lone && item.glyphs.size() == 1 && same_but_span(item.glyphs.front(), lone_glyph)
          ? library::text::hash_lone_glyph_span(lone_hash, item.glyphs.front().span.first)
          : library::text::hash_item_glyphs(head_hash, item);
  return library::TextItem{std::make_shared<const library::text::TextItem>(std::move(item)), h};
}

Abs GlyphFragment::descent() const { return sane(size.y - ascent()); }

// Wraps a finished frame with the measures that attachments and accents read. A missing class
// becomes Normal, and a missing baseline is taken as the full height, giving a base descent of 0.
FrameFragment FrameFragment::make(MathSize size, std::optional<MathClass> cls,
                                  const StyleChain& styles, Frame frame) {
  const Abs baseline = frame.baseline().value_or(frame.height());
  const Abs height = frame.height();
  const Abs width = frame.width();
  // Runs after the measures are taken, so the base ascent, base descent and accent position
  // describe the frame as it was before the modifiers.
  modify_frame(frame, FrameModifiers::get_in(styles), std::nullopt);
  FrameFragment f;
  f.frame = std::move(frame);
  f.font_size = library::text::text_size(styles);
  f.base_ascent = baseline;
  f.base_descent = sane(height - baseline);
  const Abs half = sane(width * 0.5);
  f.accent = {half, half};
  f.math_size = size;
  f.cls = cls.value_or(MathClass::Normal);
  return f;
}

Abs MathFragment::width() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).width();
    case 1:
      return std::get<1>(v).frame.width();
    case 2:
      return std::get<2>(v).width;
    default:
      return Abs::zero();
  }
}

Abs MathFragment::height() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).height();
    case 1:
      return std::get<1>(v).frame.height();
    default:
      return Abs::zero();
  }
}

Abs MathFragment::ascent() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).ascent();
    case 1: {
      const Frame& f = std::get<1>(v).frame;
      return f.baseline().value_or(f.height());
    }
    default:
      return Abs::zero();
  }
}

Abs MathFragment::descent() const { return sane(height() - ascent()); }

Abs MathFragment::italics() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).italics;
    case 1:
      return std::get<1>(v).italics;
    default:
      return Abs::zero();
  }
}

// The horizontal attachment points for accents above and below. A space gives its middle twice, so
// a width of 10 gives 5 and 5, and a tag gives zeros.
std::pair<Abs, Abs> MathFragment::accent() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).accent;
    case 1:
      return std::get<1>(v).accent;
    case 2: {
      const Abs half = sane(std::get<2>(v).width * 0.5);
      return {half, half};
    }
    default:
      return {};
  }
}

// A glyph counts as text until it is extended; spaces and tags do not count.
bool MathFragment::text_like() const {
  switch (v.index()) {
    case 0:
      return !std::get<0>(v).extended;
    case 1:
      return std::get<1>(v).text_like;
    default:
      return false;
  }
}

MathClass MathFragment::cls() const {
  switch (v.index()) {
    case 0:
      return std::get<0>(v).cls;
    case 1:
      return std::get<1>(v).cls;
    case 2:
      return MathClass::Space;
    default:
      return MathClass::Special;
  }
}

// Uses up the fragment. Tags become a zero-sized frame holding one tag item, so that they reach
// the output without taking room.
Frame MathFragment::into_frame() && {
  switch (v.index()) {
    case 0: {
      GlyphFragment& g = std::get<0>(v);
      Frame frame = Frame::soft(g.size);
      const Abs b = g.ascent();
      frame.set_baseline(b);
      frame.push(glyph_origin(g), library::FrameItem{std::move(g).into_text_item()});
      // The modifiers are still readable here, since into_text_item moves only the item out of the
      // fragment.
      modify_frame(frame, g.modifiers, std::nullopt);
      return frame;
    }
    case 1:
      return std::move(std::get<1>(v).frame);
    case 2:
      return Frame::soft(Size{std::get<2>(v).width, Abs::zero()});
    default: {
      const library::Tag& t = std::get<3>(v).tag;
      library::TagItem item;
      item.kind = t.kind == library::Tag::Kind::Start ? library::TagItem::Kind::Start
                                                      : library::TagItem::Kind::End;
      // A start tag works its location out through location_of, while an end tag has it in its own
      // field.
      item.location = t.kind == library::Tag::Kind::Start ? t.location_of() : t.location;
      item.key = t.key;
      item.element = t.element;
      item.indexed = t.flags.indexed;
      Frame frame = Frame::soft(Size{});
      frame.push(Point{}, library::FrameItem{std::move(item)});
      return frame;
    }
  }
}

// Spares the frame around a plain glyph run. When it returns nothing, the fragment has not been
// touched and can still go through into_frame, which is needed where modifiers apply.
std::optional<std::pair<Point, library::FrameItem>> MathFragment::into_glyph_item() && {
  GlyphFragment* g = std::get_if<GlyphFragment>(&v);
  if (g == nullptr || !g->modifiers.is_empty()) return std::nullopt;
  const Point at = glyph_origin(*g);
  return std::pair<Point, library::FrameItem>{at,
                                              library::FrameItem{std::move(*g).into_text_item()}};
}

// Looks up the font's cut-in kern for one corner at a given height. Fragments other than glyph
// runs, empty runs and glyphs without such a table give zero.
Abs MathFragment::kern_at_height(Corner corner, Abs height) const {
  const GlyphFragment* g = glyph();
  if (g == nullptr || g->item.glyphs.empty()) return Abs::zero();
  const auto& glyphs = g->item.glyphs;
  // A run counts as vertical only if every glyph has a vertical advance; one zero makes it
  // horizontal.
  bool vertical = true;
  for (const auto& gl : glyphs)
    if (gl.y_advance.get() == 0) vertical = false;
  // Picks the glyph that lies at the corner. A horizontal run ends at the right, so right corners
  // use its last glyph; a vertical run ends at the top, so top corners do.
  const bool last = vertical ? (corner == Corner::TopLeft || corner == Corner::TopRight)
                             : (corner == Corner::TopRight || corner == Corner::BottomRight);
  const std::uint16_t id = last ? glyphs.back().id : glyphs.front().id;
  const double size = g->item.size.to_raw();
  // The table is searched in em units. A zero font size makes the division infinite or NaN, and
  // the search then uses height 0.
  double em = height.to_raw() / size;
  if (!std::isfinite(em)) em = 0;
  hb_ot_math_kern_t which = HB_OT_MATH_KERN_TOP_RIGHT;
  switch (corner) {
    case Corner::TopLeft:
      which = HB_OT_MATH_KERN_TOP_LEFT;
      break;
    case Corner::TopRight:
      which = HB_OT_MATH_KERN_TOP_RIGHT;
      break;
    case Corner::BottomRight:
      which = HB_OT_MATH_KERN_BOTTOM_RIGHT;
      break;
    case Corner::BottomLeft:
      which = HB_OT_MATH_KERN_BOTTOM_LEFT;
      break;
  }
  hb_font_t* font = g->item.font.hb_font();
  const double upem = g->item.font.metrics().units_per_em;
  // A table of correction heights is short; a hostile one is read in slices.
  constexpr unsigned int kSlice = 32;
  hb_ot_math_kern_entry_t entries[kSlice];
  // With no buffer given, the call only returns the total number of entries, which is needed to
  // know the last one.
  unsigned int total = hb_ot_math_get_glyph_kernings(font, id, which, 0, nullptr, nullptr);
  if (total == 0) return Abs::zero();
  // Entry i holds the kern below its max height; the last entry's height is unbounded.
  for (unsigned int start = 0; start < total; start += kSlice) {
    // `count` goes in as the buffer's capacity and comes back as the number of entries written.
    unsigned int count = kSlice;
    hb_ot_math_get_glyph_kernings(font, id, which, start, &count, entries);
    for (unsigned int k = 0; k < count; ++k) {
      const bool is_last = start + k + 1 == total;
      double h = entries[k].max_correction_height / upem;
      if (!std::isfinite(h)) h = 0;
      // Takes the first entry that reaches the height. With three entries, the first two limited
      // to 0.2 and 0.5 em, a height of 0.3 uses the second and 0.9 the third.
      if (is_last || h >= em) {
        double value = entries[k].kern_value / upem;
        if (!std::isfinite(value)) value = 0;
        const double product = value * size;
        return std::isfinite(product) ? Abs::raw(product) : Abs::zero();
      }
    }
    // Stops if the font yields no entries although the total promised more.
    if (count == 0) break;
  }
  return Abs::zero();
}

}  // namespace morvane::layout::math
