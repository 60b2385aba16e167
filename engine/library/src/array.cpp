/*
 * Implements the array operations that need no callback: reading, changing, cutting, combining and
 * folding the items of an `Array`, whose buffer may be shared with other arrays. Operations that
 * take an index resolve it through `array_locate`, so negative indexes and bounds follow one rule.
 * Changes in place go through `make_mut`, while operations that consume an array take its vector
 * with `take_items`, and new results are wrapped by `make`. Failures come back as messages without
 * a source position.
 */
#include "morvane/library/foundations/array.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/utils/huge_pages.hpp"

namespace morvane::library {

namespace {

// `__extension__` keeps GCC and Clang from warning about a non-standard type in pedantic builds.
// Range and enumerate need sums and differences of 64-bit integers that may not fit in 64 bits.
__extension__ typedef __int128 I128;

// The items, moved out when the array holds its buffer alone and copied otherwise.
std::vector<Value> take_items(Array& a) {
  // An empty array returns before `make_mut`. After a non-empty take the array holds a moved-from
  // vector, so callers read the length first or take it from the result.
  if (a.items.empty()) return {};
  return std::move(a.items.make_mut());
}

Array make(std::vector<Value> items) { return Array{utils::CowVec<Value>(std::move(items))}; }

// `operation` has to read on from "cannot", as in "join these arrays".
SharedString too_many(std::string_view operation) {
  return SharedString("cannot " + std::string(operation) + ": the result would hold more than " +
                      std::to_string(kMaxArrayItems) + " items");
}

const SharedString& empty_message() {
  static const SharedString m("array is empty");
  return m;
}

}  // namespace

// The index is printed unresolved, so a failing -4 reads as -4 and not as an offset from the
// start.
SharedString array_out_of_bounds(std::int64_t index, std::size_t len) {
  return SharedString("array index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(len) + ")");
}

SharedString array_out_of_bounds_no_default(std::int64_t index, std::size_t len) {
  return SharedString("array index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(len) + ") and no default value was specified");
}

// Turns a signed index into an offset from the start. Negative indexes count from the end: with
// `len` 3, -1 gives 2, -3 gives 0 and -4 gives nothing. `gap` asks for a position between items,
// so `len` itself is valid too: 3 of 3 can be an insertion point or a slice end, but not an item.
std::optional<std::size_t> array_locate(std::int64_t index, std::size_t len, bool gap) {
  std::uint64_t resolved;
  if (index >= 0) {
    resolved = static_cast<std::uint64_t>(index);
  } else {
    // -index without overflow: the most negative integer has no positive counterpart.
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(index);
    // Checked before the subtraction, since `len - back` is unsigned and would wrap to a huge
    // offset.
    if (back > len) return std::nullopt;
    resolved = len - back;
  }
  if (gap ? resolved > len : resolved >= len) return std::nullopt;
  return static_cast<std::size_t>(resolved);
}

Array array_from(std::vector<Value> items) { return make(std::move(items)); }

// The fallback is used only when the position is out of bounds. The item is returned as a copy,
// because the array is only borrowed.
StrResult<Value> array_at(const Array& a, std::int64_t index, std::optional<Value> fallback) {
  if (auto i = array_locate(index, a.items.size(), false)) return a.items[*i];
  if (fallback) return std::move(*fallback);
  return std::unexpected(array_out_of_bounds_no_default(index, a.items.size()));
}

StrResult<Value> array_first(const Array& a, std::optional<Value> fallback) {
  if (!a.items.empty()) return a.items[0];
  if (fallback) return std::move(*fallback);
  return std::unexpected(empty_message());
}

StrResult<Value> array_last(const Array& a, std::optional<Value> fallback) {
  if (!a.items.empty()) return a.items.back();
  if (fallback) return std::move(*fallback);
  return std::unexpected(empty_message());
}

// Gives a pointer into the array's own buffer. The bounds are checked first, so a bad index does
// not detach a shared buffer; `make_mut` then keeps a write through the pointer from showing in
// other arrays. The pointer must not be used after the buffer is replaced or its items shift.
StrResult<Value*> array_at_mut(Array& a, std::int64_t index) {
  auto i = array_locate(index, a.items.size(), false);
  if (!i) return std::unexpected(array_out_of_bounds(index, a.items.size()));
  return &a.items.make_mut()[*i];
}

StrResult<Value*> array_first_mut(Array& a) {
  if (a.items.empty()) return std::unexpected(empty_message());
  return &a.items.make_mut().front();
}

StrResult<Value*> array_last_mut(Array& a) {
  if (a.items.empty()) return std::unexpected(empty_message());
  return &a.items.make_mut().back();
}

void array_push(Array& a, Value v) {
  auto& items = a.items.make_mut();
  // Doubling keeps a run of pushes linear overall. The floor of 4 covers the empty array, whose
  // doubled size would still be 0.
  if (items.size() == items.capacity()) {
    // Growing a long array moves it into fresh memory, whose first writes fault page by
    // page: a loop of pushes spent most of its time there.
    items.reserve(std::max<std::size_t>(4, items.size() * 2));
    // Must follow `reserve`, which changes both the address and the capacity passed here.
    utils::prefer_huge_pages(items.data(), items.capacity() * sizeof(Value));
  }
  items.push_back(std::move(v));
}

StrResult<Value> array_pop(Array& a) {
  if (a.items.empty()) return std::unexpected(empty_message());
  auto& items = a.items.make_mut();
  Value v = std::move(items.back());
  items.pop_back();
  return v;
}

StrResult<void> array_insert(Array& a, std::int64_t index, Value v) {
  // `gap` is true, so the length is a valid index and appends. A negative index names the item to
  // insert before: -1 in an array of 3 resolves to 2, which puts the new item ahead of the last
  // one.
  auto i = array_locate(index, a.items.size(), true);
  if (!i) return std::unexpected(array_out_of_bounds(index, a.items.size()));
  auto& items = a.items.make_mut();
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(*i), std::move(v));
  return {};
}

