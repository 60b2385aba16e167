// The array type's constructor and its 33 method records. The wrappers read parameters
// in declaration order, reject leftovers, and place plain messages at the call's
// arguments; `range` and `zip` leave late leftovers to the call machinery.

#include "collection_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// The receiver's parameter record, which opens the table of each method that has a receiver.
// `range` and the constructor go without it.
constexpr ParamInfo kSelf = MORVANE_SELF(Array);
// Fills a parameter record: name, docs, accepted input, default, whether it may be given by
// position, whether by name, and whether it is required. The field before the last is fixed to
// false; the `others` parameter of `zip` needs true there and so writes out `ParamInfo` itself.
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Ties a method together by its prefix: for `len` it takes `len_params` and `len_call` and defines
// `len_rec`. Both must be declared above the use. Nothing here compares the table with what the
// wrapper reads, so a change to one needs the same change to the other.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// Reads the receiver as an ordinary argument, so the method wrappers call this before they read
// anything else.
SourceResult<Array> self(Args& args) { return expect<Array>(args, "self"); }

// ---- constructor
SourceResult<Value> construct_call(Engine&, Args& args) {
  // `to_array_cast` does the conversion, so bytes 1 and 255 become the integers 1 and 255, while
  // an array comes back as it is.
  MORVANE_TRY(a, expect_converted(args, "value", to_array_cast));
  // Leftover arguments are rejected before a result is given, so a misspelled argument name fails
  // and is not quietly ignored.
  MORVANE_CHECK(finish(args));
  return Value(std::move(a));
}
// The accepted kinds come from the function that also words the cast's error, so the two agree.
const ParamInfo construct_params[] = {
    P("value", "The value to convert to an array.", &to_array_info, nullptr, true, false, true)};
// This record is not listed in `kMethods`; `array_constructor` gives it out.
RECORD(construct, "array", "Construct", "Converts a value to an array.", &kind_info<K::Array>)

// ---- access
SourceResult<Value> len_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  // Lengths are unsigned, while integer values are signed 64-bit, hence the cast.
  return Value(static_cast<std::int64_t>(a.items.size()));
}
const ParamInfo len_params[] = {kSelf};
RECORD(len, "len", "Length", "The number of items.", &kind_info<K::Int>)

SourceResult<Value> first_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // Stays an optional: leaving `default` out makes an empty array an error, whereas a `default` of
  // none is itself an answer.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  // `done` places the plain message of a failed result at the call's arguments and wraps a good
  // result as a `Value`.
  return done(array_first(a, std::move(def)), args);
}
// `default` is not required and has no default function either, because leaving it out leads to an
// error and not to some other value.
const ParamInfo first_params[] = {
    kSelf, P("default", "Given when the array is empty.", &any_info, nullptr, false, true, false)};
RECORD(first, "first", "First", "The first item.", &any_info)

SourceResult<Value> last_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(array_last(a, std::move(def)), args);
}
const ParamInfo last_params[] = {
    kSelf, P("default", "Given when the array is empty.", &any_info, nullptr, false, true, false)};
RECORD(last, "last", "Last", "The last item.", &any_info)

SourceResult<Value> at_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // Negative positions are passed on untouched for `array_locate` to resolve, so -1 is the last
  // item.
  MORVANE_TRY(index, expect<std::int64_t>(args, "index"));
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(array_at(a, index, std::move(def)), args);
}
const ParamInfo at_params[] = {kSelf,
                               P("index", "The position; negative counts from the end.",
                                 &kind_info<K::Int>, nullptr, true, false, true),
                               P("default", "Given when the position is out of bounds.", &any_info,
                                 nullptr, false, true, false)};
RECORD(at, "at", "At", "The item at a position.", &any_info)

SourceResult<Value> push_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(v, expect<Value>(args, "value"));
  MORVANE_CHECK(finish(args));
  array_push(a, std::move(v));
  return Value();
}
const ParamInfo push_params[] = {
    kSelf, P("value", "The item to append.", &any_info, nullptr, true, false, true)};
RECORD(push, "push", "Push", "Appends an item.", &kind_info<K::None>)

