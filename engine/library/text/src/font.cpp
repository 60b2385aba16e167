#include "morvane/library/text/font.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>

#include "morvane/library/text/book.hpp"
#include "morvane/memo/memoize.hpp"
#include "tables.hpp"

namespace morvane::library::text {
namespace {

std::atomic<std::size_t> g_built{0};
std::atomic<std::size_t> g_traced{0};

void release_bytes(void* user) { delete static_cast<Bytes*>(user); }

// A HarfBuzz blob over the shared bytes, which it keeps alive without copying.
hb_blob_t* blob_of(const Bytes& data) {
  const std::string_view v = data.view();
  return hb_blob_create(v.data(), static_cast<unsigned int>(v.size()), HB_MEMORY_MODE_READONLY,
                        new Bytes(data), release_bytes);
}

}  // namespace

struct Font::Inner {
  Bytes data;
  std::uint32_t index = 0;
  FontInfo info;
  SfntFace face;
  // HarfBuzz's face over the same bytes, shared by every instance: it loads its tables
  // lazily and once, and each instance varies only its own font.
  hb_face_t* hb_face = nullptr;
  // The tables every instance's metrics start from, read once per face.
  StoredMetrics stored;

  Inner(Bytes d, std::uint32_t i, FontInfo in, SfntFace f)
      : data(std::move(d)),
        index(i),
        info(std::move(in)),
        face(std::move(f)),
        stored(StoredMetrics::read(face)) {
    hb_blob_t* blob = blob_of(data);
    hb_face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    hb_face_make_immutable(hb_face);
  }
  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;
  ~Inner() { hb_face_destroy(hb_face); }
};

struct FontInstance::Inner {
  Font font;
  FontVariations variations;
  hb_face_t* face = nullptr;  // the font's, which `font` keeps alive
  hb_font_t* hb = nullptr;
  FontMetrics metrics;
  // Computed on the first request, by one caller while concurrent ones wait.
  mutable std::once_flag math_once;
  mutable std::optional<MathConstants> math;

