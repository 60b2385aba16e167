// The dictionary type's constructor and its nine method records.

#include "collection_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/dict.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// Stands first in the parameter list of each method; the constructor has no self and leaves it
// out.
constexpr ParamInfo kSelf = MORVANE_SELF(Dict);
// The last three arguments are positional, named and required, with a fixed false before the last.
// So `true, false, true` describes a required positional such as `key`, and `false, true, false`
// an optional named one such as `default`.
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Pastes `id` into `id_params` and `id_call`, so both must be declared above the use. The visible
// name is given separately and may differ: `construct` is registered as "dictionary".
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// The methods call this before reading their own arguments, and call `finish` before the operation
// itself, so arguments are dealt with before a dictionary is changed.
SourceResult<Dict> self(Args& args) { return expect<Dict>(args, "self"); }

SourceResult<Value> construct_call(Engine&, Args& args) {
  // `to_dict_cast` does the conversion, so its error is the one for a value that is not a module.
  MORVANE_TRY(d, expect_converted(args, "value", to_dict_cast));
  MORVANE_CHECK(finish(args));
  return Value(std::move(d));
}
const ParamInfo construct_params[] = {P("value", "The module whose bindings become pairs.",
                                        &kind_info<K::Module>, nullptr, true, false, true)};
RECORD(construct, "dictionary", "Construct", "Converts a module to a dictionary.",
       &kind_info<K::Dict>)

SourceResult<Value> len_call(Engine&, Args& args) {
  MORVANE_TRY(d, self(args));
  MORVANE_CHECK(finish(args));
  // The size is unsigned; the cast gives the signed 64-bit integer that fits the record's integer
  // return kind.
  return Value(static_cast<std::int64_t>(d.size()));
}
const ParamInfo len_params[] = {kSelf};
RECORD(len, "len", "Length", "The number of pairs.", &kind_info<K::Int>)

SourceResult<Value> at_call(Engine&, Args& args) {
  MORVANE_TRY(d, self(args));
  MORVANE_TRY(key, expect<Str>(args, "key"));
  // Stays an empty optional when not given, which is how `dict_at` tells a missing default from
  // one that is none. With `default: 0` an absent key gives 0; without it the call fails.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  // `dict_at` fails with a bare message; `done` takes `args` as well and makes the `SourceResult`
  // this function returns.
  return done(dict_at(d, key.text.view(), std::move(def)), args);
}
const ParamInfo at_params[] = {
    kSelf, P("key", "The key to look up.", &kind_info<K::Str>, nullptr, true, false, true),
    P("default", "Given when the key is missing.", &any_info, nullptr, false, true, false)};
RECORD(at, "at", "At", "The value of a key.", &any_info)

SourceResult<Value> insert_call(Engine&, Args& args) {
  MORVANE_TRY(d, self(args));
  MORVANE_TRY(key, expect<Str>(args, "key"));
  MORVANE_TRY(v, expect<Value>(args, "value"));
  MORVANE_CHECK(finish(args));
  // The key is copied into a string of its own because `dict_insert` takes ownership of it.
  dict_insert(d, std::string(key.text.view()), std::move(v));
  return Value();
}
const ParamInfo insert_params[] = {
    kSelf, P("key", "The key to set.", &kind_info<K::Str>, nullptr, true, false, true),
    P("value", "The value to set it to.", &any_info, nullptr, true, false, true)};
RECORD(insert, "insert", "Insert", "Sets the value of a key; a new key goes last.",
       &kind_info<K::None>)

SourceResult<Value> remove_call(Engine&, Args& args) {
  MORVANE_TRY(d, self(args));
  MORVANE_TRY(key, expect<Str>(args, "key"));
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  // With a default, an absent key gives that default and removes nothing; without one it is an
  // error.
  return done(dict_remove(d, key.text.view(), std::move(def)), args);
}
const ParamInfo remove_params[] = {
    kSelf, P("key", "The key to remove.", &kind_info<K::Str>, nullptr, true, false, true),
    P("default", "Given when the key is missing.", &any_info, nullptr, false, true, false)};
RECORD(remove, "remove", "Remove", "Removes a key and gives its value.", &any_info)

#define LIST_METHOD(id, title, docs, fn)               \
  SourceResult<Value> id##_call(Engine&, Args& args) { \
    MORVANE_TRY(d, self(args));                        \
    MORVANE_CHECK(finish(args));                       \
    return Value(fn(d));                               \
  }                                                    \
  const ParamInfo id##_params[] = {kSelf};             \
  RECORD(id, #id, title, docs, &kind_info<K::Array>)

LIST_METHOD(keys, "Keys", "The keys, in order.", dict_keys)
LIST_METHOD(values, "Values", "The values, in order.", dict_values)
LIST_METHOD(pairs, "Pairs", "(key, value) pairs, in order.", dict_pairs)

SourceResult<Value> filter_call(Engine& engine, Args& args) {
  MORVANE_TRY(d, self(args));
  MORVANE_TRY(f, expect_callback(args, "test"));
  MORVANE_CHECK(finish(args));
  // `d` is not used again, so it is moved in; that lets `dict_filter` move the pairs out when no
  // one else holds the map.
  return done(dict_filter(engine, std::move(d), f), args);
}
const ParamInfo filter_params[] = {
    kSelf, P("test", "Says whether to keep a value.", &func_info, nullptr, true, false, true)};
RECORD(filter, "filter", "Filter", "The pairs whose values the test accepts.", &kind_info<K::Dict>)

SourceResult<Value> map_call(Engine& engine, Args& args) {
  MORVANE_TRY(d, self(args));
  MORVANE_TRY(f, expect_callback(args, "mapper"));
  MORVANE_CHECK(finish(args));
  // Moved for the same reason as in `filter_call`; the callback stays here and is only borrowed
  // for the call.
  return done(dict_map(engine, std::move(d), f), args);
}
const ParamInfo map_params[] = {
    kSelf, P("mapper", "Gives the new value for a value.", &func_info, nullptr, true, false, true)};
RECORD(map, "map", "Map", "The same keys with each value replaced.", &kind_info<K::Dict>)

const NativeFuncData* const kMethods[] = {&len_rec,    &at_rec,     &insert_rec,
                                          &remove_rec, &keys_rec,   &values_rec,
                                          &pairs_rec,  &filter_rec, &map_rec};

}  // namespace

// The record has static storage, so the pointer stays valid for the whole run. It is handed out
// here because `kMethods` does not list it.
const NativeFuncData* dict_constructor() { return &construct_rec; }
// Built from `kMethods` alone: a new method needs its record added to that array as well as
// defined.
Scope dict_scope() { return methods::scope_of(kMethods); }

}  // namespace morvane::library