SourceResult<Value> pop_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  return done(array_pop(a), args);
}
const ParamInfo pop_params[] = {kSelf};
RECORD(pop, "pop", "Pop", "Removes and gives the last item.", &any_info)

SourceResult<Value> insert_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // `index` is read before `value`: both are positional, so the reading order decides which is
  // which.
  MORVANE_TRY(index, expect<std::int64_t>(args, "index"));
  MORVANE_TRY(v, expect<Value>(args, "value"));
  MORVANE_CHECK(finish(args));
  return done(array_insert(a, index, std::move(v)), args);
}
const ParamInfo insert_params[] = {
    kSelf,
    P("index", "Where to insert; the length appends.", &kind_info<K::Int>, nullptr, true, false,
      true),
    P("value", "The item to insert.", &any_info, nullptr, true, false, true)};
RECORD(insert, "insert", "Insert", "Inserts an item at a position.", &kind_info<K::None>)

SourceResult<Value> remove_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(index, expect<std::int64_t>(args, "index"));
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(array_remove(a, index, std::move(def)), args);
}
const ParamInfo remove_params[] = {kSelf,
                                   P("index", "The position of the item to remove.",
                                     &kind_info<K::Int>, nullptr, true, false, true),
                                   P("default", "Given when the position is out of bounds.",
                                     &any_info, nullptr, false, true, false)};
RECORD(remove, "remove", "Remove", "Removes and gives the item at a position.", &any_info)

SourceResult<Value> slice_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(start, expect<std::int64_t>(args, "start"));
  // Two layers of optional: the outer one says whether a second position was given, the inner one
  // whether it was an integer or none.
  MORVANE_TRY(end, eat<std::optional<std::int64_t>>(args));
  MORVANE_TRY(count, named<std::int64_t>(args, "count"));
  MORVANE_CHECK(finish(args));
  // The two layers fold into one, so a missing end and an explicit none both mean "up to the
  // length" unless `count` is set. Giving `end` and `count` together is refused in `array_slice`,
  // not here.
  return done(array_slice(a, start, end ? *end : std::nullopt, count), args);
}
// `end` accepts none and has it as its default, while `count` takes an integer or is left out.
const ParamInfo slice_params[] = {
    kSelf,
    P("start", "The first position, included.", &kind_info<K::Int>, nullptr, true, false, true),
    P("end", "The position to stop at, excluded.", &kind_or_none_info<K::Int>, &default_none, true,
      false, false),
    P("count", "How many items to take, instead of an end.", &kind_info<K::Int>, nullptr, false,
      true, false)};
RECORD(slice, "slice", "Slice", "A part of the array.", &kind_info<K::Array>)

// ---- search
SourceResult<Value> contains_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(v, expect<Value>(args, "value"));
  MORVANE_CHECK(finish(args));
  // The search cannot fail, so its answer is wrapped directly, without `done`.
  return Value(array_contains(a, v));
}
const ParamInfo contains_params[] = {
    kSelf, P("value", "The item to look for.", &any_info, nullptr, true, false, true)};
RECORD(contains, "contains", "Contains", "Whether an item is in the array.", &kind_info<K::Bool>)

#define CALLBACK_METHOD(id, pname, fn)                        \
  SourceResult<Value> id##_call(Engine& engine, Args& args) { \
    MORVANE_TRY(a, self(args));                               \
    MORVANE_TRY(f, expect_callback(args, pname));             \
    MORVANE_CHECK(finish(args));                              \
    return done(fn(engine, std::move(a), f), args);           \
  }

CALLBACK_METHOD(find, "searcher", array_find)
const ParamInfo find_params[] = {kSelf, P("searcher", "Says whether an item is the one.",
                                          &func_info, nullptr, true, false, true)};
// `find_call` comes from `CALLBACK_METHOD`, which reads the receiver and one callback, checks for
// leftovers and passes engine, array and callback on. The macro's first argument has to match the
// prefix used here. The result may be none, because a search without a match is no error.
RECORD(find, "find", "Find", "The first item the searcher accepts.", &any_or_none_info)

CALLBACK_METHOD(position, "searcher", array_position)
const ParamInfo position_params[] = {kSelf, P("searcher", "Says whether an item is the one.",
                                              &func_info, nullptr, true, false, true)};
