// Type 3 fonts: faces with no PDF font program form (CFF2) and colour faces (COLR layers)
// drawn as glyph procedures from HarfBuzz's outlines at the instance's coordinates. Glyph
// id g is code g % 256 of the font for block g / 256, so a run's content depends on
// nothing the document saw before. Layers in the text's colour (palette index 0xFFFF)
// are written in that colour: such a face has a font per block and fill colour.

#include <hb-ot.h>

#include <algorithm>
#include <cmath>

#include "state.hpp"

namespace morvane::pdfw {

using detail::Array;
using detail::Dict;
using detail::name;
using detail::Obj;
using detail::Ref;

namespace {

// Sink for the string-building draw callbacks: they append content-stream path operators to path,
// with coordinates exactly as HarfBuzz gives them. The object belongs to one glyph draw and
// reaches the callbacks through their data pointer, so no state is carried between glyphs.
struct Outline {
  std::string path;
  std::size_t numbers = 0;
  // A glyph past this many numbers is cut off: a face's charstrings are its own input.
  static constexpr std::size_t kMaxNumbers = 1u << 20;
  // Asked before a segment starts, not inside it, so a segment is written whole or not at all. The
  // last one may overshoot: with 1048574 numbers counted, a cubic still goes in and leaves
  // 1048580.
  bool full() const { return numbers >= kMaxNumbers; }
  void point(float x, float y) {
    detail::append_number(path, x);
    path += ' ';
    detail::append_number(path, y);
    path += ' ';
    numbers += 2;
  }
};

void move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto& o = *static_cast<Outline*>(data);
  if (o.full()) return;
  o.point(x, y);
  o.path += "m\n";
}

void line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto& o = *static_cast<Outline*>(data);
  if (o.full()) return;
  o.point(x, y);
  o.path += "l\n";
}

// The count must be tested once for the three points together. A test for each point could leave
// operands in the path without their operator, which would corrupt the rest of the stream.
void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x1, float y1, float x2,
              float y2, float x, float y, void*) {
  auto& o = *static_cast<Outline*>(data);
  if (o.full()) return;
  o.point(x1, y1);
  o.point(x2, y2);
  o.point(x, y);
  o.path += "c\n";
}

// PDF has no quadratic path operator, so the curve is raised to a cubic. From (0, 0) with control
// (30, 60) to (60, 0), the cubic's controls are (20, 40) and (40, 40). The start point comes from
// HarfBuzz's draw state because the callback isn't handed it.
void quadratic_to(hb_draw_funcs_t* f, void* data, hb_draw_state_t* st, float cx, float cy, float x,
                  float y, void* u) {
  // The cubic through the same points: each control point two thirds of the way to the
  // quadratic's.
  const float x0 = st->current_x, y0 = st->current_y;
  cubic_to(f, data, st, x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0),
           x + 2.0f / 3.0f * (cx - x), y + 2.0f / 3.0f * (cy - y), x, y, u);
}

// Past the limit the close is dropped too. That leaves the last subpath open, which the fill
// operator closes by itself.
void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  auto& o = *static_cast<Outline*>(data);
  if (!o.full()) o.path += "h\n";
}

// The callback table is built on the first call and shared by later ones. It holds no glyph state,
// is made immutable, and is kept for the life of the process, so callers must not destroy it.
hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// The same outline as a path, for painters.
struct PathSink {
  Path path;
  std::size_t points = 0;
  bool full() const { return points >= Outline::kMaxNumbers / 2; }
};

void path_move(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto& o = *static_cast<PathSink*>(data);
  if (o.full()) return;
  o.path.move_to({x, y});
  ++o.points;
}

void path_line(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto& o = *static_cast<PathSink*>(data);
  if (o.full()) return;
  o.path.line_to({x, y});
  ++o.points;
}

void path_cubic(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x1, float y1, float x2,
                float y2, float x, float y, void*) {
  auto& o = *static_cast<PathSink*>(data);
  if (o.full()) return;
  o.path.cubic_to({x1, y1}, {x2, y2}, {x, y});
  o.points += 3;
}

// Same raising to a cubic as quadratic_to. It goes through path_cubic so that the limit and the
// count of three points apply here as well.
void path_quadratic(hb_draw_funcs_t* f, void* data, hb_draw_state_t* st, float cx, float cy,
                    float x, float y, void* u) {
  const float x0 = st->current_x, y0 = st->current_y;
  path_cubic(f, data, st, x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0),
             x + 2.0f / 3.0f * (cx - x), y + 2.0f / 3.0f * (cy - y), x, y, u);
}

