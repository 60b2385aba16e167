#pragma once
// Locators: how elements get locations that are the same in every layout attempt. A
// locator stands for one place of the walk over the content; a split locator hands out
// the places and locations of its children, keyed by what they are and how many of the
// same kind came before. A link ties a place to the one around it, through a tracked
// reference (so memoised layout records what it resolved) or, while an element is only
// being measured, to the anchor the measurement stands for.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/memo/tracked.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

class Locator;

// What a locator resolves to: a key, or the marker that everything below is measured.
struct Resolved {
  enum class Kind : std::uint8_t { Key = 0, Measure = 1 };
  Kind kind = Kind::Key;
  utils::Hash128 value{};  // the key, or the anchor location
  Span span = Span::detached();

  static Resolved key(utils::Hash128 k) { return Resolved{Kind::Key, k, Span::detached()}; }
  static Resolved measure(Location anchor, Span s) { return Resolved{Kind::Measure, anchor.v, s}; }
  void hash(utils::StableHasher& h) const {
    h.write_usize(static_cast<std::uint64_t>(kind));
    h.write_u128(value);
    if (kind == Kind::Measure) h.write_u64(span.into_raw());
  }
  friend bool operator==(const Resolved&, const Resolved&) = default;
};

class LocatorLink {
 public:
  // The enclosing place, asked through its tracked reference.
  explicit LocatorLink(memo::Tracked<Locator> outer) : outer_(outer) {}
  // Everything below is being measured on behalf of the element at `anchor`.
  static LocatorLink measure(Location anchor, Span span) { return LocatorLink(anchor, span); }
  LocatorLink(const LocatorLink&) = delete;
  LocatorLink& operator=(const LocatorLink&) = delete;

  // Computed once, whichever thread asks first; every reader sees that value.
  const Resolved& resolve() const;

 private:
  LocatorLink(Location anchor, Span span) : anchor_(anchor), span_(span) {}
  std::optional<memo::Tracked<Locator>> outer_;
  Location anchor_{};
  Span span_ = Span::detached();
  mutable std::once_flag once_;
  mutable Resolved cached_;
};

// A place: its key relative to the link, and the borrowed link (none at the root).
class Locator {
 public:
  Locator() = default;
  Locator(utils::Hash128 local, const LocatorLink* outer) : local_(local), outer_(outer) {}
  static Locator root() { return Locator(); }

  Resolved resolve() const;
  utils::Hash128 local() const { return local_; }
  const LocatorLink* outer() const { return outer_; }

 private:
  utils::Hash128 local_{};
  const LocatorLink* outer_ = nullptr;
};

// Hands out the children of one place. Owned by one pass over those children.
class SplitLocator {
 public:
  SplitLocator() = default;
  explicit SplitLocator(const Locator& l) : local_(l.local()), outer_(l.outer()) {}
  // Continues `base` for a stretch of its children that may be reused elsewhere: every
  // key is counted on from where `base` left it, and each count read from `base` is
  // asked through the tracked handle, so that reuse is checked against those counts.
  static SplitLocator continuing(memo::Tracked<SplitLocator> base);

  // The child for the stable hash of `value`.
  template <class T>
  Locator next(const T& value) {
    return next_inner(utils::hash128(value));
  }
  Locator next(Span span) { return next_inner(utils::hash128(span.into_raw())); }
  // The n-th child asked for `key`, n counting from 0.
  Locator next_inner(utils::Hash128 key);
  // Counts a child that needs no locator (its layout reads no location), so that the
  // children after it get the locators they would get had it asked for one.
  void pass(Span span) { pass_inner(utils::hash128(span.into_raw())); }
  void pass_inner(utils::Hash128 key);
  // The location of an element with this key; while measuring, the location of its
  // closest counterpart in the last document (or the anchor), asked through the engine.
  Location next_location(Engine& engine, utils::Hash128 key, Span elem_span);
  // Room for `keys` more keys without growing: a pass that knows how many children it
  // holds sizes the table once instead of rehashing it on the way.
  void reserve(std::size_t keys);

  // A place of its own: no link above it, whose children's locations are their keys.
  bool is_root() const { return outer_ == nullptr; }
  utils::Hash128 local() const { return local_; }
  // How far `key` is counted, in the table's own terms (0: never asked), reading
  // through to the base of a continuation.
  std::uint64_t count_of(utils::Hash128 key) const;
  // Sets where `key` is counted, as another locator's `counts` gave it.
  void set_count(utils::Hash128 key, std::uint64_t count);
  // Every key this locator counted itself, with its count.
  std::vector<std::pair<utils::Hash128, std::uint64_t>> counts() const;

 private:
  // How often each key was asked for, in one open-addressed table: every located
  // element of a pass asks once, and a node per key cost more than the rest of locating.
  struct Slot {
    utils::Hash128 key{};
    std::uint64_t asked = 0;  // 0: the slot is free
  };
  std::uint64_t& asked(utils::Hash128 key);
  void rehash(std::size_t slots);
  utils::Hash128 local_{};
  const LocatorLink* outer_ = nullptr;
  std::vector<Slot> slots_;  // empty or a power of two, at most half full
  std::size_t used_ = 0;
  std::optional<memo::Tracked<SplitLocator>> base_;
};

class Introspector;
template <class A>
struct History;

// What the split locator asks while measuring: the location of an element of the last
// document placed under `key`, nearest to the anchor `base`.
struct MeasureIntrospection {
  using Answer = std::optional<Location>;
  static constexpr const char* kName = "MeasureIntrospection";
  utils::Hash128 key{};
  Location base{};
  Span measure_span = Span::detached();
  Span elem_span = Span::detached();

  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& introspector) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) {
    h.write_usize(a ? 1 : 0);
    if (a) h.write_u128(a->v);
  }
  friend bool operator==(const MeasureIntrospection&, const MeasureIntrospection&) = default;
  void hash(utils::StableHasher& h) const {
    h.write_u128(key);
    h.write_u128(base.v);
    h.write_u64(measure_span.into_raw());
    h.write_u64(elem_span.into_raw());
  }
  void debug(std::string& out) const;
};

}  // namespace morvane::library

namespace morvane::memo {

// A continuation asks its base how far one key is counted.
template <>
struct Surface<library::SplitLocator> {
  struct Call {
    utils::Hash128 key;
    void hash(utils::StableHasher& h) const { h.write_u128(key); }
    utils::Hash128 key_of() const { return key; }
  };
  static utils::Hash128 replay(const library::SplitLocator& l, const Call& c) {
    return utils::hash128(l.count_of(c.key));
  }
};

template <>
struct Surface<library::Locator> {
  struct Call {
    void hash(utils::StableHasher& h) const { h.write_u32(0); }
  };
  static utils::Hash128 replay(const library::Locator& l, const Call&) {
    return utils::hash128(l.resolve());
  }
};

}  // namespace morvane::memo
