/*
 * Keeps the built-in show rules and finds them by element and target. Registration appends each
 * rule to a list in order and stores its position in a hash index, which lookups go through. A
 * second, hand-made hash set holds the elements that have a rule for at least one target, so that
 * has_any needs one probe instead of one lookup per target. with_builtins fills a map with the
 * rules the library supplies.
 */
#include "morvane/library/foundations/native_rule.hpp"

#include <algorithm>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/introspection.hpp"
#include "morvane/library/generated/document.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/state.hpp"
#include "morvane/library/model/document.hpp"

namespace morvane::library {

std::string_view target_debug_name(Target t) {
  // Switching on the number lets a value outside the enumeration reach the default branch. The
  // case numbers have to follow the order of the enumerators.
  switch (static_cast<std::uint8_t>(t)) {
    case 0:
      return "Paged";
    case 1:
      return "Html";
    case 2:
      return "Bundle";
    default:
      return "Unknown";
  }
}

SourceResult<Content> NativeShowRule::apply(const Content& content, Engine& engine,
                                            const StyleChain& styles) const {
  // Realization looks rules up by the content's own element; anything else is a defect.
  if (!(content.elem() == elem)) {
    throw_internal("assertion failed: native show rule for `" + std::string(elem.name()) +
                   "` applied to `" + std::string(content.elem().name()) + "`");
  }
  return fn(content, engine, styles);
}

// Realization looks a rule up for every content it visits; the index lives in memory
// only, so a quick mix of the table's address and the target does (the finalizer of
// SplitMix64).
std::size_t NativeRuleMap::KeyHash::operator()(Key k) const {
  // The target is mixed into the top byte, so one table gives a different input for each target.
  // The steps below can each be reversed, so with a 64-bit size those inputs also end in different
  // hashes.
  std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(k.table)) ^
                    (std::uint64_t{k.target} << 56);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<std::size_t>(x ^ (x >> 31));
}

void NativeRuleMap::register_rule(Element elem, Target target, NativeRuleFn fn) {
  const Key key{&elem.table(), static_cast<std::uint8_t>(target)};
  if (index_.contains(key)) {
    throw_internal("duplicate native show rule for `" + std::string(elem.name()) + "` on " +
                   std::string(target_debug_name(target)) + " target");
  }
  // The size before the append is the position the new rule is about to take, so this line has to
  // come before the next one.
  index_.emplace(key, rules_.size());
  rules_.emplace_back(key, NativeShowRule{elem, fn});
  // The set holds an element once, however many targets it has rules for.
  if (has_any(elem)) return;
  std::size_t count = 1;
  for (const ContentVtable* t : elements_) count += t != nullptr ? 1 : 0;
  // The count includes the element about to be added, and the set stays at most half full. An
  // empty set grows to 16 slots at once; eight elements still fit there, and the ninth, with 18
  // over 16, doubles it to 32.
  if (2 * count > elements_.size()) {
    std::vector<const ContentVtable*> old = std::move(elements_);
    // Sizes start at 16 and double, so they remain powers of two, which the masks in the probing
    // code depend on. A slot depends on the size, so the old entries are inserted afresh rather
    // than copied across.
    elements_.assign(std::max<std::size_t>(16, 2 * old.size()), nullptr);
    for (const ContentVtable* t : old)
      if (t != nullptr) insert_element(t);
  }
  insert_element(&elem.table());
}

// Needs a set that is not empty, since the mask is its size minus one. The slot comes from the
// upper half of the product because the low bits of an aligned address are zero and would crowd
// the entries together.
std::size_t NativeRuleMap::slot_of(const ContentVtable* table) const {
  const auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(table));
  return static_cast<std::size_t>((x * 0x9e3779b97f4a7c15ULL) >> 32) & (elements_.size() - 1);
}

// Does not look for duplicates or for room. register_rule has already checked both, and the free
// half of the set guarantees that the probe ends.
void NativeRuleMap::insert_element(const ContentVtable* table) {
  std::size_t i = slot_of(table);
  while (elements_[i] != nullptr) i = (i + 1) & (elements_.size() - 1);
  elements_[i] = table;
}

bool NativeRuleMap::has_any(Element elem) const {
  // Without this check the mask would be taken from a size of zero.
  if (elements_.empty()) return false;
  const ContentVtable* table = &elem.table();
  for (std::size_t i = slot_of(table);; i = (i + 1) & (elements_.size() - 1)) {
    if (elements_[i] == table) return true;
    // An empty slot proves the element is absent: insertion takes the first free slot on the same
    // path, and nothing is removed from the set.
    if (elements_[i] == nullptr) return false;
  }
}

const NativeShowRule* NativeRuleMap::get(Target target, Element elem) const {
  auto it = index_.find(Key{&elem.table(), static_cast<std::uint8_t>(target)});
  // A missing rule is an ordinary answer given as null, unlike a duplicate registration, which
  // throws.
  if (it == index_.end()) return nullptr;
  return &rules_[it->second].second;
}

const NativeShowRule* NativeRuleMap::get(Target target, const Content& content) const {
  return get(target, content.elem());
}

// Walks the list rather than the index, so the pairs come out in the order of registration and not
// in hash order.
std::vector<std::pair<Element, Target>> NativeRuleMap::keys() const {
  std::vector<std::pair<Element, Target>> out;
  out.reserve(rules_.size());
  for (const auto& [key, rule] : rules_)
    out.emplace_back(rule.elem, static_cast<Target>(key.target));
  return out;
}

// Shows nothing. It is registered for counter updates, state updates and metadata.
SourceResult<Content> empty_native_rule(const Content&, Engine&, const StyleChain&) {
  return Content::empty();
}

namespace {

SourceResult<Content> context_native_rule(const Content& elem, Engine& engine,
                                          const StyleChain& styles) {
  return context_rule(elem, engine, styles);
}

// A document element is only meaningful in a bundle; elsewhere its set rules configure
// the one document there is.
SourceResult<Content> document_rule(const Content& elem, Engine&, const StyleChain&) {
  auto e = SourceDiagnostic::error(
      elem.span(), SharedString("constructing a document is only supported in the bundle target"));
  e.hint(SharedString("try enabling the bundle target"));
  e.hint(SharedString("or use a `set document(..)` rule to configure metadata"));
  return std::unexpected(Diagnostics({std::move(e)}));
}

}  // namespace

NativeRuleMap NativeRuleMap::with_builtins() {
  NativeRuleMap map;
  // The rows for every target, target by target; then the rows of single targets.
  for (const Target t : {Target::Paged, Target::Html, Target::Bundle}) {
    map.register_rule(ContextElem::elem(), t, context_native_rule);
    map.register_rule(CounterDisplayElem::elem(), t, counter_display_rule);
    map.register_rule(CounterUpdateElem::elem(), t, empty_native_rule);
    map.register_rule(StateUpdateElem::elem(), t, empty_native_rule);
    map.register_rule(MetadataElem::elem(), t, empty_native_rule);
  }
  // The bundle gets no row for documents or assets here, so get returns null for those two
  // elements with that target.
  map.register_rule(DocumentElem::elem(), Target::Paged, document_rule);
  map.register_rule(DocumentElem::elem(), Target::Html, document_rule);
  // Only a bundle writes assets.
  map.register_rule(AssetElem::elem(), Target::Paged, asset_unsupported_rule);
  map.register_rule(AssetElem::elem(), Target::Html, asset_unsupported_rule);
  return map;
}

}  // namespace morvane::library
