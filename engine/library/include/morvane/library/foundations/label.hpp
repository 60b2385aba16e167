#pragma once
// Labels: an interned, never empty name that elements are found by.

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

// "label name must not be empty" for the empty text; any other text is interned.
StrResult<LabelValue> label_construct(std::string_view name);
std::string label_resolve(LabelValue label);
// "<name>" when the name is a valid label literal, else "label(" + quoted name + ")".
std::string label_repr(LabelValue label);

// A string where a label is expected gets a hint on how to make one.
template <>
struct Cast<LabelValue> : CastVariant<LabelValue, Value::Kind::Label> {};

inline bool operator==(LabelValue a, LabelValue b) { return a.name == b.name; }
// By the name's text: interning order differs between processes.
inline void hash_value(utils::StableHasher& h, LabelValue l) {
  h.write_str(l.name.resolve().view());
}

// The native function `label`.
const NativeFuncData& label_function();

}  // namespace morvane::library
