/*
 * Builds, merges, hashes and compares lists of style entries, and reads them through chains of
 * linked lists. An entry is a property, a recipe or a revocation, and it caches its own 128-bit
 * hash, which list hashing, list equality and the search for root styles reuse; code that changes
 * a hashed part of an entry must therefore reset that cache. Lists are copy-on-write and run from
 * outermost to innermost entry. A chain link points at a list and at the next outer link, and
 * flattening copies a run of links back into one list in that same order.
 */
#include "morvane/library/foundations/styles.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <span>
#include <type_traits>

#include "morvane/library/foundations/hash.hpp"

namespace morvane::library {

Value Block::into_value() const { return p_->into_value(); }
Value BlockTraits<Depth>::into_value(Depth d) { return Value(static_cast<std::int64_t>(d.v)); }

// The label id is tested before the table lookup because it is a reserved id and not an index into
// the fields. An id past the end of the table gives "internal" instead of reading out of bounds,
// so error and debug text can be built for any id.
std::string_view style_field_name(Element elem, std::uint8_t field) {
  if (field == kLabelFieldId) return "label";
  const auto& fields = elem.table().fields;
  if (field < fields.size()) return fields[field].name;
  return "internal";
}

void block_wrong_type(Element elem, std::uint8_t field, const Block& stored) {
  throw_internal("attempted to read a value of a different type than was written " +
                 std::string(elem.name()) + "." + std::string(style_field_name(elem, field)) +
                 ": " + stored.debug());
}

// ---- entries

Style::Style(Element elem, std::uint8_t field, Value value, Span span, const utils::HashLock&)
    : entry(Property{elem, field, Block::of<Value>(std::move(value)), span}) {}

// The kind is written first so that entries of different kinds do not feed the hasher the same
// sequence. Everything written here is part of an entry's identity, spans and marks included: two
// properties with equal values but different spans hash differently.
utils::Hash128 Style::hash128() const {
  utils::Hash128 cached = hash.get();
  if (cached != utils::Hash128{}) return cached;
  utils::StableHasher h;
  h.write_usize(static_cast<std::uint64_t>(kind()));
  if (const Property* p = property()) {
    // The element is identified by the address of its table, which is cheap but may change from
    // one run to the next, so these hashes are only meaningful within one process.
    h.write_usize(reinterpret_cast<std::uintptr_t>(&p->elem.table()));
    h.write_u8(p->field);
    p->value.dyn_hash(h);
    h.write_u64(p->span.into_raw());
    h.write_u8(p->liftable ? 1 : 0);
    h.write_u8(p->outside ? 1 : 0);
  } else if (const Recipe* r = recipe()) {
    // Writing whether a selector is present keeps a recipe without one from running together with
    // the transform data that follows.
    h.write_usize(r->selector ? 1 : 0);
    if (r->selector) hash_value(h, *r->selector);
    h.write_usize(static_cast<std::uint64_t>(r->transform.kind()));
    if (const Content* c = std::get_if<Content>(&r->transform.v)) {
      c->hash(h);
    } else if (const Func* f = std::get_if<Func>(&r->transform.v)) {
      hash_value(h, Value(*f));
      // The span is written next to the function's value, so the same function attached at two
      // places gives two different hashes.
      h.write_u64(f->span.into_raw());
    } else {
      std::get<Styles>(r->transform.v).hash(h);
    }
    h.write_u64(r->span.into_raw());
    h.write_u8(r->outside ? 1 : 0);
  } else {
    h.write_usize(revocation()->v);
  }
  utils::Hash128 computed = h.finish128();
  if (computed == utils::Hash128{}) computed.lo = 1;  // zero marks "not computed"
  hash.set(computed);
  return computed;
}

namespace {

std::string transformation_debug(const Transformation& t) {
  if (const Content* c = std::get_if<Content>(&t.v)) return c->debug();
  if (const Func* f = std::get_if<Func>(&t.v)) return debug(Value(*f));
  return "Styles " + std::get<Styles>(t.v).debug();
}

}  // namespace

std::string Style::debug() const {
  if (const Property* p = property()) {
    return "Set(" + std::string(p->elem.name()) + "." +
           std::string(style_field_name(p->elem, p->field)) + ": " + p->value.debug() + ")";
  }
  if (const Recipe* r = recipe()) {
    std::string out = "Show(";
    if (r->selector) out += library::debug(*r->selector) + ", ";
    return out + transformation_debug(r->transform) + ")";
  }
  return "RecipeIndex(" + std::to_string(revocation()->v) + ")";
}

// ---- lists

Styles::Styles(Style s) { list.push_back(std::move(s)); }
Styles::Styles(std::vector<Style> entries) : list(std::move(entries)) {}

namespace {

// The entries of a list, moved out when nobody else holds them.
std::vector<Style> take_entries(Styles& s) {
  if (s.list.empty()) return {};
  // A sole owner gives up its buffer without copying entries. When the buffer is shared, the
  // entries are copied instead, so the other holders keep their list unchanged.
  if (s.list.is_unique()) return std::move(s.list.make_mut());
  return std::vector<Style>(s.list.begin(), s.list.end());
}

}  // namespace

// Puts the outer entries in front of the list's own: outer [a, b] applied to [c] gives [a, b, c].
// If either side is empty no entry is touched; an empty list simply takes over the outer buffer.
void Styles::apply(Styles outer) {
  if (outer.empty()) return;
  if (empty()) {
    list = std::move(outer.list);
    return;
  }
  std::vector<Style> out = take_entries(outer);
  std::vector<Style> own = take_entries(*this);
  out.reserve(out.size() + own.size());
  std::move(own.begin(), own.end(), std::back_inserter(out));
  list = utils::CowVec<Style>(std::move(out));
}

// Inserts at the front, the outermost position, so [b, c] with outer a becomes [a, b, c]. Each
// call shifts all existing entries; to add several, build a list and call apply once.
void Styles::apply_one(Style outer) {
  std::vector<Style> own = take_entries(*this);
  own.insert(own.begin(), std::move(outer));
  list = utils::CowVec<Style>(std::move(own));
}

Styles Styles::outside() && {
  // Returning early keeps an empty list from asking for a mutable buffer it has no use for.
  if (empty()) return std::move(*this);
  // An entry already marked keeps its hash: the mark is all that would change it.
  for (Style& s : list.make_mut()) {
    bool changed = false;
    if (Property* p = s.property(); p != nullptr && !p->outside) {
      p->outside = true;
      changed = true;
    }
    if (Recipe* r = s.recipe(); r != nullptr && !r->outside) {
      r->outside = true;
      changed = true;
    }
    if (changed) s.hash.reset();
  }
  return std::move(*this);
}

Styles Styles::liftable() && {
  if (empty()) return std::move(*this);
  for (Style& s : list.make_mut()) {
    if (Property* p = s.property(); p != nullptr && !p->liftable) {
      p->liftable = true;
      // The mark is part of the entry's hash, so the cached value is stale once it changes.
      // Entries that were already liftable keep theirs.
      s.hash.reset();
    }
  }
  return std::move(*this);
}

// Only properties take the new span; recipes and revocations keep their contents, though their
// hashes are dropped too and computed again on demand.
Styles Styles::spanned(Span span) && {
  if (empty()) return std::move(*this);
  for (Style& s : list.make_mut()) {
    if (Property* p = s.property()) p->span = span;
    s.hash.reset();
  }
  return std::move(*this);
}

void Styles::hash(utils::StableHasher& h) const {
  // The length goes first so that, inside a larger hash, the end of this list cannot blur into
  // whatever is written next.
  h.write_usize(list.size());
  for (const Style& s : list) h.write_u128(s.hash128());
}

utils::Hash128 Styles::hash128() const {
  utils::StableHasher h;
  hash(h);
  return h.finish128();
}

std::string Styles::debug() const {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += list[i].debug();
  }
  return out + "]";
}