StrResult<Value> array_remove(Array& a, std::int64_t index, std::optional<Value> fallback) {
  auto i = array_locate(index, a.items.size(), false);
  if (!i) {
    // With a fallback, a missing position is no error and the array stays untouched.
    if (fallback) return std::move(*fallback);
    return std::unexpected(array_out_of_bounds_no_default(index, a.items.size()));
  }
  auto& items = a.items.make_mut();
  Value v = std::move(items[*i]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(*i));
  return v;
}

// Start and end are both gap positions, so a slice may start at the length and be empty. With 5
// items, start 1 and count 2 give end 3 and the items at 1 and 2; an end of -1 resolves to 4.
StrResult<Array> array_slice(const Array& a, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count) {
  const std::size_t n = a.items.size();
  if (end && count)
    return std::unexpected(SharedString("`end` and `count` are mutually exclusive"));
  auto from = array_locate(start, n, true);
  if (!from) return std::unexpected(array_out_of_bounds(start, n));
  std::int64_t given_end;
  if (end) {
    given_end = *end;
  } else if (count) {
    // Two's-complement sum: an overflowing sum comes out negative and counts from the end.
    given_end = static_cast<std::int64_t>(static_cast<std::uint64_t>(*from) +
                                          static_cast<std::uint64_t>(*count));
  } else {
    given_end = static_cast<std::int64_t>(n);
  }
  // The end worked out from `count` is checked like a given one: with 5 items, start 3 and count 4
  // fail and do not give a shorter slice.
  auto to = array_locate(given_end, n, true);
  if (!to) return std::unexpected(array_out_of_bounds(given_end, n));
  // An end at or before the start gives an empty array. This also keeps the iterator range below
  // from running backwards.
  if (*to <= *from) return Array{};
  std::vector<Value> out(a.items.begin() + *from, a.items.begin() + *to);
  return make(std::move(out));
}

StrResult<void> array_add_assign(Array& a, Array b) {
  // Returning early keeps `a` from being detached from a shared buffer for nothing.
  if (b.items.empty()) return {};
  if (a.items.empty()) {
    a = std::move(b);
    return {};
  }
  // Checked before any change, so `a` is intact when this fails.
  if (a.items.size() + b.items.size() > kMaxArrayItems)
    return std::unexpected(too_many("join these arrays"));
  auto& items = a.items.make_mut();
  items.reserve(items.size() + b.items.size());
  // Asked after `a` has its own buffer: if both operands shared one, `b` may be its only holder by
  // now, and its items can be moved.
  const bool sole = b.items.is_unique();
  if (sole) {
    for (auto& v : b.items.make_mut()) items.push_back(std::move(v));
  } else {
    for (const auto& v : b.items) items.push_back(v);
  }
  return {};
}

