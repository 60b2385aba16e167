#include "morvane/library/foundations/call.hpp"

#include <atomic>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

namespace {
std::atomic<FuncCaller> g_caller{nullptr};
}  // namespace

void set_func_caller(FuncCaller caller) { g_caller.store(caller, std::memory_order_release); }

SourceResult<Value> call_func(Engine& engine, const Func& f, std::vector<Value> args, Span span) {
  std::vector<Arg> items;
  items.reserve(args.size());
  for (auto& v : args) items.push_back(Arg{span, std::nullopt, std::move(v), span});
  // Applied arguments go in front of the call's own; nested `with`s are unwrapped in a
  // loop so a long chain cannot exhaust the stack.
  const Func* target = &f;
  std::vector<const Args*> applied;
  while (target->with) {
    applied.push_back(&target->with->args);
    target = &target->with->func;
  }
  if (!applied.empty()) {
    std::vector<Arg> all;
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
      for (const auto& a : (*it)->items()) all.push_back(a);
    }
    for (auto& a : items) all.push_back(std::move(a));
    items = std::move(all);
  }
  Args call_args(span, std::move(items));
  if (target->native != nullptr) {
    auto r = target->native->call(engine, call_args);
    if (!r) return r;
    if (auto done = finish(call_args); !done) return std::unexpected(std::move(done.error()));
    return r;
  }
  FuncCaller caller = g_caller.load(std::memory_order_acquire);
  if (caller == nullptr) {
    return std::unexpected(Diagnostics({SourceDiagnostic::error(span, SharedString("cannot call this function here"))}));
  }
  return caller(engine, *target, call_args);
}

}  // namespace morvane::library
