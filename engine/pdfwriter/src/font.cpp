// Fonts: reading a face, drawing glyph runs in it, and embedding the subset as a CID font.

#include <hb-ot.h>
#include <hb-subset.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cff.hpp"
#include "morvane/parallel/pool.hpp"
#include "state.hpp"

namespace morvane::pdfw {

using namespace std::literals;
using detail::Array;
using detail::Dict;
using detail::name;
using detail::Obj;
using detail::Ref;

namespace {

constexpr hb_tag_t tag(const char (&s)[5]) { return HB_TAG(s[0], s[1], s[2], s[3]); }

// A table's bytes, read bounds-checked.
class Table {
 public:
  Table(hb_face_t* face, hb_tag_t t) : blob_(hb_face_reference_table(face, t)) {
    unsigned len = 0;
    data_ = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(blob_, &len));
    size_ = len;
  }
  ~Table() { hb_blob_destroy(blob_); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  bool has(std::size_t offset, std::size_t n) const { return data_ && offset + n <= size_; }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((data_[at] << 8) | data_[at + 1]);
  }
  std::optional<std::int16_t> i16(std::size_t at) const {
    auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return (std::uint32_t{data_[at]} << 24) | (std::uint32_t{data_[at + 1]} << 16) |
           (std::uint32_t{data_[at + 2]} << 8) | data_[at + 3];
  }
  bool present() const { return size_ > 0; }

 private:
  hb_blob_t* blob_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

void release_data(void* p) { delete static_cast<std::shared_ptr<const void>*>(p); }

std::string clean_postscript_name(std::string s) {
  std::string out;
  for (unsigned char c : s)
    if (c > 0x20 && c < 0x7F &&
        std::string_view("[](){}<>/%").find(static_cast<char>(c)) == std::string_view::npos)
      out += static_cast<char>(c);
  if (out.size() > 100) out.resize(100);
  return out;
}

// Six capital letters naming the glyph set, so different subsets of one font differ.
std::string subset_tag(const std::map<std::uint16_t, std::string>& glyphs,
                       std::string_view font_name) {
  utils::StableHasher h;
  h.write_str(font_name);
  for (const auto& [g, t] : glyphs) h.write_u16(g);
  std::uint64_t v = h.finish();
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + v % 26);
    v /= 26;
  }
  return tag;
}

void append_utf16_hex(std::string& out, std::string_view utf8) {
  detail::append_hex(out, detail::utf16be(utf8));
}

std::string to_unicode_cmap(const Font::Impl& f,
                            const std::map<std::uint16_t, std::string>& glyphs) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<std::uint16_t, const std::string*>> entries;
  for (const auto& [g, t] : glyphs)
    if (!t.empty()) entries.emplace_back(f.code(g), &t);
  std::sort(entries.begin(), entries.end());
  // At most 100 mappings per block.
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    out += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      const std::string gid{static_cast<char>(entries[k].first >> 8),
                            static_cast<char>(entries[k].first & 0xFF)};
      detail::append_hex(out, gid);
      out += ' ';
      append_utf16_hex(out, *entries[k].second);
      out += '\n';
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The face's axes, each at the last value `given` names for it (clamped to the axis's
// range) or else at its default. Values for axes the face lacks mean nothing and go.
std::vector<VariationCoordinate> pinned_axes(hb_face_t* face,
                                             const std::vector<VariationCoordinate>& given) {
  std::vector<VariationCoordinate> out;
  const unsigned count = hb_ot_var_get_axis_count(face);
  if (count == 0 || count > 1024) return out;
  std::vector<hb_ot_var_axis_info_t> infos(count);
  unsigned n = count;
  hb_ot_var_get_axis_infos(face, 0, &n, infos.data());
  infos.resize(n);
  for (const auto& a : infos) {
    VariationCoordinate c;
    hb_tag_to_string(a.tag, c.tag.data());
    const float lo = std::min(a.min_value, a.max_value), hi = std::max(a.min_value, a.max_value);
    c.value = std::clamp(a.default_value, lo, hi);
    for (const auto& g : given)
      if (g.tag == c.tag && std::isfinite(g.value)) c.value = std::clamp(g.value, lo, hi);
    // An axis listed twice in the table is pinned once.
    if (std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.tag == c.tag; }))
      out.push_back(c);
  }
  return out;
}

// An instance's PostScript name: the face's variations prefix (else its family without
// spaces and punctuation), then "_" value tag for each axis away from its default. At the
// defaults the face's own name stands.
std::string instance_name(hb_face_t* face, const std::string& own,
                          const std::vector<VariationCoordinate>& axes) {
  std::string suffix;
  unsigned count = hb_ot_var_get_axis_count(face);
  std::vector<hb_ot_var_axis_info_t> infos(std::min(count, 1024u));
  count = static_cast<unsigned>(infos.size());
  hb_ot_var_get_axis_infos(face, 0, &count, infos.data());
  for (const auto& c : axes) {
    const auto it = std::find_if(infos.begin(), infos.begin() + count, [&](const auto& a) {
      return a.tag == HB_TAG(c.tag[0], c.tag[1], c.tag[2], c.tag[3]);
    });
    if (it == infos.begin() + count || it->default_value == c.value) continue;
    char number[32];
    std::snprintf(number, sizeof number, "%.3f", static_cast<double>(c.value));
    std::string v = number;
    while (v.back() == '0') v.pop_back();
    if (v.back() == '.') v.pop_back();
    if (v == "-0") v = "0";
    suffix += "_" + v;
    for (char t : c.tag)
      if (std::isalnum(static_cast<unsigned char>(t))) suffix += t;
  }
  if (suffix.empty()) return own;
  std::string prefix;
  // Name 25 is the variations PostScript name prefix.
  for (const hb_ot_name_id_t id :
       {hb_ot_name_id_t{25}, hb_ot_name_id_t{HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY},
        hb_ot_name_id_t{HB_OT_NAME_ID_FONT_FAMILY}}) {
    char buf[128];
    unsigned len = sizeof buf;
    if (hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &len, buf) == 0) continue;
    for (char ch : std::string_view(buf, std::min<unsigned>(len, sizeof buf - 1)))
      if (std::isalnum(static_cast<unsigned char>(ch)) && static_cast<unsigned char>(ch) < 0x80)
        prefix += ch;
    if (!prefix.empty()) break;
  }
  if (prefix.empty()) prefix = own;
  // Readers take names up to 127 bytes; the subset tag and its "+" come before.
  std::string out = clean_postscript_name(prefix + suffix);
  return out.empty() ? own : out;
}

}  // namespace

