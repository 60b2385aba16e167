// Counter values, keys, states and updates, with their casts.

#include "morvane/library/introspection/counter.hpp"

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/generated/layout.hpp"

namespace morvane::library {

using VK = Value::Kind;

// The kind decides which member is read. A selector key must have its selector set, since it is
// dereferenced here, in hash, in repr and in into_value without a check.
bool operator==(const CounterKey& a, const CounterKey& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case CounterKey::Kind::Page:
      return true;
    case CounterKey::Kind::Selector:
      return *a.selector == *b.selector;
    case CounterKey::Kind::Str:
      return a.str.view() == b.str.view();
  }
  return false;
}

void CounterKey::hash(utils::StableHasher& h) const {
  h.write_usize(static_cast<std::uint64_t>(kind));
  if (kind == Kind::Selector) h.write_u128(selector_hash(*selector));
  if (kind == Kind::Str) {
    // The closing byte marks where the text ends, so that whatever is hashed after the key cannot
    // run together with it. 0xFF does not occur in UTF-8 text.
    h.write(str.view());
    h.write_u8(0xFF);
  }
}

std::string CounterKey::repr() const {
  switch (kind) {
    case Kind::Page:
      return "page";
    case Kind::Selector:
      return selector->repr();
    case Kind::Str:
      return repr_str(str.view());
  }
  return "";
}

// This value is also what update elements are matched by: the update selector filters on it and
// the element's key field returns it. Both sides must go on using this one conversion, or a
// counter no longer finds its updates.
Value CounterKey::into_value() const {
  switch (kind) {
    case Kind::Page:
      return Cast<Element>::into(PageElem::elem());
    case Kind::Selector:
      return Cast<Selector>::into(*selector);
    case Kind::Str:
      return Value(Str{str});
  }
  return Value();
}

bool Cast<CounterKey>::castable(const Value& v) {
  return Cast<Str>::castable(v) || v.kind() == VK::Label || Cast<Func>::castable(v) ||
         Cast<LocatableSelector>::castable(v);
}

CastInfo Cast<CounterKey>::info() {
  return CastInfo::of(VK::Str) + CastInfo::of(VK::Label) + CastInfo::of(VK::Func) +
         Cast<LocatableSelector>::info();
}

// The order of the cases matters: strings and labels are settled before functions, and functions
// before general selectors, so that an element function can be looked at on its own and the page
// element can become the page key.
HintedStrResult<CounterKey> Cast<CounterKey>::from(const Value& v) {
  CounterKey k;
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    k.kind = CounterKey::Kind::Str;
    k.str = s->text;
    return k;
  }
  if (const auto* l = v.get_if<LabelValue>()) {
    k.kind = CounterKey::Kind::Selector;
    k.selector = Selector::label(Label{l->name.into_raw()});
    return k;
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    // A function that stands for no element has nothing to select, so it is refused here before
    // the element is dereferenced.
    if (f->element() == nullptr)
      return std::unexpected(HintedString("expected element function, found function"));
    const Element e(*f->element());
    // The page element gives the page kind and not a selector for page elements, because pages are
    // counted from the introspector's page numbers.
    if (e == PageElem::elem()) return CounterKey::page();
    auto s = Cast<LocatableSelector>::from(Cast<Element>::into(e));
    if (!s) return std::unexpected(std::move(s.error()));
    k.kind = CounterKey::Kind::Selector;
    k.selector = std::move(s->selector);
    return k;
  }
  if (Cast<LocatableSelector>::castable(v)) {
    auto s = Cast<LocatableSelector>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    k.kind = CounterKey::Kind::Selector;
    k.selector = std::move(s->selector);
    return k;
  }
  return std::unexpected(info().error(v));
}

namespace {

// Script integers are signed 64-bit, so a larger count turns into a float: 2^63 comes out as
// 9223372036854775808.0, and counts above that may lose their low digits.
Value number_value(std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<double>(n));
  return Value(static_cast<std::int64_t>(n));
}

}  // namespace

// Levels are counted from 1. Missing levels are filled with zeros, the chosen one grows by `by`,
// and deeper ones are dropped: [2, 3, 1] stepped at level 2 by 1 becomes [2, 4], and [2] stepped
// at level 3 becomes [2, 0, 1]. A step by 0 still cuts the state to the level.
void CounterState::step(std::uint64_t level, std::uint64_t by) {
  // A level beyond what memory allows is refused by the cast that made it positive; a
  // script can still ask for a huge one, so the growth is bounded.
  constexpr std::uint64_t kMaxLevels = 1u << 16;
  if (level > kMaxLevels) level = kMaxLevels;
  while (numbers.size() < level) numbers.push_back(0);
  auto& n = numbers[level - 1];
  // The sum saturates and does not wrap: UINT64_MAX - 1 stepped by 5 stays at UINT64_MAX.
  n = n > UINT64_MAX - by ? UINT64_MAX : n + by;
  numbers.resize(level);
}