// Lists are equal when they have the same entries in the same order, judged by entry hash. Spans
// of properties and recipes therefore count, and entries that were never hashed get their cache
// filled here.
bool operator==(const Styles& a, const Styles& b) {
  if (a.list.shares_buffer_with(b.list) || (a.empty() && b.empty())) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.list[i].hash128() != b.list[i].hash128()) return false;
  }
  return true;
}

void gen::debug_value(std::string& out, const Styles& s) { out += s.debug(); }

namespace {

// The tag element lives above this module, so it is known by its name; once found, its
// table is compared (a paragraph's run asks for every pair), and other names are told
// apart by their first bytes rather than measured.
bool is_tag(const Content& c) {
  static std::atomic<const ContentVtable*> tag_table{nullptr};
  const ContentVtable* t = &c.elem().table();
  // Relaxed order is enough because the stored pointer is only compared, never followed; a thread
  // that misses the store just compares the name again.
  if (t == tag_table.load(std::memory_order_relaxed)) return true;
  if (std::strcmp(t->name, "tag") != 0) return false;
  tag_table.store(t, std::memory_order_relaxed);
  return true;
}

}  // namespace

// Keeps the styles that may move out to the root. Recipes need only the outside mark, properties
// must also pass the test below, and revocations are dropped. When all content is tags, or there
// is none, the initial chain stands in for the trunk.
Styles Styles::root(const std::vector<std::pair<const Content*, const StyleChain*>>& pairs,
                    const StyleChain& initial) {
  const auto trunk = StyleChain::trunk_from_pairs(pairs);
  Styles base = (trunk ? *trunk : initial).to_map();
  const Styles init = initial.to_map();
  std::size_t k = 0;
  // Finds k, the length of the prefix that the trunk and the initial styles share. This must run
  // before the entries are taken out of base.
  while (k < base.size() && k < init.size() && base.list[k].hash128() == init.list[k].hash128())
    ++k;
  std::vector<Style> entries = take_entries(base);
  std::vector<Style> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Style& s = entries[i];
    bool keep = false;
    if (const Property* p = s.property()) {
      // With base [a, b, c] and initial [a, b], k is 2: a and b need only the outside mark, while
      // c, added later, must be liftable as well.
      keep = p->outside && (i < k || p->liftable);
    } else if (const Recipe* r = s.recipe()) {
      keep = r->outside;
    }
    if (keep) kept.push_back(std::move(s));
  }
  return Styles(std::move(kept));
}

