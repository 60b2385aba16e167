/*
 * Builds and edits frames, which are lists of positioned items that groups can nest, together with
 * the affine transforms and region stepping used around them. Frames share item lists by reference
 * count: edits go through make_mut, which clones a shared list and drops its cached hash. Hashing
 * fills those caches from the innermost lists outwards, and frame equality rests on the result.
 * Releasing, hashing and hiding keep their own worklists instead of recursing, so deep nesting
 * costs heap and not stack. Transforms, clips, parents and labels leave the items alone and wrap
 * the frame in a group that carries them.
 */
#include "morvane/library/layout/frame.hpp"

#include <bit>
#include <cmath>

namespace morvane::library {
namespace {

using Items = std::vector<std::pair<Point, FrameItem>>;

// Lists whose release was reached while another release was running; the outermost
// release owns the list and empties it, so a deep nest of groups never deepens the
// stack. A plain pointer, so lists released after this thread's own objects are gone
// (statics at exit) still find a usable answer.
thread_local std::vector<std::shared_ptr<ItemList>>* t_pending = nullptr;

bool is_origin(Point p) { return p.x.is_zero() && p.y.is_zero(); }

// -0 and +0 are equal, so they hash alike.
void hash_f64(utils::StableHasher& h, double v) {
  h.write_u64(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v));
}
void hash_abs(utils::StableHasher& h, Abs a) { hash_f64(h, a.to_raw()); }

}  // namespace

ItemList::~ItemList() {
  std::vector<std::shared_ptr<ItemList>> local;
  auto* sink = t_pending != nullptr ? t_pending : &local;
  for (auto& [pos, item] : items) {
    if (auto* g = std::get_if<FrameGroup>(&item.v)) {
      if (g->frame.items_) sink->push_back(std::move(g->frame.items_));
    }
  }
  // A nested release stops here, its children now queued with the outermost one; a list without
  // groups has nothing to drain.
  if (t_pending != nullptr || local.empty()) return;
  t_pending = &local;
  while (!local.empty()) {
    // The entry leaves the vector before it is released, because its destructor may push into the
    // same vector and reallocate it.
    std::shared_ptr<ItemList> next = std::move(local.back());
    local.pop_back();
    next.reset();  // a nested release only queues its own children
  }
  t_pending = nullptr;
}

namespace {

// Combines the frame's own properties with an already computed hash of its items. Only the list
// part is cached, so a change of size, baseline or hardness needs no invalidation.
utils::Hash128 frame_hash_with(const Frame& f, utils::Hash128 items) {
  utils::StableHasher h;
  hash_abs(h, f.width());
  hash_abs(h, f.height());
  // The presence flag keeps a missing baseline apart from one at zero; the optional fields of a
  // group are hashed the same way.
  h.write_usize(f.baseline() ? 1 : 0);
  if (f.baseline()) hash_abs(h, *f.baseline());
  h.write_u128(items);
  h.write_u8(static_cast<std::uint8_t>(f.hardness()));
  return h.finish128();
}

// Hashes a lone zero count, just as compute_list_hash does for a list without items, so a frame
// with no list and one with an empty list compare equal.
utils::Hash128 empty_list_hash() {
  static const utils::Hash128 h = [] {
    utils::StableHasher s;
    s.write_usize(0);
    return s.finish128();
  }();
  return h;
}

// Every nested list's hash is known when this runs.
utils::Hash128 compute_list_hash(const ItemList& list) {
  utils::StableHasher h;
  h.write_usize(list.items.size());
  for (const auto& [pos, item] : list.items) {
    hash_abs(h, pos.x);
    hash_abs(h, pos.y);
    // The variant index separates items of different kinds whose payloads would feed the same
    // bytes.
    h.write_usize(item.v.index());
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, FrameGroup>) {
            const ItemList* nested = p.frame.item_list();
            // Reads the nested cache directly. An uncomputed child would put zero into the
            // parent's hash, which is why ensure_list_hash finishes children first.
            h.write_u128(frame_hash_with(p.frame, nested ? nested->hash.get() : empty_list_hash()));
            for (Ratio r : {p.transform.sx, p.transform.ky, p.transform.kx, p.transform.sy})
              hash_f64(h, r.v);
            hash_abs(h, p.transform.tx);
            hash_abs(h, p.transform.ty);
            h.write_usize(p.clip ? 1 : 0);
            if (p.clip) hash_value(h, *p.clip);
            h.write_usize(p.label ? 1 : 0);
            if (p.label) h.write_str(p.label->name.resolve().view());
            h.write_usize(p.parent ? 1 : 0);
            if (p.parent) {
              h.write_u128(p.parent->location.v);
              h.write_u8(p.parent->from_footnote ? 1 : 0);
            }
          } else if constexpr (std::is_same_v<T, TextItem>) {
            h.write_u128(p.hash);
          } else if constexpr (std::is_same_v<T, ShapeItem>) {
            hash_value(h, p.shape);
            h.write_u64(p.span.into_raw());
          } else if constexpr (std::is_same_v<T, ImageItem>) {
            h.write_u128(p.image.hash128());
            hash_abs(h, p.size.x);
            hash_abs(h, p.size.y);
            h.write_u64(p.span.into_raw());
          } else if constexpr (std::is_same_v<T, LinkItem>) {
            hash_value(h, p.destination);
            hash_abs(h, p.size.x);
            hash_abs(h, p.size.y);
          } else {
            h.write_u8(static_cast<std::uint8_t>(p.kind));
            h.write_u128(p.location.v);
            h.write_u128(p.key);
            h.write_u8(p.indexed ? 1 : 0);
          }
        },
        item.v);
  }
  utils::Hash128 out = h.finish128();
  if (out == utils::Hash128{}) out.lo = 1;  // zero marks "not computed"
  return out;
}

}  // namespace

