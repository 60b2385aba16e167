/*
 * Runs the array operations that call back into user functions, and zipping, whose errors point at
 * single operands. Callbacks go through `call`, and yes-or-no questions through `test`, which
 * insists on a boolean. In the plain loops the first failing callback ends the operation, and its
 * diagnostics are returned in place of a result. A sort comparison can only answer true or false,
 * so sorting keeps the first failure in a `FirstError` and looks at it once the sort is over.
 */
#include "morvane/library/foundations/array_callbacks.hpp"

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/sort.hpp"

namespace morvane::library {

namespace {

std::vector<Value> take_items(Array& a) {
  // The returned vector belongs to the caller, while `a` may be left without its items.
  if (a.items.empty()) return {};
  return std::move(a.items.make_mut());
}

Array make(std::vector<Value> items) { return Array{utils::CowVec<Value>(std::move(items))}; }

// Arguments are handed over by value, so a caller that still needs an item passes a copy.
SourceResult<Value> call(Engine& engine, const Callback& f, std::vector<Value> args) {
  return call_func(engine, f.func, std::move(args), f.span);
}

// The callback's answer as a truth value; anything else fails at the callback.
SourceResult<bool> test(Engine& engine, const Callback& f, Value item) {
  auto r = call(engine, f, {std::move(item)});
  if (!r) return std::unexpected(std::move(r.error()));
  if (const bool* b = r->get_if<bool>()) return *b;
  return std::unexpected(at_span(cast_error<bool>(*r), f.span));
}

}  // namespace

// Stops at the first accepted item, so later ones are not tested. No match is a success holding an
// empty optional, which keeps it apart from a failed callback.
SourceResult<std::optional<Value>> array_find(Engine& engine, const Array& a,
                                              const Callback& searcher) {
  for (const auto& item : a.items) {
    auto hit = test(engine, searcher, item);
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (*hit) return std::optional<Value>(item);
  }
  return std::optional<Value>();
}

SourceResult<std::optional<std::int64_t>> array_position(Engine& engine, const Array& a,
                                                         const Callback& searcher) {
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    auto hit = test(engine, searcher, a.items[i]);
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (*hit) return std::optional<std::int64_t>(static_cast<std::int64_t>(i));
  }
  return std::optional<std::int64_t>();
}

// Kept items stay in order. The test gets a copy, because the item itself may still have to go
// into the result.
SourceResult<Array> array_filter(Engine& engine, const Array& a, const Callback& f) {
  std::vector<Value> out;
  for (const auto& item : a.items) {
    auto keep = test(engine, f, item);
    if (!keep) return std::unexpected(std::move(keep.error()));
    if (*keep) out.push_back(item);
  }
  return make(std::move(out));
}