// ---- chains

StyleChain StyleChain::chain(const Styles& list) const {
  // An empty list adds no link, so it does not raise the depth. Otherwise the new link borrows the
  // list's entries and points to this link as its tail, so both must outlive it and the list must
  // not be changed meanwhile.
  if (list.empty()) return *this;
  return StyleChain(list.list.begin(), list.size(), this);
}

std::size_t StyleChain::depth() const {
  std::size_t d = 0;
  for (const StyleChain* link = this; link != nullptr; link = link->tail_) ++d;
  return d;
}

std::vector<const StyleChain*> StyleChain::links() const {
  std::vector<const StyleChain*> out;
  for (const StyleChain* link = this; link != nullptr; link = link->tail_) out.push_back(link);
  return out;
}

// Returns a pointer into the matching entry, not a copy, so it is valid only as long as the list
// behind that link. Null means that nothing on the chain sets the field.
const Block* StyleChain::find(Element elem, std::uint8_t field) const {
  const Block* found = nullptr;
  walk([&](const Style& s) {
    if (!style_detail::matches(s, elem, field)) return false;
    found = &s.property()->value;
    return true;
  });
  return found;
}

namespace {

// The entries of `links` (innermost first), outermost link first, each in its order.
Styles flatten(std::span<const StyleChain* const> links, std::size_t count) {
  // Reserved whole: growing would move every entry again.
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += links[i]->head().size();
  std::vector<Style> out;
  out.reserve(total);
  // A flattened list becomes the styles of grouped content, which is hashed; hashing
  // the linked entry first lets every copy of it carry the hash rather than compute it.
  for (std::size_t i = count; i > 0; --i) {
    for (const Style& s : links[i - 1]->head()) {
      (void)s.hash128();
      out.push_back(s);
    }
  }
  return Styles(std::move(out));
}

// The innermost `count` links of a chain, flattened; the links are gathered on the stack
// for the usual depths, as grouping flattens a chain for every run of content.
Styles flatten_innermost(const StyleChain& chain, std::size_t count) {
  std::array<const StyleChain*, 32> small{};
  std::vector<const StyleChain*> large;
  std::span<const StyleChain*> links(small.data(), std::min(count, small.size()));
  if (count > small.size()) {
    large.resize(count);
    links = std::span<const StyleChain*>(large);
  }
  const StyleChain* link = &chain;
  // The count must not exceed the chain's depth, or the loop would step past the last link. Both
  // callers derive it from depth().
  for (std::size_t i = 0; i < count; ++i, link = link->tail()) links[i] = link;
  return flatten(links, count);
}

}  // namespace