// Each list is visited twice: the first visit pushes its unhashed children, the second computes
// its own hash. For a root with groups A and B the stack grows to root, A, B, and the hashes are
// then set in the order B, A, root.
utils::Hash128 ensure_list_hash(const ItemList& root) {
  if (auto h = root.hash.get(); h != utils::Hash128{}) return h;
  // Children before parents, on an explicit stack.
  std::vector<std::pair<const ItemList*, bool>> stack{{&root, false}};
  while (!stack.empty()) {
    auto& [list, expanded] = stack.back();
    // A list shared by two groups can be on the stack twice; the later visit finds the hash set
    // and just drops the entry.
    if (list->hash.get() != utils::Hash128{}) {
      stack.pop_back();
      continue;
    }
    if (!expanded) {
      expanded = true;
      // The bindings refer into the stack, and emplace_back may reallocate it, so the pointer is
      // copied out and the flag set before the loop pushes.
      const ItemList* parent = list;
      for (const auto& [pos, item] : parent->items) {
        if (const auto* g = std::get_if<FrameGroup>(&item.v)) {
          const ItemList* nested = g->frame.item_list();
          if (nested != nullptr && nested->hash.get() == utils::Hash128{})
            stack.emplace_back(nested, false);
        }
      }
      continue;
    }
    list->hash.set(compute_list_hash(*list));
    stack.pop_back();
  }
  return root.hash.get();
}

namespace {
// Replaces NaN only; infinities pass through and are caught where a ratio meets a length.
double nz(double v) { return std::isnan(v) ? 0.0 : v; }
// A ratio applied to a length: zero when the product is not finite.
Abs apply(double r, Abs a) {
  const double v = r * a.to_raw();
  return std::isfinite(v) ? Abs::raw(v) : Abs::zero();
}
}  // namespace

Transform Transform::translate(Abs x, Abs y) {
  Transform t;
  t.tx = x;
  t.ty = y;
  return t;
}

Transform Transform::scale(Ratio x, Ratio y) {
  Transform t;
  t.sx = Ratio{nz(x.v)};
  t.sy = Ratio{nz(y.v)};
  return t;
}

Transform Transform::rotate(double angle) {
  const double c = nz(std::cos(angle)), s = nz(std::sin(angle));
  Transform t;
  t.sx = Ratio{c};
  t.ky = Ratio{s};
  t.kx = Ratio{nz(-s)};
  t.sy = Ratio{c};
  return t;
}

// The angles cross over: ay feeds ky, the share of x added to y, and ax feeds kx, the share of y
// added to x.
Transform Transform::skew(double ax, double ay) {
  Transform t;
  t.ky = Ratio{nz(std::tan(ay))};
  t.kx = Ratio{nz(std::tan(ax))};
  return t;
}

// Read from right to left: the pivot moves to the origin, the rotation happens there, and the
// pivot moves back, so the point (x, y) maps to itself.
Transform Transform::rotate_at(double angle, Abs x, Abs y) {
  return translate(x, y).pre_concat(rotate(angle)).pre_concat(translate(-x, -y));
}

