#pragma once
// The pieces math layout works on: shaped glyph runs with their MATH measurements, laid
// out frames with what constructs read of them, spaces and introspection tags.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/layout/modifiers.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/math/ir/item.hpp"
#include "morvane/library/math/types.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::layout::math {

using library::Abs;
using library::Frame;
using library::Point;
using library::Size;
using library::Span;
using library::StyleChain;
using library::math::ir::Axis;
using library::math::ir::Stretch;
using library::text::MathSize;
using shapes::Corner;
using utils::MathClass;

// What carrying out a stretch does to a glyph, decided when the glyph is planned.
struct StretchDecision {
  enum class Kind : std::uint8_t { None, Stretch, Both, TooSmall };
  Kind kind = Kind::None;
  Axis axis = Axis::Y;
  Abs target;
  Abs shortfall;
};

struct GlyphFragment {
  explicit GlyphFragment(library::text::TextItem i);

  library::text::TextItem item;
  // The hash of all but the run's glyphs, which alone change once shaped (spans, stretched
  // forms): equal glyphs come from one cached shaping, so each frame item then hashes only
  // its glyphs.
  utils::StableHasher head_hash;
  // The head and the run's one glyph but its span, as the glyph was shaped: equal glyphs
  // of a document differ only in their spans, so each frame item then hashes its span.
  // Used only while the run still holds that glyph alone.
  utils::StableHasher lone_hash;
  library::text::Glyph lone_glyph;
  bool has_lone = false;
  Size size;
  std::optional<Abs> baseline;
  std::pair<Abs, Abs> accent;  // top, bottom
  Abs italics;
  Abs shift;
  Abs align;
  bool extended = false;
  MathSize math_size = MathSize::Text;
  MathClass cls = MathClass::Normal;
  FrameModifiers modifiers;

  Abs width() const { return size.x; }
  Abs height() const { return size.y; }
  Abs ascent() const { return baseline.value_or(size.y); }
  Abs descent() const;
  // The run as a frame item, hashed from `head_hash`.
  library::TextItem into_text_item() &&;
  // Size, baseline, italics correction, accent attachment and extended shape, again from
  // the run's first glyph.
  void update_glyph();
  // Keeps `lone_hash` for a run of one glyph as it now is.
  void keep_lone_hash();
  // Moves the baseline to centre the glyph on the math axis; the drawing stays put.
  void center_on_axis();

  static std::optional<GlyphFragment> synthetic(library::Engine& engine, const StyleChain& styles,
                                                char32_t c, Span span);
};

struct PlannedGlyph {
  GlyphFragment glyph;
  StretchDecision decision;
};

StretchDecision decide(const GlyphFragment& glyph, const Stretch& stretch);
// Warnings about the font's constructions go to `warnings`, never cached with the glyph.
void carry_out(GlyphFragment& glyph, const StretchDecision& decision, Span span,
               std::vector<library::SourceDiagnostic>& warnings);
// How many glyphs the base step shaped, in this process; for tests of the cache.
std::size_t glyphs_shaped();

// The math font the running inline collection chose under the chain of hash `key`, kept
// as its glyph plans are; none when it has none or the call reads another world or
// recorder. Keeping is a no-op then too.
const std::optional<library::text::FontInstance>* kept_font(
    const memo::Tracked<library::World>& world, const utils::Hash128& key);
void keep_font(const memo::Tracked<library::World>& world, const utils::Hash128& key,
               const std::optional<library::text::FontInstance>& font);

struct FrameFragment {
  Frame frame;
  Abs font_size;
  Abs base_ascent;
  Abs base_descent;
  Abs italics;
  std::pair<Abs, Abs> accent;
  bool text_like = false;
  MathSize math_size = MathSize::Text;
  MathClass cls = MathClass::Normal;

  static FrameFragment make(MathSize size, std::optional<MathClass> cls, const StyleChain& styles,
                            Frame frame);
};

struct SpaceFragment {
  Abs width;
};

struct TagFragment {
  library::Tag tag;
};

struct MathFragment {
  std::variant<GlyphFragment, FrameFragment, SpaceFragment, TagFragment> v;

  bool is_space() const { return v.index() == 2; }
  bool is_tag() const { return v.index() == 3; }
  const GlyphFragment* glyph() const { return std::get_if<GlyphFragment>(&v); }

  Abs width() const;
  Abs height() const;
  Abs ascent() const;
  Abs descent() const;
  Abs italics() const;
  std::pair<Abs, Abs> accent() const;
  // Whether a fragment of math size counts as text; spaces and tags say false.
  bool text_like() const;
  bool has_math_size() const { return v.index() < 2; }
  MathClass cls() const;
  Frame into_frame() &&;
  // A glyph without modifiers as the one item its frame would hold, placed in that frame;
  // none for every other fragment.
  std::optional<std::pair<Point, library::FrameItem>> into_glyph_item() &&;
  Abs kern_at_height(Corner corner, Abs height) const;
};

using Fragments = std::vector<MathFragment>;

// The glyph of `text` built at the end of `out`, where it stays; none, and nothing
// pushed, when no font has it. `styles_hash` is the hash of `styles` when known.
GlyphFragment* push_glyph(Fragments& out, library::Engine& engine, std::string_view text,
                          const Stretch& stretch, const StyleChain& styles,
                          const utils::Hash128* styles_hash, Span span, MathSize size,
                          MathClass cls);

}  // namespace morvane::layout::math