void path_close(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  auto& o = *static_cast<PathSink*>(data);
  if (!o.full()) o.path.close();
}

hb_draw_funcs_t* path_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, path_move, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, path_line, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, path_quadratic, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, path_cubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, path_close, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// Built from the whole glyph id, not the code within a block. CharProcs and Differences must both
// take their names from here, since a viewer joins the two by name.
std::string glyph_name(std::uint16_t glyph) { return "g" + std::to_string(glyph); }

// Gives null for a face without colour glyphs even when the settings hold a painter, so plain
// faces keep their outline procedures. The settings keep ownership of the pointer.
const GlyphPainter* painter_for(const Document::Impl& doc, const Font::Impl& f) {
  if (f.colour == ColorGlyphs::None) return nullptr;
  return doc.settings.glyph_painter.get();
}

// Whether one of the glyph's layers takes the text's colour.
bool uses_foreground(const Font::Impl& f, std::uint16_t glyph) {
  // Layers are read sixteen at a time into a stack buffer. HarfBuzz sets n to the number it wrote,
  // so a short page is the last. A glyph with exactly sixteen layers takes a second call that
  // yields zero and ends the loop.
  hb_ot_color_layer_t layers[16];
  for (unsigned start = 0;; start += 16) {
    unsigned n = 16;
    hb_ot_color_glyph_get_layers(f.face, glyph, start, &n, layers);
    for (unsigned i = 0; i < n; ++i)
      if (layers[i].color_index == 0xFFFF || layers[i].color_index >= f.palette.size()) return true;
    if (n < 16) return false;
  }
}

}  // namespace

