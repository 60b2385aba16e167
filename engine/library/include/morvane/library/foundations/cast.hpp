#pragma once
// Turning native values into values and back, as far as element fields need it. The
// full casting rules (and their messages) belong to the value model; this is the small
// interface generated code calls until then.

#include <cstdint>
#include <vector>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

template <class T>
struct Cast;

// "expected {what}, found {kind}" for a value that is not of the wanted variant.
HintedString cast_mismatch(std::string_view what, const Value& found);
std::string_view kind_name(Value::Kind kind);

template <class T, Value::Kind K, const char* Name>
struct CastInline {
  static Value into(const T& v) { return Value(v); }
  static HintedStrResult<T> from(const Value& v) {
    if (const T* p = v.get_if<T>()) return *p;
    return std::unexpected(cast_mismatch(Name, v));
  }
  static CastInfo info() { return {Name}; }
};

inline constexpr char kBoolName[] = "boolean";
inline constexpr char kIntName[] = "integer";
inline constexpr char kFloatName[] = "float";
inline constexpr char kStrName[] = "string";
inline constexpr char kContentName[] = "content";

template <>
struct Cast<bool> : CastInline<bool, Value::Kind::Bool, kBoolName> {};
template <>
struct Cast<std::int64_t> : CastInline<std::int64_t, Value::Kind::Int, kIntName> {};
template <>
struct Cast<double> : CastInline<double, Value::Kind::Float, kFloatName> {};
template <>
struct Cast<Str> : CastInline<Str, Value::Kind::Str, kStrName> {};
template <>
struct Cast<Content> : CastInline<Content, Value::Kind::Content, kContentName> {};

template <>
struct Cast<Value> {
  static Value into(const Value& v) { return v; }
  static HintedStrResult<Value> from(const Value& v) { return v; }
  static CastInfo info() { return {"any"}; }
};

template <class T>
struct Cast<std::vector<T>> {
  static Value into(const std::vector<T>& v) {
    std::vector<Value> items;
    items.reserve(v.size());
    for (const auto& x : v) items.push_back(Cast<T>::into(x));
    return Value(Array{utils::CowVec<Value>(std::move(items))});
  }
  static HintedStrResult<std::vector<T>> from(const Value& v) {
    const Array* a = v.get_if<Array>();
    if (a == nullptr) return std::unexpected(cast_mismatch("array", v));
    std::vector<T> out;
    out.reserve(a->items.size());
    for (const auto& x : a->items) {
      auto item = Cast<T>::from(x);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  static CastInfo info() { return {"array"}; }
};

// An element from a value: the value must be a function, and that function an element's.
template <>
struct Cast<Element> {
  static Value into(Element e) {
    Func f;
    f.element = &e.table();
    return Value(std::move(f));
  }
  static HintedStrResult<Element> from(const Value& v);
  static CastInfo info() { return {"function"}; }
};

template <class T>
Value into_value(const T& v) {
  return Cast<T>::into(v);
}

}  // namespace morvane::library
