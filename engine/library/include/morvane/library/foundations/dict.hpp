#pragma once
// Dictionary values: lookups, in-place changes that keep insertion order, the messages
// of missing and unexpected keys, `+`, the constructor's conversion and the methods.
// The map is shared until a change makes it unique.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/array_callbacks.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

SharedString dict_missing_key(std::string_view key);
SharedString dict_missing_key_no_default(std::string_view key);
// "unexpected key(s) ...", then ", valid keys are ..." when valid keys are given.
SharedString dict_unexpected_keys(const std::vector<std::string>& keys,
                                  const std::vector<std::string>* valid);

StrResult<const Value*> dict_get(const Dict& d, std::string_view key);
StrResult<Value> dict_at(const Dict& d, std::string_view key, std::optional<Value> fallback);
// Fails with a hint to use `insert`: this never creates keys.
HintedStrResult<Value*> dict_at_mut(Dict& d, std::string_view key);
// A present key keeps its position and takes the new value; a new key goes last.
void dict_insert(Dict& d, std::string key, Value v);
StrResult<Value> dict_take(Dict& d, std::string_view key);
StrResult<Value> dict_remove(Dict& d, std::string_view key, std::optional<Value> fallback);
// Succeeds when no key is left; otherwise names the leftovers and the expected ones.
StrResult<void> dict_finish(const Dict& d, const std::vector<std::string>& expected);
// a += b: b's new keys go last in b's order, common keys take b's values.
void dict_add_assign(Dict& a, Dict b);
Dict dict_add(Dict a, Dict b);

// The constructor's input: a module, whose bindings become pairs in definition order.
HintedStrResult<Dict> to_dict_cast(const Value& v);

Array dict_keys(const Dict& d);
Array dict_values(const Dict& d);
Array dict_pairs(const Dict& d);
SourceResult<Dict> dict_filter(Engine& engine, Dict d, const Callback& test);
SourceResult<Dict> dict_map(Engine& engine, Dict d, const Callback& mapper);

}  // namespace morvane::library
