#pragma once
// Asking for the records of the flow's children a few children ahead of their use. A
// flow of many small blocks walks their records twice, once to collect them and once to
// lay them out, and a block's record and that of the shape it wraps are large and lie
// far apart: without asking ahead each block waited for its cache lines one after the
// other, longer than its layout took. A hint only: nothing is read that the layout
// would not read, and nothing is changed.

#include <cstddef>
#include <span>

#include "flow_internal.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/shapes.hpp"

namespace morvane::layout::ahead {

// Children ahead (a block brings its spacing around it: three children) at which a
// block child's own record, the block's handle, then its record and then the shape's are
// asked for: each step reads what the one before asked for (the child points to the
// handle, the handle to the record, and the shape's handle is kept in the block's body).
inline constexpr std::size_t kChild = 90;
inline constexpr std::size_t kHandle = 60;
inline constexpr std::size_t kBlock = 30;
inline constexpr std::size_t kShape = 15;
// Pairs ahead at which collection asks for a content's handle, then a block's fields,
// then the shape its body holds (collection asks whether the body is empty).
inline constexpr std::size_t kCollectHandle = 12;
inline constexpr std::size_t kCollect = 6;
inline constexpr std::size_t kCollectShape = 3;

template <class E>
void record(const Content& c) {
  const auto* p = reinterpret_cast<const char*>(&c.inner());
  for (std::size_t off = 0; off < sizeof(library::InnerOf<E>); off += 64)
    __builtin_prefetch(p + off);
}

// A settable field's first line and the line with its flag (the flag ends the field): an
// unset field is read only for its flag.
template <class... T>
void fields(const T&... field) {
  (__builtin_prefetch(&field), ...);
  (__builtin_prefetch(reinterpret_cast<const char*>(&field) + sizeof(T) - 1), ...);
}

inline void shape_of(const Content& block) {
  const auto& body = block.elem_data<library::BlockElem>().body;
  if (!body || !*body) return;
  const auto* single = std::get_if<library::BlockSingleCallback>(&(*body)->v);
  if (single == nullptr) return;
  const Content& shape = single->captured;
  if (shape.is<library::RectElem>()) {
    record<library::RectElem>(shape);
  } else if (shape.is<library::SquareElem>()) {
    record<library::SquareElem>(shape);
  } else if (shape.is<library::EllipseElem>()) {
    record<library::EllipseElem>(shape);
  } else if (shape.is<library::CircleElem>()) {
    record<library::CircleElem>(shape);
  }
}

// Before the head of `children` is laid out.
inline void before_layout(std::span<const Child> children) {
  if (children.size() > kShape && children[kShape].kind == Child::Kind::Single)
    shape_of(*children[kShape].single->elem);
  if (children.size() > kBlock && children[kBlock].kind == Child::Kind::Single)
    record<library::BlockElem>(*children[kBlock].single->elem);
  if (children.size() > kHandle && children[kHandle].kind == Child::Kind::Single)
    __builtin_prefetch(children[kHandle].single->elem);
  if (children.size() > kChild && children[kChild].kind == Child::Kind::Single)
    __builtin_prefetch(children[kChild].single);
}

// Before the head of `pairs` is collected: the fields collection reads of a block.
inline void before_collecting(std::span<const library::RealizedPair> pairs) {
  if (pairs.size() > kCollectHandle) __builtin_prefetch(pairs[kCollectHandle].content);
  if (pairs.size() > kCollectShape && pairs[kCollectShape].content->is<library::BlockElem>())
    shape_of(*pairs[kCollectShape].content);
  if (pairs.size() <= kCollect) return;
  const Content& c = *pairs[kCollect].content;
  if (!c.is<library::BlockElem>()) return;
  const auto& e = c.elem_data<library::BlockElem>();
  fields(e.height, e.breakable, e.above, e.below, e.sticky, e.body);
}

}  // namespace morvane::layout::ahead
