#pragma once
// The image handle: one decoded image of any kind with its alternative text and its
// scaling, shared and hashed once. Equal inputs give the very same handle, so whatever
// keys on it treats them as one image.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "morvane/library/visualize/image/format.hpp"
#include "morvane/library/visualize/image/pdf.hpp"
#include "morvane/library/visualize/image/raster.hpp"
#include "morvane/library/visualize/image/svg.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/shared_string.hpp"

namespace morvane::library::image {

// Raster, SVG or a PDF page; the variant index enters the hash.
struct ImageKind {
  std::variant<RasterImage, SvgImage, PdfImage> v;
  void hash(utils::StableHasher& h) const;
  friend bool operator==(const ImageKind&, const ImageKind&) = default;
};

struct ImageInner {
  ImageKind kind;
  std::optional<utils::SharedString> alt;
  Smart<ImageScaling> scaling;
  void hash(utils::StableHasher& h) const;
};

class Image {
 public:
  // Memoised; never fails.
  static Image new_impl(ImageKind kind, std::optional<utils::SharedString> alt,
                        Smart<ImageScaling> scaling);

  std::optional<std::string_view> alt() const;
  const Smart<ImageScaling>& scaling() const { return inner_->get().scaling; }
  const ImageKind& kind() const { return inner_->get().kind; }
  ImageFormat format() const;
  double width() const;
  double height() const;
  // What sizing uses: a raster image's own resolution (none: callers take 72), 96 for
  // SVG, 72 for a PDF page.
  std::optional<double> dpi() const;
  std::string debug() const;
  utils::Hash128 hash128() const { return inner_->hash128(); }
  void hash(utils::StableHasher& h) const { h.write_u128(hash128()); }
  const void* ptr() const { return inner_.get(); }
  friend bool operator==(const Image& a, const Image& b) { return a.inner_ == b.inner_; }

 private:
  explicit Image(std::shared_ptr<const utils::LazyHash<ImageInner>> inner)
      : inner_(std::move(inner)) {}
  std::shared_ptr<const utils::LazyHash<ImageInner>> inner_;
};

// How many handles have been built in this process (memo hits do not count).
std::uint64_t image_handles_built();

}  // namespace morvane::library::image
