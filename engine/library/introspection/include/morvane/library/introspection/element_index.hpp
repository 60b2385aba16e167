#pragma once
// The element index of a laid-out document: every indexed element in document order
// with its position, and maps from keys, locations and labels into that order. It
// answers selector queries itself and keeps every answer, keyed by the selector's hash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/library/introspection/introspector.hpp"

namespace morvane::library {

struct Hash128Key {
  std::size_t operator()(utils::Hash128 h) const noexcept {
    return static_cast<std::size_t>(h.lo ^ (h.hi * 0x9E3779B97F4A7C15ULL));
  }
};

// A map from a key to a list of values that has room for one value before it allocates.
template <class K, class V, class H = std::hash<K>>
class MultiMap {
 public:
  struct List {
    std::optional<V> first;
    std::vector<V> rest;
    std::size_t size() const { return first ? 1 + rest.size() : 0; }
    const V& operator[](std::size_t i) const { return i == 0 ? *first : rest[i - 1]; }
  };
  void reserve(std::size_t n) { map_.reserve(n); }
  bool empty() const { return map_.empty(); }
  void insert(const K& key, V value) {
    List& l = map_[key];
    if (!l.first) {
      l.first = std::move(value);
    } else {
      l.rest.push_back(std::move(value));
    }
  }
  const List* get(const K& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  std::optional<List> take(const K& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    List l = std::move(it->second);
    map_.erase(it);
    return l;
  }

 private:
  std::unordered_map<K, List, H> map_;
};

struct LocationKey {
  std::size_t operator()(Location l) const noexcept { return Hash128Key{}(l.v); }
};
struct LabelKey {
  std::size_t operator()(Label l) const noexcept {
    return static_cast<std::size_t>(l.raw * 0x9E3779B97F4A7C15ULL);
  }
};

// Answers of `query` by selector hash, under a reader-writer lock. No lock is held while
// an answer is computed: two threads may compute the same answer, and the later one
// replaces the earlier, equal one.
class QueryCache {
 public:
  std::optional<ContentList> get(utils::Hash128 hash) const;
  void insert(utils::Hash128 hash, ContentList list);
  // The answer's recorded hash, computed once per answer.
  std::optional<utils::Hash128> answer_hash(utils::Hash128 hash) const;
  void insert_answer_hash(utils::Hash128 hash, utils::Hash128 answer);
  // The answer's hash as a counter's run reads it.
  std::optional<utils::Hash128> updates_hash(utils::Hash128 hash) const;
  void insert_updates_hash(utils::Hash128 hash, utils::Hash128 answer);
  std::optional<ValueList> values(utils::Hash128 hash) const;
  void insert_values(utils::Hash128 hash, ValueList values);
  // The answer's elements by their places in the document, in the answer's order: a
  // count before a location is a search of these alone.
  using Starts = std::shared_ptr<const std::vector<std::size_t>>;
  Starts starts(utils::Hash128 hash) const;
  void insert_starts(utils::Hash128 hash, Starts starts);

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<utils::Hash128, ContentList, Hash128Key> map_;
  std::unordered_map<utils::Hash128, utils::Hash128, Hash128Key> hashes_;
  std::unordered_map<utils::Hash128, utils::Hash128, Hash128Key> update_hashes_;
  std::unordered_map<utils::Hash128, ValueList, Hash128Key> values_;
  std::unordered_map<utils::Hash128, Starts, Hash128Key> starts_;
};

struct ElementSpan {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive bound of the element's descendants
};

// Where each location's element lies in the index, open addressed in one array: the
// index is asked far more often than it is filled (a counter's value is a binary search
// over it), and a node per element would cost an allocation each. The zero location,
// which no hash is likely to give, is kept apart, as zero marks a free slot.
class LocationSpans {
 public:
  void reserve(std::size_t n) {
    if (2 * n > slots_.size()) rehash(n);
  }
  ElementSpan& operator[](Location l) {
    if (l == Location{}) {
      if (!zero_) zero_.emplace();
      return *zero_;
    }
    if (2 * (size_ + 1) > slots_.size()) rehash(std::max<std::size_t>(8, 2 * size_));
    std::size_t i = home(l);
    while (slots_[i].first != Location{} && slots_[i].first != l) i = (i + 1) & mask_;
    if (slots_[i].first == Location{}) {
      slots_[i].first = l;
      ++size_;
    }
    return slots_[i].second;
  }
  const ElementSpan* find(Location l) const {
    if (l == Location{}) return zero_ ? &*zero_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(l);; i = (i + 1) & mask_) {
      if (slots_[i].first == l) return &slots_[i].second;
      if (slots_[i].first == Location{}) return nullptr;
    }
  }
  ElementSpan* find(Location l) {
    return const_cast<ElementSpan*>(static_cast<const LocationSpans&>(*this).find(l));
  }

