/*
 * Creates, resolves and prints labels, which hold an interned name instead of a string of their
 * own; label_call is the native entry point and shares label_construct's check against empty
 * names.
 */
#include "morvane/library/foundations/label.hpp"

#include "foundations.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/syntax/lexer.hpp"
#include "natives.hpp"

namespace morvane::library {

StrResult<LabelValue> label_construct(std::string_view name) {
  if (name.empty()) return std::unexpected(SharedString("label name must not be empty"));
  return LabelValue{utils::PicoStr::intern(name)};
}

std::string label_resolve(LabelValue label) { return std::string(label.name.resolve().view()); }

std::string label_repr(LabelValue label) {
  const std::string name = label_resolve(label);
  // Angle brackets are used only for names the lexer accepts as a label literal; other names fall
  // back to the call form with a quoted string.
  if (syntax::is_valid_label_literal_id(name)) return "<" + std::string(name) + ">";
  return "label(" + repr_str(name) + ")";
}

const NativeFuncData& label_function() { return label_func; }

StrResult<LabelValue> label_call(Engine&, Str name) { return label_construct(name.text.view()); }

}  // namespace morvane::library