StrResult<Array> array_add(Array a, Array b) {
  if (auto r = array_add_assign(a, std::move(b)); !r) return std::unexpected(std::move(r.error()));
  return a;
}

StrResult<Array> array_repeat(const Array& a, std::uint64_t count) {
  std::uint64_t total;
  // A wrapped product could pass the limit check: 4 items repeated 2^62 times would come out as 0.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(a.items.size()), count, &total) ||
      total > kMaxArrayItems) {
    return std::unexpected(
        SharedString("cannot repeat this array " + std::to_string(count) + " times"));
  }
  // Covers a count of 0 and an empty array, which would otherwise loop `count` times to add
  // nothing.
  if (total == 0) return Array{};
  // A total within the limit can still be more than memory allows; that becomes an ordinary error
  // message.
  try {
    std::vector<Value> out;
    out.reserve(total);
    for (std::uint64_t i = 0; i < count; ++i) {
      for (const auto& v : a.items) out.push_back(v);
    }
    return make(std::move(out));
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        SharedString("cannot repeat this array " + std::to_string(count) + " times"));
  }
}

// Names the kinds `to_array_cast` accepts and words its error for the others, so the two have to
// change together.
CastInfo to_array_info() {
  return CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Bytes) +
         CastInfo::of(Value::Kind::Version);
}

// An array passes through as it is; bytes and versions become arrays of integers. Reading bytes as
// `unsigned char` keeps them in 0 to 255, so 0xFF becomes 255 and not -1.
HintedStrResult<Array> to_array_cast(const Value& v) {
  if (const Array* a = v.get_if<Array>()) return *a;
  if (const Bytes* b = v.get_if<Bytes>()) {
    std::vector<Value> out;
    out.reserve(b->size());
    for (unsigned char c : b->view()) out.emplace_back(static_cast<std::int64_t>(c));
    return make(std::move(out));
  }
  if (const Version* ver = v.get_if<Version>()) {
    std::vector<Value> out;
    out.reserve(ver->components.size());
    for (std::uint32_t c : ver->components) out.emplace_back(static_cast<std::int64_t>(c));
    return make(std::move(out));
  }
  return std::unexpected(to_array_info().error(v));
}

// A linear search that ends at the first match. Nested arrays are compared as items, not searched.
bool array_contains(const Array& a, const Value& v) {
  for (const auto& item : a.items) {
    if (ops::equal(item, v)) return true;
  }
  return false;
}

// Works out the item count first, then makes item `k` as `s + k * d`, so there is no running value
// that could step past the 64-bit range after the last item.
StrResult<Array> array_range(std::int64_t start, std::int64_t end, std::int64_t step,
                             bool inclusive) {
  if (step == 0) return std::unexpected(SharedString("number must not be zero"));
  // The count is exact in 128 bits, so no generated value can overflow.
  using I = I128;
  const I s = start, e = end, d = step;
  I count = 0;
  // Counts the whole steps between the bounds, plus one for the start. Exclusive 0 to 10 by 3
  // gives (10 - 0 - 1) / 3 + 1 = 4 items: 0, 3, 6, 9. The -1 leaves out an end that is hit
  // exactly, so 0 to 9 gives 3 items. A step pointing away from the end leaves the count at 0.
  if (d > 0) {
    if (inclusive ? s <= e : s < e) count = (e - s + (inclusive ? 0 : -1)) / d + 1;
  } else {
    // The mirror case: exclusive 5 to 0 by -2 gives (5 - 0 - 1) / 2 + 1 = 3 items: 5, 3, 1.
    if (inclusive ? s >= e : s > e) count = (s - e + (inclusive ? 0 : -1)) / -d + 1;
  }
  // Has to come before the reservation, as the count can exceed what memory or `size_t` holds.
  if (count > static_cast<I>(kMaxArrayItems)) return std::unexpected(too_many("make this range"));
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(count));
  // A long range is written once into fresh memory: its page faults cost more than the
  // numbers (`for i in range(n)` is the common loop).
  utils::prefer_huge_pages(out.data(), out.capacity() * sizeof(Value));
  for (I k = 0; k < count; ++k) out.emplace_back(static_cast<std::int64_t>(s + k * d));
  return make(std::move(out));
}

