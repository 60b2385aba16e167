#pragma once
// Casting between values and native types. What a type accepts is a `CastInfo`; every
// cast failure is phrased from one by `CastInfo::error` ("expected integer or auto,
// found string"). `Cast<T>` gives a type its four operations: `info` (what it accepts),
// `castable` (a cheap variant test), `from` and `into`.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

struct CastInfo {
  enum class Kind : std::uint8_t { Any, Value, Type, Union };
  Kind kind = Kind::Union;        // the empty union accepts nothing
  Value value;                    // Kind::Value
  const char* docs = "";          // Kind::Value: for generated documentation only
  Type type;                      // Kind::Type
  std::vector<CastInfo> members;  // Kind::Union

  static CastInfo any() { return CastInfo{Kind::Any, {}, "", {}, {}}; }
  static CastInfo of_value(Value v, const char* docs) {
    return CastInfo{Kind::Value, std::move(v), docs, {}, {}};
  }
  static CastInfo of_type(Type t) { return CastInfo{Kind::Type, {}, "", t, {}}; }
  static CastInfo of(Value::Kind k) { return of_type(Type{&builtin_type(k)}); }

  // Always a union; only unions at the top of each side are merged.
  friend CastInfo operator+(CastInfo a, CastInfo b);
  // Every part that is not a union, depth first, in order.
  template <class F>
  void walk(F&& visit) const {
    if (kind != Kind::Union) {
      visit(*this);
      return;
    }
    for (const auto& m : members) m.walk(visit);
  }
  // The failure for a value this does not accept.
  HintedString error(const Value& found) const;
  friend bool operator==(const CastInfo& a, const CastInfo& b);
};

template <class T>
struct Cast;

// `CastInfo::error` of what T accepts, for a value T does not take.
template <class T>
HintedString cast_error(const Value& found) {
  return Cast<T>::info().error(found);
}
// "expected {what}, found {type}" for casts that accept something no record describes.
HintedString cast_mismatch(std::string_view what, const Value& found);
std::string_view kind_name(Value::Kind kind);

template <class T, Value::Kind K>
struct CastVariant {
  static Value into(const T& v) { return Value(v); }
  static bool castable(const Value& v) { return v.kind() == K; }
  static HintedStrResult<T> from(const Value& v) {
    if (const T* p = v.get_if<T>()) return *p;
    return std::unexpected(CastInfo::of(K).error(v));
  }
  // A value nobody reads again gives up what it holds: an argument taken out of a call
  // costs no reference count of its buffer. Left as it was when it is of another kind.
  static HintedStrResult<T> from(Value&& v) {
    if (T* p = std::get_if<T>(&v.repr_mut())) return std::move(*p);
    return std::unexpected(CastInfo::of(K).error(v));
  }
  static CastInfo info() { return CastInfo::of(K); }
};

template <>
struct Cast<bool> : CastVariant<bool, Value::Kind::Bool> {};
template <>
struct Cast<std::int64_t> : CastVariant<std::int64_t, Value::Kind::Int> {};
template <>
struct Cast<Str> : CastVariant<Str, Value::Kind::Str> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Str || v.kind() == Value::Kind::Symbol;
  }
  static HintedStrResult<Str> from(const Value& v);
};
template <>
struct Cast<Type> : CastVariant<Type, Value::Kind::Type> {};
template <>
struct Cast<NoneValue> : CastVariant<NoneValue, Value::Kind::None> {};
template <>
struct Cast<AutoValue> : CastVariant<AutoValue, Value::Kind::Auto> {};
template <>
struct Cast<Array> : CastVariant<Array, Value::Kind::Array> {};
template <>
struct Cast<Dict> : CastVariant<Dict, Value::Kind::Dict> {};
template <>
struct Cast<Args> : CastVariant<Args, Value::Kind::Args> {};
template <>
struct Cast<Bytes> : CastVariant<Bytes, Value::Kind::Bytes> {};
template <>
struct Cast<Length> : CastVariant<Length, Value::Kind::Length> {};
template <>
struct Cast<Ratio> : CastVariant<Ratio, Value::Kind::Ratio> {};
template <>
struct Cast<Angle> : CastVariant<Angle, Value::Kind::Angle> {};
template <>
struct Cast<Fr> : CastVariant<Fr, Value::Kind::Fraction> {};
template <>
struct Cast<Version> : CastVariant<Version, Value::Kind::Version> {};
template <>
struct Cast<Decimal> : CastVariant<Decimal, Value::Kind::Decimal> {};

// Content also accepts none (empty), strings (text) and symbols (symbol content).
template <>
struct Cast<Content> : CastVariant<Content, Value::Kind::Content> {
  static bool castable(const Value& v);
  static HintedStrResult<Content> from(const Value& v);
};

// An int, or a float; an int becomes its nearest float.
template <>
struct Cast<double> {
  static Value into(double v) { return Value(v); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
  }
  static HintedStrResult<double> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Float); }
};