  Inner(Font f, FontVariations v) : font(std::move(f)), variations(std::move(v)) {}
  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;
  ~Inner() { hb_font_destroy(hb); }
};

std::optional<Font> Font::make(Bytes data, std::uint32_t index) {
  auto face = SfntFace::parse(data.view(), index);
  if (!face) return std::nullopt;
  auto info = FontInfo::from_ttf(*face);
  if (!info) return std::nullopt;
  auto inner = std::make_shared<Inner>(std::move(data), index, std::move(*info), *face);
  return Font(std::move(inner));
}

std::vector<Font> Font::iter(const Bytes& data) {
  std::vector<Font> fonts;
  const std::uint32_t count = face_count(data.view());
  for (std::uint32_t i = 0; i < count; ++i) {
    // A collection's offsets follow its header; an index past them cannot parse, nor
    // can any later one, so a header announcing billions of faces ends here.
    if (count > 1 && 12 + std::uint64_t{i} * 4 + 4 > data.size()) break;
    if (auto f = make(data, i)) fonts.push_back(std::move(*f));
  }
  return fonts;
}

const Bytes& Font::data() const { return p_->data; }
std::uint32_t Font::index() const { return p_->index; }
const FontInfo& Font::info() const { return p_->info; }
const SfntFace& Font::face() const { return p_->face; }

bool operator==(const Font& a, const Font& b) {
  if (a.p_ == b.p_) return true;
  if (a.p_->index != b.p_->index) return false;
  return a.p_->data.p == b.p_->data.p || a.p_->data.content_hash() == b.p_->data.content_hash();
}

void Font::hash(utils::StableHasher& h) const {
  h.write_u128(p_->data.content_hash());
  h.write_u32(p_->index);
}

FontInstance Font::instantiate(const FaceVariant& variant, const FontVariations& variations,
                               Abs size) const {
  // The request resolves to its coordinates in a few steps on the stack, so instances are
  // kept by those alone: a new request costs one cache miss, not one for the request and
  // another for its coordinates.
  const FontVariations all =
      FontVariations::resolve(info().axes, variant, size).chain(variations).normalized();
  return FontInstance::make(*this, all);
}

FontInstance FontInstance::make(const Font& font, const FontVariations& normalized) {
  using Inner_ = memo::Cache<FontInstance>;
  static Inner_& cache = Inner_::make();
  utils::StableHasher h;
  font.hash(h);
  h.write_u64(normalized.size());
  for (const auto& v : normalized) {
    h.write(v.tag.text());
    h.write_u32(std::bit_cast<std::uint32_t>(v.value));
  }
  return memo::memoize(cache, h.finish128(), [&]() {
    g_built.fetch_add(1, std::memory_order_relaxed);
    auto inner = std::make_shared<Inner>(font, normalized);
    inner->face = font.p_->hb_face;
    inner->hb = hb_font_create(inner->face);
    if (normalized.size() != 0) {
      // A font has few axes: the coordinates fit on the stack but for hostile lists.
      constexpr std::size_t kOnStack = 8;
      hb_variation_t on_stack[kOnStack];
      std::vector<hb_variation_t> on_heap;
      hb_variation_t* vars = on_stack;
      if (normalized.size() > kOnStack) {
        on_heap.resize(normalized.size());
        vars = on_heap.data();
      }
      for (std::size_t i = 0; i < normalized.size(); ++i)
        vars[i] = {normalized[i].tag.opentype(), normalized[i].value};
      hb_font_set_variations(inner->hb, vars, static_cast<unsigned int>(normalized.size()));
    }
    inner->metrics = metrics_of(font.p_->stored, inner->hb);
    return FontInstance(std::move(inner));
  });
}

FontInstance FontInstance::counted_apart() const {
  // The holder keeps the shared instance; the copy points at the same one, so it compares,
  // hashes and draws as the shared instance does.
  auto holder = std::make_shared<const std::shared_ptr<const Inner>>(p_);
  return FontInstance(std::shared_ptr<const Inner>(holder, p_.get()));
}

std::size_t FontInstance::built() { return g_built.load(std::memory_order_relaxed); }
std::size_t FontInstance::outlines_traced() { return g_traced.load(std::memory_order_relaxed); }

const Font& FontInstance::font() const { return p_->font; }
const FontVariations& FontInstance::variations() const { return p_->variations; }
const FontMetrics& FontInstance::metrics() const { return p_->metrics; }
hb_font_t* FontInstance::hb_font() const { return p_->hb; }
hb_face_t* FontInstance::hb_face() const { return p_->face; }

std::optional<Em> FontInstance::x_advance(std::uint16_t glyph) const {
  if (glyph >= hb_face_get_glyph_count(p_->face)) return std::nullopt;
  return Em(hb_font_get_glyph_h_advance(p_->hb, glyph) / p_->metrics.units_per_em);
}

std::optional<Em> FontInstance::y_advance(std::uint16_t glyph) const {
  if (glyph >= hb_face_get_glyph_count(p_->face)) return std::nullopt;
  // Without vertical metrics HarfBuzz makes up an advance from the ascender; the
  // engine wants none then.
  hb_blob_t* vmtx = hb_face_reference_table(p_->face, make_tag('v', 'm', 't', 'x'));
  const bool has = hb_blob_get_length(vmtx) > 0;
  hb_blob_destroy(vmtx);
  if (!has) return std::nullopt;
  // HarfBuzz's vertical advances grow downward.
  return Em(-hb_font_get_glyph_v_advance(p_->hb, glyph) / p_->metrics.units_per_em);
}

std::optional<GlyphBox> FontInstance::glyph_bbox(std::uint16_t glyph) const {
  g_traced.fetch_add(1, std::memory_order_relaxed);
  hb_glyph_extents_t e{};
  if (!hb_font_get_glyph_extents(p_->hb, glyph, &e)) return std::nullopt;
  if (e.width == 0 && e.height == 0) return std::nullopt;  // an empty glyph has no outline
  const auto clamp16 = [](std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
  };
  return GlyphBox{clamp16(e.x_bearing), clamp16(std::int64_t{e.y_bearing} + e.height),
                  clamp16(std::int64_t{e.x_bearing} + e.width), clamp16(e.y_bearing)};
}

const MathConstants& FontInstance::math() const {
  const Inner& in = *p_;
  std::call_once(in.math_once, [&] {
    in.math.emplace(compute_math_constants(in.font.face(), in.hb, in.metrics));
  });
  return *in.math;
}

std::pair<Abs, Abs> FontInstance::edges(const TopEdge& top, const BottomEdge& bottom, Abs size,
                                        const EdgeBoundsSource& bounds) const {
  const FontMetrics& m = p_->metrics;
  std::optional<std::optional<GlyphBox>> box;  // traced once per call, when asked
  const auto glyph_box = [&]() -> const std::optional<GlyphBox>& {
    if (!box) box = glyph_bbox(std::get<std::uint16_t>(bounds.v));
    return *box;
  };
  const auto units = [&](std::int16_t v) { return Em(v / m.units_per_em).at(size); };

  Abs up;
  if (const auto* len = std::get_if<EdgeLength>(&top)) {
    up = len->abs + len->em.at(size);
  } else {
    switch (std::get<TopEdgeMetric>(top)) {
      case TopEdgeMetric::Ascender:
        up = m.ascender.at(size);
        break;
      case TopEdgeMetric::CapHeight:
        up = m.cap_height.at(size);
        break;
      case TopEdgeMetric::XHeight:
        up = m.x_height.at(size);
        break;
      case TopEdgeMetric::Baseline:
        break;
      case TopEdgeMetric::Bounds:
        if (bounds.v.index() == 1) {
          if (const auto& b = glyph_box()) up = units(b->y_max);
        } else if (const auto* f = std::get_if<EdgeBoundsSource::FrameExtent>(&bounds.v)) {
          up = f->baseline.value_or(f->height);
        }
        break;
    }
  }
  Abs down;
  if (const auto* len = std::get_if<EdgeLength>(&bottom)) {
    down = -(len->abs + len->em.at(size));
  } else {
    switch (std::get<BottomEdgeMetric>(bottom)) {
      case BottomEdgeMetric::Baseline:
        break;
      case BottomEdgeMetric::Descender:
        down = -m.descender.at(size);
        break;
      case BottomEdgeMetric::Bounds:
        if (bounds.v.index() == 1) {
          if (const auto& b = glyph_box()) down = -units(b->y_min);
        } else if (const auto* f = std::get_if<EdgeBoundsSource::FrameExtent>(&bounds.v)) {
          down = f->baseline ? f->height - *f->baseline : Abs::zero();
        }
        break;
    }
  }
  return {up, down};
}

bool operator==(const FontInstance& a, const FontInstance& b) {
  return a.p_ == b.p_ || (a.p_->font == b.p_->font && a.p_->variations == b.p_->variations);
}

void FontInstance::hash(utils::StableHasher& h) const {
  p_->font.hash(h);
  h.write_u64(p_->variations.size());
  for (const auto& v : p_->variations) {
    h.write(v.tag.text());
    h.write_u32(std::bit_cast<std::uint32_t>(v.value));
  }
}

FontBook book_of(const std::vector<Font>& fonts) {
  FontBook book;
  for (const auto& f : fonts) book.push(f.info());
  return book;
}

std::vector<Font> fonts_of(const std::vector<Bytes>& files) {
  std::vector<Font> fonts;
  for (const auto& file : files) {
    for (auto& f : Font::iter(file)) fonts.push_back(std::move(f));
  }
  return fonts;
}

}  // namespace morvane::library::text
