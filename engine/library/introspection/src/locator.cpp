// Resolving locators and handing out child places and locations.

#include "morvane/library/introspection/locator.hpp"

#include <algorithm>
#include <bit>

#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/introspection/introspector.hpp"

namespace morvane::library {

// Turns nested places into stable 128-bit keys and tells children with equal keys apart by
// counting them. Locator::resolve hashes its local key with what the outer link resolves to; a
// link without an outer locator yields a measurement, which passes down unchanged to every place
// below. SplitLocator counts keys in an open-addressing table and asks a tracked base when a key
// first comes up. next_location ties this together: it takes a child place, resolves it, and uses
// the key as the location or, under a measurement, looks for a match from the anchor.
const Resolved& LocatorLink::resolve() const {
  std::call_once(once_, [this] {
    if (!outer_) {
      cached_ = Resolved::measure(anchor_, span_);
      return;
    }
    cached_ = outer_->ask(memo::CallOf<Locator>{}, [](const Locator& l) { return l.resolve(); });
  });
  return cached_;
}

Resolved Locator::resolve() const {
  if (outer_ == nullptr) return Resolved::key(local_);
  const Resolved& up = outer_->resolve();
  // Below a measurement nothing is placed, whatever the key of this place.
  if (up.kind == Resolved::Kind::Measure) return up;
  utils::StableHasher h;
  h.write_u128(local_);
  h.write_u128(up.value);
  return Resolved::key(h.finish128());
}

namespace {

// The first free slot or the slot holding `key`, probing from its home.
template <class Slot>
Slot& probe(std::vector<Slot>& slots, utils::Hash128 key) {
  // The mask works only for a power of two, which the callers of rehash keep to: 16, a doubling or
  // bit_ceil. The loop ends only on a hit or a free slot, so the table may never be full.
  const std::size_t mask = slots.size() - 1;
  // Keys are stable hashes already; their low bits spread well.
  for (std::size_t i = static_cast<std::size_t>(key.lo ^ key.hi) & mask;; i = (i + 1) & mask) {
    Slot& s = slots[i];
    if (s.asked == 0 || s.key == key) return s;
  }
}

}  // namespace

void SplitLocator::rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  // Every old key is distinct and the new table has room: each lands in a free slot.
  for (const Slot& s : old) {
    if (s.asked != 0) probe(slots_, s.key) = s;
  }
}

void SplitLocator::reserve(std::size_t keys) {
  // Beyond what any pass can hold: the table grows as keys come instead.
  if (keys > (std::size_t{1} << 40)) return;
  // Half the slots stay free. With 3 keys used and 10 more expected, want is 26 and the table gets
  // 32 slots.
  const std::size_t want = 2 * (used_ + keys);
  if (want <= slots_.size()) return;
  rehash(std::bit_ceil(std::max<std::size_t>(16, want)));
}

std::uint64_t& SplitLocator::asked(utils::Hash128 key) {
  // Growing comes before probing because a rehash would leave the returned reference dangling; it
  // holds only until the next one. With 16 slots, the ninth key needs 18 and doubles the table.
  if (2 * (used_ + 1) > slots_.size()) rehash(std::max<std::size_t>(16, slots_.size() * 2));
  Slot& s = probe(slots_, key);
  if (s.asked == 0) {
    s.key = key;
    ++used_;
    // A base that never saw the key gives 0, which still marks the slot free, so the caller must
    // store a nonzero count at once, as next_inner and pass_inner do.
    if (base_) {
      const utils::Hash128 k = key;
      s.asked = base_->ask(memo::CallOf<SplitLocator>{k},
                           [k](const SplitLocator& b) { return b.count_of(k); });
    }
  }
  return s.asked;
}

SplitLocator SplitLocator::continuing(memo::Tracked<SplitLocator> base) {
  SplitLocator out;
  out.local_ = base.untracked().local_;
  out.outer_ = base.untracked().outer_;
  // The table starts empty; counts come over from the base one key at a time, when asked for.
  out.base_.emplace(base);
  return out;
}

std::uint64_t SplitLocator::count_of(utils::Hash128 key) const {
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key.lo ^ key.hi) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.asked == 0) break;
      if (s.key == key) return s.asked;
    }
  }
  if (!base_) return 0;
  return base_->ask(memo::CallOf<SplitLocator>{key},
                    [key](const SplitLocator& b) { return b.count_of(key); });
}

void SplitLocator::set_count(utils::Hash128 key, std::uint64_t count) {
  // Zero marks a free slot and can't be stored. Other counts replace the old one without asking
  // the base.
  if (count == 0) return;
  if (2 * (used_ + 1) > slots_.size()) rehash(std::max<std::size_t>(16, slots_.size() * 2));
  Slot& s = probe(slots_, key);
  if (s.asked == 0) {
    s.key = key;
    ++used_;
  }
  s.asked = count;
}

std::vector<std::pair<utils::Hash128, std::uint64_t>> SplitLocator::counts() const {
  std::vector<std::pair<utils::Hash128, std::uint64_t>> out;
  out.reserve(used_);
  for (const Slot& s : slots_)
    if (s.asked != 0) out.emplace_back(s.key, s.asked);
  return out;
}

Locator SplitLocator::next_inner(utils::Hash128 key) {
  // Counted from 1 in the table, so that a free slot stays 0.
  std::uint64_t& n = asked(key);
  // The table holds one more than the number handed out: the first call hashes 0 and stores 2, the
  // second hashes 1 and stores 3.
  const std::uint64_t d = n == 0 ? 0 : n - 1;
  n = d + 2;
  utils::StableHasher h;
  h.write_u128(key);
  h.write_usize(d);
  h.write_u128(local_);
  return Locator(h.finish128(), outer_);
}

void SplitLocator::pass_inner(utils::Hash128 key) {
  std::uint64_t& n = asked(key);
  // Advances the count just as next_inner would, so a skipped child still shifts the numbers of
  // later ones with the same key.
  n = n == 0 ? 2 : n + 1;
}

Location SplitLocator::next_location(Engine& engine, utils::Hash128 key, Span elem_span) {
  const Resolved r = next_inner(key).resolve();
  if (r.kind == Resolved::Kind::Key) return Location{r.value};
  const Location anchor{r.value};
  const auto found = engine.introspect(MeasureIntrospection{key, anchor, r.span, elem_span});
  return found.value_or(anchor);
}

MeasureIntrospection::Answer MeasureIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& introspector) const {
  return introspector_locator(introspector, key, base);
}

SourceDiagnostic MeasureIntrospection::diagnose(const History<Answer>&) const {
  auto w = SourceDiagnostic::warning(measure_span, "a measured element did not stabilize");
  w.hint(SharedString(
      "measurement tries to resolve introspections by finding the closest matching elements in "
      "the real document"));
  if (!elem_span.is_detached())
    w.spanned_hint(SharedString("the closest match for this element did not stabilize"), elem_span);
  return w;
}

void MeasureIntrospection::debug(std::string& out) const {
  out += "MeasureIntrospection { key: " + std::to_string(key.lo) +
         ", base: " + std::to_string(base.v.lo) +
         ", measure_span: " + std::to_string(measure_span.into_raw()) +
         ", elem_span: " + std::to_string(elem_span.into_raw()) + " }";
}

}  // namespace morvane::library
