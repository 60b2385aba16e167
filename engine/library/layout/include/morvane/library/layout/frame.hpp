#pragma once
// Frames: the output of layout, a sized piece of a page with positioned items drawn in
// order. The item list is shared copy-on-write and keeps its 128-bit hash until the next
// change, so cloning is a reference count and memoised layouts compare frames cheaply.
// Nested frames may be a hundred thousand groups deep: releasing and hashing them walk
// explicit lists instead of recursing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/axes.hpp"
#include "morvane/library/model/link.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/library/visualize/geometry.hpp"
#include "morvane/library/visualize/image/image.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

// An affine map: x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty. Every coefficient an
// operation yields is free of NaN (it becomes 0), and a ratio times a length that is not
// finite contributes the zero length, so composing and inverting never poison a frame.
struct Transform {
  Ratio sx{1}, ky{0}, kx{0}, sy{1};
  Abs tx, ty;
  static Transform identity() { return {}; }
  static Transform translate(Abs x, Abs y);
  static Transform scale(Ratio x, Ratio y);
  // Angles in radians.
  static Transform rotate(double angle);
  // `ax` gives the horizontal shear (kx), `ay` the vertical one (ky).
  static Transform skew(double ax, double ay);
  // The rotation about (x, y): there, back by the rotation, then there again.
  static Transform rotate_at(double angle, Abs x, Abs y);
  // `prev` first, then this one (the matrix product this · prev).
  Transform pre_concat(const Transform& prev) const;
  // Exact comparison; -0 equals 0.
  bool is_identity() const;
  // Nothing when a transform with shear has a determinant below 1e-12 in magnitude; a
  // degenerate scale without shear still gives the negated translation.
  std::optional<Transform> invert() const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// A point moved by a transform; a product that is not finite counts as zero.
Point transform(Point p, const Transform& t);
inline Point max(Point a, Point b) { return {a.x.max(b.x), a.y.max(b.y)}; }
inline Point min(Point a, Point b) { return {a.x.min(b.x), a.y.min(b.y)}; }

enum class FrameHardness : std::uint8_t { Soft, Hard };

struct GroupParent {
  Location location;
  bool from_footnote = false;
  friend bool operator==(const GroupParent&, const GroupParent&) = default;
};

struct FrameItem;
struct ItemList;

class Frame {
 public:
  // The empty soft frame of size zero, left behind when a frame's content moves out.
  Frame() = default;
  // An empty frame; the size must be finite (layouts refuse infinite sizes themselves).
  static HintedStrResult<Frame> make(Size size, FrameHardness hardness);
  static Frame soft(Size size);
  static Frame hard(Size size);

  Size size() const { return size_; }
  Abs width() const { return size_.x; }
  Abs height() const { return size_.y; }
  std::optional<Abs> baseline() const { return baseline_; }
  void set_baseline(Abs b) { baseline_ = b; }
  FrameHardness hardness() const { return hardness_; }
  void set_hardness(FrameHardness h) { hardness_ = h; }
  std::span<const std::pair<Point, FrameItem>> items() const;
  std::size_t item_count() const;
  bool is_empty() const { return item_count() == 0; }
  // The shared list itself (null when there are no items).
  const ItemList* item_list() const { return items_.get(); }
  // Whether the two frames hold the very same item list.
  bool shares_items_with(const Frame& other) const { return items_ == other.items_; }

  void push(Point pos, FrameItem item);
  // Room for `more` items beyond the present ones, so that pushing them allocates once.
  // Nothing changes for zero; the frame's list becomes its own otherwise.
  void reserve(std::size_t more);
  HintedStrResult<void> insert(std::size_t index, Point pos, FrameItem item);
  void prepend(Point pos, FrameItem item);
  // A soft child of a few items goes in as its items, as does any child of an empty frame;
  // anything else as a group.
  void push_frame(Point pos, Frame child);
  // Whether `push_frame` puts this frame's items in place of a group, whatever it is pushed
  // into.
  bool dissolves_when_pushed() const;
  HintedStrResult<void> inline_frame(std::size_t index, Point pos, Frame child);

  void translate(Point offset);
  void translate_visual(Point offset);
  Point resize(Size target, Axes<ResolvedAlignment> align);

  void transform(const Transform& t);
  void clip(Curve curve);
  void set_parent(GroupParent parent);
  void label(LabelValue label);
  void hide();