// Positions count from 0, and none keeps "no match" apart from a match at 0.
RECORD(position, "position", "Position", "The position of the first item the searcher accepts.",
       &kind_or_none_info<K::Int>)

// ---- range: named arguments first, then the positional bounds; no `finish` here.
SourceResult<Value> range_call(Engine&, Args& args) {
  MORVANE_TRY(inclusive, named<bool>(args, "inclusive"));
  // Every "step" is removed and checked, in order; the last one counts.
  std::int64_t step = 1;
  // Holds copies, because `take_named` removes the originals from `args` while the loop below
  // still has to check each of them.
  std::vector<Arg> steps;
  for (const auto& a : args.items()) {
    // Positional arguments have no name, so its presence is tested before it is viewed.
    if (a.name && a.name->view() == "step") steps.push_back(a);
  }
  // Called for the removal alone; the result is dropped because the copies are already held.
  if (!steps.empty()) (void)args_detail::take_named(args, "step");
  for (const auto& arg : steps) {
    // Zero is refused here, where the error can point at the argument itself, ahead of the general
    // check in `array_range`. Because each step is checked, `step: 0, step: 2` fails although the
    // last value would be usable.
    auto n = Cast<NonZero<std::int64_t>>::from(arg.value);
    if (!n) return std::unexpected(args_detail::cast_failure(arg, std::move(n.error())));
    // Later steps overwrite earlier ones; if none is given, 1 stays.
    step = n->v;
  }
  // Read as optional, so that a missing bound gets the messages below.
  MORVANE_TRY(first, eat<std::int64_t>(args));
  if (!first) {
    for (const auto& a : args.items()) {
      // A bound written as `end: 5` is still in the list under its name. It can therefore be told
      // apart from a bound that is missing altogether, and gets a hint at its own span.
      if (a.name && a.name->view() == "end") {
        return std::unexpected(Diagnostics(
            {SourceDiagnostic::error(a.span, SharedString("the argument `end` is positional"))
                 .with_hint(SharedString("try removing `end:`"))}));
      }
    }
    return std::unexpected(message_at(SharedString("missing argument: end"), args.span()));
  }
  // What the first number means depends on whether a second follows: `range(5)` runs from 0 up to
  // 5, `range(2, 5)` from 2 up to 5. A lone number is thus the end, not the start.
  MORVANE_TRY(second, eat<std::int64_t>(args));
  const std::int64_t start = second ? *first : 0;
  const std::int64_t end = second ? *second : *first;
  // This can still fail after the arguments are read, when the range would hold too many items.
  return done(array_range(start, end, step, inclusive.value_or(false)), args);
}
// `start` is listed first but optional, and `end` second but required, which matches how a lone
// number is read. The listed defaults repeat the 0, false and 1 used in `range_call` and have to
// change with them.
const ParamInfo range_params[] = {
    P("start", "The first value.", &kind_info<K::Int>, &default_zero, true, false, false),
    P("end", "The bound the values stay below (or reach, when inclusive).", &kind_info<K::Int>,
      nullptr, true, false, true),
    P("inclusive", "Whether the end itself may be included.", &kind_info<K::Bool>, &default_false,
      false, true, false),
    P("step", "The distance between values; not zero.", &kind_info<K::Int>, &default_one, false,
      true, false)};
RECORD(range, "range", "Range", "An array of integers from a start towards an end.",
       &kind_info<K::Array>)

// ---- iteration
CALLBACK_METHOD(filter, "test", array_filter)
const ParamInfo filter_params[] = {
    kSelf, P("test", "Says whether to keep an item.", &func_info, nullptr, true, false, true)};
// The name `test` stands both in the table above and in the `CALLBACK_METHOD` line that feeds
// `expect_callback`; the two should read the same.
RECORD(filter, "filter", "Filter", "The items the test accepts.", &kind_info<K::Array>)

CALLBACK_METHOD(map, "mapper", array_map)
const ParamInfo map_params[] = {
    kSelf, P("mapper", "Gives the new item for an item.", &func_info, nullptr, true, false, true)};
// The kind given here is that of the outer array; the items may be of whatever kind the mapper
// gives.
RECORD(map, "map", "Map", "Each item replaced by the mapper's result.", &kind_info<K::Array>)