// Items are moved into the mapper, since the old ones are not needed again.
SourceResult<Array> array_map(Engine& engine, Array a, const Callback& mapper) {
  std::vector<Value> items = take_items(a);
  std::vector<Value> out;
  out.reserve(items.size());
  for (auto& item : items) {
    auto r = call(engine, mapper, {std::move(item)});
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return make(std::move(out));
}

// The folder gets the accumulator first, then the item. `acc` is moved into each call and refilled
// from the answer, so no second reference is held here while the folder runs. Adding (1, 2, 3) to
// 0 goes through 1, 3 and 6; an empty array gives `init` without a call.
SourceResult<Value> array_fold(Engine& engine, Array a, Value init, const Callback& folder) {
  Value acc = std::move(init);
  for (auto& item : take_items(a)) {
    auto r = call(engine, folder, {std::move(acc), std::move(item)});
    if (!r) return std::unexpected(std::move(r.error()));
    acc = std::move(*r);
  }
  return acc;
}

// Stops at the first accepted item; an empty array gives false.
SourceResult<bool> array_any(Engine& engine, Array a, const Callback& f) {
  for (auto& item : take_items(a)) {
    auto hit = test(engine, f, std::move(item));
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (*hit) return true;
  }
  return false;
}

// Stops at the first refused item; an empty array gives true, as nothing was refused.
SourceResult<bool> array_all(Engine& engine, Array a, const Callback& f) {
  for (auto& item : take_items(a)) {
    auto hit = test(engine, f, std::move(item));
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (!*hit) return false;
  }
  return true;
}

// Like `array_fold` with the first item as the start, so n items take n - 1 calls. One item comes
// back without a call, and an empty array gives a default `Value`, not an error.
SourceResult<Value> array_reduce(Engine& engine, Array a, const Callback& reducer) {
  std::vector<Value> items = take_items(a);
  if (items.empty()) return Value();
  Value acc = std::move(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) {
    auto r = call(engine, reducer, {std::move(acc), std::move(items[i])});
    if (!r) return std::unexpected(std::move(r.error()));
    acc = std::move(*r);
  }
  return acc;
}

// Row `i` holds item `i` of the receiver, then that of each operand in order. Without `exact` the
// shortest array sets the number of rows; with it, a difference in length is an error. No operands
// give rows of one item.
SourceResult<Array> array_zip(Array a, std::vector<ZipOperand> others, bool exact) {
  const std::size_t n = a.items.size();
  if (others.empty()) {
    std::vector<Value> out;
    out.reserve(n);
    for (auto& item : take_items(a)) out.emplace_back(make({std::move(item)}));
    return make(std::move(out));
  }
  if (others.size() == 1) {
    const Array* b = others[0].value.get_if<Array>();
    if (b == nullptr)
      return std::unexpected(at_span(cast_error<Array>(others[0].value), others[0].span));
    const std::size_t m = b->items.size();
    if (exact && m != n) {
      return std::unexpected(Diagnostics({SourceDiagnostic::error(
          others[0].span, SharedString("second array has different length (" + std::to_string(m) +
                                       ") from first array (" + std::to_string(n) + ")"))}));
    }
    std::vector<Value> items = take_items(a);
    std::vector<Value> out;
    out.reserve(std::min(n, m));
    for (std::size_t i = 0; i < std::min(n, m); ++i)
      out.emplace_back(make({std::move(items[i]), b->items[i]}));
    return make(std::move(out));
  }
  // With several operands, the faulty ones are reported together, each at its own span.
  Diagnostics errors;
  std::vector<const Array*> arrays;
  for (const auto& o : others) {
    const Array* b = o.value.get_if<Array>();
    if (b == nullptr) {
      for (const auto& d : at_span(cast_error<Array>(o.value), o.span)) errors.push_back(d);
    }
    // A failed cast stores a null to keep the positions equal to those in `others`. The return
    // below must come before the pointers are read.
    arrays.push_back(b);
  }
  if (!errors.empty()) return std::unexpected(std::move(errors));
  if (exact) {
    for (std::size_t k = 0; k < others.size(); ++k) {
      const std::size_t m = arrays[k]->items.size();
      if (m != n) {
        errors.push_back(SourceDiagnostic::error(
            others[k].span, SharedString("array has different length (" + std::to_string(m) +
                                         ") from first array (" + std::to_string(n) + ")")));
      }
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
  }
  // A receiver of 3 items with operands of 5 and 2 gives 2 rows.
  std::size_t rows = n;
  for (const Array* b : arrays) rows = std::min(rows, b->items.size());
  std::vector<Value> items = take_items(a);
  std::vector<Value> out;
  out.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    std::vector<Value> row;
    row.reserve(arrays.size() + 1);
    row.push_back(std::move(items[i]));
    for (const Array* b : arrays) row.push_back(b->items[i]);
    out.emplace_back(make(std::move(row)));
  }
  return make(std::move(out));
}

namespace {

// The first error met during a sort; later ones are dropped.
struct FirstError {
  std::optional<Diagnostics> slot;
  void offer(Diagnostics d) {
    if (!slot) slot = std::move(d);
  }
};

// Without a key the item stands for itself.
SourceResult<Value> key_of(Engine& engine, const std::optional<Callback>& key, const Value& item) {
  if (!key) return item;
  return call(engine, *key, {item});
}

}  // namespace

// Sorts in one of three ways: by the items themselves, by what `key` gives, or by asking `by`,
// which sees the keys if `key` is given too. After a failure the comparison answers false and the
// order means nothing, so the slot is checked before the items are used.
SourceResult<Array> array_sorted(Engine& engine, Array a, Span span,
                                 const std::optional<Callback>& key,
                                 const std::optional<Callback>& by) {
  FirstError first;
  if (!by) {
    std::vector<Value> items = take_items(a);
    const char* hint =
        key ? "consider defining the comparison with `by` or choosing a different `key`"
            : "consider choosing a `key` or defining the comparison with `by`";
    auto compare_failed = [&](HintedString message) {
      // The hint is added only to an error that will be kept.
      if (!first.slot) {
        message.push_hint(SharedString(hint));
        first.offer(at_span(message, span));
      }
      return false;
    };
    if (!key) {
      // Items are their own keys: compare them in place, without copies.
      stable_merge_sort(items, [&](const Value& x, const Value& y) {
        auto order = ops::compare(x, y);
        if (!order) return compare_failed(std::move(order.error()));
        return *order == ops::Ordering::Less;
      });
      if (first.slot) return std::unexpected(std::move(*first.slot));
      return make(std::move(items));
    }
    stable_merge_sort(items, [&](const Value& x, const Value& y) {
      // Keys are worked out in each comparison and not stored, so `key` may run several times for
      // one item.
      auto kx = key_of(engine, key, x);
      if (!kx) {
        first.offer(std::move(kx.error()));
        return false;
      }
      auto ky = key_of(engine, key, y);
      if (!ky) {
        first.offer(std::move(ky.error()));
        return false;
      }
      auto order = ops::compare(*kx, *ky);
      if (!order) return compare_failed(std::move(order.error()));
      return *order == ops::Ordering::Less;
    });
    if (first.slot) return std::unexpected(std::move(*first.slot));
    return make(std::move(items));
  }

  // Asks `by` whether `x` and `y` are in order. A non-boolean answer is reported at `span`, not at
  // the callback.
  auto in_order = [&](const Value& x, const Value& y) -> SourceResult<bool> {
    auto kx = key_of(engine, key, x);
    if (!kx) return std::unexpected(std::move(kx.error()));
    auto ky = key_of(engine, key, y);
    if (!ky) return std::unexpected(std::move(ky.error()));
    auto r = call(engine, *by, {std::move(*kx), std::move(*ky)});
    if (!r) return std::unexpected(std::move(r.error()));
    if (const bool* b = r->get_if<bool>()) return *b;
    return std::unexpected(Diagnostics(
        {SourceDiagnostic::error(span, SharedString("expected boolean from `by` function, got " +
                                                    std::string(type_name_of(*r))))}));
  };
  using Pair = std::pair<std::size_t, Value>;
  std::vector<Value> items = take_items(a);
  std::vector<Pair> pairs;
  pairs.reserve(items.size());
  // Each item carries its receiver position, so the comparison can tell which of two came earlier.
  for (std::size_t i = 0; i < items.size(); ++i) pairs.emplace_back(i, std::move(items[i]));
  // `by` is always asked about two items in receiver order, the earlier one first.
  stable_merge_sort(pairs, [&](const Pair& l, const Pair& r) {
    if (l.first == r.first) return false;
    const bool forward = l.first < r.first;
    auto answer = forward ? in_order(l.second, r.second) : in_order(r.second, l.second);
    if (!answer) {
      first.offer(std::move(answer.error()));
      return false;
    }
    // `by` says "in order", while the sort asks "does `l` go before `r`". If `l` is the later
    // item, the question is turned round and the answer negated: sorting (3, 1) with `<=`,
    // comparing 1 to 3 asks whether 3 <= 1, gets false and gives true, so 1 goes first.
    return forward ? *answer : !*answer;
  });
  if (first.slot) return std::unexpected(std::move(*first.slot));
  std::vector<Value> out;
  out.reserve(pairs.size());
  for (auto& p : pairs) out.push_back(std::move(p.second));
  return make(std::move(out));
}

// Compares each item with those already kept, so the first of a group of equals survives: (1, 2,
// 1, 3) gives (1, 2, 3). The keys of kept items are worked out again for each comparison, and the
// work grows with the square of the number of distinct items.
SourceResult<Array> array_dedup(Engine& engine, Array a, const std::optional<Callback>& key) {
  std::vector<Value> items = take_items(a);
  std::vector<Value> out;
  out.reserve(items.size());
  for (auto& x : items) {
    auto kx = key_of(engine, key, x);
    if (!kx) return std::unexpected(std::move(kx.error()));
    bool duplicate = false;
    for (const auto& y : out) {
      auto ky = key_of(engine, key, y);
      if (!ky) return std::unexpected(std::move(ky.error()));
      if (ops::equal(*kx, *ky)) {
        duplicate = true;
        break;
      }
    }
    if (!duplicate) out.push_back(std::move(x));
  }
  return make(std::move(out));
}

}  // namespace morvane::library
