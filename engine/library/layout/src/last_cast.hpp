#pragma once
// The last value a constructor cast into a large boxed field, and its result. A document
// that sets many containers writes the same dictionary on each of them (`stroke: (top:
// red)` on every block of a list), and casting it builds a stroke per side and a box
// for it every time; the next element given a value that is the same as the last one
// shares the last box instead. "The same" is stricter than script equality: it holds
// only for values whose every part is bit for bit alike, so that a cast of one could
// never differ from a cast of the other (1 and 1.0 are equal, 0pt and -0pt too, and
// they cast differently or read back differently).

#include <bit>
#include <cstdint>
#include <string_view>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/boxed.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library::last_cast {

inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
inline bool same_length(const Length& a, const Length& b) {
  return same_bits(a.abs, b.abs) && same_bits(a.em, b.em);
}

// Whether `a` and `b` are the same plain value: none, auto, a boolean, a length, a
// ratio, a relative length or a colour. Anything else is never the same, so it is cast.
inline bool same_plain(const Value& a, const Value& b) {
  using K = Value::Kind;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case K::None:
    case K::Auto:
      return true;
    case K::Bool:
      return *a.get_if<bool>() == *b.get_if<bool>();
    case K::Length:
      return same_length(*a.get_if<Length>(), *b.get_if<Length>());
    case K::Ratio:
      return same_bits(a.get_if<Ratio>()->v, b.get_if<Ratio>()->v);
    case K::Relative: {
      const Rel& x = *a.get_if<Rel>();
      const Rel& y = *b.get_if<Rel>();
      return same_bits(x.rel.v, y.rel.v) && same_length(x.abs, y.abs);
    }
    case K::Color: {
      const Color& x = *a.get_if<Color>();
      const Color& y = *b.get_if<Color>();
      if (x.space != y.space || x.spot != y.spot || !same_bits(x.tint, y.tint)) return false;
      for (int i = 0; i < 4; ++i) {
        if (!same_bits(x.components[i], y.components[i])) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// A plain value, or a small dictionary of plain values with the same keys in the same
// order. A larger dictionary is cast anew rather than compared.
inline bool same_input(const Value& a, const Value& b) {
  constexpr std::size_t kMaxEntries = 4;
  const Dict* x = a.get_if<Dict>();
  const Dict* y = b.get_if<Dict>();
  if (x == nullptr || y == nullptr) return x == y && same_plain(a, b);
  if (x->p == nullptr || y->p == nullptr) return x->p == y->p;
  const std::size_t n = x->p->entries.size();
  if (n != y->p->entries.size() || n > kMaxEntries) return false;
  auto i = x->p->entries.begin();
  auto j = y->p->entries.begin();
  for (; i != x->p->entries.end(); ++i, ++j) {
    if (i->first != j->first || !same_plain(i->second, j->second)) return false;
  }
  return true;
}

template <class T>
struct Last {
  Value input;
  Boxed<T> result;
};

// The named argument `name` into the boxed field `into`, as `named_into` takes it, but
// a lone argument the same as the last one cast through `last` shares its result.
template <class T>
SourceResult<void> named_into(Args& args, std::string_view name, Boxed<T>& into, Last<T>& last) {
  const auto& items = args.items();
  std::size_t at = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!args_detail::named_as(items[i], name)) continue;
    if (at != items.size()) return library::named_into(args, name, into);  // repeated
    at = i;
  }
  if (at == items.size()) return {};
  if (last.result && same_input(items[at].value, last.input)) {
    into = last.result;
    args_detail::remove_at(args, at);
    return {};
  }
  Value input = items[at].value;
  auto r = library::named_into(args, name, into);
  // Only a value that can be the same as another is kept (not one holding content).
  if (r && into && same_input(input, input)) {
    last.input = std::move(input);
    last.result = into;
  }
  return r;
}

}  // namespace morvane::library::last_cast