SourceResult<Value> enumerate_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(start, named<std::int64_t>(args, "start"));
  MORVANE_CHECK(finish(args));
  // The 0 used when `start` is left out is the same as `default_zero` in the table below.
  return done(array_enumerate(std::move(a), start.value_or(0)), args);
}
const ParamInfo enumerate_params[] = {
    kSelf, P("start", "The number of the first item.", &kind_info<K::Int>, &default_zero, false,
             true, false)};
RECORD(enumerate, "enumerate", "Enumerate", "Pairs of a number and an item.", &kind_info<K::Array>)

SourceResult<Value> zip_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // `exact` is named and the operands are positional, so taking it first does not disturb their
  // order.
  MORVANE_TRY(exact, named<bool>(args, "exact"));
  std::vector<ZipOperand> others;
  // Each operand keeps the span of its value, so `array_zip` can place a wrong type or length at
  // the array that caused it and not at the whole call.
  for (auto& arg : args_detail::take_all_positional(args))
    others.push_back({std::move(arg.value), arg.value_span});
  return done(array_zip(std::move(a), std::move(others), exact.value_or(false)), args);
}
const ParamInfo zip_params[] = {kSelf,
                                P("exact", "Whether all arrays must have the same length.",
                                  &kind_info<K::Bool>, &default_false, false, true, false),
                                ParamInfo{"others", "The arrays to zip with.", &kind_info<K::Array>,
                                          nullptr, true, false, true, true}};
RECORD(zip, "zip", "Zip", "Rows of the items at the same position in several arrays.",
       &kind_info<K::Array>)

SourceResult<Value> fold_call(Engine& engine, Args& args) {
  MORVANE_TRY(a, self(args));
  // `init` may be of any kind, as it is up to the folder what it combines.
  MORVANE_TRY(init, expect<Value>(args, "init"));
  MORVANE_TRY(f, expect_callback(args, "folder"));
  MORVANE_CHECK(finish(args));
  return done(array_fold(engine, std::move(a), std::move(init), f), args);
}
const ParamInfo fold_params[] = {
    kSelf, P("init", "The first accumulator.", &any_info, nullptr, true, false, true),
    P("folder", "Combines the accumulator and an item.", &func_info, nullptr, true, false, true)};
RECORD(fold, "fold", "Fold", "Folds the items into one value, from the first on.", &any_info)

SourceResult<Value> sum_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // Without a default an empty array is an error, because no neutral value would fit every kind of
  // item.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(array_sum(std::move(a), std::move(def)), args);
}
const ParamInfo sum_params[] = {
    kSelf, P("default", "Given when the array is empty.", &any_info, nullptr, false, true, false)};
RECORD(sum, "sum", "Sum", "The items added together.", &any_info)

SourceResult<Value> product_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // An empty product does not turn into 1: it needs this default or fails, as with `sum`.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(array_product(std::move(a), std::move(def)), args);
}
const ParamInfo product_params[] = {
    kSelf, P("default", "Given when the array is empty.", &any_info, nullptr, false, true, false)};
RECORD(product, "product", "Product", "The items multiplied together.", &any_info)

CALLBACK_METHOD(any, "test", array_any)
const ParamInfo any_params[] = {
    kSelf, P("test", "Says whether an item counts.", &func_info, nullptr, true, false, true)};
// The test has to answer with a boolean; another kind of answer is an error, not a no.
RECORD(any, "any", "Any", "Whether the test accepts some item.", &kind_info<K::Bool>)

CALLBACK_METHOD(all, "test", array_all)
const ParamInfo all_params[] = {
    kSelf, P("test", "Says whether an item counts.", &func_info, nullptr, true, false, true)};
// Items after the first refusal are not tested, so a test that would fail on one of them raises no
// error.
RECORD(all, "all", "All", "Whether the test accepts every item.", &kind_info<K::Bool>)

// ---- transformations
SourceResult<Value> flatten_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  // Flattening can exceed the item limit, hence `done`; `rev` and `split` have no failure to
  // report.
  return done(array_flatten(std::move(a)), args);
}
const ParamInfo flatten_params[] = {kSelf};
// Nested arrays are opened at every depth, not just at the first level.
RECORD(flatten, "flatten", "Flatten", "The items of nested arrays, in one array.",
       &kind_info<K::Array>)

