#pragma once
// The state of one conversion from the document to the tree: the chain of elements
// being converted (a `use` stands between its content and the element's own parents, so
// properties inherit through it), the viewport for percentages, the element budget, and
// the paint servers, clips and masks already made.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dom.hpp"
#include "values.hpp"

namespace morvane::svg::detail {

enum class Axis : std::uint8_t { X, Y, Diagonal };

struct Converter {
  Converter(const Document& d, const Options& o, SharedFontDatabase db)
      : doc(d), options(o), fontdb(std::move(db)) {}

  const Document& doc;
  const Options& options;
  SharedFontDatabase fontdb;
  std::vector<std::uint32_t> chain;
  double vp_w = 100, vp_h = 100;
  std::size_t budget = 0;
  int in_clip = 0;  // converting a clip path's content: clip-rule stands for fill-rule
  bool too_large = false;
  std::set<std::uint32_t> in_progress;  // references being resolved: a cycle ends there
  // References resolved inside one another (masks of masks, clips of clips, patterns
  // whose content paints with patterns): past this depth a reference resolves to
  // nothing, so a long chain costs no deep recursion.
  static constexpr std::size_t kMaxReferenceDepth = 64;
  bool enter(std::uint32_t id) {
    return in_progress.size() < kMaxReferenceDepth && in_progress.insert(id).second;
  }
  std::map<std::uint32_t, Paint> servers;
  std::map<std::uint32_t, std::shared_ptr<const ClipPath>> clips;
  std::map<std::uint32_t, std::shared_ptr<const Mask>> masks;
  std::map<std::uint32_t, std::shared_ptr<const Filter>> filters;
  // A marker's content does not depend on the path it marks: built once.
  struct MarkerBody {
    Group body;
    std::shared_ptr<const ClipPath> clip;  // the marker's viewport, unless it overflows
    Point ref;
    bool stroke_units = true;
    std::string orient;
    std::size_t size = 0;  // elements in the marker, for the budget
  };
  std::map<std::uint32_t, std::optional<MarkerBody>> marker_bodies;
  const MarkerBody* marker_body(std::uint32_t id);

  // Counts `n` more elements made; false once the budget is spent.
  bool spend(std::size_t n);

  // A property of the current element; `inherit` walks up the chain.
  const std::string* prop(std::string_view name, bool inherit) const;
  const std::string* own(std::string_view name) const;
  const Element& current() const { return doc.at(chain.back()); }

  double font_size() const;
  double to_user(Length l, Axis axis) const;
  double length_attr(std::string_view name, Axis axis, double fallback) const;
  double number_prop(std::string_view name, bool inherit, double fallback) const;
  double opacity_prop(std::string_view name, bool inherit) const;
  Color current_color() const;

  // Opacity, clip, mask, filters and blending of the current element; false when it
  // refers to an effect that does not exist, which hides it.
  bool effects(Group& g);
  // Converts the children of the current element into `out`.
  void children(Group& out);
  // Converts element `id` (pushed onto the chain for the call) into `out`.
  void element(std::uint32_t id, Group& out);

  std::optional<Fill> fill();
  std::optional<Stroke> stroke();
  std::optional<Paint> paint(std::string_view value, double& opacity);

  // Shapes: the element's outline in its own coordinates (empty if it draws nothing).
  PathData shape() const;
  void markers(const PathData& path, Group& out);
  void text(Group& out);
  void image(Group& out);

  std::shared_ptr<const ClipPath> clip_path(std::uint32_t id);
  std::shared_ptr<const Mask> mask(std::uint32_t id);
  std::shared_ptr<const Filter> filter(std::uint32_t id);
  // What feImage `pid` shows: the element it names, or the raster its href holds.
  void fe_image(std::uint32_t pid, FilterPrimitive& p);
  std::optional<Paint> server(std::uint32_t id);
};

// How many elements the subtree under `id` holds, itself included; stops counting at `cap`.
std::size_t subtree_size(const Document& doc, std::uint32_t id, std::size_t cap);

}  // namespace morvane::svg::detail