// The result applies prev first and this transform second. Scaling by 2 with a prev that moves x
// by 3 gives tx = 2 * 3 + 0 = 6, so x = 1 lands on 2 * 1 + 6 = 8, the same as 2 * (1 + 3).
Transform Transform::pre_concat(const Transform& prev) const {
  auto mul = [](Ratio a, Ratio b) { return nz(a.v * b.v); };
  Transform t;
  t.sx = Ratio{nz(mul(sx, prev.sx) + mul(kx, prev.ky))};
  t.ky = Ratio{nz(mul(ky, prev.sx) + mul(sy, prev.ky))};
  t.kx = Ratio{nz(mul(sx, prev.kx) + mul(kx, prev.sy))};
  t.sy = Ratio{nz(mul(ky, prev.kx) + mul(sy, prev.sy))};
  t.tx = apply(sx.v, prev.tx) + apply(kx.v, prev.ty) + tx;
  t.ty = apply(ky.v, prev.tx) + apply(sy.v, prev.ty) + ty;
  return t;
}

bool Transform::is_identity() const {
  return sx.v == 1 && ky.v == 0 && kx.v == 0 && sy.v == 1 && tx.is_zero() && ty.is_zero();
}

std::optional<Transform> Transform::invert() const {
  if (is_identity()) return *this;
  // Without shear each axis inverts alone: scale 2 with offset 6 becomes scale 0.5 with offset -3,
  // which takes 8 back to 1. The determinant limit below does not apply here, so scales of 1e-7 on
  // both axes still invert.
  if (kx.v == 0 && ky.v == 0) {
    if (sx.v == 0 || sy.v == 0) return translate(-tx, -ty);
    const double ix = nz(1 / sx.v), iy = nz(1 / sy.v);
    Transform t;
    t.sx = Ratio{ix};
    t.sy = Ratio{iy};
    t.tx = apply(ix, -tx);
    t.ty = apply(iy, -ty);
    return t;
  }
  const double det = nz(nz(sx.v * sy.v) - nz(kx.v * ky.v));
  // A determinant this close to zero means the axes nearly collapse onto a line, and dividing by
  // it would blow up the result.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const double inv = nz(1 / det);
  const double tx_pt = tx.to_pt(), ty_pt = ty.to_pt();
  Transform t;
  t.sx = Ratio{nz(sy.v * inv)};
  t.ky = Ratio{nz(-ky.v * inv)};
  t.kx = Ratio{nz(-kx.v * inv)};
  t.sy = Ratio{nz(sx.v * inv)};
  // The new offset is the old one sent through the inverted matrix and negated. For a quarter turn
  // (ky = 1, kx = -1) with tx = 5pt, det is 1 and the offset becomes (0, 5pt), the point that the
  // original maps to the origin.
  const double x = (kx.v * ty_pt - sy.v * tx_pt) * inv;
  const double y = (ky.v * tx_pt - sx.v * ty_pt) * inv;
  t.tx = Abs::pt(nz(x));
  t.ty = Abs::pt(nz(y));
  return t;
}

Point transform(Point p, const Transform& t) {
  auto product = [](double a, Abs b) {
    const double v = a * b.to_raw();
    return std::isfinite(v) ? Abs::raw(v) : Abs::zero();
  };
  return {product(t.sx.v, p.x) + product(t.kx.v, p.y) + t.tx,
          product(t.ky.v, p.x) + product(t.sy.v, p.y) + t.ty};
}

HintedStrResult<Frame> Frame::make(Size size, FrameHardness hardness) {
  if (!size.x.is_finite() || !size.y.is_finite())
    return std::unexpected(internal_error("frame size is not finite"));
  return Frame(size, hardness);
}

// Callers guarantee a finite size; an infinite axis would poison every later sum, so it
// is taken as zero.
Frame Frame::soft(Size size) {
  auto f = make(size, FrameHardness::Soft);
  // The fallback replaces the whole size, so one infinite axis discards the finite one too.
  return f ? std::move(*f) : Frame(Size{}, FrameHardness::Soft);
}
Frame Frame::hard(Size size) {
  auto f = make(size, FrameHardness::Hard);
  return f ? std::move(*f) : Frame(Size{}, FrameHardness::Hard);
}

std::span<const std::pair<Point, FrameItem>> Frame::items() const {
  if (!items_) return {};
  return items_->items;
}
std::size_t Frame::item_count() const { return items_ ? items_->items.size() : 0; }

