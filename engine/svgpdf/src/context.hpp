#pragma once
// What the drawing of one tree carries from group to group.

#include <map>
#include <span>
#include <tuple>
#include <unordered_map>

#include "morvane/svgpdf/svgpdf.hpp"

struct hb_font_t;

namespace morvane::svgpdf {

// Patterns inside patterns, clips of clips: bounded, as a reference cycle would otherwise
// draw for ever.
inline constexpr int kMaxNesting = 16;
// Pattern cells of one drawing: patterns of patterns in boxes of many sizes would
// otherwise multiply their cells level by level.
inline constexpr std::size_t kMaxCells = 1024;
// Groups below this depth are not drawn: the stack stays small whatever the tree.
inline constexpr int kMaxGroupDepth = 1024;
// Reflected and repeated gradients repeat their stops at most this often.
inline constexpr int kMaxSpreadCopies = 256;

// Where shaped text goes instead of the surface: a filter's rasteriser takes glyph
// outlines. `place` maps the glyphs' coordinates (origin, advances and offsets in user
// units, y down) into the current ones; `font` is HarfBuzz's, scaled to `upem` units.
struct TextSink {
  virtual ~TextSink() = default;
  virtual void glyphs(const svg::TextSpan& span, const svg::Rect& box, const svg::Transform& place,
                      pdfw::Point origin, std::span<const pdfw::Glyph> glyphs, hb_font_t* font,
                      unsigned upem) = 0;
};

struct Context {
  pdfw::Surface* surface = nullptr;
  const Options* options = nullptr;
  Report report;
  svg::SharedFontDatabase fonts;  // the faces the tree's text runs name
  int nesting = 0;                // patterns, clips and masks being drawn
  // The current coordinates to those of the drawing's viewport (the tree's root, or a
  // pattern cell), and that viewport: what a group can show lies inside it.
  svg::Transform ctm;
  // The viewport's coordinates to the page's points: filters choose their pixels by it.
  svg::Transform page;
  svg::Rect view;
  // Drawing a clip as a mask: every shape and glyph filled in opaque black, with its
  // clip rule, and no effect of its own.
  bool clip_mode = false;
  TextSink* text_sink = nullptr;  // set while a filter's input is rasterised
  // Pattern cells already drawn, by pattern and the box they were fitted to.
  std::map<std::tuple<const void*, double, double, double, double>, pdfw::Tiling> cells;
  // The outlines of clips in user space, by clip: a marker's viewport clip is the same
  // for every use of the marker. Empty when the clip needs a mask.
  struct ClipOutline {
    bool outline = false;  // one outline gives the clip
    bool nothing = false;  // the clip shows nothing
    pdfw::Path path;
    pdfw::FillRule rule = pdfw::FillRule::NonZero;
  };
  std::unordered_map<const svg::ClipPath*, ClipOutline> clip_outlines;
  // The path being drawn, built again for each: its room is kept.
  pdfw::Path path;
  // A coloured path's fill and stroke, built in place: the dash keeps its room. Paths
  // with other paints build their own, as a pattern's cell draws paths in turn.
  pdfw::Fill fill;
  pdfw::Stroke stroke;
  std::vector<float> dash_room;
};

pdfw::Transform to_writer(const svg::Transform& t);
pdfw::Path to_writer(const svg::PathData& data);
// The same into `out`, emptied first.
void to_writer(const svg::PathData& data, pdfw::Path& out);
pdfw::Color to_writer(svg::Color c);

// The box of what a group's children draw, in the group's own coordinates under `outer`.
svg::Rect bounds_of(const svg::Group& group, const svg::Transform& outer);

// The transform fitting a `width` × `height` box from the origin into `box`.
svg::Transform fit(double width, double height, const svg::Rect& box, svg::AspectRatio aspect);

// The transform mapping the unit square onto a box.
svg::Transform unit_to(const svg::Rect& box);

// The writer's paint for an SVG paint over an element whose box is `bbox`; nothing when
// it shows nothing (a gradient without stops, an object box without area).
std::optional<pdfw::Paint> make_paint(Context& cx, const svg::Paint& paint, const svg::Rect& bbox,
                                      float& opacity);

// The writer's fill and stroke of an SVG one, under the opacity of the groups around.
std::optional<pdfw::Fill> fill_of(Context& cx, const svg::Fill& f, const svg::Rect& bbox,
                                  double opacity);
std::optional<pdfw::Stroke> stroke_of(Context& cx, const svg::Stroke& s, const svg::Rect& bbox,
                                      double opacity);
// The same into `out`; false for none.
bool fill_into(Context& cx, const svg::Fill& f, const svg::Rect& bbox, double opacity,
               pdfw::Fill& out);
bool stroke_into(Context& cx, const svg::Stroke& s, const svg::Rect& bbox, double opacity,
                 pdfw::Stroke& out);

void draw_group(Context& cx, const svg::Group& group, double opacity, int depth);
// The viewport in the current coordinates; invalid when they collapse it.
svg::Rect local_view(const Context& cx);
void draw_text(Context& cx, const svg::Text& text, const svg::SharedFontDatabase& fonts,
               double opacity);

}  // namespace morvane::svgpdf