  // Size, baseline, the item list's cached hash, hardness.
  utils::Hash128 hash128() const;
  // Whether the list's hash is computed and still valid.
  bool has_cached_hash() const;
  friend bool operator==(const Frame& a, const Frame& b);

 private:
  friend struct ItemList;
  explicit Frame(Size size, FrameHardness hardness) : size_(size), hardness_(hardness) {}
  std::vector<std::pair<Point, FrameItem>>& make_mut();
  void wrap(const std::function<void(struct FrameGroup&)>& fill);

  Size size_;
  std::optional<Abs> baseline_;
  std::shared_ptr<ItemList> items_;  // null: no items
  FrameHardness hardness_ = FrameHardness::Soft;
};

struct FrameGroup {
  Frame frame;
  Transform transform;
  std::optional<Curve> clip;
  std::optional<LabelValue> label;
  std::optional<GroupParent> parent;
  friend bool operator==(const FrameGroup&, const FrameGroup&) = default;
};

// A shaped run, shared between the frames that copy it, and its hash.
struct TextItem {
  std::shared_ptr<const text::TextItem> text;
  utils::Hash128 hash;
  static TextItem of(text::TextItem item) {
    const utils::Hash128 h = item.hash128();
    return TextItem{std::make_shared<const text::TextItem>(std::move(item)), h};
  }
  friend bool operator==(const TextItem& a, const TextItem& b) { return a.hash == b.hash; }
};
struct ShapeItem {
  Shape shape;
  Span span;
  friend bool operator==(const ShapeItem&, const ShapeItem&) = default;
};
struct ImageItem {
  image::Image image;
  Size size;
  Span span;
  friend bool operator==(const ImageItem&, const ImageItem&) = default;
};
struct LinkItem {
  Destination destination;
  Size size;
  friend bool operator==(const LinkItem&, const LinkItem&) = default;
};
// The start or the end of an element, for introspection. A start carries its element
// and whether the document's index holds it; the location alone identifies the element,
// so it stands for the element in comparisons and hashes.
struct TagItem {
  enum class Kind : std::uint8_t { Start, End };
  Kind kind = Kind::Start;
  Location location;
  utils::Hash128 key;
  Content element{};
  bool indexed = false;
  friend bool operator==(const TagItem& a, const TagItem& b) {
    return a.kind == b.kind && a.location == b.location && a.key == b.key && a.indexed == b.indexed;
  }
};

struct FrameItem {
  std::variant<FrameGroup, TextItem, ShapeItem, ImageItem, LinkItem, TagItem> v;
  friend bool operator==(const FrameItem&, const FrameItem&) = default;
};

struct ItemList {
  std::vector<std::pair<Point, FrameItem>> items;
  utils::HashLock hash;
  ItemList() = default;
  explicit ItemList(std::vector<std::pair<Point, FrameItem>> v) : items(std::move(v)) {}
  ItemList(const ItemList& other) : items(other.items), hash(other.hash) {}
  ~ItemList();
};

// The list's hash, computing it (and every nested list's) first when needed.
utils::Hash128 ensure_list_hash(const ItemList& list);

// The frames of one layout across the regions it filled.
struct Fragment {
  std::vector<Frame> frames;
  static Fragment frame(Frame f) { return Fragment{{std::move(f)}}; }
  HintedStrResult<Frame> into_frame() &&;
};

// The space a layout may fill: the current region, the heights of those that follow,
// and a final height that repeats without end.
struct Regions {
  Size size;
  Axes<bool> axis_flags;
  Abs full_height;
  std::span<const Abs> later_heights;
  std::optional<Abs> final_height;

  bool may_progress() const;
  bool is_full() const;
  // What relative sizes resolve against: the current width and the full height.
  Size base() const { return {size.x, full_height}; }
  // Moves on to the next region: the first later height, else the final height; with
  // neither, the current region stays.
  void next();

  // The sizes of the regions in order; endless when a final height is given, so callers
  // bound their loops.
  class Iter {
   public:
    std::optional<Size> next();

   private:
    friend struct Regions;
    const Regions* r = nullptr;
    std::size_t i = 0;
  };
  Iter iter() const {
    Iter it;
    it.r = this;
    return it;
  }
};

}  // namespace morvane::library
