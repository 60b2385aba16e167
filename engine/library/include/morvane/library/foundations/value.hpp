#pragma once
// The dynamic value of the scripting language: a tagged union of 30 variants in a fixed
// order (hashing and every per-variant table follow it). Each payload is declared with
// the storage it keeps: plain numbers inline, collections and larger objects shared and
// reference-counted, collections and content copy-on-write. Copying a value copies no
// storage; the operations on values belong to their own modules.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "morvane/library/foundations/content.hpp"
#include "morvane/utils/cow_vec.hpp"
#include "morvane/utils/ordered_map.hpp"
#include "morvane/utils/pico.hpp"

namespace morvane::library {

struct NoneValue {
  friend bool operator==(NoneValue, NoneValue) = default;
};
struct AutoValue {
  friend bool operator==(AutoValue, AutoValue) = default;
};
struct Length {
  double abs = 0;  // points
  double em = 0;
  friend bool operator==(Length, Length) = default;
};
struct Angle {
  double rad = 0;
  friend bool operator==(Angle, Angle) = default;
};
struct Ratio {
  double v = 0;  // 1.0 is 100 %
  friend bool operator==(Ratio, Ratio) = default;
};
struct Rel {
  Ratio rel;
  Length abs;
  friend bool operator==(Rel, Rel) = default;
};
struct Fr {
  double v = 0;
  friend bool operator==(Fr, Fr) = default;
};
struct SpotColorant;
struct Color {
  std::uint8_t space = 0;  // which process space, or spot
  float components[4] = {0, 0, 0, 1};
  std::shared_ptr<const SpotColorant> spot;  // a spot colour's shared colorant
};
struct GradientRepr;
struct Gradient {
  std::shared_ptr<const GradientRepr> p;
};
struct TilingRepr;
struct Tiling {
  std::shared_ptr<const TilingRepr> p;
};
struct ModifiedSymbol;
struct Symbol {
  // One of: a static text, a static list of variants, a shared modified symbol.
  const char* single = nullptr;
  std::span<const std::pair<const char*, const char*>> list;
  std::shared_ptr<const ModifiedSymbol> modified;
};
struct Version {
  utils::CowVec<std::uint32_t> components;
};
struct Str {
  utils::SharedString text;
  friend bool operator==(const Str&, const Str&) = default;
};
struct BytesRepr;
struct Bytes {
  std::shared_ptr<const BytesRepr> p;  // immutable; the hash is kept beside the bytes
};
struct LabelValue {
  utils::PicoStr name;
};
struct Datetime {
  std::optional<std::int32_t> year;
  std::optional<std::uint8_t> month, day, hour, minute, second;
};
struct Decimal {
  std::uint32_t lo = 0, mid = 0, hi = 0;  // the 96-bit coefficient
  std::uint8_t scale = 0;                 // 0 to 28
  bool negative = false;
};
struct Duration {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
};
class Value;
struct Style;
struct Styles {
  utils::CowVec<Style> list;
};
struct Array {
  utils::CowVec<Value> items;
};
struct DictRepr;
struct Dict {
  std::shared_ptr<DictRepr> p;  // copy-on-write by its count
};
struct NativeFuncData;
struct ClosureRepr;
struct PluginFuncRepr;
struct WithRepr;
struct Func {
  // A native or element function refers to its static record; the other three kinds
  // are shared.
  const NativeFuncData* native = nullptr;
  const ContentVtable* element = nullptr;
  std::shared_ptr<const ClosureRepr> closure;
  std::shared_ptr<const PluginFuncRepr> plugin;
  std::shared_ptr<const WithRepr> with;
  Span span;
};
struct Arg;
// The arguments of a call: the call's span and the arguments not yet taken.
class Args {
 public:
  Args() = default;
  Args(Span span, std::vector<Arg> items);
  Span span() const { return span_; }
  const utils::CowVec<Arg>& items() const { return items_; }
  utils::CowVec<Arg>& items_mut() { return items_; }

 private:
  Span span_;
  utils::CowVec<Arg> items_;
};
struct TypeRecord;
struct Type {
  const TypeRecord* record = nullptr;
};
struct ModuleRepr;
struct Module {
  std::optional<utils::SharedString> name;
  std::shared_ptr<const ModuleRepr> inner;
};
struct BoundsTable;
struct Dyn {
  std::shared_ptr<const void> object;
  const BoundsTable* ops = nullptr;
};

class Value {
 public:
  enum class Kind : std::uint8_t {
    None, Auto, Bool, Int, Float, Length, Angle, Ratio, Relative, Fraction,
    Color, Gradient, Tiling, Symbol, Version, Str, Bytes, Label, Datetime, Decimal,
    Duration, Content, Styles, Array, Dict, Func, Args, Type, Module, Dyn,
  };
  using Repr = std::variant<NoneValue, AutoValue, bool, std::int64_t, double, Length, Angle, Ratio, Rel, Fr,
                            Color, Gradient, Tiling, Symbol, Version, Str, Bytes, LabelValue, Datetime, Decimal,
                            Duration, Content, Styles, Array, Dict, Func, Args, Type, Module, Dyn>;
  static_assert(std::variant_size_v<Repr> == 30);

  Value() = default;
  template <class T>
    requires std::is_constructible_v<Repr, T&&>
  Value(T&& v) : repr_(std::forward<T>(v)) {}  // NOLINT: every payload is a value

  Kind kind() const { return static_cast<Kind>(repr_.index()); }
  const Repr& repr() const { return repr_; }
  Repr& repr_mut() { return repr_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&repr_);
  }

 private:
  Repr repr_;
};

struct Arg {
  Span span;
  std::optional<utils::SharedString> name;
  Value value;
  Span value_span;
};

// A dictionary's entries in insertion order; shared by its values until one changes it.
struct DictRepr {
  utils::OrderedMap<std::string, Value> entries;
};

// One style property: a value for (element, field index), with its hash kept.
inline Args::Args(Span span, std::vector<Arg> items) : span_(span), items_(std::move(items)) {}

// The definitions an element, type or module offers; filled by the scope module.
struct Scope {};

// What an element keeps for the whole process: its scope, built on first request.
struct ElementStore {
  std::once_flag once;
  std::optional<Scope> scope;
};

struct Style {
  Element elem;
  std::uint8_t field = 0;
  Value value;
  Span span;
  utils::HashLock hash;
};

}  // namespace morvane::library
