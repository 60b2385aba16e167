#pragma once
// What the test descriptions refer to: a capability and a function implementation.

#include <vector>

#include "test_elements.hpp"

namespace morvane::library {

struct PlainTextStandIn {
  int marker;
};
template <>
inline const PlainTextStandIn& capability_of<PlainTextStandIn, SampleElem>() {
  static const PlainTextStandIn table{42};
  return table;
}

// Like content with styles attached: equal when the children are, whatever the tag.
inline bool wrapped_eq(const Content& a, const Content& b) {
  return a.elem_data<WrappedElem>().child == b.elem_data<WrappedElem>().child;
}
inline SharedString wrapped_repr(const Content& c) {
  return SharedString("wrapped(" + std::to_string(c.elem_data<WrappedElem>().tag) + ")");
}

inline Scope heading_scope() {
  Scope s = Scope::deduplicating();
  s.define("depth", Value(std::int64_t{6}));
  return s;
}
inline std::int64_t test_scoped(Engine&, std::int64_t x) { return x; }
inline Scope scoped_scope() {
  Scope s;
  s.define("inner", Value(std::int64_t{7}));
  return s;
}

inline SourceResult<std::int64_t> test_add(Engine&, std::int64_t a, std::int64_t b,
                                           std::vector<std::int64_t> rest) {
  std::int64_t sum = a + b;
  for (auto r : rest) sum += r;
  if (sum < 0)
    return std::unexpected(Diagnostics({SourceDiagnostic::error(Span::detached(), "negative")}));
  return sum;
}

}  // namespace morvane::library