namespace detail {

Subset subset_font(const Font::Impl& f, const std::map<std::uint16_t, std::string>& glyphs) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return {{}, "out of memory"};
  hb_set_t* set = hb_subset_input_glyph_set(input);
  hb_set_add(set, 0);
  for (const auto& [g, t] : glyphs)
    if (g < f.glyph_count) hb_set_add(set, g);
  // The content streams name glyphs by their ids in the whole font.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  // Layout tables serve shaping, which is done: a reader only draws glyphs.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (auto t :
       {tag("GSUB"), tag("GPOS"), tag("GDEF"), tag("BASE"), tag("JSTF"), tag("MATH"), tag("DSIG")})
    hb_set_add(drop, t);
  for (const auto& c : f.coordinates)
    hb_subset_input_pin_axis_location(input, f.face, HB_TAG(c.tag[0], c.tag[1], c.tag[2], c.tag[3]),
                                      c.value);
  hb_face_t* sub = hb_subset_or_fail(f.face, input);
  hb_subset_input_destroy(input);
  if (!sub) return {{}, "the font could not be subset"};
  hb_blob_t* blob = hb_face_reference_blob(sub);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  Subset out{std::string(data ? data : "", data ? len : 0), {}};
  hb_blob_destroy(blob);
  hb_face_destroy(sub);
  if (out.program.empty()) out.error = "the font could not be subset";
  return out;
}

}  // namespace detail

using detail::Subset;
using detail::subset_font;

