#pragma once
// `Smart`: auto (the engine decides) or a value of T; with `std::optional` (none or a
// value) the two wrappers of parameters and fields.

#include <string>
#include <utility>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

template <class T>
class Smart {
 public:
  Smart() = default;  // auto
  static Smart custom(T v) { return Smart(std::move(v)); }
  bool is_auto() const { return !v_.has_value(); }
  bool is_custom() const { return v_.has_value(); }
  const T& custom_value() const { return *v_; }
  T unwrap_or(T fallback) const { return v_ ? *v_ : std::move(fallback); }
  friend bool operator==(const Smart&, const Smart&) = default;

 private:
  explicit Smart(T v) : v_(std::move(v)) {}
  std::optional<T> v_;
};

// Auto, or T: auto listed last.
template <class T>
struct Cast<Smart<T>> {
  static Value into(const Smart<T>& v) {
    return v.is_auto() ? Value(AutoValue{}) : Cast<T>::into(v.custom_value());
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Auto || Cast<T>::castable(v);
  }
  static HintedStrResult<Smart<T>> from(const Value& v) {
    if (v.kind() == Value::Kind::Auto) return Smart<T>();
    if (!Cast<T>::castable(v)) return std::unexpected(info().error(v));
    auto t = Cast<T>::from(v);
    if (!t) return std::unexpected(std::move(t.error()));
    return Smart<T>::custom(std::move(*t));
  }
  static CastInfo info() { return Cast<T>::info() + CastInfo::of(Value::Kind::Auto); }
};

template <class T>
void hash_value(utils::StableHasher& h, const Smart<T>& v) {
  using utils::hash_value;
  h.write_u8(v.is_auto() ? 0 : 1);
  if (v.is_custom()) hash_value(h, v.custom_value());
}

// A type without values: `Smart<std::optional<Never>>` holds exactly auto or none.
struct Never {
  friend bool operator==(Never, Never) = default;
};
template <>
struct Cast<Never> {
  static Value into(Never) { return Value(); }
  static bool castable(const Value&) { return false; }
  static HintedStrResult<Never> from(const Value& v) { return std::unexpected(info().error(v)); }
  static CastInfo info() { return CastInfo{}; }
};

namespace smart_detail {
template <class T>
void debug_payload(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_arithmetic_v<T>) {
    out += std::to_string(v);
  } else {
    out += v.debug();
  }
}
}  // namespace smart_detail

// "Auto", or "Custom(" + the payload's debug form + ")".
template <class T>
std::string smart_debug(const Smart<T>& v) {
  if (v.is_auto()) return "Auto";
  std::string out = "Custom(";
  smart_detail::debug_payload(out, v.custom_value());
  out += ')';
  return out;
}

// Style property hashing of `Smart` and `std::optional`: the wrapper's variant (0 auto or
// absent, 1 otherwise), then the payload by the same rule.
template <class H, class T>
void feed_property_payload(H& h, const T& v);
template <class H, class T>
void feed_property_payload(H& h, const Smart<T>& v);
template <class H, class T>
void feed_property_payload(H& h, const std::optional<T>& v);
template <class H, class T>
void feed_property_payload(H& h, const Smart<T>& v) {
  h.write_isize(v.is_auto() ? 0 : 1);
  if (v.is_custom()) feed_property_payload(h, v.custom_value());
}
template <class H, class T>
void feed_property_payload(H& h, const std::optional<T>& v) {
  h.write_isize(v ? 1 : 0);
  if (v) feed_property_payload(h, *v);
}
template <class H, class T>
void feed_property_payload(H& h, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    h.write_u8(v ? 1 : 0);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    h.write_u64(v);
  } else if constexpr (std::is_same_v<T, Never>) {
  } else if constexpr (std::is_same_v<T, Str>) {
    h.write_str(v.text.view());
  } else if constexpr (std::is_same_v<T, NonZero<std::uint64_t>>) {
    h.write_usize(v.v);
  } else {
    v.hash(h);
  }
}
// The property type's identity first, so properties of different types never agree.
template <class H, class P>
void feed_property(H& h, const P& v) {
  h.write_u64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type_id<P>())));
  feed_property_payload(h, v);
}

}  // namespace morvane::library
