// The selector type: its record, the constructor `selector` and the methods that combine
// selectors (`or`, `and`, `before`, `after`, `within`).

#include "method_support.hpp"
#include "morvane/library/foundations/locatable.hpp"

namespace morvane::library {

namespace {

using namespace methods;

// Parameter records store the addresses of these small functions, so the type information is built
// when asked for and not while the tables are initialized.
CastInfo selector_info() { return Cast<Selector>::info(); }
CastInfo locatable_info() { return Cast<LocatableSelector>::info(); }
CastInfo bool_info() { return CastInfo::of(Value::Kind::Bool); }
// Must agree with the fallback in order_call: this is the default that the parameter records
// declare, while `value_or(true)` there is the one that takes effect.
std::optional<Value> default_true() { return Value(true); }
CastInfo returns_selector() { return CastInfo::of_type(Type{&Selector::type_record()}); }

// Shared by all five methods, whose calls take `self` before any other argument.
constexpr ParamInfo kSelf{"self", "", &selector_info, nullptr, true, false, false, true};

// The conversion happens entirely in the cast to Selector, so a value that is already a selector
// comes back with the same meaning and no extra node around it.
SourceResult<Value> construct_call(Engine&, Args& args) {
  MORVANE_TRY(target, expect<Selector>(args, "target"));
  MORVANE_CHECK(finish(args));
  return into_dyn(std::move(target));
}
const ParamInfo construct_params[] = {ParamInfo{
    "target",
    "Can be an element function like a `heading` or `figure`, a\n`{<label>}` or a more complex selector "
    "like\n`{heading.where(level: 1)}`.",
    &selector_info, nullptr, true, false, false, true}};
const NativeFuncData construct_rec{
    "selector",
    "Construct",
    "Turns a value into a selector. Accepted are an element function like `heading`, a string or regular "
    "expression, a label, a location, or a more complex selector.",
    {},
    std::span<const ParamInfo>(construct_params),
    &returns_selector,
    construct_call};

// Serves both `or` and `and`. A native function record takes a plain function, so the choice is a
// template argument and each record names its own instance.
template <bool Any>
SourceResult<Value> list_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Selector>(args, "self"));
  MORVANE_TRY(others, all<Selector>(args));
  MORVANE_CHECK(finish(args));
  std::vector<Selector> members;
  members.reserve(others.size() + 1);
  // `self` goes first and the others follow as written: `a.or(b, c)` gives the members a, b, c.
  // Equality, hashing and repr depend on this order. Without other arguments the result is still a
  // list, with one member.
  members.push_back(std::move(self));
  for (auto& o : others) members.push_back(std::move(o));
  return into_dyn(Any ? Selector::any_of(std::move(members))
                      : Selector::all_of(std::move(members)));
}
const ParamInfo list_params[] = {
    kSelf, ParamInfo{"others", "The other selectors to match on.", &selector_info, nullptr, true,
                     false, true, false}};
const NativeFuncData or_rec{"or",
                            "Or",
                            "Selects all elements that match this or any of the other selectors.",
                            {},
                            std::span<const ParamInfo>(list_params),
                            &returns_selector,
                            list_call<true>};
const NativeFuncData and_rec{"and",
                             "And",
                             "Selects all elements that match this and all of the other selectors.",
                             {},
                             std::span<const ParamInfo>(list_params),
                             &returns_selector,
                             list_call<false>};

