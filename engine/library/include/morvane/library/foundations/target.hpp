#pragma once
// The kind of output a compilation produces. It is a style property (of the hidden
// target element), so it can differ within one compilation; `target()` reads it.

#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/context.hpp"

namespace morvane::library {

enum class Target : std::uint8_t { Paged = 0, Html = 1, Bundle = 2 };

// "paged", "html", "bundle".
std::string_view target_name(Target t);

// Exactly the three strings.
template <>
struct Cast<Target> {
  static Value into(Target t) { return Value(Str{SharedString(target_name(t))}); }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Str; }
  static HintedStrResult<Target> from(const Value& v);
  static CastInfo info();
};

inline void hash_value(utils::StableHasher& h, Target t) {
  h.write_usize(static_cast<std::uint64_t>(t));
}
// "Paged", "Html", "Bundle".
void debug_value(std::string& out, Target t);

// The innermost target set in `styles`, else paged. A stored value that is not a target
// is a defect of the engine: an internal error.
Target target_from_styles(const StyleChain& styles);

// `target()` in `context`: the target string, or the context error at the arguments.
SourceResult<Value> target_call(Engine& engine, const memo::Tracked<Context>& context, Args& args);
// The record of `target`.
const NativeFuncData& target_function();

}  // namespace morvane::library
