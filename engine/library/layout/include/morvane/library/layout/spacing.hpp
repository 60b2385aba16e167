#pragma once
// The amount of horizontal or vertical spacing: a relative length or a fraction of the
// remaining room. Read back, a relative amount is the simplest value that says it: a
// length when there is no ratio, a ratio when there is no length.

#include <bit>
#include <string>
#include <variant>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/layout/length.hpp"

namespace morvane::library {

struct Spacing {
  std::variant<Rel, Fr> v;

  static Spacing rel(Rel r) { return Spacing{r}; }
  static Spacing fr(Fr f) { return Spacing{f}; }
  bool is_fractional() const { return std::holds_alternative<Fr>(v); }
  // Zero spacing produces nothing at all in a paragraph.
  bool is_zero() const {
    if (const Fr* f = std::get_if<Fr>(&v)) return f->v == 0;
    const Rel& r = std::get<Rel>(v);
    return r.rel.v == 0 && r.abs.abs == 0 && r.abs.em == 0;
  }
  friend bool operator==(const Spacing&, const Spacing&) = default;
};

template <>
struct Cast<Spacing> {
  static Value into(const Spacing& s) {
    if (const Fr* f = std::get_if<Fr>(&s.v)) return Value(*f);
    const Rel& r = std::get<Rel>(s.v);
    if (r.rel.v == 0) return Value(r.abs);
    if (r.abs.abs == 0 && r.abs.em == 0) return Value(r.rel);
    return Value(r);
  }
  static bool castable(const Value& v) {
    return Cast<Rel>::castable(v) || v.kind() == Value::Kind::Fraction;
  }
  static HintedStrResult<Spacing> from(const Value& v) {
    if (const Fr* f = v.get_if<Fr>()) return Spacing::fr(*f);
    if (!Cast<Rel>::castable(v)) return std::unexpected(info().error(v));
    auto r = Cast<Rel>::from(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return Spacing::rel(*r);
  }
  static CastInfo info() { return Cast<Rel>::info() + CastInfo::of(Value::Kind::Fraction); }
};

inline void hash_value(utils::StableHasher& h, const Spacing& s) {
  h.write_u8(static_cast<std::uint8_t>(s.v.index()));
  auto f64 = [&](double d) { h.write_u64(std::bit_cast<std::uint64_t>(d == 0 ? 0.0 : d)); };
  if (const Fr* f = std::get_if<Fr>(&s.v)) {
    f64(f->v);
  } else {
    const Rel& r = std::get<Rel>(s.v);
    f64(r.rel.v);
    f64(r.abs.abs);
    f64(r.abs.em);
  }
}
namespace gen {
inline void debug_value(std::string& out, const Spacing& s) {
  out += debug(Cast<Spacing>::into(s));
}
}  // namespace gen

}  // namespace morvane::library
