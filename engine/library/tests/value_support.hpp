/*
 * Builds values of the union from plain C++ arguments, so that test tables stay short. Most makers
 * wrap their argument directly, while the lengths, ratios, angles and decimals convert from the
 * unit a test is written in to the one the value stores.
 */
#pragma once
// Short makers of values for the value-model tests.

#include <cstdint>
#include <string>
#include <vector>

#include "foundations.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library::testing {

inline Value I(std::int64_t v) { return Value(v); }
inline Value F(double v) { return Value(v); }
inline Value S(std::string_view s) { return Value(Str{SharedString(s)}); }
inline Value B(bool v) { return Value(v); }
// Scales by 127 into the stored unit: Pt(2) holds 254 and no em part.
inline Value Pt(double v) { return Value(Length{v * 127, 0}); }
inline Value Em(double v) { return Value(Length{0, v}); }
inline Value Pct(double v) { return Value(Ratio{v / 100}); }
// Percent, points, then em: RelOf(50, 1, 2) holds ratio 0.5, length 127 and em 2.
inline Value RelOf(double pct, double pt, double em = 0) {
  return Value(Rel{Ratio{pct / 100}, Length{pt * 127, em}});
}
// Degrees to radians: Deg(180) stores about 3.14159.
inline Value Deg(double v) { return Value(Angle{v * 0.017453292519943295}); }
inline Value FrOf(double v) { return Value(Fr{v}); }
inline Value Arr(std::vector<Value> items) {
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}
inline Value DictOf(std::vector<std::pair<std::string, Value>> pairs) {
  Dict d;
  // Entries go in as listed, and that order is kept.
  for (auto& [k, v] : pairs) d.make_mut().entries.insert(k, std::move(v));
  return Value(std::move(d));
}
// A decimal from a coefficient and a scale.
inline Value Dec(std::int64_t coefficient, std::uint8_t scale) {
  Decimal d;
  // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude does not
  // fit in an int64.
  const std::uint64_t m = coefficient < 0 ? 0 - static_cast<std::uint64_t>(coefficient)
                                          : static_cast<std::uint64_t>(coefficient);
  // The 64-bit magnitude is split in two: Dec(-150, 2) has lo 150, mid 0 and the negative flag, so
  // it reads -1.50.
  d.lo = static_cast<std::uint32_t>(m);
  d.mid = static_cast<std::uint32_t>(m >> 32);
  d.scale = scale;
  d.negative = coefficient < 0;
  return Value(d);
}
// A string shown as content is one text element.
inline Value Text(std::string_view s) { return Value(display(Value(Str{SharedString(s)}))); }
inline Value Ver(std::vector<std::uint32_t> c) {
  return Value(Version{utils::CowVec<std::uint32_t>(std::move(c))});
}
inline Value NativeFn(const NativeFuncData& f) {
  Func fn;
  // Stores the address of `f`, so pass a record that outlives the value.
  fn.set_native(&f);
  return Value(std::move(fn));
}
inline Value Dur(std::int64_t s, std::int32_t n = 0) { return Value(Duration{s, n}); }
inline Value Date(std::int32_t y, std::uint8_t m, std::uint8_t d) {
  // Sets the date parts only; DateTime below fills in the time as well.
  Datetime dt;
  dt.year = y;
  dt.month = m;
  dt.day = d;
  return Value(dt);
}
inline Value DateTime(std::int32_t y, std::uint8_t m, std::uint8_t d, std::uint8_t h) {
  Datetime dt;
  dt.year = y;
  dt.month = m;
  dt.day = d;
  dt.hour = h;
  dt.minute = 0;
  dt.second = 0;
  return Value(dt);
}

}  // namespace morvane::library::testing