namespace detail {

namespace {

// Returns an empty string both for an id outside the face and for a glyph with no contours, such
// as a space. Callers take empty to mean nothing to fill.
std::string outline_of(const Font::Impl& f, std::uint16_t glyph) {
  Outline o;
  if (glyph < f.glyph_count) hb_font_get_glyph_shape(f.font, glyph, draw_funcs(), &o);
  return std::move(o.path);
}

// Widens the font's box by the glyph's extents at the instance.
void widen(const Font::Impl& f, std::uint16_t glyph, Type3Resources& resources) {
  hb_glyph_extents_t e{};
  if (glyph >= f.glyph_count || !hb_font_get_glyph_extents(f.font, glyph, &e)) return;
  if (e.width == 0 || e.height == 0) return;
  const float x0 = static_cast<float>(e.x_bearing), y0 = static_cast<float>(e.y_bearing);
  // HarfBuzz measures height downwards from the top bearing, so it is normally negative. Bearings
  // 50 and 700 with size 500 by -700 give corners (50, 700) and (550, 0), and the minima and
  // maxima below sort them into 50 0 550 700.
  const float x1 = x0 + static_cast<float>(e.width), y1 = y0 + static_cast<float>(e.height);
  auto& b = resources.box;
  // The box starts at the first glyph's own corner. Starting from zeros would force the origin
  // into the box of a font whose glyphs all lie away from it.
  if (!resources.boxed) b = {x0, y0, x0, y0};
  resources.boxed = true;
  b = {std::min({b[0], x0, x1}), std::min({b[1], y0, y1}), std::max({b[2], x0, x1}),
       std::max({b[3], y0, y1})};
}

// The operators name the colour space Cs, which has to be in the font's resources. A caller must
// therefore also set the colour flag in Type3Resources, from which write_type3 adds the entry.
void append_colour(std::string& out, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  out += "/Cs cs ";
  for (const auto v : {r, g, b}) {
    detail::append_number(out, static_cast<float>(v) / 255.0f);
    out += ' ';
  }
  out += "sc\n";
}

}  // namespace

// Packs a solid fill into one integer that serves as part of the font key. Zero means no colour of
// its own: no fill, a fill that isn't solid, or a colour space not handled here.
std::uint32_t foreground_key(const Fill* fill) {
  if (!fill || fill->paint.kind != Paint::Kind::Solid) return 0;
  const auto& c = fill->paint.color;
  // CMYK and separations are not written as RGB: such layers take the text's colour.
  if (c.space != Color::Space::Gray && c.space != Color::Space::Rgb) return 0;
  const auto r = c.c[0], g = c.space == Color::Space::Gray ? c.c[0] : c.c[1],
             b = c.space == Color::Space::Gray ? c.c[0] : c.c[2];
  // Bit 24 marks the key as set, so black gives 0x01000000 and stays distinct from zero.
  // Components 255, 128, 0 give 0x01FF8000, and gray 128 gives 0x01808080. Readers cast each
  // shifted part to eight bits, which drops the mark.
  return (1u << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The glyph's procedure in font units. An outline glyph gives its advance and box (`d1`:
// the fill comes from the text's) and its outline filled by the nonzero rule; a layered
// one (`d0`) fills each layer's outline in its palette colour, the foreground's
// (`foreground`, from foreground_key) for index 0xFFFF or the text's when that is 0.
std::string glyph_procedure(const Font::Impl& f, std::uint16_t glyph, std::uint32_t foreground,
                            Type3Resources& resources) {
  const float advance =
      glyph < f.glyph_count ? static_cast<float>(hb_font_get_glyph_h_advance(f.font, glyph)) : 0.0f;
  std::string out;
  // With a null count and buffer the call only returns the total number of layers. Zero sends the
  // glyph down the plain outline path, so a layered face can still hold ordinary glyphs.
  const unsigned layers = f.layered && glyph < f.glyph_count
                              ? hb_ot_color_glyph_get_layers(f.face, glyph, 0, nullptr, nullptr)
                              : 0;
  if (layers > 0) {
    detail::append_number(out, advance);
    out += " 0 d0\n";
    std::vector<hb_ot_color_layer_t> list(std::min(layers, 65536u));
    unsigned n = static_cast<unsigned>(list.size());
    hb_ot_color_glyph_get_layers(f.face, glyph, 0, &n, list.data());
    for (unsigned i = 0; i < n; ++i) {
      const auto& layer = list[i];
      std::string path = outline_of(f, static_cast<std::uint16_t>(layer.glyph));
      if (path.empty()) continue;
      widen(f, static_cast<std::uint16_t>(layer.glyph), resources);
      // An index past the palette is read as the foreground, which is always there.
      const bool own = layer.color_index != 0xFFFF && layer.color_index < f.palette.size();
      const hb_color_t c = own ? f.palette[layer.color_index] : 0;
      // Skipped after widen has run, so a fully transparent layer still counts towards the font's
      // box although nothing is written for it.
      if (own && hb_color_get_alpha(c) == 0) continue;
      // Saving and restoring around each layer keeps its colour and opacity from reaching the next
      // one. A foreground layer with no key depends on this: it sets no colour and must find the
      // text's own fill still in force.
      out += "q\n";
      if (own) {
        const auto alpha = hb_color_get_alpha(c);
        append_colour(out, hb_color_get_red(c), hb_color_get_green(c), hb_color_get_blue(c));
        resources.colour = true;
        // The opacity state is asked for only when needed. An alpha of 128 becomes about 0.502,
        // and the state's name has to reach the font's resources through the shared
        // Type3Resources.
        if (alpha < 255) {
          const auto [name, ref] = resources.opacity(static_cast<float>(alpha) / 255.0f);
          detail::append_name(out, name);
          out += " gs\n";
        }
      } else if (foreground != 0) {
        append_colour(out, static_cast<std::uint8_t>(foreground >> 16),
                      static_cast<std::uint8_t>(foreground >> 8),
                      static_cast<std::uint8_t>(foreground));
        resources.colour = true;
      }
      out += path;
      out += "f\nQ\n";
    }
    return out;
  }
  const std::string path = outline_of(f, glyph);
  hb_glyph_extents_t e{};
  const bool boxed = glyph < f.glyph_count && hb_font_get_glyph_extents(f.font, glyph, &e) &&
                     e.width != 0 && e.height != 0;
  detail::append_number(out, advance);
  // A glyph with nothing to draw, or no extent, has no box to give.
  if (path.empty() || !boxed) {
    out += " 0 d0\n";
    if (!path.empty()) out += path + "f\n";
    widen(f, glyph, resources);
    return out;
  }
  out += " 0 ";
  // The d1 operator wants lower left before upper right, so the corners are sorted here as in
  // widen. After d1 a procedure may not set colours, which is why this branch writes nothing but
  // the path and its fill.
  const float x0 = static_cast<float>(e.x_bearing), y0 = static_cast<float>(e.y_bearing);
  const float x1 = x0 + static_cast<float>(e.width), y1 = y0 + static_cast<float>(e.height);
  for (float v : {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}) {
    detail::append_number(out, v);
    out += ' ';
  }
  out += "d1\n";
  widen(f, glyph, resources);
  out += path;
  out += "f\n";
  return out;
}

}  // namespace detail

// Finds or creates the font for one block and one foreground key. A repeated pair returns the same
// resource name and object, so text shown later reuses the font that earlier text made.
std::pair<std::string, Ref> Document::Impl::type3_block(std::size_t index, std::size_t block,
                                                        std::uint32_t foreground) {
  auto& use = fonts[index];
  // Must be read before try_emplace, which makes the map non-empty. Read afterwards it would be
  // false for the first font too, and the face's reserved name and object would go unused.
  const bool first = use.blocks.empty();
  auto [it, added] = use.blocks.try_emplace({block, foreground});
  // The first font made is the face's own resource.
  if (added)
    it->second =
        first ? std::pair{use.res_name, use.type0} : std::pair{resource_name('F'), file.alloc()};
  return it->second;
}

// An id outside the face gives an empty path. The points keep HarfBuzz's orientation, with y
// upwards, so a painter does its own placing and flipping.
Path Font::outline(std::uint16_t glyph) const {
  PathSink sink;
  if (glyph < impl_->glyph_count) hb_font_get_glyph_shape(impl_->font, glyph, path_funcs(), &sink);
  return std::move(sink.path);
}

void detail::show_type3(Surface::Impl& s, std::size_t index, Point origin,
                        std::span<const Glyph> glyphs, float size) {
  auto& doc = *s.doc;
  const Font& font = doc.fonts[index].font;
  const auto& f = detail::Access::font(font);
  const GlyphPainter* painter = painter_for(doc, f);
  const std::uint32_t fill = f.layered || painter ? detail::foreground_key(s.fill) : 0;
  // A block number no glyph can have, so the first glyph is sure to select a font before it is
  // shown.
  std::pair<std::size_t, std::uint32_t> current{SIZE_MAX, 0};
  float x = origin.x, y = origin.y;
  for (const auto& g : glyphs) {
    // An id the face lacks becomes glyph 0, which the first block defines in any case. From here
    // on only the replaced id is used, for the block, the painter and the code alike.
    const std::uint16_t id = g.id < f.glyph_count ? g.id : 0;
    const std::size_t block = id / 256;
    const bool painted = painter && painter->paints(font, id);
    // The fill enters the key only for glyphs that really draw with it. The others share the font
    // with key zero, so text in many colours doesn't multiply fonts for glyphs that would look the
    // same.
    bool takes = false;
    if (fill != 0)
      takes = painted ? painter->uses_foreground(font, id) : f.layered && uses_foreground(f, id);
    const std::uint32_t foreground = takes ? fill : 0;
    // Recorded for later: paint_type3 draws each pair once the text has been seen. The same key is
    // used for the lookup in write_type3, so the two must agree.
    if (painted) doc.fonts[index].to_paint.insert({id, foreground});
    const auto [res, ref] = doc.type3_block(index, block, foreground);
    s.resources.font[res] = ref;
    if (std::pair{block, foreground} != current) {
      detail::append_name(s.content, res);
      s.content += ' ';
      detail::append_number(s.content, size);
      s.content += " Tf\n";
      current = {block, foreground};
    }
    // A NaN or infinite value counts as zero. For the advances below this matters beyond one
    // glyph, because a single NaN would spoil the position of every glyph after it.
    const float xo = std::isfinite(g.x_offset) ? g.x_offset : 0.0f;
    const float yo = std::isfinite(g.y_offset) ? g.y_offset : 0.0f;
    // Each glyph gets an absolute matrix, so positions come from the shaped advances and not from
    // the font's Widths. The -1 turns y-up glyphs upright on a surface whose y grows downwards,
    // and for the same reason y offsets and advances are subtracted.
    s.content += "1 0 0 -1 ";
    detail::append_number(s.content, x + xo);
    s.content += ' ';
    detail::append_number(s.content, y - yo);
    s.content += " Tm <";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The low byte of the id is the code within the block. Id 4660 is 0x1234, so it is code 34 in
    // hex of block 18.
    s.content += kHex[(id >> 4) & 15];
    s.content += kHex[id & 15];
    s.content += "> Tj\n";
    x += std::isfinite(g.x_advance) ? g.x_advance : 0.0f;
    y -= std::isfinite(g.y_advance) ? g.y_advance : 0.0f;
  }
}

// Turns the pairs recorded by show_type3 into finished streams in use.painted. It has to run
// before write_type3, which writes plain outline or layer procedures for glyphs it doesn't find
// there.
void Document::Impl::paint_type3(Document& document) {
  for (auto& use : fonts) {
    const GlyphPainter* painter = painter_for(*this, *use.font.impl_);
    if (!painter) continue;
    std::vector<std::uint16_t> glyphs;
    // One glyph may be wanted in several colours, yet prepare gets each id once. Comparing with
    // the last id is enough because entries for the same glyph come one after another.
    for (const auto& [glyph, foreground] : use.to_paint)
      if (glyphs.empty() || glyphs.back() != glyph) glyphs.push_back(glyph);
    if (!glyphs.empty()) painter->prepare(use.font, glyphs);
    for (const auto& key : use.to_paint) {
      const auto& [glyph, foreground] = key;
      auto impl = std::make_unique<Surface::Impl>();
      impl->doc = this;
      impl->glyph = true;
      Surface surface = detail::Access::make_surface(std::move(impl));
      // Key zero carries no colour, so the painter is handed black in that case.
      const Color colour = foreground == 0 ? Color::rgb(0, 0, 0)
                                           : Color::rgb(static_cast<std::uint8_t>(foreground >> 16),
                                                        static_cast<std::uint8_t>(foreground >> 8),
                                                        static_cast<std::uint8_t>(foreground));
      painter->paint(document, use.font, glyph, colour, surface);
      auto& s = detail::Access::surface(surface);
      // The stream must be closed before its content is moved out, so that whatever closing
      // appends is part of the procedure.
      detail::close_stream(s);
      auto& made = use.painted[key];
      made.content = std::move(s.content);
      made.resources = std::move(s.resources);
    }
  }
}

void Document::Impl::write_type3(std::size_t index) {
  auto& use = fonts[index];
  const auto& f = *use.font.impl_;
  // A face that was never shown still gets its first block, so the object reserved for it is
  // written.
  if (use.blocks.empty()) type3_block(index, 0, 0);
  const float unit = 1.0f / static_cast<float>(f.upem);
  for (const auto& [key, made] : use.blocks) {
    const auto& [block, foreground] = key;
    const auto& [res, ref] = made;
    const std::size_t first = block * 256;
    const std::size_t last = std::min<std::size_t>(first + 256, use.used.size());
    // .notdef stands in the first block for glyphs the face lacks.
    std::vector<std::uint16_t> codes;
    // Codes are gathered in ascending order. The binary search, the Differences runs and the use
    // of front and back as FirstChar and LastChar all rely on that.
    if (block == 0) codes.push_back(0);
    for (std::size_t g = std::max<std::size_t>(first, 1); g < last; ++g)
      if (use.used[g]) codes.push_back(static_cast<std::uint16_t>(g - first));
    // Keeps the list non-empty, since front and back are read below.
    if (codes.empty()) codes.push_back(static_cast<std::uint16_t>(0));
    // Shared by all procedures of this font, which fill in its box, opacity states and colour
    // flag. The font dictionary reads them, so it can be written only after the loop over the
    // codes.
    detail::Type3Resources resources{*this, false, {}, false, {}};
    // What the painted procedures use, gathered: resource names are the document's.
    Resources drawn;
    bool painted_any = false;
    Dict procs;
    Array differences;
    // Starts at -2 so that code 0 isn't taken as following on from a previous code; -1 would leave
    // out the number that opens the array.
    int prev = -2;
    for (const auto code : codes) {
      const auto glyph = static_cast<std::uint16_t>(first + code);
      const Ref proc = file.alloc();
      // Looked up by glyph and colour together. The used table doesn't record colour, so a font
      // holds every used glyph of its block, including ones never painted in this font's colour;
      // those get a procedure from glyph_procedure.
      const auto painted = use.painted.find({glyph, foreground});
      if (painted != use.painted.end()) {
        std::string content;
        detail::append_number(content,
                              glyph < f.glyph_count
                                  ? static_cast<float>(hb_font_get_glyph_h_advance(f.font, glyph))
                                  : 0.0f);
        content += " 0 d0\n";
        content += painted->second.content;
        detail::widen(f, glyph, resources);
        auto& r = painted->second.resources;
        using Names = std::map<std::string, Ref> Resources::*;
        for (const Names m : {&Resources::font, &Resources::xobject, &Resources::ext_gstate,
                              &Resources::pattern, &Resources::color_space, &Resources::shading})
          (drawn.*m).insert((r.*m).begin(), (r.*m).end());
        painted_any = true;
        file.write_stream(proc, {}, content, detail::StreamData::Content);
      } else {
        file.write_stream(proc, {}, detail::glyph_procedure(f, glyph, foreground, resources),
                          detail::StreamData::Content);
      }
      procs.emplace_back(glyph_name(glyph), proc);
      // A number is written only where a run of codes breaks. Codes 0, 1 and 5 give 0 /g0 /g1 5
      // /g5.
      if (static_cast<int>(code) != prev + 1) differences.push_back(Obj{static_cast<int>(code)});
      differences.push_back(name(glyph_name(glyph)));
      prev = code;
    }
    Array widths;
    // Widths needs an entry for each code from first to last, so gaps are filled with zero. Codes
    // 0 and 3 give four entries, the middle two zero. Values are in font units, which FontMatrix
    // scales by one over the units per em.
    for (std::size_t c = codes.front(); c <= codes.back(); ++c) {
      const auto glyph = static_cast<std::uint16_t>(first + c);
      const bool shown = std::binary_search(codes.begin(), codes.end(), c);
      widths.push_back(shown && glyph < f.glyph_count
                           ? static_cast<float>(hb_font_get_glyph_h_advance(f.font, glyph))
                           : 0.0f);
    }
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    std::vector<std::uint16_t> mapped;
    for (const auto code : codes)
      if (!use.text[first + code].empty()) mapped.push_back(code);
    // A bfchar section may hold at most 100 entries, so the list is split: 230 mapped codes give
    // sections of 100, 100 and 30. Codes without text are left out.
    for (std::size_t i = 0; i < mapped.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
      cmap += std::to_string(n) + " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k) {
        detail::append_hex(cmap, std::string(1, static_cast<char>(mapped[k])));
        cmap += ' ';
        detail::append_hex(cmap, detail::utf16be(use.text[first + mapped[k]]));
        cmap += '\n';
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const Ref to_unicode = file.alloc();
    file.write_stream(to_unicode, {}, cmap, detail::StreamData::Content);
    Dict font_resources;
    // A block can mix painted glyphs with outline or layered ones. Their colour space and opacity
    // states then join the painters' resources, because the font has a single resource dictionary
    // for all its procedures.
    if (painted_any) {
      if (resources.colour) drawn.color_space["Cs"] = color_space(Color::Space::Rgb);
      drawn.ext_gstate.insert(resources.states.begin(), resources.states.end());
      font_resources = drawn.dict();
    } else {
      if (resources.colour)
        font_resources.emplace_back("ColorSpace", Dict{{"Cs", color_space(Color::Space::Rgb)}});
      if (!resources.states.empty()) {
        Dict states;
        for (const auto& [n, r] : resources.states) states.emplace_back(n, r);
        font_resources.emplace_back("ExtGState", std::move(states));
      }
    }
    // Written to the object number handed out by type3_block, which page resources have already
    // been pointing to since the text was shown.
    file.write(ref, Dict{{"Type", name("Font")},
                         {"Subtype", name("Type3")},
                         {"FontBBox", detail::rect_array(resources.box[0], resources.box[1],
                                                         resources.box[2], resources.box[3])},
                         {"FontMatrix", Array{unit, 0, 0, unit, 0, 0}},
                         {"CharProcs", std::move(procs)},
                         {"Encoding", Dict{{"Type", name("Encoding")},
                                           {"Differences", std::move(differences)}}},
                         {"FirstChar", static_cast<int>(codes.front())},
                         {"LastChar", static_cast<int>(codes.back())},
                         {"Widths", std::move(widths)},
                         {"Resources", std::move(font_resources)},
                         {"ToUnicode", to_unicode}});
  }
}

}  // namespace morvane::pdfw
