#pragma once
// A face of a font file held in memory, and its instances: the face at a set of
// variation coordinates, with HarfBuzz's face and font for shaping and the metrics
// measured on the varied face.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/abs.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/metrics.hpp"
#include "morvane/library/text/sfnt.hpp"
#include "morvane/library/text/variations.hpp"

struct hb_face_t;
struct hb_font_t;

namespace morvane::library::text {

class FontInstance;

class Font {
 public:
  // Nothing when the face cannot be used: no OpenType face at that index, or one
  // that names no family.
  static std::optional<Font> make(Bytes data, std::uint32_t index);
  // Every usable face of a file or collection, in index order.
  static std::vector<Font> iter(const Bytes& data);

  const Bytes& data() const;
  std::uint32_t index() const;
  const FontInfo& info() const;
  const SfntFace& face() const;

  // The instance at the variant's automatic coordinates followed by `variations`
  // (which win per axis); the same arguments give the same shared instance.
  FontInstance instantiate(const FaceVariant& variant, const FontVariations& variations,
                           Abs size) const;

  friend bool operator==(const Font& a, const Font& b);
  void hash(utils::StableHasher& h) const;

 private:
  struct Inner;
  explicit Font(std::shared_ptr<const Inner> p) : p_(std::move(p)) {}
  std::shared_ptr<const Inner> p_;
  friend class FontInstance;
};

// The book of a list of fonts: info i is font i.
class FontBook;
FontBook book_of(const std::vector<Font>& fonts);
// The fonts of several files, each file's faces in order.
std::vector<Font> fonts_of(const std::vector<Bytes>& files);

// Where the bounds edge takes its extent from.
struct EdgeBoundsSource {
  struct FrameExtent {
    Abs height;
    std::optional<Abs> baseline;
  };
  std::variant<std::monostate, std::uint16_t, FrameExtent> v;  // Zero, Glyph, Frame
};

// A text element's top and bottom edge: a length (abs + em) or a named font metric.
enum class TopEdgeMetric : std::uint8_t { Ascender, CapHeight, XHeight, Baseline, Bounds };
enum class BottomEdgeMetric : std::uint8_t { Baseline, Descender, Bounds };
struct EdgeLength {
  Abs abs;
  Em em;
  friend bool operator==(EdgeLength a, EdgeLength b) {
    return a.abs == b.abs && a.em.get() == b.em.get();
  }
};
using TopEdge = std::variant<TopEdgeMetric, EdgeLength>;
using BottomEdge = std::variant<BottomEdgeMetric, EdgeLength>;

struct GlyphBox {
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

class FontInstance {
 public:
  const Font& font() const;
  const FontVariations& variations() const;
  const FontMetrics& metrics() const;
  hb_font_t* hb_font() const;
  hb_face_t* hb_face() const;

  std::optional<Em> x_advance(std::uint16_t glyph) const;
  std::optional<Em> y_advance(std::uint16_t glyph) const;
  // The outline's box in font units, nothing for a glyph without outline.
  std::optional<GlyphBox> glyph_bbox(std::uint16_t glyph) const;
  const MathConstants& math() const;
  // Distances of the top edge above and the bottom edge below the baseline.
  std::pair<Abs, Abs> edges(const TopEdge& top, const BottomEdge& bottom, Abs font_size,
                            const EdgeBoundsSource& bounds) const;

  friend bool operator==(const FontInstance& a, const FontInstance& b);
  void hash(utils::StableHasher& h) const;

  // The instance for a font and normalised coordinates; shared per distinct pair.
  static FontInstance make(const Font& font, const FontVariations& normalized);
  // This instance under a reference count of its own: every glyph a shaper makes holds its
  // font, and copies taken from this one on one thread count there instead of on the
  // counter that all threads' copies of the shared instance fight over.
  FontInstance counted_apart() const;
  // How many HarfBuzz instances were built in this process; for tests of the caches.
  static std::size_t built();
  static std::size_t outlines_traced();

 private:
  struct Inner;
  explicit FontInstance(std::shared_ptr<const Inner> p) : p_(std::move(p)) {}
  std::shared_ptr<const Inner> p_;
};

}  // namespace morvane::library::text
