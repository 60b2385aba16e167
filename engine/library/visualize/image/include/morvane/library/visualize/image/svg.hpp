#pragma once
// SVG images: the tree of an SVG document (plain or gzip-compressed), its text set in
// faces of the document's own font book and its linked images read from the project
// only, with the size the tree gives and a hash over the fonts it took.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/foundations/value.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/library/world.hpp"
#include "morvane/svg/svg.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library::image {

class SvgImage {
 public:
  struct Inner {
    svg::Tree tree;
    Bytes data;  // as received, still compressed for svgz
    double width = 0;
    double height = 0;
    utils::Hash128 font_hash;
  };

  // Memoised on the data, the families and the base file, and valid while every world
  // question the build asked gets the same answer. `families` are the text settings'
  // family names in order; relative references resolve against `base_file`.
  static std::expected<SvgImage, LoadError> with_fonts_images(
      const Bytes& data, const memo::Tracked<World>& world,
      const std::vector<std::string>& families, std::optional<syntax::FileId> base_file);

  const svg::Tree& tree() const { return inner_->tree; }
  const Bytes& data() const { return inner_->data; }
  double width() const { return inner_->width; }
  double height() const { return inner_->height; }
  utils::Hash128 font_hash() const { return inner_->font_hash; }
  void hash(utils::StableHasher& h) const {
    h.write_u128(data().content_hash());
    h.write_u128(font_hash());
  }
  const Inner* ptr() const { return inner_.get(); }
  friend bool operator==(const SvgImage& a, const SvgImage& b) { return a.inner_ == b.inner_; }

 private:
  explicit SvgImage(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const Inner> inner_;
};

// How many trees have been built in this process (memo hits do not count).
std::uint64_t svg_trees_built();

}  // namespace morvane::library::image