Value CounterState::into_value() const {
  std::vector<Value> items;
  items.reserve(numbers.size());
  for (auto n : numbers) items.push_back(number_value(n));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

// Set replaces the whole state, Step adds one at its level, and Func is called with the present
// numbers and has its result cast back to a state. A failing call or cast leaves the state as it
// was.
SourceResult<void> CounterState::update(Engine& engine, const CounterUpdate& u) {
  switch (u.kind) {
    case CounterUpdate::Kind::Set:
      *this = u.state;
      return {};
    case CounterUpdate::Kind::Step:
      step(u.level, 1);
      return {};
    case CounterUpdate::Kind::Func: {
      const Func& f = *u.func;
      std::vector<Arg> items;
      items.reserve(numbers.size());
      // Each level is an argument of its own, so a state of [2, 4] calls the function with two
      // positional arguments, not with one array.
      for (auto n : numbers) items.push_back(Arg{f.span, std::nullopt, number_value(n), f.span});
      // Update functions run without context: they may not ask where they are.
      auto r = call_impl(engine, empty_context(), f, Args(f.span, std::move(items)));
      if (!r) return std::unexpected(std::move(r.error()));
      auto s = Cast<CounterState>::from(*r);
      if (!s) return std::unexpected(at_span(s.error(), f.span));
      *this = std::move(*s);
      return {};
    }
  }
  return {};
}

// Only the outer kind is looked at. An array holding a string passes here and then fails in
// `from`, with the error of the first item that is not a fitting number.
bool Cast<CounterState>::castable(const Value& v) {
  return v.kind() == VK::Int || v.kind() == VK::Array;
}
CastInfo Cast<CounterState>::info() { return CastInfo::of(VK::Int) + CastInfo::of(VK::Array); }
HintedStrResult<CounterState> Cast<CounterState>::from(const Value& v) {
  CounterState s;
  if (v.kind() == VK::Int) {
    auto n = Cast<std::uint64_t>::from(v);
    if (!n) return std::unexpected(std::move(n.error()));
    s.numbers.push_back(*n);
    return s;
  }
  if (const auto* a = v.get_if<Array>()) {
    for (const auto& item : a->items) {
      auto n = Cast<std::uint64_t>::from(item);
      if (!n) return std::unexpected(std::move(n.error()));
      s.numbers.push_back(*n);
    }
    return s;
  }
  return std::unexpected(info().error(v));
}

// Only the member the kind uses is hashed, so leftovers in the others cannot tell two equal
// updates apart. The function's span is hashed as well, because running the update puts that span
// on its arguments and errors.
void CounterUpdate::hash(utils::StableHasher& h) const {
  h.write_usize(static_cast<std::uint64_t>(kind));
  switch (kind) {
    case Kind::Set:
      state.hash(h);
      break;
    case Kind::Step:
      h.write_u64(level);
      break;
    case Kind::Func:
      hash_value(h, Value(*func));
      h.write_u64(func->span.into_raw());
      break;
  }
}

bool Cast<CounterUpdate>::castable(const Value& v) {
  return Cast<Func>::castable(v) || Cast<CounterState>::castable(v);
}
CastInfo Cast<CounterUpdate>::info() {
  return CastInfo::of(VK::Int) + CastInfo::of(VK::Array) + CastInfo::of(VK::Func);
}
// A function becomes a Func update, an integer or array a Set. No value casts to a Step; the step
// method builds that one itself.
HintedStrResult<CounterUpdate> Cast<CounterUpdate>::from(const Value& v) {
  CounterUpdate u;
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    u.kind = CounterUpdate::Kind::Func;
    u.func = std::move(*f);
    return u;
  }
  if (Cast<CounterState>::castable(v)) {
    auto s = Cast<CounterState>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    u.kind = CounterUpdate::Kind::Set;
    u.state = std::move(*s);
    return u;
  }
  return std::unexpected(info().error(v));
}

void Counter::debug(std::string& out) const { out += "Counter(" + key.repr() + ")"; }

void Counter::hash(DynHasher& h) const {
  utils::StableHasher s;
  key.hash(s);
  h.write_u128(s.finish128());
}

// This changes no count. It makes an element carrying the update, which takes effect when a
// counter's run or the manual page counter comes across it in the document.
Content Counter::update(Span span, CounterUpdate u) const {
  Content c = Content::make(CounterUpdateElem{key, std::move(u)});
  c.set_span(span);
  return c;
}

// Updates of other counters are passed over. Each page update works on a state of the one number
// kept here, and the result is brought back to one number. If an update fails, those before it
// have already taken effect.
SourceResult<void> ManualPageCounter::visit(Engine& engine, std::span<const Content> start_tags) {
  for (const auto& elem : start_tags) {
    if (!elem.is<CounterUpdateElem>()) continue;
    const auto& u = elem.elem_data<CounterUpdateElem>();
    if (u.key.kind != CounterKey::Kind::Page) continue;
    CounterState state{{logical_}};
    if (auto ok = state.update(engine, u.update); !ok) return ok;
    logical_ = state.first_or_one();
  }
  return {};
}

}  // namespace morvane::library
