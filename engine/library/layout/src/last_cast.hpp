#pragma once
// The last value a constructor cast into a large boxed field, and its result. A document
// that sets many containers writes the same dictionary on each of them (`stroke: (top:
// red)` on every block of a list), and casting it builds a stroke per side and a box
// for it every time; the next element given a value that is the same as the last one
// shares the last box instead. "The same" is stricter than script equality: it holds
// only for values whose every part is bit for bit alike, so that a cast of one could
// never differ from a cast of the other (1 and 1.0 are equal, 0pt and -0pt too, and
// they cast differently or read back differently).

#include <string_view>

#include "morvane/library/foundations/alike.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/boxed.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library::last_cast {

// Whether `a` and `b` are the same plain value (see alike.hpp).
inline bool same_plain(const Value& a, const Value& b) { return alike_plain(a, b); }

constexpr std::size_t kMaxEntries = 4;

// The entries of two small dictionaries, the same keys in the same order with the same
// plain values. A larger dictionary is cast anew rather than compared.
inline bool same_entries(const DictRepr& x, const DictRepr& y) {
  const std::size_t n = x.entries.size();
  if (n != y.entries.size() || n > kMaxEntries) return false;
  auto i = x.entries.begin();
  auto j = y.entries.begin();
  for (; i != x.entries.end(); ++i, ++j) {
    if (i->first != j->first || !same_plain(i->second, j->second)) return false;
  }
  return true;
}

// Whether `v` is a value that can be the same as another: a plain one, or a small
// dictionary of plain values.
inline bool keepable(const Value& v) {
  const Dict* d = v.get_if<Dict>();
  if (d == nullptr) return same_plain(v, v);
  return d->p == nullptr || same_entries(*d->p, *d->p);
}

// Whether `a` is the same as `kept`, a value found keepable when it was kept. Both may
// share one map (a literal that wrote the same dictionary as the last one shares its
// map), and then they are the same without a look at the entries.
inline bool same_input(const Value& a, const Value& kept) {
  const Dict* x = a.get_if<Dict>();
  const Dict* y = kept.get_if<Dict>();
  if (x == nullptr || y == nullptr) return x == y && same_plain(a, kept);
  if (x->p == y->p) return true;
  if (x->p == nullptr || y->p == nullptr) return false;
  return same_entries(*x->p, *y->p);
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
  if (r && into && keepable(input)) {
    last.input = std::move(input);
    last.result = into;
  }
  return r;
}

}  // namespace morvane::library::last_cast