// Gives write access to a list that this frame alone owns. The hash is cleared on handing out the
// reference, not on writing, so don't hold the reference across a hash128 call: later writes would
// leave a stale hash. Only this list's hash is cleared; to edit a nested frame, call make_mut on
// each enclosing frame first, from the outside in, as hide does.
std::vector<std::pair<Point, FrameItem>>& Frame::make_mut() {
  if (!items_) {
    items_ = std::make_shared<ItemList>();
  } else if (items_.use_count() > 1) {
    items_ = std::make_shared<ItemList>(*items_);
  }
  items_->hash.reset();
  return items_->items;
}

void Frame::push(Point pos, FrameItem item) { make_mut().emplace_back(pos, std::move(item)); }

void Frame::reserve(std::size_t more) {
  // Asking for nothing must not create a list, clone a shared one or drop its hash.
  if (more == 0) return;
  auto& items = make_mut();
  items.reserve(items.size() + more);
}

HintedStrResult<void> Frame::insert(std::size_t index, Point pos, FrameItem item) {
  // An index equal to the count appends. The check comes before make_mut, so a refused insert
  // leaves the list shared and its hash intact.
  if (index > item_count())
    return std::unexpected(internal_error("frame item index out of bounds"));
  auto& items = make_mut();
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), {pos, std::move(item)});
  return {};
}

void Frame::prepend(Point pos, FrameItem item) { (void)insert(0, pos, std::move(item)); }

// Small soft children dissolve to keep group nesting shallow.
bool Frame::dissolves_when_pushed() const {
  // The limit is inclusive: a soft child with 5 items dissolves, one with 6 stays a group. Hard
  // children keep their group whatever their count.
  return hardness_ == FrameHardness::Soft && item_count() <= 5;
}

void Frame::push_frame(Point pos, Frame child) {
  if (child.dissolves_when_pushed() || (child.hardness_ == FrameHardness::Soft && is_empty())) {
    (void)inline_frame(item_count(), pos, std::move(child));
    return;
  }
  push(pos, FrameItem{FrameGroup{std::move(child), Transform::identity(), std::nullopt,
                                 std::nullopt, std::nullopt}});
}