StrResult<Array> array_enumerate(Array a, std::int64_t start) {
  const std::size_t n = a.items.size();
  // The last number is `start + n - 1`. Testing `n > 0` first keeps `n - 1` from wrapping for an
  // empty array, which succeeds with any start.
  if (n > 0 && static_cast<I128>(start) + static_cast<I128>(n - 1) >
                   std::numeric_limits<std::int64_t>::max()) {
    return std::unexpected(SharedString("array index is too large"));
  }
  std::vector<Value> out;
  out.reserve(n);
  std::int64_t i = start;
  for (auto& v : take_items(a)) {
    out.emplace_back(make({Value(i), std::move(v)}));
    // No increment after the last item: with `start` at the largest integer and one item, it would
    // overflow.
    if (out.size() < n) ++i;
  }
  return make(std::move(out));
}

// Walks nested arrays depth-first with an explicit stack, so deep nesting does not use up the call
// stack here. (1, (2, (3,)), 4) gives 1, 2, 3, 4, and an empty nested array adds nothing.
StrResult<Array> array_flatten(Array a) {
  // Each frame is an array being walked and the next position in it.
  struct Frame {
    Array array;
    std::size_t next;
  };
  std::vector<Value> out;
  out.reserve(a.items.size());
  std::vector<Frame> stack;
  stack.push_back({std::move(a), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.array.items.size()) {
      stack.pop_back();
      continue;
    }
    // `next` advances before a nested array is entered, so the walk resumes behind it once its
    // frame is popped.
    const Value& item = top.array.items[top.next++];
    if (const Array* inner = item.get_if<Array>()) {
      Array nested = *inner;  // shares the buffer; the frame above stays valid after the push
      stack.push_back({std::move(nested), 0});
      continue;
    }
    // Buffers are shared, so a few small arrays nested in each other can stand for a huge number
    // of items.
    if (out.size() >= kMaxArrayItems) return std::unexpected(too_many("flatten this array"));
    out.push_back(item);
  }
  return make(std::move(out));
}

Array array_rev(Array a) {
  std::vector<Value> items = take_items(a);
  std::reverse(items.begin(), items.end());
  return make(std::move(items));
}

// Each match closes the current piece, so k matches give k + 1 pieces, some possibly empty: (1, 0,
// 2, 0) split at 0 gives (1), (2) and (). An empty array gives one empty piece.
Array array_split(Array a, const Value& at) {
  std::vector<Value> pieces;
  pieces.reserve(1);
  std::vector<Value> current;
  for (auto& v : take_items(a)) {
    if (ops::equal(v, at)) {
      pieces.emplace_back(make(std::exchange(current, {})));
    } else {
      current.push_back(std::move(v));
    }
  }
  pieces.emplace_back(make(std::move(current)));
  return make(std::move(pieces));
}

// Folds the items into `acc`, with `sep` ahead of each item but the first. `last` replaces the
// separator before the final item: "a", "b", "c" with ", " and " and " give "a, b and c". One item
// needs no separator, and an empty array without a fallback gives `acc` untouched.
HintedStrResult<Value> array_join(Array a, std::optional<Value> separator,
                                  std::optional<Value> last, std::optional<Value> fallback) {
  if (fallback && a.items.empty()) return std::move(*fallback);
  const Value sep = separator ? std::move(*separator) : Value();
  Value acc;
  // A string joined with a string grows in place: the accumulated text is held only
  // here, so joining n strings is linear, not a copy of the text so far per item.
  auto join_next = [&acc](const Value& next) -> HintedStrResult<void> {
    if (auto* text = std::get_if<Str>(&acc.repr_mut())) {
      if (const Str* more = next.get_if<Str>()) {
        if (auto r = str_add_assign(*text, *more); !r)
          return std::unexpected(HintedString(std::move(r.error())));
        return {};
      }
    }
    // Content grows in place the same way.
    auto joined = ops::join_owned(std::move(acc), Value(next));
    // `acc` was moved into the call, so it must not be used after a failure; the loop below
    // returns at once.
    if (!joined) return std::unexpected(std::move(joined.error()));
    acc = std::move(*joined);
    return {};
  };
  std::vector<Value> items = take_items(a);
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      if (auto r = join_next((last && i + 1 == n) ? *last : sep); !r)
        return std::unexpected(std::move(r.error()));
    }
    if (auto r = join_next(items[i]); !r) return std::unexpected(std::move(r.error()));
  }
  return acc;
}

