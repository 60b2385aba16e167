#pragma once
// Drawn geometry as frames carry it: paths (`Curve`) built item by item, what a shape
// draws (`Geometry`), the shape item itself (`Shape`) and their boxes, plain or grown by
// a stroke. Coordinates are absolute lengths relative to the shape's origin; stroke
// expansion and tight Bézier bounds come from the curves library.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/layout/axes.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/stroke.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

// An axis-aligned box: the minimum and the maximum corner.
struct Rect {
  Point min;
  Point max;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

struct CurveItem {
  enum class Kind : std::uint8_t { Move, Line, Cubic, Close };
  Kind kind = Kind::Move;
  // Move and Line: p[0]; Cubic: first control, second control, end; Close: none.
  Point p[3];
  friend bool operator==(const CurveItem&, const CurveItem&) = default;
};

// A curve's items, shared by its copies: a kept outline placed into many frames is one
// buffer with a count, not a copy each. A change first makes the buffer the curve's own.
class CurveItems {
 public:
  CurveItems() = default;
  CurveItems(std::initializer_list<CurveItem> items)
      : p_(std::make_shared<std::vector<CurveItem>>(items)) {}

  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const CurveItem* data() const { return p_ ? p_->data() : nullptr; }
  const CurveItem* begin() const { return data(); }
  const CurveItem* end() const { return data() + size(); }
  const CurveItem& operator[](std::size_t i) const { return (*p_)[i]; }
  const CurveItem& front() const { return p_->front(); }
  const CurveItem& back() const { return p_->back(); }

  // The items to change, copied first when another curve shares them.
  std::vector<CurveItem>& make_mut() {
    if (!p_) {
      p_ = std::make_shared<std::vector<CurveItem>>();
    } else if (p_.use_count() > 1) {
      p_ = std::make_shared<std::vector<CurveItem>>(*p_);
    }
    return *p_;
  }
  void push_back(const CurveItem& item) { make_mut().push_back(item); }
  void reserve(std::size_t n) { make_mut().reserve(n); }
  void clear() { p_.reset(); }
  bool shares_buffer_with(const CurveItems& other) const { return p_ && p_ == other.p_; }

  friend bool operator==(const CurveItems& a, const CurveItems& b) {
    return a.p_ == b.p_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CurveItems& a, const std::vector<CurveItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::shared_ptr<std::vector<CurveItem>> p_;  // null while empty
};

class Curve {
 public:
  CurveItems items;

  void move_(Point p);
  void line(Point p);
  void cubic(Point c1, Point c2, Point end);
  void close();

  // The outline of the rectangle from the origin to `size`, negative extents as given.
  static Curve rect(Size size);
  // Four cubic arcs through the middles of the sides of the rectangle up to `size`.
  static Curve ellipse(Size size);
  // Every point moved by `offset`; nothing at all for a zero offset.
  void translate(Point offset);

  // The tight box of the curve, or of its stroked outline when a stroke is given; the
  // zero rectangle when nothing is drawn.
  Rect bbox(const FixedStroke* stroke) const;
  // The area the stroke covers, as a curve filled by the non-zero rule.
  Curve stroke_outline(const FixedStroke& stroke) const;

  friend bool operator==(const Curve&, const Curve&) = default;
};

struct Geometry {
  struct Line {
    Point to;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct RectSize {
    Size size;
    friend bool operator==(const RectSize&, const RectSize&) = default;
  };
  std::variant<Line, RectSize, Curve> v;

  static Geometry line(Point to) { return Geometry{Line{to}}; }
  static Geometry rect(Size size) { return Geometry{RectSize{size}}; }
  static Geometry curve(Curve c) { return Geometry{std::move(c)}; }
  Rect bbox(const FixedStroke* stroke) const;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

struct Shape {
  Geometry geometry;
  std::optional<Paint> fill;
  FillRule fill_rule = FillRule::NonZero;
  std::optional<FixedStroke> stroke;

  enum class StrokeBox : std::uint8_t { Without, With };
  Rect bbox(StrokeBox include) const;
  friend bool operator==(const Shape&, const Shape&) = default;
};

void hash_value(utils::StableHasher& h, const Curve& c);
void hash_value(utils::StableHasher& h, const Shape& s);
std::string debug(const Shape& s);
std::string debug(const Curve& c);

// What shape layout and the geometry tests measure against: the tolerance of stroke
// expansion, in points.
inline constexpr double kStrokeTolerance = 0.01;

}  // namespace morvane::library