 private:
  std::size_t home(Location l) const {
    const LocationKey key;
    return key(l) & mask_;
  }
  void rehash(std::size_t n) {
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    std::vector<std::pair<Location, ElementSpan>> old(cap);
    old.swap(slots_);
    mask_ = cap - 1;
    for (const auto& [l, span] : old) {
      if (l == Location{}) continue;
      std::size_t i = home(l);
      while (slots_[i].first != Location{}) i = (i + 1) & mask_;
      slots_[i] = {l, span};
    }
  }

  std::vector<std::pair<Location, ElementSpan>> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::optional<ElementSpan> zero_;
};

// The locations made under each locator key, in the order they were added, open
// addressed as `LocationSpans` is: nearly every element adds one, and most keys have one
// location, so that a node per key would cost an allocation for each. A key's further
// locations go to a list of its own.
class KeyLocations {
 public:
  struct List {
    Location first{};
    const std::vector<Location>* rest = nullptr;
    std::size_t size() const { return 1 + (rest == nullptr ? 0 : rest->size()); }
    Location operator[](std::size_t i) const { return i == 0 ? first : (*rest)[i - 1]; }
  };
  void reserve(std::size_t n) {
    if (2 * n > slots_.size()) rehash(n);
  }
  void insert(utils::Hash128 key, Location location) {
    if (2 * (size_ + 1) > slots_.size()) rehash(std::max<std::size_t>(8, 2 * size_));
    Slot& slot = slots_[probe(key)];
    if (!slot.used) {
      slot = Slot{key, location, kNoRest, true};
      ++size_;
      return;
    }
    if (slot.rest == kNoRest) {
      slot.rest = static_cast<std::uint32_t>(rests_.size());
      rests_.emplace_back();
    }
    rests_[slot.rest].push_back(location);
  }
  std::optional<List> get(utils::Hash128 key) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[probe(key)];
    if (!slot.used) return std::nullopt;
    return List{slot.first, slot.rest == kNoRest ? nullptr : &rests_[slot.rest]};
  }

 private:
  static constexpr std::uint32_t kNoRest = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    utils::Hash128 key{};
    Location first{};
    std::uint32_t rest = kNoRest;
    bool used = false;
  };
  // The slot holding `key`, or the free one where it would go.
  std::size_t probe(utils::Hash128 key) const {
    std::size_t i = Hash128Key{}(key)&mask_;
    while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask_;
    return i;
  }
  void rehash(std::size_t n) {
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    std::vector<Slot> old(cap);
    old.swap(slots_);
    mask_ = cap - 1;
    for (const Slot& slot : old)
      if (slot.used) slots_[probe(slot.key)] = slot;
  }

  std::vector<Slot> slots_;
  std::vector<std::vector<Location>> rests_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

class ElementIntrospector;

// The index under construction. The frame walk fills `by_key` and `pending` and hands
// the remaining items to `visit` in frame order.
class ElementIntrospectorBuilder {
 public:
  struct Item {
    enum class Kind : std::uint8_t { Start, End } kind = Kind::Start;
    Content content;             // Start
    PagedPosition position;      // Start
    Location location{};         // End, and Start when `read`
    std::optional<Label> label;  // Start when `read`
    bool read = false;           // Start: the element's location and label are given
    static Item start(Content c, PagedPosition p) {
      return Item{Kind::Start, std::move(c), p, {}, std::nullopt, false};
    }
    // A start whose element's location and label were read where the element was at
    // hand: visiting it then leaves the element's block alone.
    static Item start(Content c, PagedPosition p, Location l, std::optional<Label> label) {
      return Item{Kind::Start, std::move(c), p, l, label, true};
    }
    static Item end(Location l) { return Item{Kind::End, Content::empty(), {}, l, std::nullopt}; }
  };

  // Room for `n` elements, so that the maps do not rehash every node as they grow.
  void reserve(std::size_t n) {
    elements_.reserve(n);
    by_key_.reserve(n);
    by_location_.reserve(n);
  }
  void add_key(utils::Hash128 key, Location location) { by_key_.insert(key, location); }
  // Items that belong right after the start of the element at `location`.
  void add_pending(Location location, std::vector<Item> items) {
    pending_.insert(location, std::move(items));
  }
  void visit(Item item);
  // What `visit` does with a start item that is `read`, or an end item, without making
  // the item: most of a document's items are visited so. The element is moved from
  // where it stands, with no copy of the handle in between to release.
  void visit_start(Content&& content, PagedPosition position, Location location,
                   std::optional<Label> label);
  void visit_end(Location location);
  ElementIntrospector finish() &&;

