#pragma once
// Pieces the generated element tables are made of: typed field storage, hashing, debug
// forms, the children walk and the style reads.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/boxed.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

inline void hash_value(utils::StableHasher& h, const Str& s) { h.write_str(s.text.view()); }

// A settable field's stored value: the value, or nothing while unset.
template <class T>
using Settable = std::optional<T>;

// A field kept out of line hashes as the optional it stands for. A constructor gives
// many elements one shared value (`stroke: (top: red)` on every block of a list), and
// their fields before it are often alike too, so the value's bytes go into the same
// running state again and again: a stroke per side costs hundreds of rounds each time.
// The state that the last shared value led to is kept per field type and taken again
// for the same value from the same state, which is exactly what writing it gives. The
// kept holder keeps the value alive, so no other value can be made at its address.
template <class T>
void hash_value(utils::StableHasher& h, const Boxed<T>& v) {
  using utils::hash_value;
  h.write_usize(v ? 1 : 0);
  if (!v) return;
  struct Last {
    Boxed<T> value;
    utils::StableHasher before, after;
  };
  thread_local Last last;
  if (v.shares_value_with(last.value) && h == last.before) {
    h = last.after;
    return;
  }
  const utils::StableHasher before = h;
  hash_value(h, *v);
  if (v.counted()) {
    last.value = v;
    last.before = before;
    last.after = h;
  }
}

namespace gen {

template <class T>
void visit_children(const T&, void*, ChildVisitor) {}
inline void visit_children(const Content& c, void* ctx, ChildVisitor visit) { visit(ctx, c); }
template <class T>
void visit_children(const std::vector<T>& v, void* ctx, ChildVisitor visit) {
  for (const auto& x : v) visit_children(x, ctx, visit);
}
template <class T>
void visit_children(const std::optional<T>& v, void* ctx, ChildVisitor visit) {
  if (v) visit_children(*v, ctx, visit);
}
template <class T>
void visit_children(const Boxed<T>& v, void* ctx, ChildVisitor visit) {
  if (v) visit_children(*v, ctx, visit);
}

// Debug forms stop at a fixed depth: a deep tree prints as "..", not as a stack
// overflow.
struct DebugDepth {
  static inline thread_local int depth = 0;
  static constexpr int kMax = 64;
  bool ok;
  DebugDepth() : ok(++depth <= kMax) {}
  ~DebugDepth() { --depth; }
};

inline void debug_value(std::string& out, const Content& c) {
  DebugDepth guard;
  if (!guard.ok) {
    out += "..";
    return;
  }
  out += c.debug();
}
inline void debug_value(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void debug_value(std::string& out, std::int64_t v) { out += std::to_string(v); }
inline void debug_value(std::string& out, std::uint64_t v) { out += std::to_string(v); }
inline void debug_value(std::string& out, double v) { out += std::to_string(v); }
inline void debug_value(std::string& out, const Str& v) {
  out += '"';
  out += v.text.view();
  out += '"';
}
void debug_value(std::string& out, const Value& v);
template <class T>
void debug_value(std::string& out, const Smart<T>& v);
template <class T>
void debug_value(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ", ";
    debug_value(out, v[i]);
  }
  out += ']';
}
template <class T>
void debug_value(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  debug_value(out, *v);
  out += ')';
}
template <class T>
void debug_value(std::string& out, const Boxed<T>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  debug_value(out, *v);
  out += ')';
}
template <class T>
void debug_value(std::string& out, const Smart<T>& v) {
  if (v.is_auto()) {
    out += "Auto";
    return;
  }
  out += "Custom(";
  debug_value(out, v.custom_value());
  out += ')';
}

// The chain's value for a field, checked against the field's type. A value of another
// type can only come from a defect in the engine: it stops the compilation with an
// internal error.
template <class T>
std::optional<T> from_chain(const StyleChain& chain, Element elem, std::uint8_t field) {
  auto v = chain.get(elem, field);
  if (!v) return std::nullopt;
  auto t = Cast<T>::from(*v);
  if (!t)
    throw_internal("style value of the wrong type for field " +
                   std::string(elem.table().fields[field].name));
  return std::move(*t);
}

// A folding field's value: each value set, innermost first, folded onto the next outer
// one, and the result folded onto the default (`fold` is found with the field's type).
template <class T>
T folded_values(const std::vector<Value>& values, Element elem, std::uint8_t field,
                const T& fallback) {
  T acc = fallback;
  bool first = true;
  for (const auto& v : values) {
    auto t = Cast<T>::from(v);
    if (!t)
      throw_internal("style value of the wrong type for field " +
                     std::string(elem.table().fields[field].name));
    acc = first ? std::move(*t) : fold(acc, *t);
    first = false;
  }
  return first ? acc : fold(acc, fallback);
}
template <class T>
T folded_from_chain(const StyleChain& chain, Element elem, std::uint8_t field, const T& fallback) {
  return folded_values(chain.get_all(elem, field), elem, field, fallback);
}

// The chain's value for a field kept out of line; with nothing set, the default itself
// (`fallback` lives as long as the process), which takes no allocation.
template <class T>
Boxed<T> from_chain_boxed(const StyleChain& chain, Element elem, std::uint8_t field,
                          const T& fallback) {
  if (auto v = from_chain<T>(chain, elem, field)) return Boxed<T>(std::move(*v));
  return Boxed<T>::borrow(fallback);
}
template <class T>
Boxed<T> folded_boxed(const StyleChain& chain, Element elem, std::uint8_t field,
                      const T& fallback) {
  const std::vector<Value> values = chain.get_all(elem, field);
  if (values.empty()) return Boxed<T>::borrow(fallback);
  return Boxed<T>(folded_values(values, elem, field, fallback));
}

// An internal field's value on the chain: the innermost one, or `fallback`. Internal
// values are stored as their own type, not as script values.
template <class T>
T innermost_or(const StyleChain& chain, Element elem, std::uint8_t field, const T& fallback) {
  const Block* b = chain.find(elem, field);
  if (b == nullptr) return fallback;
  return style_detail::read<T>(*b, elem, field);
}

// `body` styled with one property (an internal field's setter).
Content styled_one(Content body, Style style);

// A plain message of an implementation becomes one error at the call's arguments.
template <class T>
SourceResult<T> into_result(T v, Span) {
  return v;
}
template <class T>
SourceResult<T> into_result(SourceResult<T> v, Span) {
  return v;
}
template <class T>
SourceResult<T> into_result(StrResult<T> v, Span span) {
  return at(std::move(v), span);
}
template <class T>
SourceResult<T> into_result(HintedStrResult<T> v, Span span) {
  return at(std::move(v), span);
}

}  // namespace gen
}  // namespace morvane::library
