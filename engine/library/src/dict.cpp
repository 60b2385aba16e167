/*
 * Implements the operations on dictionaries: lookup, insertion, removal, merging, conversion from
 * a module, listing, and filtering or mapping through a callback. Reads use `get` or walk
 * `d.p->entries`, while changes go through `make_mut`. A dictionary may have a null `p`, so code
 * that walks the entries tests the size or the pointer first. Failures come back as
 * `std::unexpected`, with texts for key errors built by the message helpers near the top.
 */
#include "morvane/library/foundations/dict.hpp"

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {

namespace {

std::string quoted_list(const std::vector<std::string>& keys) {
  std::vector<std::string> wrapped;
  wrapped.reserve(keys.size());
  for (const auto& k : keys) wrapped.push_back("\"" + k + "\"");
  return separated_list(wrapped, "and");
}

// The pairs, moved out when the dictionary holds its map alone and copied otherwise.
DictRepr::Entries::Entries take_pairs(Dict& d) {
  // Returns before `make_mut`, which an empty dictionary does not need.
  if (d.size() == 0) return {};
  return d.make_mut().entries.take_entries();
}

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

}  // namespace

SharedString dict_missing_key(std::string_view key) {
  return SharedString("dictionary does not contain key " + repr_str(key));
}

SharedString dict_missing_key_no_default(std::string_view key) {
  return SharedString("dictionary does not contain key " + repr_str(key) +
                      " and no default value was specified");
}

SharedString dict_unexpected_keys(const std::vector<std::string>& keys,
                                  const std::vector<std::string>* valid) {
  std::string out = keys.size() == 1 ? "unexpected key " : "unexpected keys ";
  out += quoted_list(keys);
  // A null `valid` leaves out the second half of the message.
  if (valid != nullptr) {
    out += ", valid keys are ";
    out += quoted_list(*valid);
  }
  return SharedString(out);
}

StrResult<const Value*> dict_get(const Dict& d, std::string_view key) {
  if (const Value* v = d.get(key)) return v;
  return std::unexpected(dict_missing_key(key));
}

StrResult<Value> dict_at(const Dict& d, std::string_view key, std::optional<Value> fallback) {
  // A present key wins over the fallback; its value is copied and the dictionary stays as it was.
  if (const Value* v = d.get(key)) return *v;
  if (fallback) return std::move(*fallback);
  return std::unexpected(dict_missing_key_no_default(key));
}

HintedStrResult<Value*> dict_at_mut(Dict& d, std::string_view key) {
  if (Value* v = d.make_mut().entries.get_mut(key)) return v;
  return std::unexpected(HintedString(dict_missing_key(key))
                             .with_hint(SharedString("use `insert` to add or update values")));
}

void dict_insert(Dict& d, std::string key, Value v) {
  d.make_mut().entries.insert(std::move(key), std::move(v));
}

StrResult<Value> dict_take(Dict& d, std::string_view key) {
  // The test uses the read-only `get`, so a missing key returns before `make_mut`, and the result
  // of `remove` is dereferenced only for a key known to exist.
  if (d.get(key) == nullptr) return std::unexpected(dict_missing_key(key));
  return std::move(*d.make_mut().entries.remove(std::string(key)));
}

StrResult<Value> dict_remove(Dict& d, std::string_view key, std::optional<Value> fallback) {
  if (d.get(key) == nullptr) {
    if (fallback) return std::move(*fallback);
    return std::unexpected(dict_missing_key(key));
  }
  return std::move(*d.make_mut().entries.remove(std::string(key)));
}

// Succeeds only on an empty dictionary, so callers take out the keys they know first. The
// leftovers are not compared with `expected`, which only feeds the message: a leftover `x` with
// `a` expected gives one unexpected key and one valid key.
StrResult<void> dict_finish(const Dict& d, const std::vector<std::string>& expected) {
  if (d.size() == 0) return {};
  std::vector<std::string> left;
  for (const auto& [k, v] : d.p->entries) left.push_back(k.str());
  return std::unexpected(dict_unexpected_keys(left, &expected));
}

// Pairs of `b` are inserted over those of `a`, so `b` wins on a shared key: (a: 1, b: 2) plus (b:
// 3, c: 4) holds a 1, b 3 and c 4.
void dict_add_assign(Dict& a, Dict b) {
  if (b.size() == 0) return;
  if (a.size() == 0) {
    a = std::move(b);
    return;
  }
  DictRepr& m = a.make_mut();
  // A count of one means no other holder can see these pairs, so they may be moved out; otherwise
  // they must be copied.
  if (b.p.use_count() == 1) {
    for (auto& [k, v] : b.p->entries.take_entries()) m.entries.insert(std::move(k), std::move(v));
  } else {
    for (const auto& [k, v] : b.p->entries) m.entries.insert(k, v);
  }
}

Dict dict_add(Dict a, Dict b) {
  dict_add_assign(a, std::move(b));
  return a;
}

HintedStrResult<Dict> to_dict_cast(const Value& v) {
  const Module* m = v.get_if<Module>();
  if (m == nullptr) return std::unexpected(CastInfo::of(Value::Kind::Module).error(v));
  Dict out;
  out.make_mut();
  // A module without `inner` converts to an empty dictionary, not to an error.
  if (m->inner) {
    for (const auto& [name, binding] : m->inner->scope)
      out.make_mut().entries.insert(name, binding.value);
  }
  return out;
}

Array dict_keys(const Dict& d) {
  std::vector<Value> out;
  out.reserve(d.size());
  if (d.p) {
    for (const auto& [k, v] : d.p->entries) out.push_back(str_value(k));
  }
  return array_from(std::move(out));
}

Array dict_values(const Dict& d) {
  std::vector<Value> out;
  out.reserve(d.size());
  if (d.p) {
    for (const auto& [k, v] : d.p->entries) out.push_back(v);
  }
  return array_from(std::move(out));
}

Array dict_pairs(const Dict& d) {
  std::vector<Value> out;
  out.reserve(d.size());
  if (d.p) {
    for (const auto& [k, v] : d.p->entries) out.emplace_back(array_from({str_value(k), v}));
  }
  return array_from(std::move(out));
}

SourceResult<Dict> dict_filter(Engine& engine, Dict d, const Callback& test) {
  Dict out;
  out.make_mut();
  for (auto& [k, v] : take_pairs(d)) {
    // The value is passed as a copy because it is still needed for the insert below.
    auto r = call_func(engine, test.func, {v}, test.span);
    if (!r) return std::unexpected(std::move(r.error()));
    const bool* keep = r->get_if<bool>();
    // Only a real boolean is accepted; another result ends the filter with an error at the
    // callback's span.
    if (keep == nullptr) return std::unexpected(at_span(cast_error<bool>(*r), test.span));
    if (*keep) out.make_mut().entries.insert(std::move(k), std::move(v));
  }
  return out;
}

SourceResult<Dict> dict_map(Engine& engine, Dict d, const Callback& mapper) {
  Dict out;
  out.make_mut();
  for (auto& [k, v] : take_pairs(d)) {
    // Here the value can be moved into the call, since the result takes its place under the same
    // key.
    auto r = call_func(engine, mapper.func, {std::move(v)}, mapper.span);
    if (!r) return std::unexpected(std::move(r.error()));
    out.make_mut().entries.insert(std::move(k), std::move(*r));
  }
  return out;
}

}  // namespace morvane::library
