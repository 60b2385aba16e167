#pragma once
// Native method records of the layout types: a method takes its receiver ("self") by
// position, refuses anything left over, then computes.

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"

namespace morvane::library::layout_detail {

template <class T>
CastInfo info_of() {
  return Cast<T>::info();
}

template <class T>
constexpr ParamInfo positional_param(const char* name) {
  return ParamInfo{name, "", &info_of<T>, nullptr, true, false, false, true};
}

// Reads the one positional argument `name` as T, refuses the rest, then calls `fn`.
template <class T, auto Fn>
SourceResult<Value> call_one(Args& args, std::string_view name) {
  auto arg = expect<T>(args, name);
  if (!arg) return std::unexpected(std::move(arg.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Fn(*arg, args.span());
}

inline Value func_value(const NativeFuncData& data) {
  Func f;
  f.set_native(&data);
  return Value(std::move(f));
}

}  // namespace morvane::library::layout_detail