namespace {

// The CFF table of an OpenType program.
std::string bare_cff(const std::string& program) {
  hb_blob_t* blob = hb_blob_create(program.data(), static_cast<unsigned>(program.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_t* table = hb_face_reference_table(face, tag("CFF "));
  unsigned len = 0;
  const char* data = hb_blob_get_data(table, &len);
  std::string out(data ? data : "", data ? len : 0);
  hb_blob_destroy(table);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

}  // namespace

namespace detail {

std::shared_ptr<const Font::Impl::Program> font_program(
    const Font::Impl& f, const std::map<std::uint16_t, std::string>& glyphs, bool deflated) {
  std::vector<std::uint16_t> ids;
  ids.reserve(glyphs.size());
  for (const auto& [g, t] : glyphs) ids.push_back(g);
  {
    std::lock_guard lock(f.programs_mutex);
    for (std::size_t i = 0; i < f.programs.size(); ++i) {
      auto kept = f.programs[i];
      if (kept->glyphs != ids || (deflated && kept->error.empty() && kept->deflated.empty()))
        continue;
      f.programs.erase(f.programs.begin() + static_cast<std::ptrdiff_t>(i));
      f.programs.insert(f.programs.begin(), kept);
      return kept;
    }
  }
  auto made = std::make_shared<Font::Impl::Program>();
  made->glyphs = std::move(ids);
  Subset subset = subset_font(f, glyphs);
  made->error = std::move(subset.error);
  if (made->error.empty()) {
    // Readers differ on whether an OpenType wrapper's charset maps CIDs; a bare CID-keyed
    // CFF program is read by its charset everywhere.
    made->program = f.cids.empty() ? std::move(subset.program) : bare_cff(subset.program);
    if (deflated) made->deflated = deflate(made->program);
  }
  std::shared_ptr<const Font::Impl::Program> out = std::move(made);
  std::lock_guard lock(f.programs_mutex);
  f.programs.insert(f.programs.begin(), out);
  if (f.programs.size() > Font::Impl::kKeptPrograms) f.programs.resize(Font::Impl::kKeptPrograms);
  return out;
}

}  // namespace detail

namespace {

float to_1000(const Font::Impl& f, float units) {
  return units * 1000.0f / static_cast<float>(f.upem);
}

}  // namespace

Font::Impl::~Impl() {
  if (font) hb_font_destroy(font);
  if (face) hb_face_destroy(face);
}

std::optional<Font> Font::from_data(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                    std::uint32_t index,
                                    std::vector<VariationCoordinate> coordinates) {
  if (!data) return std::nullopt;
  const std::span<const std::uint8_t> bytes(*data);
  return from_shared(bytes, std::move(data), index, std::move(coordinates));
}

std::optional<Font> Font::from_shared(std::span<const std::uint8_t> bytes,
                                      std::shared_ptr<const void> owner, std::uint32_t index,
                                      std::vector<VariationCoordinate> coordinates) {
  if (!owner || bytes.size() < 12 || bytes.size() > 0xFFFFFFFFu) return std::nullopt;
  auto impl = std::make_shared<Impl>();
  impl->bytes = bytes;
  impl->owner = owner;
  impl->index = index;
  auto* holder = new std::shared_ptr<const void>(std::move(owner));
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                   holder, release_data);
  if (index >= hb_face_count(blob)) {
    hb_blob_destroy(blob);
    return std::nullopt;
  }
  impl->face = hb_face_create(blob, index);
  hb_blob_destroy(blob);
  impl->glyph_count =
      static_cast<std::uint16_t>(std::min(hb_face_get_glyph_count(impl->face), 0xFFFFu));
  impl->upem = static_cast<std::uint16_t>(hb_face_get_upem(impl->face));
  if (impl->glyph_count == 0 || impl->upem < 16 || impl->upem > 16384) return std::nullopt;
  {
    const Table glyf(impl->face, tag("glyf")), loca(impl->face, tag("loca")),
        cff(impl->face, tag("CFF ")), cff2(impl->face, tag("CFF2"));
    // Of the colour tables, the first present wins: COLR (layers or paint graphs), then
    // SVG documents, then PNG strikes.
    const Table colr(impl->face, tag("COLR"));
    if (colr.present() && (hb_ot_color_has_layers(impl->face) || colr.u16(0).value_or(0) >= 1))
      impl->colour = ColorGlyphs::Colr;
    else if (hb_ot_color_has_svg(impl->face))
      impl->colour = ColorGlyphs::Svg;
    else if (hb_ot_color_has_png(impl->face))
      impl->colour = ColorGlyphs::Png;
    if (cff.present()) {
      impl->cff = true;
    } else if (!glyf.present() || !loca.present()) {
      // Bitmap-only faces have no outlines, only their colour glyphs; CFF2 ones have no
      // font program form.
      if (!cff2.present() && impl->colour == ColorGlyphs::None) return std::nullopt;
      impl->outlines = true;
    }
    if (impl->colour != ColorGlyphs::None) impl->outlines = true;
    if (impl->colour == ColorGlyphs::Colr) {
      impl->layered = true;
      const unsigned count =
          std::min(hb_ot_color_palette_get_colors(impl->face, 0, 0, nullptr, nullptr), 65536u);
      impl->palette.resize(count);
      unsigned n = count;
      hb_ot_color_palette_get_colors(impl->face, 0, 0, &n, impl->palette.data());
      impl->palette.resize(n);
      for (const auto c : impl->palette)
        impl->rgba.push_back({hb_color_get_red(c), hb_color_get_green(c), hb_color_get_blue(c),
                              hb_color_get_alpha(c)});
    }
  }
  if (impl->cff) {
    hb_blob_t* table = hb_face_reference_table(impl->face, tag("CFF "));
    unsigned len = 0;
    const auto* cff = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(table, &len));
    if (cff) impl->cids = detail::cff_cids({cff, len});
    hb_blob_destroy(table);
  }
  impl->font = hb_font_create(impl->face);
  // Every axis is pinned, to the instance's value or the default, so the embedded program
  // is one static instance: PDF readers know nothing of variations.
  const auto axes = pinned_axes(impl->face, coordinates);
  if (!axes.empty()) {
    std::vector<hb_variation_t> vars;
    for (const auto& c : axes)
      vars.push_back({HB_TAG(c.tag[0], c.tag[1], c.tag[2], c.tag[3]), c.value});
    hb_font_set_variations(impl->font, vars.data(), static_cast<unsigned>(vars.size()));
    impl->coordinates = axes;
    if (impl->cff && !impl->outlines) return std::nullopt;
  }
  if (!axes.empty() && !impl->outlines) {
    const std::map<std::uint16_t, std::string> probe{{0, {}}};
    auto s = subset_font(*impl, probe);
    if (!s.error.empty()) return std::nullopt;
    // An instance still carrying variation data was only partly made.
    hb_blob_t* b = hb_blob_create(s.program.data(), static_cast<unsigned>(s.program.size()),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* probe_face = hb_face_create(b, 0);
    hb_blob_destroy(b);
    const bool varied =
        Table(probe_face, tag("fvar")).present() || Table(probe_face, tag("gvar")).present();
    hb_face_destroy(probe_face);
    if (varied) return std::nullopt;
  }
  {
    char buf[128];
    unsigned len = sizeof buf;
    hb_ot_name_get_utf8(impl->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf);
    impl->postscript_name =
        clean_postscript_name(std::string(buf, std::min<unsigned>(len, sizeof buf)));
    if (impl->postscript_name.empty()) impl->postscript_name = "Font";
    impl->postscript_name = instance_name(impl->face, impl->postscript_name, impl->coordinates);
  }
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(impl->font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    impl->ascent = static_cast<float>(v);
  if (hb_ot_metrics_get_position(impl->font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    impl->descent = static_cast<float>(v);
  if (hb_ot_metrics_get_position(impl->font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v))
    impl->cap_height = static_cast<float>(v);
  if (hb_ot_metrics_get_position(impl->font, HB_OT_METRICS_TAG_X_HEIGHT, &v))
    impl->x_height = static_cast<float>(v);
  if (impl->cap_height <= 0) impl->cap_height = impl->ascent;
  {
    const Table head(impl->face, tag("head"));
    impl->bbox = {
        static_cast<float>(head.i16(36).value_or(0)), static_cast<float>(head.i16(38).value_or(0)),
        static_cast<float>(head.i16(40).value_or(0)), static_cast<float>(head.i16(42).value_or(0))};
    impl->italic = (head.u16(44).value_or(0) & 2) != 0;
    const Table post(impl->face, tag("post"));
    if (auto a = post.u32(4))
      impl->italic_angle = static_cast<float>(static_cast<std::int32_t>(*a)) / 65536.0f;
    impl->fixed_pitch = post.u32(12).value_or(0) != 0;
    const Table os2(impl->face, tag("OS/2"));
    impl->weight = os2.u16(4).value_or(400);
    // sFamilyClass 1-7 are the serif classes.
    const auto family_class = os2.i16(30).value_or(0) >> 8;
    impl->serif = family_class >= 1 && family_class <= 7;
    impl->italic = impl->italic || (os2.u16(62).value_or(0) & 1) != 0;
  }
  return Font(std::shared_ptr<const Impl>(std::move(impl)));
}

std::string_view Font::postscript_name() const { return impl_->postscript_name; }
std::uint16_t Font::glyph_count() const { return impl_->glyph_count; }
std::uint16_t Font::units_per_em() const { return impl_->upem; }
bool Font::is_cff() const { return impl_->cff; }
bool Font::is_type3() const { return impl_->outlines; }
ColorGlyphs Font::color_glyphs() const { return impl_->colour; }

std::span<const std::uint8_t> Font::table(std::array<char, 4> t) const {
  // A face made from bytes answers its tables as views into them, which the font keeps.
  hb_blob_t* blob = hb_face_reference_table(impl_->face, HB_TAG(t[0], t[1], t[2], t[3]));
  unsigned len = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(blob, &len));
  const auto* base = impl_->bytes.data();
  const bool inside = data != nullptr && data >= base && data + len <= base + impl_->bytes.size();
  hb_blob_destroy(blob);
  if (!inside) return {};
  return {data, len};
}

std::span<const std::array<std::uint8_t, 4>> Font::palette() const { return impl_->rgba; }

std::optional<Rect> Font::extents(std::uint16_t glyph) const {
  hb_glyph_extents_t e{};
  if (glyph >= impl_->glyph_count || !hb_font_get_glyph_extents(impl_->font, glyph, &e))
    return std::nullopt;
  if (e.width == 0 || e.height == 0) return std::nullopt;
  const float x0 = static_cast<float>(e.x_bearing), y1 = static_cast<float>(e.y_bearing);
  const float x1 = x0 + static_cast<float>(e.width), y0 = y1 + static_cast<float>(e.height);
  return Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

namespace {

// The blob's bytes, which a table the face keeps holds: the face's tables live as long as
// the face, so the view outlives the reference it came through.
std::span<const std::uint8_t> blob_bytes(hb_blob_t* blob) {
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  hb_blob_destroy(blob);
  if (data == nullptr || len == 0) return {};
  return {reinterpret_cast<const std::uint8_t*>(data), len};
}

}  // namespace

std::span<const std::uint8_t> Font::png(std::uint16_t glyph) const {
  if (glyph >= impl_->glyph_count) return {};
  // The font has no size set, which picks the largest strike.
  return blob_bytes(hb_ot_color_glyph_reference_png(impl_->font, glyph));
}

std::span<const std::uint8_t> Font::svg(std::uint16_t glyph) const {
  if (glyph >= impl_->glyph_count) return {};
  return blob_bytes(hb_ot_color_glyph_reference_svg(impl_->face, glyph));
}
float Font::advance(std::uint16_t glyph) const {
  return static_cast<float>(hb_font_get_glyph_h_advance(impl_->font, glyph));
}

std::size_t Document::Impl::use_font(const Font& font) {
  auto [it, added] = font_index.try_emplace(font.impl_.get(), fonts.size());
  if (added) {
    const std::size_t n = font.impl_->glyph_count;
    fonts.push_back({font,
                     resource_name('F'),
                     file.alloc(),
                     std::vector<std::string>(n),
                     std::vector<std::uint8_t>(n),
                     std::vector<float>(n, std::nanf("")),
                     {},
                     {},
                     {},
                     {},
                     0,
                     {},
                     0});
  }
  return it->second;
}

std::map<std::uint16_t, std::string> Document::Impl::FontUse::used_glyphs() const {
  std::map<std::uint16_t, std::string> out;
  for (std::size_t g = 0; g < used.size(); ++g)
    if (used[g]) out.emplace(static_cast<std::uint16_t>(g), text[g]);
  return out;
}

namespace {

// The bytes a literal string cannot hold as they are.
constexpr auto kEscaped = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'(', ')', '\\', '\r'}) t[c] = true;
  return t;
}();

// By the bits: std::isfinite and a compare of floats took several branches each, on
// every glyph.
[[gnu::always_inline]] inline bool finite_bits(float v) {
  return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) != 0x7F800000u;
}

// Whether a glyph moves along the line only, as nearly every glyph does: its offsets and
// rise zero (of either sign, which makes no difference, as a zero number is written 0).
[[gnu::always_inline]] inline bool moves_along(const Glyph& g) {
  return ((std::bit_cast<std::uint32_t>(g.x_offset) | std::bit_cast<std::uint32_t>(g.y_offset) |
           std::bit_cast<std::uint32_t>(g.y_advance)) &
          0x7FFFFFFFu) == 0;
}

// Inside a literal string, the glyphs from `i` on that only add their codes to it, which
// are nearly all: those the steps of show_glyphs would take through none of their
// branches, up to its last glyph (which closes the run). Their codes go into `codes`, as
// far as `room` leaves four bytes, and their advances into `pen_x`; returns the first
// glyph not taken. Out of line, where its loop has the registers to itself: inside
// show_glyphs its counts and sums went through the stack at every glyph.
[[gnu::noinline]] std::size_t add_plain_codes(std::span<const Glyph> glyphs, std::size_t i,
                                              std::span<const float> widths, const Font::Impl& f,
                                              float size, char* codes, std::size_t room,
                                              std::size_t& codes_size, float& pen_x) {
  std::size_t n = codes_size;
  float x = pen_x;
  for (; i + 1 < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    if (!moves_along(g) || !finite_bits(g.x_advance) || g.id >= widths.size() || n + 4 > room)
      break;
    const std::uint16_t code = f.code(g.id);
    // A width not read yet (NaN) fails the compare too.
    const float adjust = widths[g.id] - g.x_advance * 1000.0f / size;
    if ((kEscaped[code >> 8] | kEscaped[code & 0xFF]) || !(std::fabs(adjust) <= 0.0005f)) break;
    codes[n] = static_cast<char>(code >> 8);
    codes[n + 1] = static_cast<char>(code & 0xFF);
    n += 2;
    x += g.x_advance;
  }
  codes_size = n;
  pen_x = x;
  return i;
}

// The operators that place a run's glyphs, from its first text matrix to its last array.
// `widths` holds the document's widths read so far, per glyph id; `limits` counts the
// numbers written. Either may be null.
void show_glyphs(std::string& out, Point origin, std::span<const Glyph> glyphs, const Font& font,
                 float size, bool hex, std::vector<float>* widths, detail::Limits* limits) {
  const auto& f = detail::Access::font(font);
  // Two code bytes per glyph and an adjustment now and then: grown once per run.
  out.reserve(out.size() + glyphs.size() * 4 + 64);
  // The adjustments of a justified line repeat one value at every space: written once,
  // then copied.
  float last_adjust = std::nanf("");
  char last_text[48];
  std::size_t last_length = 0;
  float pen_x = 0, pen_y = 0;
  // Glyphs between adjustments share one string: two bytes per glyph, as hex text in
  // readable output.
  bool in_array = false, in_string = false, place = true;
  std::size_t in_array_count = 0;
  // A string's codes gather here and go into `out` together: appended glyph by glyph, the
  // copying calls cost more than the codes.
  char codes[512];
  std::size_t codes_size = 0;
  auto put_codes = [&] {
    out.append(codes, codes_size);
    codes_size = 0;
  };
  auto close_string = [&] {
    if (in_string) {
      put_codes();
      out += hex ? '>' : ')';
    }
    in_string = false;
  };
  auto close_array = [&] {
    close_string();
    if (in_array) out += "] TJ\n";
    in_array = false;
    in_array_count = 0;
  };
  // The widths read so far, by glyph id.
  float* const width_of = widths != nullptr ? widths->data() : nullptr;
  const std::size_t width_count = widths != nullptr ? widths->size() : 0;
  const std::size_t count = glyphs.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Inside a string of literal codes, the glyphs that only add their codes to it, which
    // are nearly all: those the steps below would take through none of their branches.
    if (!hex && in_string && !place && in_array_count < 4000)
      i = add_plain_codes(glyphs, i, {width_of, width_count}, f, size, codes, sizeof codes,
                          codes_size, pen_x);
    const auto& g = glyphs[i];
    // Any other glyph is taken apart as it comes.
    const bool along = moves_along(g);
    float xo = 0.0f, yo = 0.0f, ya = 0.0f;
    bool offset = false;
    if (!along) [[unlikely]] {
      xo = std::isfinite(g.x_offset) ? g.x_offset : 0.0f;
      yo = std::isfinite(g.y_offset) ? g.y_offset : 0.0f;
      ya = std::isfinite(g.y_advance) ? g.y_advance : 0.0f;
      offset = xo != 0.0f || yo != 0.0f;
    }
    const float xa = finite_bits(g.x_advance) ? g.x_advance : 0.0f;
    // TJ arrays stay well inside the 8,191 elements old readers take.
    if (place || offset || in_array_count >= 4000) [[unlikely]] {
      close_array();
      out += "1 0 0 -1 ";
      detail::append_number(out, origin.x + pen_x + xo);
      if (limits != nullptr) limits->number(origin.x + pen_x + xo);
      out += ' ';
      detail::append_number(out, origin.y + pen_y - yo);
      if (limits != nullptr) limits->number(origin.y + pen_y - yo);
      out += " Tm\n";
      place = false;
    }
    if (!in_array) [[unlikely]] {
      out += '[';
      in_array = true;
    }
    if (!in_string) [[unlikely]] {
      out += hex ? '<' : '(';
      in_string = true;
      ++in_array_count;
    }
    // Identity-H codes are CIDs: the glyph ids, or a CID-keyed program's own CIDs.
    const std::uint16_t code = f.code(g.id);
    // Four bytes at most per glyph.
    if (codes_size + 4 > sizeof codes) [[unlikely]]
      put_codes();
    char* const bytes = codes + codes_size;
    if (hex) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      bytes[0] = kHex[code >> 12];
      bytes[1] = kHex[(code >> 8) & 15];
      bytes[2] = kHex[(code >> 4) & 15];
      bytes[3] = kHex[code & 15];
      codes_size += 4;
    } else if (!kEscaped[code >> 8] && !kEscaped[code & 0xFF]) [[likely]] {
      bytes[0] = static_cast<char>(code >> 8);
      bytes[1] = static_cast<char>(code & 0xFF);
      codes_size += 2;
    } else {
      std::size_t n = 0;
      for (const auto byte : {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}) {
        // A bare CR would be read as LF: it goes as its escape.
        if (kEscaped[static_cast<unsigned char>(byte)]) bytes[n++] = '\\';
        bytes[n++] = byte == '\r' ? 'r' : byte;
      }
      codes_size += n;
    }
    pen_x += xa;
    if (!along) pen_y -= ya;
    const bool next_plain = i + 1 < count && (along || (ya == 0.0f && !offset));
    if (next_plain) {
      // The reader moves by the glyph's width from /W; the difference to the advance
      // the run gives goes into the array, in thousandths of the size.
      float missing = std::nanf("");
      float& width = g.id < width_count ? width_of[g.id] : missing;
      if (std::isnan(width)) [[unlikely]]
        width = to_1000(f, font.advance(g.id));
      const float adjust = width - xa * 1000.0f / size;
      if (std::fabs(adjust) > 0.0005f) {
        close_string();
        if (adjust == last_adjust) {
          out.append(last_text, last_length);
        } else {
          const std::size_t at = out.size();
          detail::append_number(out, adjust);
          if (out.size() - at <= sizeof last_text) {
            last_length = out.copy(last_text, sizeof last_text, at);
            last_adjust = adjust;
          }
        }
        if (limits != nullptr) limits->number(adjust);
        ++in_array_count;
      }
    } else {
      place = true;
    }
  }
  close_array();
}

}  // namespace

