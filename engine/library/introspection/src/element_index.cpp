// Building the element index and answering selector queries from it.

#include "morvane/library/introspection/element_index.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "morvane/library/foundations/hash.hpp"

namespace morvane::library {

namespace {

// Larger than any real index, so elements that are not indexed sort after all that are, and every
// search treats them as lying past the end of the document.
constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();
using K = Selector::Kind;
// Below this many elements of a kind, comparing a field's value with each of them costs
// less than grouping them.
constexpr std::size_t kMinGrouped = 64;

}  // namespace

// The list is copied out while the shared lock is held, so a later overwrite of the entry can't
// disturb the caller. An empty optional means the selector was never answered, which differs from
// a stored answer that is empty.
std::optional<ContentList> QueryCache::get(utils::Hash128 hash) const {
  const std::shared_lock guard(lock_);
  auto it = map_.find(hash);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

// Lookup and insert lock separately, so two threads can miss on the same selector and both compute
// it. Assigning over an existing entry makes that race harmless: the later answer replaces an
// equal one.
void QueryCache::insert(utils::Hash128 hash, ContentList list) {
  const std::unique_lock guard(lock_);
  map_.insert_or_assign(hash, std::move(list));
}

// Uses the same selector hash as `get` but a map of its own, so a digest can be known whether or
// not the list is held.
std::optional<utils::Hash128> QueryCache::answer_hash(utils::Hash128 hash) const {
  const std::shared_lock guard(lock_);
  auto it = hashes_.find(hash);
  if (it == hashes_.end()) return std::nullopt;
  return it->second;
}

void QueryCache::insert_answer_hash(utils::Hash128 hash, utils::Hash128 answer) {
  const std::unique_lock guard(lock_);
  hashes_.insert_or_assign(hash, answer);
}

std::optional<utils::Hash128> QueryCache::updates_hash(utils::Hash128 hash) const {
  const std::shared_lock guard(lock_);
  auto it = update_hashes_.find(hash);
  if (it == update_hashes_.end()) return std::nullopt;
  return it->second;
}

void QueryCache::insert_updates_hash(utils::Hash128 hash, utils::Hash128 answer) {
  const std::unique_lock guard(lock_);
  update_hashes_.insert_or_assign(hash, answer);
}

std::optional<ValueList> QueryCache::values(utils::Hash128 hash) const {
  const std::shared_lock guard(lock_);
  auto it = values_.find(hash);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void QueryCache::insert_values(utils::Hash128 hash, ValueList values) {
  const std::unique_lock guard(lock_);
  values_.insert_or_assign(hash, std::move(values));
}

// Null means the places were never computed. The vector is handed out by shared pointer, so a
// caller can search it after the lock is released without copying it.
QueryCache::Starts QueryCache::starts(utils::Hash128 hash) const {
  const std::shared_lock guard(lock_);
  auto it = starts_.find(hash);
  return it == starts_.end() ? nullptr : it->second;
}

void QueryCache::insert_starts(utils::Hash128 hash, Starts starts) {
  const std::unique_lock guard(lock_);
  starts_.insert_or_assign(hash, std::move(starts));
}

namespace {

struct StartOf {
  Location location;
  std::optional<Label> label;
};

// A read start carries its element's location and label; any other asks its element.
StartOf start_of(const ElementIntrospectorBuilder::Item& item) {
  if (item.read) return StartOf{item.location, item.label};
  const auto loc = item.content.location();
  if (!loc) throw_internal("start item of an element without a location");
  return StartOf{*loc, item.content.label()};
}

}  // namespace

// The end is exclusive and counts everything added since the start: an element at index 3 with two
// elements inside it (4 and 5) ends at 6. An end whose location was never started is ignored.
void ElementIntrospectorBuilder::visit_end(Location location) {
  if (ElementSpan* span = by_location_.find(location)) span->end = elements_.size();
}

void ElementIntrospectorBuilder::add_start(Content&& content, PagedPosition position, Location loc,
                                           std::optional<Label> label) {
  // The index has to be taken before the element is appended. The span starts out covering just
  // the element itself, which stays right for one that never gets an end item; `visit_end` widens
  // it otherwise. A location seen twice keeps the later span.
  const std::size_t i = elements_.size();
  by_location_[loc] = ElementSpan{i, i + 1};
  if (label) by_label_.insert(*label, i);
  elements_.emplace_back(std::move(content), position);
}

// Pending items are visited right after their element's start, before anything else;
// a stack keeps that order without recursing through chains of pending lists. Most
// items claim none, so the stack is only filled (and allocated) when one does.
void ElementIntrospectorBuilder::claim(Location loc, std::vector<Item>& stack) {
  if (pending_.empty()) return;
  auto lists = pending_.take(loc);
  if (!lists) return;
  const std::size_t from = stack.size();
  if (lists->first) {
    for (Item& x : *lists->first) stack.push_back(std::move(x));
  }
  for (std::vector<Item>& list : lists->rest) {
    for (Item& x : list) stack.push_back(std::move(x));
  }
  // Only the newly pushed part is reversed, leaving items already waiting beneath it in place.
  // Lists [A, B] and [C] are pushed as A B C and turned into C B A, so popping from the back
  // yields A, B, C.
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
}

// Items claimed by an element land on top of the stack and are therefore finished before its later
// siblings, which gives the depth-first order that spans and indices rely on.
void ElementIntrospectorBuilder::drain(std::vector<Item>& stack) {
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (item.kind == Item::Kind::End) {
      visit_end(item.location);
      continue;
    }
    // Must run before the content is moved out on the next line, because an item that is not a
    // read start takes its location and label from that content.
    const auto [loc, label] = start_of(item);
    add_start(std::move(item.content), item.position, loc, label);
    claim(loc, stack);
  }
}

// The element itself is added first, so that its index comes before those of the pending items it
// claims. Claiming can come up empty, in which case draining does nothing.
void ElementIntrospectorBuilder::visit_start(Content&& content, PagedPosition position,
                                             Location location, std::optional<Label> label) {
  add_start(std::move(content), position, location, label);
  if (pending_.empty()) return;
  std::vector<Item> stack;
  claim(location, stack);
  drain(stack);
}

void ElementIntrospectorBuilder::visit(Item item) {
  if (item.kind == Item::Kind::End) return visit_end(item.location);
  const auto [loc, label] = start_of(item);
  visit_start(std::move(item.content), item.position, loc, label);
}

// Consumes the builder: its tables are moved, not copied. What remains is to list the element
// indices by kind, and walking the elements in order leaves each list ascending, which `compute`
// depends on to answer in document order.
ElementIntrospector ElementIntrospectorBuilder::finish() && {
  ElementIntrospector out;
  out.elements_ = std::move(elements_);
  out.by_key_ = std::move(by_key_);
  out.by_location_ = std::move(by_location_);
  out.by_label_ = std::move(by_label_);
  // Positions in 32 bits: no document that fits in memory has four billion elements.
  // Kinds alternate from one element to the next (a line's marker, its paragraph's text):
  // a few slots by table address answer most of them without the map's hash and modulo.
  struct Recent {
    const ContentVtable* table = nullptr;
    std::vector<std::uint32_t>* list = nullptr;
  };
  // A small direct-mapped cache: two kinds that share a slot just evict each other and cost a map
  // lookup. The list pointers it holds require that adding a kind to `by_elem_` does not move the
  // lists already there.
  std::array<Recent, 64> recent{};
  for (std::size_t i = 0; i < out.elements_.size(); ++i) {
    const ContentVtable* table = &out.elements_[i].first.elem().table();
    // The shift drops low address bits that tend to be alike through alignment. Tables at 0x1000
    // and 0x1040 give 256 and 260, so slots 0 and 4.
    Recent& slot = recent[(reinterpret_cast<std::uintptr_t>(table) >> 4) % recent.size()];
    if (slot.table != table) slot = Recent{table, &out.by_elem_[table]};
    slot.list->push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

// Two cases are kept apart: an element with no location at all throws, while one whose location is
// not indexed yields `kAbsent`.
std::size_t ElementIntrospector::index_of(const Content& c) const {
  const auto loc = c.location();
  if (!loc) throw_internal("queried element has no location");
  const ElementSpan* span = by_location_.find(*loc);
  return span == nullptr ? kAbsent : span->start;
}

std::size_t ElementIntrospector::end_of(const Content& c) const {
  const auto loc = c.location();
  if (!loc) throw_internal("queried element has no location");
  const ElementSpan* span = by_location_.find(*loc);
  return span == nullptr ? kAbsent : span->end;
}

// The list must be ascending by the chosen key. The loop narrows to the last entry whose key is at
// most `t`. With keys 2, 5, 9: `t` = 5 gives found at 1; `t` = 6 gives not found at 2, the place
// it would be inserted; `t` = 1 gives not found at 0.
ElementIntrospector::Found ElementIntrospector::binary_search(const ContentList& list,
                                                              std::size_t t, bool by_end) const {
  if (list.empty()) return {false, 0};
  const auto key = [&](std::size_t i) { return by_end ? end_of(list[i]) : index_of(list[i]); };
  std::size_t size = list.size();
  std::size_t base = 0;
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (key(mid) <= t) base = mid;
    size -= half;
  }
  const std::size_t k = key(base);
  if (k == t) return {true, base};
  return {false, k < t ? base + 1 : base};
}

// The pointer refers into `elements_`, so it must not outlive the introspector.
const std::pair<Content, PagedPosition>* ElementIntrospector::element_at(Location location) const {
  const ElementSpan* span = by_location_.find(location);
  if (span == nullptr) return nullptr;
  return &elements_[span->start];
}

std::optional<ElementSpan> ElementIntrospector::span_of(Location location) const {
  const ElementSpan* span = by_location_.find(location);
  if (span == nullptr) return std::nullopt;
  return *span;
}

ContentList ElementIntrospector::query(const Selector& selector) const {
  const utils::Hash128 h = selector_hash(selector);
  if (auto cached = query_cache_.get(h)) return std::move(*cached);
  // Computed with no cache lock held. That matters because `compute` itself reads and fills the
  // cache, and can come back here through `query_first`.
  ContentList answer = compute(selector);
  query_cache_.insert(h, answer);
  return answer;
}

// The digest is cached apart from the list, so a repeated call neither copies the answer nor
// hashes it again. On a miss, `query` still caches the list itself.
utils::Hash128 ElementIntrospector::query_hash(const Selector& selector) const {
  const utils::Hash128 h = selector_hash(selector);
  if (auto known = query_cache_.answer_hash(h)) return *known;
  utils::StableHasher hasher;
  hash_answer(hasher, query(selector));
  const utils::Hash128 answer = hasher.finish128();
  query_cache_.insert_answer_hash(h, answer);
  return answer;
}

// Works like `query_hash` but digests with `hash_updates`, and therefore needs its own cache: the
// two digests of one selector must not be mixed up.
utils::Hash128 ElementIntrospector::query_updates_hash(const Selector& selector) const {
  const utils::Hash128 h = selector_hash(selector);
  if (auto known = query_cache_.updates_hash(h)) return *known;
  utils::StableHasher hasher;
  hash_updates(hasher, query(selector));
  const utils::Hash128 answer = hasher.finish128();
  query_cache_.insert_updates_hash(h, answer);
  return answer;
}

// Caches the answer in wrapped form too, so the conversion of each element to a `Value` happens
// once per selector and not on every call.
ValueList ElementIntrospector::query_values(const Selector& selector) const {
  const utils::Hash128 h = selector_hash(selector);
  if (auto cached = query_cache_.values(h)) return std::move(*cached);
  const ContentList found = query(selector);
  std::vector<Value> items;
  items.reserve(found.size());
  for (const auto& c : found) items.emplace_back(c);
  ValueList values(std::move(items));
  query_cache_.insert_values(h, values);
  return values;
}

// Sorts elements of one kind into groups by a field's value. In the result, `group[k]` is the
// group number of the k-th entry of `elems`, or `kNone` if it has no value, and `first[g]` is the
// position in `elems`, not in `elements_`, of a member of group g. Three places are tried in turn:
// this introspector's own list, the table shared by all introspectors, then a fresh grouping.
std::shared_ptr<const ElementIntrospector::FieldGroups> ElementIntrospector::field_groups(
    const ContentVtable* elem, const std::vector<std::uint32_t>& elems, std::uint8_t field) const {
  {
    // The shared lock sits in its own scope because it can't be upgraded: it has to be released
    // before the exclusive one is taken.
    const std::shared_lock guard(groups_lock_);
    for (const GroupsEntry& e : groups_)
      if (e.elem == elem && e.field == field) return e.groups;
  }
  // One thread groups while the others that ask wait for it: they would all group
  // the same elements alike.
  const std::unique_lock guard(groups_lock_);
  // Looked up again, since another thread may have added the groups between the two locks.
  for (const GroupsEntry& e : groups_)
    if (e.elem == elem && e.field == field) return e.groups;
  // Groups outlive the introspector that made them: a document laid out again mostly
  // holds the same elements, and asking each of them for its field's value again costs
  // several times what hashing them does. An element's kept hash covers its fields.
  struct Kept {
    utils::Hash128 of{};
    std::shared_ptr<const FieldGroups> groups;
  };
  // The shared table is a ring: `kept_next` walks over the eight slots, so a new entry overwrites
  // the one stored longest ago.
  static constexpr std::size_t kKept = 8;
  static std::mutex kept_lock;
  static std::array<Kept, kKept> kept;
  static std::size_t kept_next = 0;
  // The digest takes in the kind, the field, the count and each element's hash in order. Order has
  // to count because the groups store positions: the same elements in another order need other
  // groups. The kind enters as an address, so the digest has meaning only within this process.
  utils::StableHasher digest;
  digest.write_usize(reinterpret_cast<std::uintptr_t>(elem));
  digest.write_u8(field);
  digest.write_usize(elems.size());
  for (const std::uint32_t i : elems) digest.write_u128(elements_[i].first.elem_hash());
  const utils::Hash128 of = digest.finish128();
  std::shared_ptr<const FieldGroups> made;
  {
    // Held for the lookup and later for the store, but not while grouping, so slow work in one
    // introspector doesn't block others. Two of them may then make the same groups twice.
    const std::lock_guard kept_guard(kept_lock);
    for (const Kept& k : kept)
      if (k.groups != nullptr && k.of == of) made = k.groups;
  }
  if (made == nullptr) {
    auto fresh = std::make_shared<FieldGroups>();
    // Every element starts without a group. If the field number lies beyond the kind's table, it
    // stays that way and `first` remains empty.
    fresh->group.assign(elems.size(), FieldGroups::kNone);
    if (field < elem->fields.size()) {
      const FieldVtable& fv = elem->fields[field];
      std::unordered_map<utils::Hash128, std::uint32_t, Hash128Key> ids;
      // Elements with equal kept hashes hold equal fields, so one of them is asked for the
      // value and the others take its group: a counter's updates are ten thousand copies
      // of a few elements, and asking and hashing a value costs tens of times the lookup.
      std::unordered_map<utils::Hash128, std::uint32_t, Hash128Key> by_elem;
      utils::Hash128 last_elem{};
      std::uint32_t last_group = FieldGroups::kNone;
      for (std::size_t k = 0; k < elems.size(); ++k) {
        const utils::Hash128 elem_hash = elements_[elems[k]].first.elem_hash();
        // Shortcut for runs of equal neighbours, skipping even the map lookup. The test on `k` is
        // needed because `last_elem` holds no real hash on the first round.
        if (k > 0 && elem_hash == last_elem) {
          fresh->group[k] = last_group;
          continue;
        }
        last_elem = elem_hash;
        if (const auto seen = by_elem.find(elem_hash); seen != by_elem.end()) {
          last_group = seen->second;
          fresh->group[k] = last_group;
          continue;
        }
        const std::optional<Value> value = fv.get(elements_[elems[k]].first);
        last_group = FieldGroups::kNone;
        if (value) {
          // The next free group number is the current size of `first`, and it is used only if the
          // value is new. Values a, b, a give `first` = [0, 1] and `group` = [0, 1, 0].
          const auto [it, added] = ids.try_emplace(value_hash128(*value),
                                                   static_cast<std::uint32_t>(fresh->first.size()));
          if (added) fresh->first.push_back(static_cast<std::uint32_t>(k));
          last_group = it->second;
        }
        // Also records `kNone`, so copies of an element without a value aren't asked again.
        by_elem.emplace(elem_hash, last_group);
        fresh->group[k] = last_group;
      }
    }
    made = std::move(fresh);
    const std::lock_guard kept_guard(kept_lock);
    kept[kept_next] = Kept{of, made};
    kept_next = (kept_next + 1) % kKept;
  }
  // Still under the exclusive lock. Groups taken from the shared table are entered as well, so the
  // next request here skips hashing all the elements.
  groups_.push_back(GroupsEntry{elem, field, made});
  return made;
}

// Nested selectors are answered bottom up with an explicit stack, each node once; a
// script can nest `or` a hundred thousand deep. The answers of the outermost selector
// and of its direct members go through the cache; hashing every level would cost the
// square of the depth.
ContentList ElementIntrospector::compute(const Selector& root) const {
  // Answers are keyed by node address, so the selector must stay alive and unchanged throughout.
  std::unordered_map<const Selector::Node*, ContentList> done;
  const auto nested = [](const Selector& s) {
    std::vector<const Selector*> out;
    const auto& n = s.node();
    switch (n.kind) {
      case K::Or:
      case K::And:
        for (const auto& m : n.members) out.push_back(&m);
        break;
      case K::Before:
      case K::After:
        // The other operand is left out on purpose: only its first match matters, and it is
        // fetched by `query_first` when this node is answered.
        out.push_back(&*n.inner);
        break;
      case K::Within:
        out.push_back(&*n.inner);
        out.push_back(&*n.other);
        break;
      default:
        break;
    }
    return out;
  };
  // Despite the name, these are the direct members that were missing from the cache. They are
  // stored at the end, once their answers exist.
  std::vector<std::pair<utils::Hash128, const Selector*>> members_cached;
  for (const Selector* m : nested(root)) {
    const auto h = selector_hash(*m);
    if (auto cached = query_cache_.get(h)) {
      done.emplace(&m->node(), std::move(*cached));
    } else {
      members_cached.emplace_back(h, m);
    }
  }

  const auto first_of = [&](const Selector& s) -> std::optional<Content> { return query_first(s); };
  // A node is met twice. The first time it is marked and its unanswered operands are pushed above
  // it; by the second time they are all in `done`, so it can be answered.
  std::vector<std::pair<const Selector*, bool>> stack{{&root, false}};
  while (!stack.empty()) {
    // Copied out, not bound by reference, because pushing operands may reallocate the stack. For
    // the same reason the mark is set before the pushes.
    auto [s, expanded] = stack.back();
    const Selector::Node& n = s->node();
    // A node can be pushed more than once before it is answered; the extra entries are dropped
    // here.
    if (done.contains(&n)) {
      stack.pop_back();
      continue;
    }
    if (!expanded) {
      stack.back().second = true;
      for (const Selector* m : nested(*s)) {
        if (!done.contains(&m->node())) stack.emplace_back(m, false);
      }
      continue;
    }
    stack.pop_back();
    // Counts nodes actually answered here, not those served from the cache. Nothing is
    // synchronised through the counter, so relaxed order is enough.
    scans_.fetch_add(1, std::memory_order_relaxed);
    std::vector<Content> out;
    switch (n.kind) {
      case K::Elem: {
        const auto found = by_elem_.find(n.elem);
        if (found == by_elem_.end()) break;
        const std::vector<std::uint32_t>& elems = found->second;
        // One field asked for a value: the answer is the same for every element whose
        // value hashes alike, so one element of each group is asked.
        if (n.filters && n.filters->size() == 1 && (*n.filters)[0].index != kLabelFieldId &&
            elems.size() >= kMinGrouped) {
          // Only for a single filter that isn't the label, since groups are formed from one entry
          // of the kind's field table. Label filters, several filters and short lists take the
          // plain loop below.
          const auto groups = field_groups(n.elem, elems, (*n.filters)[0].index);
          std::vector<char> holds(groups->first.size());
          // The full match runs once per group: ten thousand elements holding three distinct
          // values need three calls.
          for (std::size_t g = 0; g < holds.size(); ++g)
            holds[g] = s->matches(elements_[elems[groups->first[g]]].first, nullptr) ? 1 : 0;
          // Walks the elements and not the groups, which keeps the answer in document order.
          // Elements without a value for the field are left out.
          for (std::size_t k = 0; k < elems.size(); ++k) {
            const std::uint32_t g = groups->group[k];
            if (g != FieldGroups::kNone && holds[g] != 0) out.push_back(elements_[elems[k]].first);
          }
          break;
        }
        for (const std::uint32_t i : elems) {
          const Content& c = elements_[i].first;
          if (s->matches(c, nullptr)) out.push_back(c);
        }
        break;
      }
      case K::Location:
        if (const auto* e = element_at(n.location)) out.push_back(e->first);
        break;
      case K::Label:
        if (const auto* l = by_label_.get(n.label)) {
          for (std::size_t i = 0; i < l->size(); ++i) out.push_back(elements_[(*l)[i]].first);
        }
        break;
      case K::Regex:
      // These two kinds select no elements here, so their answer is empty.
      case K::Can:
        break;
      case K::Or: {
        std::vector<std::size_t> indices;
        // The members' answers are in document order as a rule: merging them then gives
        // what sorting them all would, for a fraction of the comparisons (a counter's
        // updates and its elements are tens of thousands). Neighbours are merged in
        // rounds, so that many members cost no more than a sort.
        std::vector<std::size_t> bounds{0};
        bool sorted = true;
        for (const auto& m : n.members) {
          const std::size_t from = indices.size();
          for (const auto& c : done.at(&m.node())) indices.push_back(index_of(c));
          // Each member's indices are checked by themselves; the joined list need not be
          // ascending. One unordered member sends the whole list to the plain sort.
          sorted = sorted && std::is_sorted(indices.begin() + from, indices.end());
          bounds.push_back(indices.size());
        }
        if (sorted) {
          while (bounds.size() > 2) {
            std::vector<std::size_t> merged{0};
            // Each round merges pairs of neighbouring ranges. Bounds 0, 3, 5, 9 describe three
            // ranges: the first round merges the first two and gives 0, 5, 9, the second gives 0,
            // 9, and the loop ends.
            for (std::size_t k = 2; k < bounds.size(); k += 2) {
              const auto at = [&](std::size_t b) { return indices.begin() + bounds[b]; };
              std::inplace_merge(at(k - 2), at(k - 1), at(k));
              merged.push_back(bounds[k]);
            }
            // An even number of bounds means an odd number of ranges, so the last one had no
            // partner and is carried into the next round unchanged.
            if (bounds.size() % 2 == 0) merged.push_back(bounds.back());
            bounds = std::move(merged);
          }
        } else {
          std::sort(indices.begin(), indices.end());
        }
        // An element matched by several members is kept once. This needs equal indices side by
        // side, hence the ordering above; any `kAbsent` entries collapse into one at the end,
        // which the loop below skips.
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        out.reserve(indices.size());
        for (std::size_t i : indices) {
          if (i != kAbsent) out.push_back(elements_[i].first);
        }
        break;
      }
      case K::And: {
        if (n.members.empty()) break;
        // The shortest answer is walked and the others are searched, so the cost follows the
        // smallest set: with answers of 5000 and 3 elements, three searches suffice. The searched
        // answers must be in document order.
        std::size_t shortest = 0;
        for (std::size_t m = 1; m < n.members.size(); ++m) {
          if (done.at(&n.members[m].node()).size() < done.at(&n.members[shortest].node()).size())
            shortest = m;
        }
        const ContentList& base = done.at(&n.members[shortest].node());
        for (const auto& c : base) {
          const std::size_t i = index_of(c);
          bool all = true;
          for (std::size_t m = 0; m < n.members.size() && all; ++m) {
            if (m == shortest) continue;
            all = binary_search(done.at(&n.members[m].node()), i).found;
          }
          if (all) out.push_back(c);
        }
        break;
      }
      case K::Before:
      case K::After: {
        const ContentList& list = done.at(&n.inner->node());
        // If the bound matches nothing, the range stays whole, so both kinds then return the full
        // list.
        const auto bound = first_of(*n.other);
        std::size_t from = 0;
        std::size_t to = list.size();
        if (bound) {
          // Take a list starting at 2, 5, 9 and a bound at 5, found at position 1. Before gives 2,
          // 5 if inclusive and 2 if not; after gives 5, 9 or 9. A bound at 6 is not in the list
          // and its position is 2, so before gives 2, 5 and after gives 9, inclusive or not.
          const auto f = binary_search(list, index_of(*bound));
          if (n.kind == K::Before) {
            to = f.found ? f.position + (n.inclusive ? 1 : 0) : f.position;
          } else {
            from = f.found ? f.position + (n.inclusive ? 0 : 1) : f.position;
          }
        }
        for (std::size_t i = from; i < to; ++i) out.push_back(list[i]);
        break;
      }
      case K::Within: {
        const ContentList& list = done.at(&n.inner->node());
        const ContentList& ancestors = done.at(&n.other->node());
        // End of the part of the list already emitted. Nested ancestors cover overlapping ranges,
        // and starting no earlier than this keeps a descendant from being added twice.
        std::size_t last = 0;
        for (const auto& a : ancestors) {
          const auto sp = span_of(*a.location());
          // An ancestor that is not indexed gets `kAbsent` for both limits. Both searches then
          // land at the end of the list, and it contributes nothing.
          const std::size_t start = sp ? sp->start : kAbsent;
          const std::size_t end = sp ? sp->end : kAbsent;
          const auto lo_f = binary_search(list, start);
          // Steps past the ancestor itself when it is in the list, since an element is not within
          // itself. For an ancestor spanning 3 to 8 and list elements spanning 3 to 8, 5 to 6 and
          // 9 to 10, the lower limit is 1 and the upper 2, which leaves the one at 5.
          const std::size_t lo = lo_f.found ? lo_f.position + 1 : lo_f.position;
          const auto hi_f = binary_search(list, end, true);
          const std::size_t hi = hi_f.found ? hi_f.position + 1 : hi_f.position;
          if (hi >= lo) {
            const std::size_t b = std::max(lo, last);
            const std::size_t e = std::max(hi, last);
            for (std::size_t i = b; i < e; ++i) out.push_back(list[i]);
            last = e;
          }
        }
        break;
      }
    }
    done.emplace(&n, ContentList(std::move(out)));
  }
  // The root's own answer is not stored here; `query` does that.
  for (const auto& [h, m] : members_cached) query_cache_.insert(h, done.at(&m->node()));
  return done.at(&root.node());
}

// Location and label selectors are read straight from the indexes, without computing or caching a
// full answer. Any other kind pays for the whole query and takes its first element.
std::optional<Content> ElementIntrospector::query_first(const Selector& selector) const {
  const auto& n = selector.node();
  if (n.kind == K::Location) {
    if (const auto* e = element_at(n.location)) return e->first;
    return std::nullopt;
  }
  if (n.kind == K::Label) {
    const auto* l = by_label_.get(n.label);
    if (l == nullptr || l->size() == 0) return std::nullopt;
    return elements_[(*l)[0]].first;
  }
  auto all = query(selector);
  if (all.empty()) return std::nullopt;
  return all[0];
}

// Succeeds only if exactly one element carries the label; a missing and a repeated label give
// different errors.
StrResult<Content> ElementIntrospector::query_label(Label label) const {
  const auto* l = by_label_.get(label);
  if (l == nullptr || l->size() == 0) return std::unexpected(label_missing_message(label));
  if (l->size() > 1) return std::unexpected(label_repeated_message(label));
  return elements_[(*l)[0]].first;
}

StrResult<Content> ElementIntrospector::query_unique(const Selector& selector) const {
  const auto& n = selector.node();
  if (n.kind == K::Location) {
    if (const auto* e = element_at(n.location)) return e->first;
    return std::unexpected(SharedString("element does not exist in the document"));
  }
  // Delegated so that the error names the label, where the general messages below can't.
  if (n.kind == K::Label) return query_label(n.label);
  auto all = query(selector);
  if (all.empty()) return std::unexpected(SharedString("selector does not match any element"));
  if (all.size() > 1) return std::unexpected(SharedString("selector matches multiple elements"));
  return all[0];
}

// Walks all elements on each call and caches nothing; the answer is in document order.
ContentList ElementIntrospector::query_labelled() const {
  std::vector<Content> out;
  for (const auto& [c, p] : elements_) {
    if (c.label()) out.push_back(c);
  }
  return ContentList(std::move(out));
}

// Counts the matches that start at or before the element at `location`, so that element counts
// itself if it matches. A location that is not indexed gets the full count.
std::size_t ElementIntrospector::query_count_before(const Selector& selector,
                                                    Location location) const {
  // A counter asks this for every place it is shown at (a line number, each line): the
  // answer's places are found once, and each count is then a search of them, which
  // probes them as `binary_search` would the answer.
  const utils::Hash128 h = selector_hash(selector);
  QueryCache::Starts starts = query_cache_.starts(h);
  if (starts == nullptr) {
    const auto list = query(selector);
    // Checked up front because `index_of` throws for an element without a location, and building
    // the table would ask every element, even those a search never probes.
    const bool located = std::all_of(list.begin(), list.end(),
                                     [](const Content& c) { return c.location().has_value(); });
    // An element without a location is an error where the search meets it.
    if (!located) {
      const auto sp = span_of(location);
      if (!sp) return list.size();
      const auto f = binary_search(list, sp->start);
      return f.found ? f.position + 1 : f.position;
    }
    auto made = std::make_shared<std::vector<std::size_t>>();
    made->reserve(list.size());
    for (const Content& c : list) made->push_back(index_of(c));
    starts = std::move(made);
    query_cache_.insert_starts(h, starts);
  }
  const std::vector<std::size_t>& at = *starts;
  const auto sp = span_of(location);
  if (!sp) return at.size();
  // The search below reads an entry even when there is nothing to narrow, so an empty answer has
  // to leave first.
  if (at.empty()) return 0;
  const std::size_t t = sp->start;
  std::size_t size = at.size();
  std::size_t base = 0;
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (at[mid] <= t) base = mid;
    size -= half;
  }
  // The base is now the last place at or before `t`, if there is one, and the count is one more
  // than its position. With places 2, 5, 9, a start of 5 or 6 gives 2, and a start of 1 gives 0.
  const std::size_t k = at[base];
  if (k == t) return base + 1;
  return k < t ? base + 1 : base;
}

std::size_t ElementIntrospector::label_count(Label label) const {
  const auto* l = by_label_.get(label);
  return l == nullptr ? 0 : l->size();
}

// Picks one of the locations recorded under a key by its place relative to the anchor. With
// candidates at 4, 12 and 20, an anchor at 10 yields 12 and an anchor at 25 yields 20.
std::optional<Location> ElementIntrospector::locator(utils::Hash128 key, Location anchor) const {
  const auto l = by_key_.get(key);
  if (!l) return std::nullopt;
  // The first candidate at or after the anchor's element in document order, else the
  // last one before it; candidates that are not indexed come last.
  const auto anchor_span = span_of(anchor);
  // Without an indexed anchor, every indexed candidate counts as being after it, so the earliest
  // in the document wins.
  const std::size_t a = anchor_span ? anchor_span->start : 0;
  std::optional<Location> before;
  std::optional<Location> after;
  // Zero is also a real index, so this value can't signal that nothing was found; the comparison
  // below tests `before` itself, or a candidate at index 0 would be missed.
  std::size_t before_i = 0;
  std::size_t after_i = kAbsent;
  for (std::size_t i = 0; i < l->size(); ++i) {
    const Location loc = (*l)[i];
    const auto sp = span_of(loc);
    if (!sp) continue;
    if (sp->start >= a) {
      if (sp->start < after_i) {
        after_i = sp->start;
        after = loc;
      }
    } else if (!before || sp->start > before_i) {
      before_i = sp->start;
      before = loc;
    }
  }
  if (after) return after;
  if (before) return before;
  // Reached only when none of the candidates is indexed; the first one recorded is returned.
  return (*l)[0];
}

}  // namespace morvane::library