SourceResult<Value> rev_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  // The receiver is moved on, so its buffer can be reused if nothing else holds it.
  return Value(array_rev(std::move(a)));
}
const ParamInfo rev_params[] = {kSelf};
RECORD(rev, "rev", "Reverse", "The items in reverse order.", &kind_info<K::Array>)

SourceResult<Value> split_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // Compared as one value: an array given here matches a nested array equal to it, not a run of
  // items.
  MORVANE_TRY(at, expect<Value>(args, "at"));
  MORVANE_CHECK(finish(args));
  return Value(array_split(std::move(a), at));
}
const ParamInfo split_params[] = {
    kSelf, P("at", "The item to split at.", &any_info, nullptr, true, false, true)};
RECORD(split, "split", "Split", "The pieces between the items equal to a value.",
       &kind_info<K::Array>)

SourceResult<Value> join_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(sep, eat<Value>(args));
  MORVANE_TRY(last, named<Value>(args, "last"));
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  // An explicit none means the same as leaving the separator out.
  if (sep && sep->kind() == K::None) sep.reset();
  // A `default` of none counts as absent too, so an empty array takes the normal path in
  // `array_join`. `last` is not reset: once given, even as none, it replaces the separator before
  // the final item.
  if (def && def->kind() == K::None) def.reset();
  return done(array_join(std::move(a), std::move(sep), std::move(last), std::move(def)), args);
}
// `last` has no default function, since leaving it out means that the ordinary separator is used
// there too.
const ParamInfo join_params[] = {
    kSelf,
    P("separator", "Put between items.", &any_or_none_info, &default_none, true, false, false),
    P("last", "Put between the last two items instead.", &any_or_none_info, nullptr, false, true,
      false),
    P("default", "Given when the array is empty.", &any_or_none_info, &default_none, false, true,
      false)};
RECORD(join, "join", "Join", "The items joined into one value.", &any_info)

SourceResult<Value> intersperse_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // Unlike in `join`, none is not dropped here: it is an item like any other and is put between
  // the rest.
  MORVANE_TRY(sep, expect<Value>(args, "separator"));
  MORVANE_CHECK(finish(args));
  return Value(array_intersperse(std::move(a), sep));
}
const ParamInfo intersperse_params[] = {
    kSelf, P("separator", "Put between items.", &any_info, nullptr, true, false, true)};
RECORD(intersperse, "intersperse", "Intersperse", "The items with a separator between each two.",
       &kind_info<K::Array>)

SourceResult<Value> chunks_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // `NonZero` turns away a size of 0 before `array_chunks` divides by it.
  MORVANE_TRY(size, expect<NonZero<std::size_t>>(args, "chunk-size"));
  MORVANE_TRY(exact, named<bool>(args, "exact"));
  MORVANE_CHECK(finish(args));
  // For a non-empty array, a size above the length gives one short chunk, or no chunk at all with
  // `exact`.
  return Value(array_chunks(std::move(a), size.v, exact.value_or(false)));
}
const ParamInfo chunks_params[] = {kSelf,
                                   P("chunk-size", "How many items a chunk holds.",
                                     &kind_info<K::Int>, nullptr, true, false, true),
                                   P("exact", "Whether to drop a shorter last chunk.",
                                     &kind_info<K::Bool>, &default_false, false, true, false)};
RECORD(chunks, "chunks", "Chunks", "Consecutive pieces of a given size.", &kind_info<K::Array>)

SourceResult<Value> windows_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  // A size of 0 would ask for empty windows, one more than there are items, so the type refuses
  // it.
  MORVANE_TRY(size, expect<NonZero<std::size_t>>(args, "window-size"));
  MORVANE_CHECK(finish(args));
  // A size above the length is no error and gives an empty array.
  return Value(array_windows(std::move(a), size.v));
}
const ParamInfo windows_params[] = {kSelf, P("window-size", "How many items a window holds.",
                                             &kind_info<K::Int>, nullptr, true, false, true)};