// Integers of other widths check their range; their messages are their own.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, std::int64_t> &&
         !std::is_same_v<I, char32_t>) struct Cast<I> {
  static Value into(I v) {
    if constexpr (std::is_unsigned_v<I> && sizeof(I) >= 8) {
      // Past the largest int an unsigned size is only a float.
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value(static_cast<double>(v));
    }
    return Value(static_cast<std::int64_t>(v));
  }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Int; }
  static HintedStrResult<I> from(const Value& v) {
    const std::int64_t* n = v.get_if<std::int64_t>();
    if (n == nullptr) return std::unexpected(info().error(v));
    if constexpr (std::is_unsigned_v<I>) {
      if (*n < 0) return std::unexpected(HintedString("number must be at least zero"));
      if (static_cast<std::uint64_t>(*n) > std::numeric_limits<I>::max()) {
        return std::unexpected(HintedString("number too large"));
      }
    } else {
      if (*n < std::numeric_limits<I>::min() || *n > std::numeric_limits<I>::max()) {
        return std::unexpected(HintedString("number too large"));
      }
    }
    return static_cast<I>(*n);
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Int); }
};

// An integer that is never zero (unsigned: never below one).
template <class I>
struct NonZero {
  I v;
  friend bool operator==(NonZero, NonZero) = default;
};
template <class I>
struct Cast<NonZero<I>> {
  static Value into(NonZero<I> v) { return Cast<I>::into(v.v); }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Int; }
  static HintedStrResult<NonZero<I>> from(const Value& v) {
    const std::int64_t* n = v.get_if<std::int64_t>();
    if (n == nullptr) return std::unexpected(info().error(v));
    if constexpr (std::is_unsigned_v<I>) {
      if (*n <= 0) return std::unexpected(HintedString("number must be positive"));
    } else {
      if (*n == 0) return std::unexpected(HintedString("number must not be zero"));
    }
    auto inner = Cast<I>::from(v);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return NonZero<I>{*inner};
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Int); }
};

// Exactly one Unicode scalar value, from a string or a symbol.
template <>
struct Cast<char32_t> {
  static Value into(char32_t c);
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<char32_t> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

template <>
struct Cast<std::string> {
  static Value into(const std::string& s) { return Value(Str{SharedString(s)}); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<std::string> from(const Value& v) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return std::string(s->text.view());
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

template <>
struct Cast<Value> {
  static Value into(const Value& v) { return v; }
  static bool castable(const Value&) { return true; }
  static HintedStrResult<Value> from(const Value& v) { return v; }
  static CastInfo info() { return CastInfo::any(); }
};

// None, or T: none listed last.
template <class T>
struct Cast<std::optional<T>> {
  static Value into(const std::optional<T>& v) { return v ? Cast<T>::into(*v) : Value(); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::None || Cast<T>::castable(v);
  }
  // Built in the result, which every path returns: a large T (a stroke) is moved once.
  static HintedStrResult<std::optional<T>> from(const Value& v) {
    HintedStrResult<std::optional<T>> out{std::in_place};
    if (v.kind() == Value::Kind::None) return out;
    if (!Cast<T>::castable(v)) {
      out = std::unexpected(info().error(v));
      return out;
    }
    auto t = Cast<T>::from(v);
    if (t) {
      out->emplace(std::move(*t));
    } else {
      out = std::unexpected(std::move(t.error()));
    }
    return out;
  }
  static CastInfo info() { return Cast<T>::info() + CastInfo::of(Value::Kind::None); }
};

template <class T>
struct Cast<std::vector<T>> {
  static Value into(const std::vector<T>& v) {
    std::vector<Value> items;
    items.reserve(v.size());
    for (const auto& x : v) items.push_back(Cast<T>::into(x));
    return Value(Array{utils::CowVec<Value>(std::move(items))});
  }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Array; }
  static HintedStrResult<std::vector<T>> from(const Value& v) {
    const Array* a = v.get_if<Array>();
    if (a == nullptr) return std::unexpected(info().error(v));
    std::vector<T> out;
    out.reserve(a->items.size());
    for (const auto& x : a->items) {
      auto item = Cast<T>::from(x);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Array); }
};

// A function value: a function, or a type called like one (its constructor).
template <>
struct Cast<Func> {
  static Value into(const Func& f) { return Value(f); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Func || v.kind() == Value::Kind::Type;
  }
  static HintedStrResult<Func> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Func); }
};

// An element from a value: the value must be a function, and that function an element's.
template <>
struct Cast<Element> {
  static Value into(Element e) {
    Func f;
    f.set_element(&e.table());
    return Value(std::move(f));
  }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Func; }
  static HintedStrResult<Element> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Func); }
};

// A value as the user gave it, beside something derived from it; as a value it is the
// source again.
template <class S, class D>
struct Derived {
  S source;
  D derived;
  friend bool operator==(const Derived&, const Derived&) = default;
};
template <class S, class D>
struct Cast<Derived<S, D>> {
  static Value into(const Derived<S, D>& v) { return Cast<S>::into(v.source); }
};

template <class T>
Value into_value(const T& v) {
  return Cast<T>::into(v);
}

}  // namespace morvane::library
