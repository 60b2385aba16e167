#pragma once
// The field types of the layout elements that the geometry types do not bring: where a
// box's baseline lies, the body of a block (content or a layout callback), the children
// of a stack, the scope of a placement and the amount of a scale, with the hashing and
// debug forms the generated element tables ask of every field type.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/style_entry.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/spacing.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::library {

class Engine;
class Locator;
class StyleChain;

// One region to lay out into: the available size and, per axis, whether the result must
// fill it.
struct Region {
  Size size;
  Axes<bool> expand;
};

// Where a box's baseline lies: at an alignment (auto keeps the content's own), then
// moved up by the shift. Either part may be absent.
struct BaselinePos {
  std::optional<Smart<VAlignment>> at;
  std::optional<Rel> shift;
  friend bool operator==(const BaselinePos&, const BaselinePos&) = default;
};

template <>
struct Cast<BaselinePos> {
  static Value into(const BaselinePos& b);
  static bool castable(const Value& v);
  static HintedStrResult<BaselinePos> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const BaselinePos& b);

// What an inline element gives the paragraph: horizontal space (weak spacing collapses
// like a weak `h`), or a laid-out frame.
struct InlineItem {
  struct Space {
    Abs width;
    bool weak = false;
  };
  std::variant<Space, Frame> v;
};

// An inline-level element laid out by a routine of its own, at the paragraph's request.
// Equality sees nothing of it; the hash covers the captured element and the routine.
struct InlineCallback {
  using Fn = SourceResult<std::vector<InlineItem>> (*)(const Content& captured, Engine& engine,
                                                       const Locator& locator,
                                                       const StyleChain& styles, Size region);
  Content captured;
  Fn f = nullptr;
  SourceResult<std::vector<InlineItem>> call(Engine& engine, const Locator& locator,
                                             const StyleChain& styles, Size region) const {
    return f(captured, engine, locator, styles, region);
  }
  friend bool operator==(const InlineCallback&, const InlineCallback&) { return true; }
};
void hash_value(utils::StableHasher& h, const InlineCallback& c);
void debug_value(std::string& out, const InlineCallback& c);
void visit_children(const InlineCallback& c, void* ctx, ChildVisitor visit);
// Never set by a rule; it stays on the element.
template <>
struct BlockTraits<InlineCallback> {
  static void debug(std::string& out, const InlineCallback& c) { debug_value(out, c); }
  static Value into_value(const InlineCallback&) { return Value(AutoValue{}); }
  static std::optional<InlineCallback> from_value(const Value&) { return std::nullopt; }
};

// A block laid out by a routine of its own, in one region or in several.
struct BlockSingleCallback {
  using Fn = SourceResult<Frame> (*)(const Content& captured, Engine& engine,
                                     const Locator& locator, const StyleChain& styles,
                                     Region region);
  Content captured;
  Fn f = nullptr;
  SourceResult<Frame> call(Engine& engine, const Locator& locator, const StyleChain& styles,
                           Region region) const {
    return f(captured, engine, locator, styles, region);
  }
};
struct BlockMultiCallback {
  using Fn = SourceResult<Fragment> (*)(const Content& captured, Engine& engine,
                                        const Locator& locator, const StyleChain& styles,
                                        const Regions& regions);
  Content captured;
  Fn f = nullptr;
  SourceResult<Fragment> call(Engine& engine, const Locator& locator, const StyleChain& styles,
                              const Regions& regions) const {
    return f(captured, engine, locator, styles, regions);
  }
};

// A block's body: content, or a callback that lays the captured element out. Equal when
// the variant and the captured content are; the function takes part in the hash only.
struct BlockBody {
  std::variant<Content, BlockSingleCallback, BlockMultiCallback> v;
  friend bool operator==(const BlockBody& a, const BlockBody& b);
};

template <>
struct Cast<BlockBody> {
  static Value into(const BlockBody& b);
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<BlockBody> from(const Value& v);
  static CastInfo info() { return Cast<Content>::info(); }
};
void hash_value(utils::StableHasher& h, const BlockBody& b);
void debug_value(std::string& out, const BlockBody& b);
void visit_children(const BlockBody& b, void* ctx, ChildVisitor visit);

// One child of a stack: spacing or a block of content.
struct StackChild {
  std::variant<Spacing, Content> v;
  friend bool operator==(const StackChild&, const StackChild&) = default;
};

template <>
struct Cast<StackChild> {
  static Value into(const StackChild& c);
  static bool castable(const Value& v);
  static HintedStrResult<StackChild> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const StackChild& c);
void debug_value(std::string& out, const StackChild& c);
void visit_children(const StackChild& c, void* ctx, ChildVisitor visit);

// Where a placement goes: into the current column, or over the parent's columns.
enum class PlacementScope : std::uint8_t { Column, Parent };

template <>
struct Cast<PlacementScope> {
  static Value into(PlacementScope s);
  static bool castable(const Value& v);
  static HintedStrResult<PlacementScope> from(const Value& v);
  static CastInfo info();
};
inline void hash_value(utils::StableHasher& h, PlacementScope s) {
  h.write_u8(static_cast<std::uint8_t>(s));
}

// A scale factor, or the size the body is to be scaled to.
struct ScaleAmount {
  std::variant<Ratio, Length> v;
  friend bool operator==(const ScaleAmount&, const ScaleAmount&) = default;
};

template <>
struct Cast<ScaleAmount> {
  static Value into(const ScaleAmount& a);
  static bool castable(const Value& v);
  static HintedStrResult<ScaleAmount> from(const Value& v);
  static CastInfo info();
};
inline void hash_value(utils::StableHasher& h, const ScaleAmount& a) {
  hash_value(h, Cast<ScaleAmount>::into(a));
}

// Field hashing of the plain value types the layout elements store.
inline void hash_value(utils::StableHasher& h, const Ratio& r) { hash_value(h, Value(r)); }
inline void hash_value(utils::StableHasher& h, const Fr& f) { hash_value(h, Value(f)); }
template <class I>
void hash_value(utils::StableHasher& h, const NonZero<I>& n) {
  h.write_u64(static_cast<std::uint64_t>(n.v));
}
inline void hash_value(utils::StableHasher& h, const Func& f) { hash_value(h, Value(f)); }
inline void hash_value(utils::StableHasher& h, const Dir& d) { hash_value(h, Cast<Dir>::into(d)); }
inline bool operator==(const Func& a, const Func& b) { return func_equal(a, b); }

}  // namespace morvane::library