namespace {

// The uses, glyph count and right edge of a run, as ShownGlyphs keeps them.
void describe_run(ShownGlyphs& out, Point origin, std::span<const Glyph> glyphs,
                  std::size_t glyph_count, std::string_view text) {
  out.right = origin.x;
  for (const auto& g : glyphs) out.right += std::isfinite(g.x_advance) ? g.x_advance : 0.0f;
  out.glyph_count = glyph_count;
  // Pairs met so far, in an open-addressed table of the thread's: a run is short, and a
  // node per pair cost more than the rest of describing it. No key is 0 (no glyph is).
  thread_local std::vector<std::uint64_t> seen;
  std::size_t slots = 16;
  while (slots < glyphs.size() * 2) slots *= 2;
  seen.assign(slots, 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    if (g.id == 0 || g.id >= glyph_count) {
      out.glyph_count = 0;
      out.uses.clear();
      return;
    }
    const std::size_t start = std::min<std::size_t>(g.text_start, text.size());
    const std::size_t end = std::clamp<std::size_t>(g.text_end, start, text.size());
    const bool first =
        i == 0 || glyphs[i - 1].text_start != g.text_start || glyphs[i - 1].text_end != g.text_end;
    ShownGlyphs::Use u{g.id, 0, 0};
    if (first) {
      u.start = static_cast<std::uint16_t>(start);
      u.end = static_cast<std::uint16_t>(end);
    }
    // A pair is its glyph and the bytes of its text, not where they stand: a line shows
    // each letter many times, and drawing the same glyph for the same text again changes
    // nothing. Texts too long to go into the key are told apart by their place.
    const std::size_t length = std::size_t{u.end} - std::min(u.start, u.end);
    std::uint64_t key = u.glyph;
    if (length <= 5) {
      key |= std::uint64_t{length} << 16;
      for (std::size_t b = 0; b < length; ++b)
        key |= std::uint64_t{static_cast<unsigned char>(text[u.start + b])} << (19 + 8 * b);
    } else {
      key |=
          (std::uint64_t{u.start} << 16) | (std::uint64_t{u.end} << 32) | (std::uint64_t{1} << 63);
    }
    std::size_t at = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 32) & (slots - 1);
    while (seen[at] != 0 && seen[at] != key) at = (at + 1) & (slots - 1);
    if (seen[at] == key) continue;
    seen[at] = key;
    out.uses.push_back(u);
  }
}

}  // namespace