HintedStrResult<void> Frame::inline_frame(std::size_t index, Point pos, Frame child) {
  if (index > item_count())
    return std::unexpected(internal_error("frame item index out of bounds"));
  // Also guards the code below, which dereferences the child's list.
  if (child.is_empty()) return {};
  // An empty frame takes the child's list, unless it holds a list reserved for more.
  if (is_origin(pos) && !items_) {
    // With no list the only valid index is 0, so nothing needs placing. A cached hash comes along
    // and stays right, since it covers the items alone.
    items_ = std::move(child.items_);
    return {};
  }
  // Straight into place, moved when the child's items are its own and copied once when
  // they are shared (a cached layout keeps them), then offset there.
  Items& from = child.items_->items;
  const std::size_t n = from.size();
  auto& items = make_mut();
  // Taken after make_mut, which may have swapped in a different vector.
  const auto at = items.begin() + static_cast<std::ptrdiff_t>(index);
  // Counted after make_mut on purpose: if the child shared this frame's list, the clone has just
  // left the child as sole owner, and its items can be moved.
  if (child.items_.use_count() == 1) {
    items.insert(at, std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  } else {
    items.insert(at, from.begin(), from.end());
  }
  if (!is_origin(pos)) {
    for (std::size_t i = index; i < index + n; ++i) items[i].first = items[i].first + pos;
  }
  return {};
}

void Frame::translate(Point offset) {
  if (is_origin(offset)) return;
  // The baseline moves with the items, even in a frame that has none; translate_visual leaves it
  // where it is.
  if (baseline_) baseline_ = *baseline_ + offset.y;
  translate_visual(offset);
}

void Frame::translate_visual(Point offset) {
  if (is_origin(offset) || is_empty()) return;
  for (auto& [p, item] : make_mut()) p = p + offset;
}

Point Frame::resize(Size target, Axes<ResolvedAlignment> align) {
  if (target == size_) return Point{};
  // Negative on an axis that shrinks. The offset derived from it is returned so that the caller
  // can shift anything it tracks beside the frame.
  const Size d{target.x - size_.x, target.y - size_.y};
  const Point offset{position(align.x, d.x), position(align.y, d.y)};
  size_ = target;
  translate(offset);
  return offset;
}

// Moves the whole frame into a group inside a new soft frame of the same size and baseline; the
// inner frame keeps its own hardness. As the wrapper holds a single item, push_frame dissolves it
// and the group itself lands in the parent.
void Frame::wrap(const std::function<void(FrameGroup&)>& fill) {
  Frame inner = std::exchange(*this, Frame());
  Frame outer(inner.size_, FrameHardness::Soft);
  outer.baseline_ = inner.baseline_;
  FrameGroup g{std::move(inner), Transform::identity(), std::nullopt, std::nullopt, std::nullopt};
  fill(g);
  outer.push(Point{}, FrameItem{std::move(g)});
  *this = std::move(outer);
}

void Frame::transform(const Transform& t) {
  if (is_empty()) return;
  wrap([&](FrameGroup& g) { g.transform = t; });
}
void Frame::clip(Curve curve) {
  if (is_empty()) return;
  wrap([&](FrameGroup& g) { g.clip = std::move(curve); });
}
void Frame::set_parent(GroupParent parent) {
  if (is_empty()) return;
  wrap([&](FrameGroup& g) { g.parent = parent; });
}
// Unlike the other wrappers this has no check for emptiness, so an empty frame still gets a group
// to carry its label.
void Frame::label(LabelValue label) {
  wrap([&](FrameGroup& g) { g.label = label; });
}

// Keeps tags, and groups that still hold some; children are filtered before their
// parents decide, on an explicit stack.
void Frame::hide() {
  std::vector<std::pair<Frame*, bool>> stack{{this, false}};
  while (!stack.empty()) {
    // Copied by value, because the pushes below may reallocate the stack.
    auto [frame, expanded] = stack.back();
    if (!expanded) {
      stack.back().second = true;
      if (frame->is_empty()) continue;
      auto& items = frame->make_mut();
      std::erase_if(items, [](const auto& pair) {
        return !std::holds_alternative<TagItem>(pair.second.v) &&
               !std::holds_alternative<FrameGroup>(pair.second.v);
      });
      for (auto& [p, item] : items) {
        // These pointers reach into the parent's item vector. They hold because that vector is not
        // changed again until the parent's second visit, after its children have been popped.
        if (auto* g = std::get_if<FrameGroup>(&item.v)) stack.emplace_back(&g->frame, false);
      }
      continue;
    }
    stack.pop_back();
    if (frame->is_empty()) continue;
    auto& items = frame->make_mut();
    // A group that held only text is empty by now and goes; one that held text and a tag stays
    // with the tag.
    std::erase_if(items, [](const auto& pair) {
      const auto* g = std::get_if<FrameGroup>(&pair.second.v);
      return g != nullptr && g->frame.is_empty();
    });
    if (items.empty()) frame->items_.reset();
  }
}

utils::Hash128 Frame::hash128() const {
  return frame_hash_with(*this, items_ ? ensure_list_hash(*items_) : empty_list_hash());
}

bool Frame::has_cached_hash() const { return items_ && items_->hash.get() != utils::Hash128{}; }

// Frames are compared by their 128-bit hashes, as memoised layout does.
bool operator==(const Frame& a, const Frame& b) { return a.hash128() == b.hash128(); }

HintedStrResult<Frame> Fragment::into_frame() && {
  if (frames.size() != 1) return std::unexpected(internal_error("expected exactly one frame"));
  return std::move(frames[0]);
}

bool Regions::may_progress() const {
  if (!later_heights.empty()) return true;
  // The final height repeats without end, so moving on helps only while the current height differs
  // from it.
  return final_height && size.y != *final_height;
}

void Regions::next() {
  if (!later_heights.empty()) {
    size.y = later_heights.front();
    // Only the view is narrowed; the heights belong to someone else and must outlive the regions.
    later_heights = later_heights.subspan(1);
  } else if (final_height) {
    size.y = *final_height;
  } else {
    return;
  }
  full_height = size.y;
}

// A region without room counts as full only if another height can follow, so a loop that calls
// next while this holds comes to an end.
bool Regions::is_full() const { return Abs::zero().fits(size.y) && may_progress(); }

// Yields the current size, then the later heights, then the final height for as long as it is
// asked. It reads the regions through r without advancing them, so calling Regions::next midway
// shifts what the index means.
std::optional<Size> Regions::Iter::next() {
  const std::size_t k = i++;
  if (k == 0) return r->size;
  if (k - 1 < r->later_heights.size()) return Size{r->size.x, r->later_heights[k - 1]};
  if (r->final_height) {
    // With two later heights, calls 0 to 2 use them up and call 3 sets the index back to 3, so it
    // neither grows nor overflows.
    i = r->later_heights.size() + 1;  // stays put: the final height repeats
    return Size{r->size.x, *r->final_height};
  }
  // Undoes the increment, so further calls after the end keep returning nothing.
  i = k;
  return std::nullopt;
}

}  // namespace morvane::library