// Serves `before` and `after`; the flag selects both the name of the bound and the factory, so the
// two cannot drift apart.
template <bool Before>
SourceResult<Value> order_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Selector>(args, "self"));
  // Only the bound is required to be locatable here, while `self` may be any selector.
  // `regex.before(<a>)` can thus be built, and is refused once something asks for a locatable
  // selector.
  MORVANE_TRY(bound, expect<LocatableSelector>(args, Before ? "end" : "start"));
  MORVANE_TRY(inclusive, named<bool>(args, "inclusive"));
  MORVANE_CHECK(finish(args));
  // An omitted argument comes back empty and counts as true, so the flag is false only when the
  // caller says so.
  const bool incl = inclusive.value_or(true);
  return into_dyn(Before ? Selector::before(std::move(self), std::move(bound.selector), incl)
                         : Selector::after(std::move(self), std::move(bound.selector), incl));
}
// The names and their order must match what order_call<true> takes: `self`, `end`, then the named
// `inclusive`.
const ParamInfo before_params[] = {
    kSelf,
    ParamInfo{"end", "The original selection will end at the first match of `end`.",
              &locatable_info, nullptr, true, false, false, true},
    ParamInfo{
        "inclusive",
        "Whether `end` itself should match or not. This is only relevant if\nboth selectors match the same type "
        "of element. Defaults to `{true}`.",
        &bool_info, &default_true, false, true, false, false}};
// Mirrors before_params, with `start` as the name that order_call<false> asks for.
const ParamInfo after_params[] = {
    kSelf,
    ParamInfo{"start", "The original selection will start at the first match of `start`.",
              &locatable_info, nullptr, true, false, false, true},
    ParamInfo{
        "inclusive",
        "Whether `start` itself should match or not. This is only relevant if\nboth selectors match the same "
        "type of element. Defaults to `{true}`.",
        &bool_info, &default_true, false, true, false, false}};
const NativeFuncData before_rec{
    "before",
    "Before",
    "Returns a modified selector that will only match elements that occur before the first match of `end`. "
    "Supported by introspection functions such as `query`, not by show rules.",
    {},
    std::span<const ParamInfo>(before_params),
    &returns_selector,
    order_call<true>};
const NativeFuncData after_rec{
    "after",
    "After",
    "Returns a modified selector that will only match elements that occur after the first match of `start`. "
    "Supported by introspection functions such as `query`, not by show rules.",
    {},
    std::span<const ParamInfo>(after_params),
    &returns_selector,
    order_call<false>};

// As with the bounds above, the ancestor must be locatable and `self` need not be. There is no
// `inclusive` argument, so the node keeps its default flag.
SourceResult<Value> within_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Selector>(args, "self"));
  MORVANE_TRY(ancestor, expect<LocatableSelector>(args, "ancestor"));
  MORVANE_CHECK(finish(args));
  // The locatable wrapper is dropped here and only its plain selector goes into the tree, so later
  // checks examine the ancestor again.
  return into_dyn(Selector::within(std::move(self), std::move(ancestor.selector)));
}
const ParamInfo within_params[] = {
    kSelf,
    ParamInfo{
        "ancestor",
        "Only matches of `self` that are descendants of any element matching\nthis selector will be "
        "included in the output.\n\nAn element is not considered its own ancestor.",
        &locatable_info, nullptr, true, false, false, true}};
const NativeFuncData within_rec{
    "within",
    "Within",
    "Returns a modified selector that will only match elements that are contained within an element matching "
    "`ancestor`.",
    {},
    std::span<const ParamInfo>(within_params),
    &returns_selector,
    within_call};

// The methods that a selector value offers come from this list; a new record has no effect until
// its address is added.
const NativeFuncData* const kMethods[] = {&or_rec, &and_rec, &before_rec, &after_rec, &within_rec};

const NativeFuncData* constructor() { return &construct_rec; }
Scope scope() { return scope_of(kMethods); }

}  // namespace

// The record is a local static, built on the first call and the same object from then on, so its
// address can stand for the type. It holds `constructor` and `scope` as functions, which means
// that building it does not yet build the method scope.
const TypeRecord& Selector::type_record() {
  static const TypeRecord record{
      "selector",
      "selector",
      "Selector",
      "A filter for selecting elements within the document: for show rules and for introspection queries.",
      "engine/library/src/selector_type.cpp",
      "Selector",
      {},
      constructor,
      scope,
      {},
      nullptr,
      {},
      {}};
  return record;
}

}  // namespace morvane::library