RECORD(windows, "windows", "Windows", "Every run of consecutive items of a given size.",
       &kind_info<K::Array>)

SourceResult<Value> sorted_call(Engine& engine, Args& args) {
  MORVANE_TRY(a, self(args));
  // Both callbacks are optional and may be given together: `key` then prepares the values that
  // `by` is asked about.
  MORVANE_TRY(key, named_callback(args, "key"));
  MORVANE_TRY(by, named_callback(args, "by"));
  MORVANE_CHECK(finish(args));
  // The span goes along because a failed comparison, or a `by` that gives no boolean, is reported
  // at the call's arguments.
  return done(array_sorted(engine, std::move(a), args.span(), key, by), args);
}
const ParamInfo sorted_params[] = {
    kSelf,
    P("key", "Gives the value an item is sorted by.", &func_info, nullptr, false, true, false),
    P("by", "Says whether two items are in order.", &func_info, nullptr, false, true, false)};
// With `by`, equal items keep their order if it answers true for them, so a comparison like `<=`
// does this and one like `<` does not.
RECORD(sorted, "sorted", "Sorted", "The items in order; equal items keep their order.",
       &kind_info<K::Array>)

SourceResult<Value> dedup_call(Engine& engine, Args& args) {
  MORVANE_TRY(a, self(args));
  // Without a key the items themselves are compared.
  MORVANE_TRY(key, named_callback(args, "key"));
  MORVANE_CHECK(finish(args));
  return done(array_dedup(engine, std::move(a), key), args);
}
const ParamInfo dedup_params[] = {kSelf, P("key", "Gives the value items are compared by.",
                                           &func_info, nullptr, false, true, false)};
// The items that remain stay in receiver order.
RECORD(dedup, "dedup", "Deduplicate", "The first item of each distinct value.",
       &kind_info<K::Array>)

SourceResult<Value> to_dict_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  // A message about a bad pair has no span of its own, so it ends up at the call's arguments and
  // not at the pair.
  return done(array_to_dict(std::move(a)), args);
}
const ParamInfo to_dict_params[] = {kSelf};
RECORD(to_dict, "to-dict", "To Dict", "A dictionary from (key, value) pairs.", &kind_info<K::Dict>)

SourceResult<Value> reduce_call(Engine& engine, Args& args) {
  MORVANE_TRY(a, self(args));
  // No start value is read, unlike in `fold`, because the first item takes that role.
  MORVANE_TRY(f, expect_callback(args, "reducer"));
  MORVANE_CHECK(finish(args));
  return done(array_reduce(engine, std::move(a), f), args);
}
const ParamInfo reduce_params[] = {kSelf, P("reducer", "Combines the accumulator and an item.",
                                            &func_info, nullptr, true, false, true)};
// An empty array gives none here, whereas `sum` and `product` without a default raise an error.
RECORD(reduce, "reduce", "Reduce", "Folds the items into one, starting with the first.", &any_info)

const NativeFuncData* const kMethods[] = {
    &len_rec,    &first_rec,   &last_rec,        &at_rec,        &push_rec,    &pop_rec,
    &insert_rec, &remove_rec,  &slice_rec,       &contains_rec,  &find_rec,    &position_rec,
    &range_rec,  &filter_rec,  &map_rec,         &enumerate_rec, &zip_rec,     &fold_rec,
    &sum_rec,    &product_rec, &any_rec,         &all_rec,       &flatten_rec, &rev_rec,
    &split_rec,  &join_rec,    &intersperse_rec, &chunks_rec,    &windows_rec, &sorted_rec,
    &dedup_rec,  &to_dict_rec, &reduce_rec};
// Catches a record added to or dropped from the list by accident. A new method needs its record in
// `kMethods`, from which the scope is built, and this number raised with it.
static_assert(std::size(kMethods) == 33);

}  // namespace

// The record has static storage, so the pointer stays valid for the whole run.
const NativeFuncData* array_constructor() { return &construct_rec; }
Scope array_scope() { return methods::scope_of(kMethods); }
// Gives the same record that `kMethods` lists, for use apart from the array scope.
const NativeFuncData& array_range_function() { return range_rec; }

}  // namespace morvane::library