namespace {

// A glyph's text against the text it is shown for again: mostly one character, which a
// call to compare the bytes costs many times over.
[[gnu::always_inline]] inline bool same_text(const std::string& seen, std::string_view t) {
  const std::size_t n = t.size();
  if (seen.size() != n) return false;
  if (n == 0) return true;
  return seen[0] == t[0] && (n == 1 || std::memcmp(seen.data() + 1, t.data() + 1, n - 1) == 0);
}

// The glyphs from the first on that were shown before for the same text as now, so that
// showing them changes nothing: how many. A glyph's text is its range's when the glyph
// before has another range, else none.
[[gnu::noinline]] std::size_t shown_before(std::span<const Glyph> glyphs, std::string_view text,
                                           std::span<const std::uint8_t> used,
                                           const std::string* texts) {
  // Wider than any range: stands before the first.
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::uint64_t before = kNone;
  std::size_t i = 0;
  for (; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    if (g.id == 0 || g.id >= used.size() || !used[g.id]) break;
    const std::uint64_t range = g.text_start | (std::uint64_t{g.text_end} << 16);
    const std::string& seen = texts[g.id];
    if (range == before) {
      if (!seen.empty()) break;
    } else {
      const std::size_t start = std::min<std::size_t>(g.text_start, text.size());
      const std::size_t end = std::clamp<std::size_t>(g.text_end, start, text.size());
      if (!same_text(seen, std::string_view(text.data() + start, end - start))) break;
    }
    before = range;
  }
  return i;
}

}  // namespace

