// Supplements: their cast, resolution and hashing, and the capability lookups.

#include "morvane/library/model/supplement.hpp"

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "feed.hpp"

namespace morvane::library {

// Stored content is returned unchanged and the arguments are ignored. A stored function is called
// with them, and whatever it returns is turned into content; an error from the call is passed on.
SourceResult<Content> Supplement::resolve(Engine& engine, const StyleChain& styles,
                                          std::span<const Value> args) const {
  if (const Content* c = std::get_if<Content>(&v)) return *c;
  // The context points at the caller's styles instead of copying them, so it must not outlive this
  // call.
  const Context context(std::nullopt, &styles);
  const memo::Tracked<Context> tracked(context);
  Args call(Span::detached(), {});
  // Each argument goes in at its own index, so the function sees them in the caller's order. All
  // of them carry a detached span, having no place in the source.
  for (std::size_t i = 0; i < args.size(); ++i) call.insert(i, Span::detached(), args[i]);
  auto r = call_impl(engine, tracked, std::get<Func>(v), std::move(call));
  if (!r) return std::unexpected(std::move(r.error()));
  return display(*r);
}

// True just for a sequence without children; any other element counts as not empty, whatever it
// would print. References use this to decide whether a space goes before the number.
bool is_empty_sequence(const Content& c) {
  return c.is<SequenceElem>() && c.elem_data<SequenceElem>().children.empty();
}

// Compares the cast values, so content is compared with content and function with function by the
// rules of Value.
bool operator==(const Supplement& a, const Supplement& b) {
  return Cast<Supplement>::into(a) == Cast<Supplement>::into(b);
}

Value Cast<Supplement>::into(const Supplement& s) {
  if (const Content* c = std::get_if<Content>(&s.v)) return Value(*c);
  return Value(std::get<Func>(s.v));
}
bool Cast<Supplement>::castable(const Value& v) {
  return Cast<Content>::castable(v) || Cast<Func>::castable(v);
}
// Content is tried before functions, so a value that both casts accept becomes content. When a
// cast fails after its castable test passed, its own error is returned.
HintedStrResult<Supplement> Cast<Supplement>::from(const Value& v) {
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    return Supplement{std::move(*c)};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return Supplement{std::move(*f)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<Supplement>::info() {
  return CastInfo::of(Value::Kind::Content) + CastInfo::of(Value::Kind::Func);
}
// The items of the value the supplement casts into, written without building that value:
// every element's fields hash through here.
void hash_value(utils::StableHasher& h, const Supplement& s) {
  if (const Content* c = std::get_if<Content>(&s.v)) {
    // The kind goes in ahead of the payload and keeps content and functions apart. If the cast
    // into a value changes, this must change with it.
    h.write_isize(static_cast<std::int64_t>(Value::Kind::Content));
    feed::content(h, *c);
    return;
  }
  h.write_isize(static_cast<std::int64_t>(Value::Kind::Func));
  feed::func(h, std::get<Func>(s.v));
}

void debug_value(std::string& out, const Supplement& s) { out += repr(Cast<Supplement>::into(s)); }

// The table returns an untyped pointer, so the cast is right only because the lookup key names the
// same type. Callers must test for null, as ref_realize does before it uses the result.
const Refable* refable_of(const Content& elem) {
  return static_cast<const Refable*>(elem.elem().table().capability(type_id<Refable>()));
}
const Outlinable* outlinable_of(const Content& elem) {
  return static_cast<const Outlinable*>(elem.elem().table().capability(type_id<Outlinable>()));
}

}  // namespace morvane::library
