// The arguments type: its constructor and its six method records.

#include "collection_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// Stands first in each method's parameter table, just as each method calls self before it reads
// anything else.
constexpr ParamInfo kSelf = MORVANE_SELF(Args);
// Fixes the seventh ParamInfo field to false; construct_params needs true there and so is written
// out in full.
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Pastes id into id_params and id_call, so both must be declared above the RECORD line under
// exactly those names.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

SourceResult<Args> self(Args& args) { return expect<Args>(args, "self"); }

// Returns the call's own list whole: its items move out, so nothing is left to finish.
SourceResult<Value> construct_call(Engine&, Args& args) {
  // Starts empty but with the call's span, so after the swap the result holds the items and the
  // call's list holds none.
  Args out(args.span(), {});
  std::swap(out.items_mut(), args.items_mut());
  return Value(std::move(out));
}
const ParamInfo construct_params[] = {
    ParamInfo{"arguments", "The arguments to keep.", &any_info, nullptr, true, false, true, true}};
RECORD(construct, "arguments", "Construct",
       "Captures the arguments it is given, positional and named.", &kind_info<K::Args>)

SourceResult<Value> len_call(Engine&, Args& args) {
  // Two lists are in play: a is the receiver the method works on, args the call's own list. finish
  // checks the second, while the size returned is that of the first.
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  return Value(static_cast<std::int64_t>(a.items().size()));
}
const ParamInfo len_params[] = {kSelf};
RECORD(len, "len", "Length", "The number of arguments, positional and named.", &kind_info<K::Int>)

// An index among the positional arguments, or the name of a named one.
struct ArgumentKey {
  // When set, args_at looks only at positional arguments and ignores name; when empty, name is the
  // key.
  std::optional<std::int64_t> index;
  std::string name;
};
// Serves both as the declared input of the key parameter and as the source of to_key's error, so
// the two name the same types.
CastInfo key_info() { return CastInfo::of(K::Int) + CastInfo::of(K::Str); }
HintedStrResult<ArgumentKey> to_key(const Value& v) {
  if (const auto* i = v.get_if<std::int64_t>()) return ArgumentKey{*i, {}};
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return ArgumentKey{std::nullopt, std::string(s->text.view())};
  }
  return std::unexpected(key_info().error(v));
}

// An index counts positional arguments only: in (1, a: 2, 3), index 1 gives 3. The default is used
// only when the lookup fails, and without one the failure becomes an error.
StrResult<Value> args_at(const Args& a, const ArgumentKey& key, std::optional<Value> def) {
  const auto& items = a.items();
  if (key.index) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].name) positions.push_back(i);
    }
    const std::int64_t n = static_cast<std::int64_t>(positions.size());
    const std::int64_t i = *key.index;
    // A negative index counts from the end: with n = 3, -1 becomes 2 and -3 becomes 0, while -4
    // becomes -1 and fails the range check below. INT64_MIN maps straight to -1, which is out of
    // range as well.
    const std::int64_t at = i >= 0 ? i : (i == INT64_MIN ? -1 : n + i);
    if (at >= 0 && at < n) return items[positions[static_cast<std::size_t>(at)]].value;
    if (def) return std::move(*def);
    // The message shows the index as the caller wrote it, not the adjusted one.
    return std::unexpected(SharedString("no positional argument at index " + std::to_string(i) +
                                        " and no default value was specified"));
  }
  // Walks backwards so that the last of several equal names wins, as in take_named.
  for (std::size_t i = items.size(); i-- > 0;) {
    if (items[i].name && items[i].name->view() == key.name) return items[i].value;
  }
  if (def) return std::move(*def);
  return std::unexpected(SharedString("no named argument " + repr_str(key.name) +
                                      " and no default value was specified"));
}

SourceResult<Value> at_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(key, expect_converted(args, "key", to_key));
  // Has to be taken before finish, which would otherwise report it as unexpected. When it is
  // absent, def stays empty and a failed lookup is an error.
  MORVANE_TRY(def, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  return done(args_at(a, key, std::move(def)), args);
}
const ParamInfo at_params[] = {
    kSelf,
    P("key", "A position among the positional arguments, or a name.", &key_info, nullptr, true,
      false, true),
    P("default", "Given when there is no such argument.", &any_info, nullptr, false, true, false)};
RECORD(at, "at", "At", "The value of a positional argument by index or of a named one by name.",
       &any_info)

SourceResult<Value> pos_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  return Value(a.to_pos());
}
const ParamInfo pos_params[] = {kSelf};
RECORD(pos, "pos", "Positional", "The positional arguments, as an array.", &kind_info<K::Array>)

SourceResult<Value> named_call(Engine&, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_CHECK(finish(args));
  return Value(a.to_named());
}
const ParamInfo named_params[] = {kSelf};
RECORD(named, "named", "Named", "The named arguments, as a dictionary.", &kind_info<K::Dict>)

SourceResult<Value> filter_call(Engine& engine, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(test, expect_callback(args, "test"));
  MORVANE_CHECK(finish(args));
  std::vector<Arg> kept;
  for (const Arg& item : a.items()) {
    // The test sees the value only, never the argument's name.
    MORVANE_TRY(r, call_func(engine, test.func, {item.value}, test.span));
    const bool* keep = r.get_if<bool>();
    // Anything but a boolean is an error placed at the test function, since that is what gave the
    // wrong type.
    if (keep == nullptr) return std::unexpected(at_span(Cast<bool>::info().error(r), test.span));
    // Keeps the whole argument, name and spans included, so the result can mix positional and
    // named ones in their former order.
    if (*keep) kept.push_back(item);
  }
  return Value(Args(Span::detached(), std::move(kept)));
}
const ParamInfo filter_params[] = {kSelf, P("test", "Keeps an argument when it answers true.",
                                            &func_info, nullptr, true, false, true)};
RECORD(filter, "filter", "Filter", "The arguments whose values pass a test.", &kind_info<K::Args>)

SourceResult<Value> map_call(Engine& engine, Args& args) {
  MORVANE_TRY(a, self(args));
  MORVANE_TRY(mapper, expect_callback(args, "mapper"));
  MORVANE_CHECK(finish(args));
  std::vector<Arg> out;
  out.reserve(a.items().size());
  for (const Arg& item : a.items()) {
    MORVANE_TRY(r, call_func(engine, mapper.func, {item.value}, mapper.span));
    // Name and argument span carry over, so named arguments stay named. The value's span is
    // detached because the new value comes from the mapper and not from the place the old one was
    // written.
    out.push_back(Arg{item.span, item.name, std::move(r), Span::detached()});
  }
  return Value(Args(Span::detached(), std::move(out)));
}
const ParamInfo map_params[] = {kSelf, P("mapper", "Gives the new value of an argument.",
                                         &func_info, nullptr, true, false, true)};
RECORD(map, "map", "Map", "The arguments with each value replaced.", &kind_info<K::Args>)

const NativeFuncData* const kMethods[] = {&len_rec,   &at_rec,     &pos_rec,
                                          &named_rec, &filter_rec, &map_rec};

}  // namespace

// The constructor's record is handed out here and is not in kMethods, so it does not appear in the
// scope below.
const NativeFuncData* args_constructor() { return &construct_rec; }
// A new method needs its record listed in kMethods to be defined here.
Scope args_scope() {
  Scope s = Scope::deduplicating();
  for (const NativeFuncData* r : kMethods) s.define_func_with_data(*r);
  return s;
}

}  // namespace morvane::library
