#pragma once
// Array values: positions (negative ones count from the end), item access, in-place
// changes, slices, concatenation, repetition, the constructor's conversion and the
// methods that build new values out of a whole array. Methods that call script functions
// are in array_callbacks.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Results above this many items fail with a message naming the operation instead of
// exhausting memory: a document can double an array in a loop. The same cap as `*`.
inline constexpr std::uint64_t kMaxArrayItems = std::uint64_t{1} << 24;

SharedString array_out_of_bounds(std::int64_t index, std::size_t len);
SharedString array_out_of_bounds_no_default(std::int64_t index, std::size_t len);

// The offset a position stands for: item positions are below `len`, gap positions (an
// insertion point, a slice bound) at most `len`. Never overflows.
std::optional<std::size_t> array_locate(std::int64_t index, std::size_t len, bool gap);

Array array_from(std::vector<Value> items);

StrResult<Value> array_at(const Array& a, std::int64_t index, std::optional<Value> fallback);
StrResult<Value> array_first(const Array& a, std::optional<Value> fallback);
StrResult<Value> array_last(const Array& a, std::optional<Value> fallback);
// Bounds are tested before the buffer is made unique, so a failure leaves sharing as it was.
StrResult<Value*> array_at_mut(Array& a, std::int64_t index);
StrResult<Value*> array_first_mut(Array& a);
StrResult<Value*> array_last_mut(Array& a);

void array_push(Array& a, Value v);
StrResult<Value> array_pop(Array& a);
StrResult<void> array_insert(Array& a, std::int64_t index, Value v);
StrResult<Value> array_remove(Array& a, std::int64_t index, std::optional<Value> fallback);
StrResult<Array> array_slice(const Array& a, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count);

// a += b: b's items are moved when b holds its buffer alone.
StrResult<void> array_add_assign(Array& a, Array b);
StrResult<Array> array_add(Array a, Array b);
StrResult<Array> array_repeat(const Array& a, std::uint64_t count);

// The constructor's input: an array (shared), bytes (one int per byte) or a version.
CastInfo to_array_info();
HintedStrResult<Array> to_array_cast(const Value& v);

bool array_contains(const Array& a, const Value& v);
StrResult<Array> array_range(std::int64_t start, std::int64_t end, std::int64_t step,
                             bool inclusive);
StrResult<Array> array_enumerate(Array a, std::int64_t start);

// Iterative: nesting of any depth is walked with an explicit stack.
StrResult<Array> array_flatten(Array a);
Array array_rev(Array a);
Array array_split(Array a, const Value& at);
HintedStrResult<Value> array_join(Array a, std::optional<Value> separator,
                                  std::optional<Value> last, std::optional<Value> fallback);
Array array_intersperse(Array a, const Value& separator);
Array array_chunks(Array a, std::size_t size, bool exact);
Array array_windows(Array a, std::size_t size);
StrResult<Dict> array_to_dict(Array a);
HintedStrResult<Value> array_sum(Array a, std::optional<Value> fallback);
HintedStrResult<Value> array_product(Array a, std::optional<Value> fallback);

// One value or several, for parameters that take either.
template <class T>
struct OneOrMultiple {
  std::vector<T> items;
  friend bool operator==(const OneOrMultiple&, const OneOrMultiple&) = default;
};

template <class T>
struct Cast<OneOrMultiple<T>> {
  static Value into(const OneOrMultiple<T>& v) {
    std::vector<Value> items;
    items.reserve(v.items.size());
    for (const auto& x : v.items) items.push_back(Cast<T>::into(x));
    return Value(Array{utils::CowVec<Value>(std::move(items))});
  }
  static bool castable(const Value& v) {
    return Cast<T>::castable(v) || v.kind() == Value::Kind::Array;
  }
  static HintedStrResult<OneOrMultiple<T>> from(const Value& v) {
    if (Cast<T>::castable(v)) {
      auto one = Cast<T>::from(v);
      if (!one) return std::unexpected(std::move(one.error()));
      return OneOrMultiple<T>{{std::move(*one)}};
    }
    if (const Array* a = v.get_if<Array>()) {
      OneOrMultiple<T> out;
      out.items.reserve(a->items.size());
      for (const auto& item : a->items) {
        auto x = Cast<T>::from(item);
        if (!x) return std::unexpected(std::move(x.error()));
        out.items.push_back(std::move(*x));
      }
      return out;
    }
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<T>::info() + CastInfo::of(Value::Kind::Array); }
};

}  // namespace morvane::library