Styles StyleChain::to_map() const { return flatten_innermost(*this, depth()); }

// Leaves out the n outermost links: with depth 5 and n = 2, the 3 innermost are flattened. The
// test for n >= d also keeps d - n from wrapping around.
Styles StyleChain::suffix(std::size_t n) const {
  const std::size_t d = depth();
  if (n >= d) return Styles();
  return flatten_innermost(*this, d - n);
}

// Finds the deepest chain that the chains of all non-tag content have in common. The result is
// empty when there are no pairs or only tags.
std::optional<StyleChain> StyleChain::trunk_from_pairs(
    const std::vector<std::pair<const Content*, const StyleChain*>>& pairs) {
  std::size_t i = 0;
  while (i < pairs.size() && is_tag(*pairs[i].first)) ++i;
  if (i == pairs.size()) return std::nullopt;
  StyleChain trunk = *pairs[i].second;
  std::size_t d = trunk.depth();
  for (++i; i < pairs.size(); ++i) {
    if (is_tag(*pairs[i].first)) continue;
    StyleChain c = *pairs[i].second;
    std::size_t l = c.depth();
    // Both chains are cut to equal depth before they are compared: with c at depth 5 and the trunk
    // at 3, c is popped twice. After that they can be popped in step until they meet, and d
    // follows the trunk so its depth need not be counted again.
    for (; l > d; --l) c = c.pop();
    for (; d > l; --d) trunk = trunk.pop();
    while (d > 0 && !trunk.same(c)) {
      trunk = trunk.pop();
      c = c.pop();
      --d;
    }
  }
  return trunk;
}

void StyleChain::hash(utils::StableHasher& h) const {
  for (const StyleChain* link = this; link != nullptr; link = link->tail_) {
    // Link boundaries count: one link [a, b] and a link [b] on top of [a] flatten to the same list
    // but hash differently.
    h.write_usize(link->len_);
    for (std::size_t i = 0; i < link->len_; ++i) h.write_u128(link->begin_[i].hash128());
    h.write_usize(link->tail_ ? 1 : 0);
  }
}

utils::Hash128 StyleChain::hash128() const {
  utils::StableHasher h;
  hash(h);
  return h.finish128();
}

std::optional<Value> StyleChain::get(Element elem, std::uint8_t field) const {
  const Block* b = find(elem, field);
  if (b == nullptr) return std::nullopt;
  return b->into_value();
}

// The callback returns false throughout so that the walk goes on past a match, where find returns
// true to stop at the first one.
std::vector<Value> StyleChain::get_all(Element elem, std::uint8_t field) const {
  std::vector<Value> out;
  walk([&](const Style& s) {
    if (style_detail::matches(s, elem, field)) out.push_back(s.property()->value.into_value());
    return false;
  });
  return out;
}

}  // namespace morvane::library

namespace morvane::library {
// Lists of styles grow and flatten often; a throwing move would make them copy instead.
static_assert(std::is_nothrow_move_constructible_v<Style>);
}  // namespace morvane::library