ShownGlyphs glyph_operators(Point origin, std::span<const Glyph> glyphs, const Font& font,
                            std::string_view text, float size, bool readable) {
  ShownGlyphs out;
  if (detail::Access::has_font(font) && !glyphs.empty() && size > 0 && std::isfinite(size)) {
    // The widths of the last font this thread described runs in, read once per glyph.
    thread_local std::optional<Font> last;
    thread_local std::vector<float> widths;
    const auto& f = detail::Access::font(font);
    if (!last || !detail::Access::has_font(*last) || &detail::Access::font(*last) != &f) {
      last = font;
      widths.assign(f.glyph_count, std::nanf(""));
    }
    show_glyphs(out.operators, origin, glyphs, font, size, readable, &widths, nullptr);
    describe_run(out, origin, glyphs, detail::Access::font(font).glyph_count, text);
  }
  return out;
}

bool Surface::shows_kept(const Font& font, const ShownGlyphs& shown) const {
  // The conditions under which draw_glyphs reads neither the glyphs' ids, for their
  // uses, nor their advances and offsets, for the operators: a font of outlines makes
  // its glyphs as they come, and counted limits are counted by writing the operators.
  return font.impl_ && !font.impl_->outlines && !impl_->doc->file.limits().check &&
         shown.glyph_count != 0 && shown.glyph_count == font.impl_->glyph_count;
}

namespace {
// Whether a run given without glyphs is drawn from what `shown` keeps; out of line, so
// that the drawing of runs given their glyphs keeps its registers for its loops.
[[gnu::noinline]] bool shows_alone(const Surface& surface, const Font& font,
                                   const std::shared_ptr<const ShownGlyphs>* shown) {
  return shown != nullptr && *shown && surface.shows_kept(font, **shown);
}
}  // namespace

