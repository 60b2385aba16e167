#pragma once
// The operation table of the dynamic variant: further value types (regular expressions,
// selectors, strokes, alignments, ...) live in `Dyn` without a variant of their own.
// The table is written once, generically, for every type with a debug form, a
// representation, equality, a hash and a type record.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

struct BoundsTable {
  void (*debug)(const void* object, std::string& out);
  SharedString (*repr)(const void* object);
  TypeId (*type_id)();
  bool (*dyn_eq)(const void* object, const Dyn& other);
  Type (*dyn_ty)();
  void (*dyn_hash)(const void* object, DynHasher& h);
};

// What a type needs to live in the dynamic variant.
template <class T>
concept DynType = requires(const T& a, const T& b, std::string& out, DynHasher& h) {
  {a.debug(out)};
  {std::string_view(a.repr())};
  { a == b } -> std::convertible_to<bool>;
  {a.hash(h)};
  { T::type_record() } -> std::convertible_to<const TypeRecord&>;
};

template <DynType T>
const BoundsTable& bounds_of() {
  static const BoundsTable table{
      [](const void* o, std::string& out) { static_cast<const T*>(o)->debug(out); },
      [](const void* o) {
        return SharedString(std::string_view(static_cast<const T*>(o)->repr()));
      },
      &type_id<T>,
      [](const void* o, const Dyn& other) {
        return other.ops != nullptr && other.ops->type_id() == type_id<T>() &&
               *static_cast<const T*>(o) == *static_cast<const T*>(other.object.get());
      },
      []() { return Type{&T::type_record()}; },
      [](const void* o, DynHasher& h) {
        // The type's identity first, so two types with equal own hashes still differ.
        h.write_u64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type_id<T>())));
        static_cast<const T*>(o)->hash(h);
      },
  };
  return table;
}

template <DynType T>
Value into_dyn(T object) {
  return Value(Dyn{std::make_shared<const T>(std::move(object)), &bounds_of<T>()});
}

// The object lent as T when it is one.
template <DynType T>
const T* dyn_cast(const Value& v) {
  const Dyn* d = v.get_if<Dyn>();
  if (d == nullptr || d->ops == nullptr || d->ops->type_id() != type_id<T>()) return nullptr;
  return static_cast<const T*>(d->object.get());
}

}  // namespace morvane::library