Array array_intersperse(Array a, const Value& separator) {
  std::vector<Value> items = take_items(a);
  // Must precede the reservation, where `2 * 0 - 1` would wrap to the largest `size_t`.
  if (items.empty()) return Array{};
  std::vector<Value> out;
  out.reserve(2 * items.size() - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.push_back(std::move(items[i]));
  }
  return make(std::move(out));
}

// `size` must not be 0, as it divides. Seven items in chunks of 3 give 3, 3 and 1; with `exact`
// the last one is dropped.
Array array_chunks(Array a, std::size_t size, bool exact) {
  std::vector<Value> items = take_items(a);
  const std::size_t n = items.size();
  const std::size_t full = n / size;
  const std::size_t chunks = full + ((!exact && n % size != 0) ? 1 : 0);
  std::vector<Value> out;
  out.reserve(chunks);
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::size_t lo = c * size;
    const std::size_t hi = std::min(n, lo + size);
    std::vector<Value> chunk(
        std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(lo)),
        std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(hi)));
    out.emplace_back(make(std::move(chunk)));
  }
  return make(std::move(out));
}

// Five items with size 3 give 5 - 3 + 1 = 3 windows, starting at 0, 1 and 2. The early return for
// a short array also keeps that unsigned subtraction from wrapping. Items are copied, since
// neighbouring windows overlap.
Array array_windows(Array a, std::size_t size) {
  const std::size_t n = a.items.size();
  if (n < size) return Array{};
  std::vector<Value> out;
  out.reserve(n - size + 1);
  for (std::size_t lo = 0; lo + size <= n; ++lo) {
    out.emplace_back(make(std::vector<Value>(a.items.begin() + lo, a.items.begin() + lo + size)));
  }
  return make(std::move(out));
}

// Each item must be an array of exactly two whose first part converts to a string. The first item
// that is not ends the conversion, and the partial dictionary is dropped.
StrResult<Dict> array_to_dict(Array a) {
  Dict out;
  out.make_mut();
  for (auto& item : take_items(a)) {
    const Array* pair = item.get_if<Array>();
    if (pair == nullptr) {
      return std::unexpected(
          SharedString("expected (str, any) pairs, found " + std::string(type_name_of(item))));
    }
    if (pair->items.size() != 2) {
      return std::unexpected(SharedString("expected pairs of length 2, found length " +
                                          std::to_string(pair->items.size())));
    }
    auto key = Cast<Str>::from(pair->items[0]);
    if (!key) {
      return std::unexpected(SharedString("expected key of type str, found " +
                                          std::string(type_name_of(pair->items[0]))));
    }
    out.make_mut().entries.insert(std::string(key->text.view()), pair->items[1]);
  }
  return out;
}

namespace {

// A left fold that starts from the first item, so a single item is returned without calling `op`.
// `fallback` and `empty` matter only for an empty array.
HintedStrResult<Value> fold_with(Array a, std::optional<Value> fallback,
                                 ops::Result (*op)(const Value&, const Value&), const char* empty) {
  std::vector<Value> items = take_items(a);
  if (items.empty()) {
    if (fallback) return std::move(*fallback);
    return std::unexpected(HintedString(empty));
  }
  Value acc = std::move(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) {
    auto next = op(acc, items[i]);
    if (!next) return std::unexpected(std::move(next.error()));
    acc = std::move(*next);
  }
  return acc;
}

}  // namespace

HintedStrResult<Value> array_sum(Array a, std::optional<Value> fallback) {
  // The sum so far is held only here, so content grows in place: linear, not quadratic.
  std::vector<Value> items = take_items(a);
  if (items.empty()) {
    if (fallback) return std::move(*fallback);
    return std::unexpected(HintedString("cannot calculate sum of empty array with no default"));
  }
  // Starting from the first item needs no neutral value, so whatever `ops::add_owned` can combine
  // may be summed.
  Value acc = std::move(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) {
    auto next = ops::add_owned(std::move(acc), std::move(items[i]));
    if (!next) return std::unexpected(std::move(next.error()));
    acc = std::move(*next);
  }
  return acc;
}

HintedStrResult<Value> array_product(Array a, std::optional<Value> fallback) {
  return fold_with(std::move(a), std::move(fallback), ops::mul,
                   "cannot calculate product of empty array with no default");
}

}  // namespace morvane::library