void Surface::draw_glyphs(Point origin, std::span<const Glyph> glyphs, const Font& font,
                          std::string_view text, float size,
                          std::shared_ptr<const ShownGlyphs>* shown) {
  auto& s = *impl_;
  if (!font.impl_ || !(size > 0) || !std::isfinite(size)) return;
  // The drawing, written once and made twice: runs given their glyphs, nearly all, are
  // compiled knowing there are some, which their loops are the faster for.
  const auto draw = [&]() __attribute__((always_inline)) {
    auto& doc = *s.doc;
    const auto index = doc.use_font(font);
    auto& use = doc.fonts[index];
    const bool type3 = font.impl_->outlines;
    if (type3) {
      // Its block fonts are made as glyphs come: a record could not name them in advance.
      doc.spoil_recording();
      shown = nullptr;
    } else if (s.listed_font != index) {
      s.resources.font[use.res_name] = use.type0;
      s.listed_font = index;
    }
    // While the page is recorded: which of this font's glyphs the page mapped already.
    std::vector<std::uint8_t>* touched = nullptr;
    if (doc.recording) {
      doc.note_font(index);
      touched = doc.touched_glyphs(index);
    }
    auto& limits = doc.file.limits();
    // Kept operators stand for the loop that writes them, limits aside: those are counted
    // by it.
    if (shown != nullptr && limits.check) shown = nullptr;
    const ShownGlyphs* kept = shown != nullptr ? shown->get() : nullptr;

    // Each cluster's text goes to its first glyph. A glyph already standing for other text
    // cannot say both through ToUnicode: the run then carries its text as ActualText.
    bool conflict = false;
    if (kept != nullptr && kept->glyph_count != 0 && kept->glyph_count == use.used.size()) {
      // The same steps over each pair once: a pair met again changes nothing.
      for (const auto& u : kept->uses) {
        const std::size_t start = std::min<std::size_t>(u.start, text.size());
        const std::size_t end = std::clamp<std::size_t>(u.end, start, text.size());
        const std::string_view t(text.data() + start, end - start);
        if (touched != nullptr && u.glyph < touched->size() && !(*touched)[u.glyph])
          doc.note_glyph(index, u.glyph, t);
        if (!use.used[u.glyph]) {
          use.used[u.glyph] = true;
          use.text[u.glyph] = t;
        } else if (!same_text(use.text[u.glyph], t)) {
          conflict = true;
        }
      }
    } else {
      // Read once for the run: each of its glyphs is looked up in them.
      const std::size_t glyph_count = use.used.size(), text_size = text.size();
      std::uint8_t* const used = use.used.data();
      std::string* const texts = use.text.data();
      // Nothing to note while the page is recorded: the glyphs shown before for the same
      // text, nearly all, are passed over at once.
      std::size_t i = touched == nullptr ? shown_before(glyphs, text, use.used, texts) : 0;
      for (; i < glyphs.size(); ++i) {
        const auto& g = glyphs[i];
        const std::size_t start = std::min<std::size_t>(g.text_start, text_size);
        const std::size_t end = std::clamp<std::size_t>(g.text_end, start, text_size);
        const bool first = i == 0 || glyphs[i - 1].text_start != g.text_start ||
                           glyphs[i - 1].text_end != g.text_end;
        const std::string_view t =
            first ? std::string_view(text.data() + start, end - start) : std::string_view{};
        if (g.id == 0 || g.id >= glyph_count) [[unlikely]]
          doc.flag({.kind = ViolationKind::NotdefGlyph,
                    .location = s.location,
                    .text = std::string(text.substr(start, end - start)),
                    .font = font});
        if (touched != nullptr && g.id < touched->size() && !(*touched)[g.id])
          doc.note_glyph(index, g.id, t);
        if (g.id >= glyph_count) [[unlikely]] {
          // A glyph the font lacks shows as .notdef and can carry no mapping of its own.
          conflict = conflict || !t.empty();
        } else if (!used[g.id]) [[unlikely]] {
          used[g.id] = true;
          texts[g.id] = t;
        } else if (!same_text(texts[g.id], t)) {
          conflict = true;
        }
      }
    }

    float right = origin.x;
    if (kept != nullptr) {
      right = kept->right;
    } else {
      for (const auto& g : glyphs) right += finite_bits(g.x_advance) ? g.x_advance : 0.0f;
    }
    const Rect bounds{std::min(origin.x, right), origin.y - size, std::max(origin.x, right),
                      origin.y + size * 0.3f};
    const bool fill = s.fill != nullptr;
    const bool stroke = s.stroke && s.stroke->width > 0 && std::isfinite(s.stroke->width);
    const bool scoped = detail::has_mask(s);
    if (scoped) detail::open_level(s);
    if (fill) detail::set_paint(s, s.fill->paint, false, bounds, s.fill_state);
    if (stroke) detail::set_paint(s, s.stroke->paint, true, bounds, s.stroke_state);
    detail::set_opacity(s, fill ? s.fill->opacity : 1.0f, stroke ? s.stroke->opacity : 1.0f);
    if (stroke) detail::set_line(s, *s.stroke);

    if (conflict) {
      s.content += "/Span <</ActualText "sv;
      detail::append_hex(s.content, "\xFE\xFF" + detail::utf16be(text));
      s.content += ">> BDC\n"sv;
    }
    s.content += "BT\n"sv;
    if (!type3) {
      const auto same_size = [size](float made) {
        return std::bit_cast<std::uint32_t>(made) == std::bit_cast<std::uint32_t>(size);
      };
      if (!use.size_op.empty() && !same_size(use.size_op_size) && !use.other_size_op.empty() &&
          same_size(use.other_size_op_size)) {
        use.size_op.swap(use.other_size_op);
        std::swap(use.size_op_size, use.other_size_op_size);
      }
      if (use.size_op.empty() || !same_size(use.size_op_size)) {
        use.other_size_op.swap(use.size_op);
        use.other_size_op_size = use.size_op_size;
        use.size_op.clear();
        detail::append_name(use.size_op, use.res_name);
        use.size_op += ' ';
        detail::append_number(use.size_op, size);
        use.size_op += " Tf\n"sv;
        use.size_op_size = size;
      }
      s.content += use.size_op;
    }
    const int mode = fill && stroke ? 2 : stroke ? 1 : fill ? 0 : 3;
    if (mode != 0) s.content += std::to_string(mode) + " Tr\n";

    if (type3) {
      detail::show_type3(s, index, origin, glyphs, size);
    } else if (kept != nullptr) {
      s.content += kept->operators;
    } else {
      const std::size_t ops_start = s.content.size();
      show_glyphs(s.content, origin, glyphs, font, size, doc.file.readable(), &use.width, &limits);
      if (shown != nullptr) {
        auto made = std::make_shared<ShownGlyphs>();
        made->operators = s.content.substr(ops_start);
        describe_run(*made, origin, glyphs, use.used.size(), text);
        *shown = std::move(made);
      }
    }
    s.content += "ET\n"sv;
    if (mode != 0) s.content += "0 Tr\n"sv;
    if (conflict) s.content += "EMC\n"sv;
    if (scoped) pop_transform();
  };
  if (!glyphs.empty()) {
    draw();
  } else if (shows_alone(*this, font, shown)) {
    draw();
  }
}