 private:
  void add_start(Content&& content, PagedPosition position, Location loc,
                 std::optional<Label> label);
  // Pushes the items pending on `loc` so that the first of them is popped first.
  void claim(Location loc, std::vector<Item>& stack);
  void drain(std::vector<Item>& stack);

  std::vector<std::pair<Content, PagedPosition>> elements_;
  KeyLocations by_key_;
  LocationSpans by_location_;
  MultiMap<Label, std::size_t, LabelKey> by_label_;
  MultiMap<Location, std::vector<Item>, LocationKey> pending_;
};

class ElementIntrospector {
 public:
  ElementIntrospector() = default;
  ElementIntrospector(ElementIntrospector&& other) noexcept
      : elements_(std::move(other.elements_)),
        by_key_(std::move(other.by_key_)),
        by_location_(std::move(other.by_location_)),
        by_label_(std::move(other.by_label_)),
        by_elem_(std::move(other.by_elem_)) {}

  ContentList query(const Selector& selector) const;
  utils::Hash128 query_hash(const Selector& selector) const;
  utils::Hash128 query_updates_hash(const Selector& selector) const;
  ValueList query_values(const Selector& selector) const;
  std::optional<Content> query_first(const Selector& selector) const;
  // The messages of a unique query, for location and label selectors included.
  StrResult<Content> query_unique(const Selector& selector) const;
  StrResult<Content> query_label(Label label) const;
  ContentList query_labelled() const;
  std::size_t query_count_before(const Selector& selector, Location location) const;
  std::size_t label_count(Label label) const;
  std::optional<Location> locator(utils::Hash128 key, Location anchor) const;

  std::size_t size() const { return elements_.size(); }
  const std::pair<Content, PagedPosition>* element_at(Location location) const;
  std::optional<ElementSpan> span_of(Location location) const;
  // The locations whose elements were made under `key`, in the order their end tags met
  // the builder; none when none was.
  std::optional<KeyLocations::List> key_locations(utils::Hash128 key) const {
    return by_key_.get(key);
  }
  // How many answers were computed rather than taken from the cache.
  std::size_t scans() const { return scans_.load(std::memory_order_relaxed); }

  struct Found {
    bool found;
    std::size_t position;  // where it was found, or where it would go
  };
  // Searches a document-ordered list for index `t`, by start index or, with `by_end`,
  // by end index; the probing order decides the answer for lists that are not sorted.
  Found binary_search(const ContentList& list, std::size_t t, bool by_end = false) const;

 private:
  friend class ElementIntrospectorBuilder;
  std::size_t index_of(const Content& c) const;
  std::size_t end_of(const Content& c) const;
  ContentList compute(const Selector& selector) const;

  // The elements of one kind told apart by the value of one of their fields: each
  // element's group, elements whose values hash alike sharing one, and one element of
  // each group. A query for the elements whose field has a given value (a counter's
  // updates, each asking by its key) then compares the value with one element per group
  // rather than with every element of the kind.
  struct FieldGroups {
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> group;  // per element of the kind, in order; kNone: no value
    std::vector<std::uint32_t> first;  // per group, its first element in the kind's list
  };
  std::shared_ptr<const FieldGroups> field_groups(const ContentVtable* elem,
                                                  const std::vector<std::uint32_t>& elems,
                                                  std::uint8_t field) const;

  std::vector<std::pair<Content, PagedPosition>> elements_;
  KeyLocations by_key_;
  LocationSpans by_location_;
  MultiMap<Label, std::size_t, LabelKey> by_label_;
  // Where the elements of each kind are, in document order: a query for one kind of
  // element looks at those alone, not at every element of the document.
  std::unordered_map<const ContentVtable*, std::vector<std::uint32_t>> by_elem_;
  mutable QueryCache query_cache_;
  mutable std::atomic<std::size_t> scans_{0};
  // By kind and field: a document asks about a few of them.
  struct GroupsEntry {
    const ContentVtable* elem;
    std::uint8_t field;
    std::shared_ptr<const FieldGroups> groups;
  };
  mutable std::shared_mutex groups_lock_;
  mutable std::vector<GroupsEntry> groups_;
};

}  // namespace morvane::library
