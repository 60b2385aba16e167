// Type 3 fonts: faces with no PDF font program form (CFF2) drawn as glyph procedures from
// HarfBuzz's outlines at the instance's coordinates. Glyph id g is code g % 256 of the
// font for block g / 256, so a run's content depends on nothing the document saw before.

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

struct Outline {
  std::string path;
  std::size_t numbers = 0;
  // A glyph past this many numbers is cut off: a face's charstrings are its own input.
  static constexpr std::size_t kMaxNumbers = 1u << 20;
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

void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x1, float y1, float x2,
              float y2, float x, float y, void*) {
  auto& o = *static_cast<Outline*>(data);
  if (o.full()) return;
  o.point(x1, y1);
  o.point(x2, y2);
  o.point(x, y);
  o.path += "c\n";
}

void quadratic_to(hb_draw_funcs_t* f, void* data, hb_draw_state_t* st, float cx, float cy, float x,
                  float y, void* u) {
  // The cubic through the same points: each control point two thirds of the way to the
  // quadratic's.
  const float x0 = st->current_x, y0 = st->current_y;
  cubic_to(f, data, st, x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0),
           x + 2.0f / 3.0f * (cx - x), y + 2.0f / 3.0f * (cy - y), x, y, u);
}

void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  auto& o = *static_cast<Outline*>(data);
  if (!o.full()) o.path += "h\n";
}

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

std::string glyph_name(std::uint16_t glyph) { return "g" + std::to_string(glyph); }

}  // namespace

namespace detail {

// The glyph's procedure in font units: its advance and box (`d1`: the fill comes from the
// text's), then its outline filled by the nonzero rule.
std::string glyph_procedure(const Font::Impl& f, std::uint16_t glyph) {
  Outline o;
  if (glyph < f.glyph_count) hb_font_get_glyph_shape(f.font, glyph, draw_funcs(), &o);
  hb_glyph_extents_t e{};
  const bool boxed = glyph < f.glyph_count && hb_font_get_glyph_extents(f.font, glyph, &e);
  std::string out;
  detail::append_number(out, glyph < f.glyph_count
                                 ? static_cast<float>(hb_font_get_glyph_h_advance(f.font, glyph))
                                 : 0.0f);
  out += " 0 ";
  if (boxed) {
    const float x0 = static_cast<float>(e.x_bearing), y0 = static_cast<float>(e.y_bearing);
    const float x1 = x0 + static_cast<float>(e.width), y1 = y0 + static_cast<float>(e.height);
    for (float v : {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}) {
      detail::append_number(out, v);
      out += ' ';
    }
  } else {
    out += "0 0 0 0 ";
  }
  out += "d1\n";
  if (!o.path.empty()) {
    out += o.path;
    out += "f\n";
  }
  return out;
}

}  // namespace detail

std::pair<std::string, Ref> Document::Impl::type3_block(std::size_t index, std::size_t block) {
  auto& use = fonts[index];
  if (use.blocks.size() <= block) use.blocks.resize(block + 1);
  auto& b = use.blocks[block];
  if (!b) {
    // Block 0 is the font's own resource: it is always written.
    b = block == 0 ? std::pair{use.res_name, use.type0}
                   : std::pair{resource_name('F'), file.alloc()};
  }
  return *b;
}

void detail::show_type3(Surface::Impl& s, std::size_t index, Point origin,
                        std::span<const Glyph> glyphs, float size) {
  auto& doc = *s.doc;
  const auto& f = detail::Access::font(doc.fonts[index].font);
  std::size_t current = SIZE_MAX;
  float x = origin.x, y = origin.y;
  for (const auto& g : glyphs) {
    const std::uint16_t id = g.id < f.glyph_count ? g.id : 0;
    const std::size_t block = id / 256;
    const auto [res, ref] = doc.type3_block(index, block);
    s.resources.font[res] = ref;
    if (block != current) {
      detail::append_name(s.content, res);
      s.content += ' ';
      detail::append_number(s.content, size);
      s.content += " Tf\n";
      current = block;
    }
    const float xo = std::isfinite(g.x_offset) ? g.x_offset : 0.0f;
    const float yo = std::isfinite(g.y_offset) ? g.y_offset : 0.0f;
    s.content += "1 0 0 -1 ";
    detail::append_number(s.content, x + xo);
    s.content += ' ';
    detail::append_number(s.content, y - yo);
    s.content += " Tm <";
    static constexpr char kHex[] = "0123456789ABCDEF";
    s.content += kHex[(id >> 4) & 15];
    s.content += kHex[id & 15];
    s.content += "> Tj\n";
    x += std::isfinite(g.x_advance) ? g.x_advance : 0.0f;
    y -= std::isfinite(g.y_advance) ? g.y_advance : 0.0f;
  }
}

void Document::Impl::write_type3(std::size_t index) {
  auto& use = fonts[index];
  const auto& f = *use.font.impl_;
  type3_block(index, 0);
  const float unit = 1.0f / static_cast<float>(f.upem);
  for (std::size_t block = 0; block < use.blocks.size(); ++block) {
    if (!use.blocks[block]) continue;
    const auto& [res, ref] = *use.blocks[block];
    const std::size_t first = block * 256;
    const std::size_t last = std::min<std::size_t>(first + 256, use.used.size());
    // .notdef stands in the first block for glyphs the face lacks.
    std::vector<std::uint16_t> codes;
    if (block == 0) codes.push_back(0);
    for (std::size_t g = std::max<std::size_t>(first, 1); g < last; ++g)
      if (use.used[g]) codes.push_back(static_cast<std::uint16_t>(g - first));
    if (codes.empty()) codes.push_back(static_cast<std::uint16_t>(0));
    Dict procs;
    Array differences;
    int prev = -2;
    for (const auto code : codes) {
      const auto glyph = static_cast<std::uint16_t>(first + code);
      const Ref proc = file.alloc();
      file.write_stream(proc, {}, detail::glyph_procedure(f, glyph), detail::StreamData::Content);
      procs.emplace_back(glyph_name(glyph), proc);
      if (static_cast<int>(code) != prev + 1) differences.push_back(Obj{static_cast<int>(code)});
      differences.push_back(name(glyph_name(glyph)));
      prev = code;
    }
    Array widths;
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
    file.write(ref,
               Dict{{"Type", name("Font")},
                    {"Subtype", name("Type3")},
                    {"FontBBox", detail::rect_array(f.bbox[0], f.bbox[1], f.bbox[2], f.bbox[3])},
                    {"FontMatrix", Array{unit, 0, 0, unit, 0, 0}},
                    {"CharProcs", std::move(procs)},
                    {"Encoding",
                     Dict{{"Type", name("Encoding")}, {"Differences", std::move(differences)}}},
                    {"FirstChar", static_cast<int>(codes.front())},
                    {"LastChar", static_cast<int>(codes.back())},
                    {"Widths", std::move(widths)},
                    {"Resources", Dict{}},
                    {"ToUnicode", to_unicode}});
  }
}

}  // namespace morvane::pdfw