void Document::Impl::write_fonts() {
  // Compressed here, on the workers, unless the file keeps its streams readable.
  const bool deflated = file.compress() && !file.readable();
  auto programs = parallel::Pool::global().map(fonts.size(), [&](std::size_t i) {
    if (fonts[i].font.impl_->outlines) return std::shared_ptr<const Font::Impl::Program>{};
    return detail::font_program(*fonts[i].font.impl_, fonts[i].used_glyphs(), deflated);
  });
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    auto& use = fonts[i];
    const auto& f = *use.font.impl_;
    if (f.outlines) {
      write_type3(i);
      continue;
    }
    const Font::Impl::Program& made = *programs[i];
    if (!made.error.empty()) {
      fail({.kind = ErrorKind::Font, .message = made.error, .font = use.font});
      continue;
    }
    if (f.cff && settings.conformance.version() < PdfVersion::Pdf16) {
      fail({.kind = ErrorKind::Font,
            .message = "CFF fonts need PDF 1.6 or later",
            .font = use.font});
      continue;
    }
    const auto glyphs = use.used_glyphs();
    const std::string base = subset_tag(glyphs, f.postscript_name) + "+" + f.postscript_name;
    const Ref program = file.alloc(), descriptor = file.alloc(), cid = file.alloc(),
              cmap = file.alloc();
    Dict program_dict;
    if (!f.cids.empty()) {
      program_dict.emplace_back("Subtype", name("CIDFontType0C"));
    } else if (f.cff) {
      program_dict.emplace_back("Subtype", name("OpenType"));
    } else {
      program_dict.emplace_back("Length1", made.program.size());
    }
    if (deflated) {
      file.write_deflated(program, std::move(program_dict), made.deflated);
    } else {
      file.write_stream(program, std::move(program_dict), made.program, detail::StreamData::Binary);
    }

    int flags = 4;  // symbolic: glyphs are chosen by id, not by a standard encoding
    if (f.fixed_pitch) flags |= 1;
    if (f.serif) flags |= 2;
    if (f.italic || f.italic_angle != 0) flags |= 64;
    const float stem_v =
        10.0f + 220.0f * static_cast<float>(std::clamp(f.weight, 50, 950) - 50) / 900.0f;
    file.write(descriptor,
               Dict{{"Type", name("FontDescriptor")},
                    {"FontName", name(base)},
                    {"Flags", flags},
                    {"FontBBox", detail::rect_array(to_1000(f, f.bbox[0]), to_1000(f, f.bbox[1]),
                                                    to_1000(f, f.bbox[2]), to_1000(f, f.bbox[3]))},
                    {"ItalicAngle", f.italic_angle},
                    {"Ascent", to_1000(f, f.ascent)},
                    {"Descent", to_1000(f, f.descent)},
                    {"CapHeight", to_1000(f, f.cap_height)},
                    {"XHeight", to_1000(f, f.x_height)},
                    {"StemV", std::round(stem_v)},
                    {f.cff ? "FontFile3" : "FontFile2", program}});

    // Widths of the glyphs used by CID, runs of consecutive CIDs sharing one array.
    std::vector<std::pair<std::uint16_t, float>> by_code;
    for (const auto& [g, t] : glyphs)
      by_code.emplace_back(f.code(g), to_1000(f, use.font.advance(g)));
    std::sort(by_code.begin(), by_code.end());
    Array widths;
    Array run;
    int prev = -2;
    for (const auto& [code, width] : by_code) {
      if (static_cast<int>(code) == prev) continue;
      if (static_cast<int>(code) != prev + 1) {
        if (!run.empty()) widths.push_back(std::move(run));
        run = Array{};
        widths.push_back(Obj{static_cast<int>(code)});
      }
      run.push_back(width);
      prev = code;
    }
    if (!run.empty()) widths.push_back(std::move(run));
    Dict cid_dict{{"Type", name("Font")},
                  {"Subtype", name(f.cff ? "CIDFontType0" : "CIDFontType2")},
                  {"BaseFont", name(base)},
                  {"CIDSystemInfo", Dict{{"Registry", detail::str("Adobe")},
                                         {"Ordering", detail::str("Identity")},
                                         {"Supplement", 0}}},
                  {"FontDescriptor", descriptor},
                  {"DW", 0},
                  {"W", std::move(widths)}};
    if (!f.cff) cid_dict.emplace_back("CIDToGIDMap", name("Identity"));
    file.write(cid, std::move(cid_dict));
    file.write_stream(cmap, {}, to_unicode_cmap(f, glyphs), detail::StreamData::Content);
    file.write(use.type0, Dict{{"Type", name("Font")},
                               {"Subtype", name("Type0")},
                               {"BaseFont", name(base)},
                               {"Encoding", name("Identity-H")},
                               {"DescendantFonts", Array{cid}},
                               {"ToUnicode", cmap}});
  }
}

}  // namespace morvane::pdfw
