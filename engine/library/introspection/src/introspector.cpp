// The empty introspector, call records and the recorded operations.

#include "morvane/library/introspection/introspector.hpp"

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/model/numbering.hpp"

namespace morvane::library {

// The instance is a function-local static, built on the first call. C++ makes that initialization
// thread-safe, and later calls return a reference to the same object.
const EmptyIntrospector& EmptyIntrospector::get() {
  static const EmptyIntrospector e;
  return e;
}

namespace {
// Rebuilds the interned string from the label's raw id before rendering it, so both messages below
// spell a label the same way.
std::string label_text(Label label) {
  return label_repr(LabelValue{utils::PicoStr::from_raw(label.raw)});
}
}  // namespace

// The wording matters beyond display: a failed query_label is hashed by its error text, so a
// different message counts as a different answer.
SharedString label_missing_message(Label label) {
  return SharedString("label `" + label_text(label) + "` does not exist in the document");
}

SharedString label_repeated_message(Label label) {
  return SharedString("label `" + label_text(label) + "` occurs multiple times in the document");
}

// Fails for whatever selector is given, without looking at it.
StrResult<Content> EmptyIntrospector::query_unique(const Selector&) const {
  return std::unexpected(SharedString("selector does not match any element"));
}

StrResult<Content> EmptyIntrospector::query_label(Label label) const {
  return std::unexpected(label_missing_message(label));
}

// Computes the selector's hash once and keeps it in the node's atomics, since recording and
// replaying calls ask for it repeatedly.
utils::Hash128 selector_hash(const Selector& s) {
  const Selector::Node& n = s.node();
  // This acquire load pairs with the release store at the end. Once the flag reads true, both
  // halves written before it are visible, so relaxed loads are enough for them.
  if (n.hash_known.load(std::memory_order_acquire)) {
    return utils::Hash128{n.hash_lo.load(std::memory_order_relaxed),
                          n.hash_hi.load(std::memory_order_relaxed)};
  }
  utils::StableHasher h;
  ErasedHasher<utils::StableHasher> erased(h);
  // The selector writes through the wrapper into h, which is why the result is then taken from h.
  s.hash(erased);
  const utils::Hash128 out = h.finish128();
  // Threads that race here store the same value.
  n.hash_lo.store(out.lo, std::memory_order_relaxed);
  n.hash_hi.store(out.hi, std::memory_order_relaxed);
  // The flag must be stored last. Set any earlier, it could let another thread combine one new
  // half with one that is not written yet.
  n.hash_known.store(true, std::memory_order_release);
  return out;
}

// Identifies a question by its slot and the arguments that slot uses. The slot goes first, so
// kQueryFirst and kQueryUnique differ even for the same selector. Selector slots dereference the
// selector, so it must be set before hashing.
void IntrospectorCall::hash(utils::StableHasher& h) const {
  h.write_usize(slot);
  switch (slot) {
    case kQuery:
      h.write_u128(selector_hash(*selector));
      // Separates an updates query from a plain one on the same selector. Their recorded answers
      // are hashed by different functions, so the two calls must not look alike.
      if (updates) h.write_u8(1);
      break;
    case kQueryFirst:
    case kQueryUnique:
      h.write_u128(selector_hash(*selector));
      break;
    case kQueryCountBefore:
      h.write_u128(selector_hash(*selector));
      h.write_u128(location.v);
      break;
    case kQueryLabel:
    case kLabelCount:
      h.write_u64(label.raw);
      break;
    // There is no argument to add, so the slot alone identifies this question.
    case kQueryLabelled:
      break;
    case kLocator:
      h.write_u128(key);
      h.write_u128(location.v);
      break;
    // Covers the slots whose only argument is a location. A new slot with other arguments needs
    // its own case, or calls differing only in those arguments would hash alike.
    default:
      h.write_u128(location.v);
      break;
  }
}

// The length comes first and the elements follow in order, so an empty list still writes a 0 and
// reordering the elements changes the input to the hash.
void hash_answer(utils::StableHasher& h, const ContentList& list) {
  h.write_usize(list.size());
  for (const auto& c : list) h.write_u128(c.hash128());
}

void hash_answer(utils::StableHasher& h, const std::optional<Content>& c) {
  h.write_usize(c ? 1 : 0);
  if (c) h.write_u128(c->hash128());
}

// The flag is 0 for success and 1 for failure, the reverse of the optional overloads. A failure is
// told apart from other failures by its message.
void hash_answer(utils::StableHasher& h, const StrResult<Content>& r) {
  h.write_usize(r ? 0 : 1);
  if (r) {
    h.write_u128(r->hash128());
  } else {
    h.write_str(r.error().view());
  }
}

// Goes through the numbering's own hash and never writes the address, so moving a numbering in
// memory does not in itself change the answer's hash.
void hash_answer(utils::StableHasher& h, const Numbering* n) {
  h.write_usize(n != nullptr ? 1 : 0);
  if (n != nullptr) n->hash(h);
}

namespace {

// The flag keeps a missing number apart from zero: nullopt writes 0, while a present 0 writes 1
// and then 0.
void hash_answer(utils::StableHasher& h, const std::optional<std::uint64_t>& n) {
  h.write_usize(n ? 1 : 0);
  if (n) h.write_usize(*n);
}
void hash_answer(utils::StableHasher& h, const std::optional<Location>& l) {
  h.write_usize(l ? 1 : 0);
  if (l) h.write_u128(l->v);
}
void hash_answer(utils::StableHasher& h, const std::optional<DocumentPosition>& p) {
  h.write_usize(p ? 1 : 0);
  if (p) p->hash(h);
}
void hash_answer(utils::StableHasher& h, const std::optional<SharedString>& s) {
  h.write_usize(s ? 1 : 0);
  if (s) h.write_str(s->view());
}

// An answer with the hash it is recorded with.
template <class T>
struct Hashed {
  T result;
  utils::Hash128 hash;
  // Returns the stored hash without checking it against the result, so whoever builds a Hashed
  // must supply the hash that a replay of the same call will compute.
  utils::Hash128 hash128() const { return hash; }
};

// An overload of hash_answer in this namespace whose argument involves only standard types must be
// declared above this template, because argument-dependent lookup would not find it at
// instantiation.
template <class T>
utils::Hash128 hash_of(const T& answer) {
  utils::StableHasher h;
  hash_answer(h, answer);
  return h.finish128();
}

// A count stands for itself: no two counts share it, and a counter asks for one at
// every place it is shown, so hashing each cost more than the question.
utils::Hash128 hash_of(std::size_t count) {
  // The count is the low half and the high half is a constant, so 3 and 4 differ only in lo. For a
  // std::size_t this overload is preferred to the template above.
  return utils::Hash128{static_cast<std::uint64_t>(count), 0x636f756e74ULL};
}

template <class T>
Hashed<T> hashed(T answer) {
  // The hash has to be taken before the next line moves the answer away.
  const auto sum = hash_of(answer);
  return Hashed<T>{std::move(answer), sum};
}

using Call = IntrospectorCall;

// Asks through the handle: the answer and its hash are recorded only when the handle
// has a recorder, so an untracked introspector pays for neither.
template <class F>
auto ask(const memo::Tracked<Introspector>& i, Call call, F&& f) {
  if (i.recorder() == nullptr) return f(i.untracked());
  // The lambda pairs the answer with its hash for the recorder, and .result hands the caller the
  // bare answer, the same type as the untracked branch returns.
  return i.ask(std::move(call), [&](const Introspector& in) { return hashed(f(in)); }).result;
}

Call call_with(Call::Slot slot) {
  Call c;
  c.slot = slot;
  return c;
}
// Fills the selector that IntrospectorCall::hash and the replay dereference for this slot.
Call call_selector(Call::Slot slot, const Selector& s) {
  Call c = call_with(slot);
  c.selector = s;
  return c;
}
Call call_label(Call::Slot slot, Label l) {
  Call c = call_with(slot);
  c.label = l;
  return c;
}
Call call_location(Call::Slot slot, Location l) {
  Call c = call_with(slot);
  c.location = l;
  return c;
}

}  // namespace

// Both introspector_query and the replay of a plain kQuery call use this, which keeps the recorded
// and the replayed hash comparable.
utils::Hash128 Introspector::query_hash(const Selector& selector) const {
  return hash_of(query(selector));
}

// Runs the same query as query_hash but feeds the elements through hash_updates, so the result is
// comparable only with other updates hashes.
utils::Hash128 Introspector::query_updates_hash(const Selector& selector) const {
  utils::StableHasher h;
  hash_updates(h, query(selector));
  return h.finish128();
}

// Keeps the order and number of the query's elements, so the query's hash can stand for this list
// too.
ValueList Introspector::query_values(const Selector& selector) const {
  const ContentList found = query(selector);
  std::vector<Value> items;
  items.reserve(found.size());
  for (const auto& c : found) items.emplace_back(c);
  return ValueList(std::move(items));
}

// Asks a recorded question again on the given introspector and returns only the hash of the
// answer. Each case must hash exactly as the recording operation did, or an unchanged answer would
// look changed.
utils::Hash128 replay_introspector_call(const Introspector& i, const IntrospectorCall& c) {
  switch (c.slot) {
    case Call::kQuery:
      // The updates flag picks the hash function. Plain queries and value queries both record
      // query_hash, so they share the second branch.
      return c.updates ? i.query_updates_hash(*c.selector) : i.query_hash(*c.selector);
    case Call::kQueryFirst:
      return hash_of(i.query_first(*c.selector));
    case Call::kQueryUnique:
      return hash_of(i.query_unique(*c.selector));
    case Call::kQueryLabel:
      return hash_of(i.query_label(c.label));
    case Call::kQueryLabelled:
      return hash_of(i.query_labelled());
    case Call::kQueryCountBefore:
      return hash_of(i.query_count_before(*c.selector, c.location));
    case Call::kLabelCount:
      return hash_of(i.label_count(c.label));
    case Call::kLocator:
      return hash_of(i.locator(c.key, c.location));
    case Call::kPages:
      return hash_of(i.pages(c.location));
    case Call::kPage:
      return hash_of(i.page(c.location));
    case Call::kPosition:
      return hash_of(i.position(c.location));
    case Call::kPageNumbering:
      return hash_of(i.page_numbering(c.location));
    case Call::kPageSupplement:
      return hash_of(i.page_supplement(c.location));
    case Call::kLinkAnchor:
      return hash_of(i.link_anchor(c.location));
    case Call::kDocument:
      return hash_of(i.document(c.location));
    case Call::kPath:
      return hash_of(i.path(c.location));
  }
  return {};
}

// Does not go through ask(), because the recorded hash is to come from query_hash, as it does on
// replay, and not from hash_of on the returned list.
ContentList introspector_query(const memo::Tracked<Introspector>& i, const Selector& s) {
  if (i.recorder() == nullptr) return i.untracked().query(s);
  return i
      .ask(call_selector(Call::kQuery, s),
           [&](const Introspector& in) {
             return Hashed<ContentList>{in.query(s), in.query_hash(s)};
           })
      .result;
}
ContentList introspector_query_updates(const memo::Tracked<Introspector>& i, const Selector& s) {
  if (i.recorder() == nullptr) return i.untracked().query(s);
  Call call = call_selector(Call::kQuery, s);
  // Without this flag the replay would compute query_hash and compare it with a recorded
  // query_updates_hash.
  call.updates = true;
  return i
      .ask(std::move(call),
           [&](const Introspector& in) {
             return Hashed<ContentList>{in.query(s), in.query_updates_hash(s)};
           })
      .result;
}
// Records the same kind of call as introspector_query, with the list's hash instead of one over
// the values, so the replay needs no separate case.
ValueList introspector_query_values(const memo::Tracked<Introspector>& i, const Selector& s) {
  if (i.recorder() == nullptr) return i.untracked().query_values(s);
  return i
      .ask(call_selector(Call::kQuery, s),
           [&](const Introspector& in) {
             return Hashed<ValueList>{in.query_values(s), in.query_hash(s)};
           })
      .result;
}
// Finding nothing is recorded as an answer too, so a match that appears later changes the hash.
std::optional<Content> introspector_query_first(const memo::Tracked<Introspector>& i,
                                                const Selector& s) {
  return ask(i, call_selector(Call::kQueryFirst, s),
             [&](const Introspector& in) { return in.query_first(s); });
}
StrResult<Content> introspector_query_unique(const memo::Tracked<Introspector>& i,
                                             const Selector& s) {
  return ask(i, call_selector(Call::kQueryUnique, s),
             [&](const Introspector& in) { return in.query_unique(s); });
}
StrResult<Content> introspector_query_label(const memo::Tracked<Introspector>& i, Label label) {
  return ask(i, call_label(Call::kQueryLabel, label),
             [&](const Introspector& in) { return in.query_label(label); });
}
ContentList introspector_query_labelled(const memo::Tracked<Introspector>& i) {
  return ask(i, call_with(Call::kQueryLabelled),
             [&](const Introspector& in) { return in.query_labelled(); });
}
std::size_t introspector_query_count_before(const memo::Tracked<Introspector>& i, const Selector& s,
                                            Location location) {
  Call c = call_selector(Call::kQueryCountBefore, s);
  // The location is part of the question: the same selector counted before another place must hash
  // as another call.
  c.location = location;
  return ask(i, std::move(c),
             [&](const Introspector& in) { return in.query_count_before(s, location); });
}
std::size_t introspector_label_count(const memo::Tracked<Introspector>& i, Label label) {
  return ask(i, call_label(Call::kLabelCount, label),
             [&](const Introspector& in) { return in.label_count(label); });
}
std::optional<Location> introspector_locator(const memo::Tracked<Introspector>& i,
                                             utils::Hash128 key, Location anchor) {
  Call c = call_location(Call::kLocator, anchor);
  c.key = key;
  return ask(i, std::move(c), [&](const Introspector& in) { return in.locator(key, anchor); });
}

// Defines one operation per location-only question. The slot must be the one whose replay case
// calls the method of the same name. Such slots are hashed by the default case of
// IntrospectorCall::hash.
#define MORVANE_LOCATION_OP(name, slot, type)                                         \
  type introspector_##name(const memo::Tracked<Introspector>& i, Location location) { \
    return ask(i, call_location(Call::slot, location),                                \
               [&](const Introspector& in) { return in.name(location); });            \
  }
MORVANE_LOCATION_OP(pages, kPages, std::optional<std::uint64_t>)
MORVANE_LOCATION_OP(page, kPage, std::optional<std::uint64_t>)
MORVANE_LOCATION_OP(position, kPosition, std::optional<DocumentPosition>)
MORVANE_LOCATION_OP(page_numbering, kPageNumbering, const Numbering*)
MORVANE_LOCATION_OP(page_supplement, kPageSupplement, std::optional<Content>)
MORVANE_LOCATION_OP(link_anchor, kLinkAnchor, std::optional<SharedString>)
MORVANE_LOCATION_OP(document, kDocument, std::optional<Location>)
MORVANE_LOCATION_OP(path, kPath, std::optional<SharedString>)
#undef MORVANE_LOCATION_OP

}  // namespace morvane::library
