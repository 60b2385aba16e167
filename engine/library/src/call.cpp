/*
 * Applies function values to argument lists: the public entry points build or pass on an `Args`
 * and end in `call_with`. That function unwraps stored arguments, then picks the native, element,
 * plugin or closure route from what the innermost function holds. Closures run through function
 * pointers that `set_routines` fills in; while neither evaluator slot is set, calling one gives an
 * error instead. Native, element and plugin results go through `finished`, which turns left-over
 * arguments into an error, while a closure's evaluator takes the whole list over.
 */
#include "morvane/library/foundations/call.hpp"

#include <atomic>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::library {

namespace {

// Null means that no routine is registered. Each slot is atomic by itself, not together with the
// others, so a reader that overlaps with `set_routines` can see new values in some slots and old
// ones in others.
std::atomic<decltype(Routines::rules)> g_rules{nullptr};
std::atomic<decltype(Routines::eval_string)> g_eval_string{nullptr};
std::atomic<decltype(Routines::eval_closure)> g_eval_closure{nullptr};
std::atomic<decltype(Routines::eval_closure_uncached)> g_eval_closure_uncached{nullptr};
std::atomic<decltype(Routines::html_module)> g_html_module{nullptr};
std::atomic<decltype(Routines::realize)> g_realize{nullptr};
std::atomic<decltype(Routines::html_mathml_body)> g_html_mathml_body{nullptr};
std::atomic<decltype(Routines::html_span_filled)> g_html_span_filled{nullptr};
// Held as a plain function pointer: the routine's own type names frame types that are not
// complete here, which std::atomic needs. A cast back to its type is exact.
using AnyRoutine = void (*)();
std::atomic<AnyRoutine> g_layout_frame{nullptr};

Diagnostics error_at(Span span, std::string_view message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

// The call's own error comes first; left-over arguments are reported only when the call succeeded.
// `args` must therefore be the same list the callee took its arguments from, not a copy made
// before the call.
template <class T>
SourceResult<Value> finished(SourceResult<T> r, const Args& args) {
  if (!r) return std::unexpected(std::move(r.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  if constexpr (std::is_same_v<T, Value>) {
    // Every native call returns through here: its result is passed on as it is.
    return r;
  } else {
    return Value(std::move(*r));
  }
}

// A plugin function's call. Most pass a few buffers and nothing else: those are moved out
// of the list where they stand, as `all` would take them, without a list of their own.
SourceResult<Value> call_plugin(Engine& engine, const PluginFuncRepr& plugin, Args& args) {
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  constexpr std::size_t kInline = 4;
  const auto& items = args.items();
  // The short path needs a list of at most four items that nobody else holds, all unnamed and all
  // bytes. An empty list qualifies too and calls the plugin with no buffers. Three plain buffers
  // stay in the array; five, or two with one of them named, go through `all`.
  const bool plain =
      items.size() <= kInline && items.is_unique() && std::ranges::all_of(items, [](const Arg& a) {
        return !a.name && a.value.kind() == Value::Kind::Bytes;
      });
  StrResult<Bytes> r;
  if (plain) {
    std::array<Bytes, kInline> buffers;
    const std::size_t n = items.size();
    auto& list = args.items_mut().make_mut();
    // The dereference relies on the kind check in `plain`: each item is known to hold `Bytes`
    // here.
    for (std::size_t i = 0; i < n; ++i)
      buffers[i] = std::move(*std::get_if<Bytes>(&list[i].value.repr_mut()));
    // The moved-from items must go, or `finished` would take them for arguments that the plugin
    // did not use.
    list.clear();
    r = plugin.call(std::span<const Bytes>(buffers.data(), n), cancel);
  } else {
    auto buffers = all<Bytes>(args);
    if (!buffers) return std::unexpected(std::move(buffers.error()));
    r = plugin.call(std::span<const Bytes>(*buffers), cancel);
  }
  // A plugin's failure is bare text without a position, so it is placed at the span of the
  // argument list.
  if (!r) return std::unexpected(error_at(args.span(), r.error().view()));
  return finished(SourceResult<Bytes>(std::move(*r)), args);
}

}  // namespace

// The release stores pair with the acquire loads in `routines` and `call_with`: a thread that sees
// a pointer also sees what was written before it was registered. A slot left null in `r` clears
// whatever was registered there.
void set_routines(Routines r) {
  g_rules.store(r.rules, std::memory_order_release);
  g_eval_string.store(r.eval_string, std::memory_order_release);
  g_eval_closure.store(r.eval_closure, std::memory_order_release);
  g_eval_closure_uncached.store(r.eval_closure_uncached, std::memory_order_release);
  g_realize.store(r.realize, std::memory_order_release);
  g_html_module.store(r.html_module, std::memory_order_release);
  g_html_mathml_body.store(r.html_mathml_body, std::memory_order_release);
  g_html_span_filled.store(r.html_span_filled, std::memory_order_release);
  g_layout_frame.store(reinterpret_cast<AnyRoutine>(r.layout_frame), std::memory_order_release);
}

Routines routines() {
  constexpr auto acquire = std::memory_order_acquire;
  return Routines{.rules = g_rules.load(acquire),
                  .eval_string = g_eval_string.load(acquire),
                  .eval_closure = g_eval_closure.load(acquire),
                  .realize = g_realize.load(acquire),
                  .html_module = g_html_module.load(acquire),
                  .html_mathml_body = g_html_mathml_body.load(acquire),
                  .html_span_filled = g_html_span_filled.load(acquire),
                  .layout_frame = reinterpret_cast<decltype(Routines::layout_frame)>(
                      g_layout_frame.load(acquire)),
                  .eval_closure_uncached = g_eval_closure_uncached.load(acquire)};
}

// `context` is declared first because `tracked` is built from it. Both are made on first use, and
// callers share the one object, so the returned reference does not depend on any caller's
// lifetime.
const memo::Tracked<Context>& empty_context() {
  static const Context context;
  static const memo::Tracked<Context> tracked(context);
  return tracked;
}

// For callers that have no context at hand; a contextual native function then gets the empty one.
SourceResult<Value> call_impl(Engine& engine, const Func& f, Args args) {
  return call_impl(engine, empty_context(), f, std::move(args));
}

namespace {

SourceResult<Value> call_with(Engine& engine, const memo::Tracked<Context>& context, const Func& f,
                              Args args, bool cached) {
  // A chain of `with` applications is flattened in a loop: stored arguments go in front,
  // innermost application first, so a long chain cannot exhaust the stack.
  const Func* target = &f;
  // Outermost application first. The pointers lead into `f`, which outlives this call, so no level
  // is copied.
  std::vector<const Func*> applied;
  while (target->with()) {
    applied.push_back(target);
    target = &target->with()->func;
  }
  // The outermost and the innermost call are timed; the levels between add nothing of
  // their own but stored arguments.
  const timing::TimingScope outer("func call", f.span);
  // Optional, so that a plain call opens a single scope. Being declared after `outer`, it also
  // ends before it.
  std::optional<timing::TimingScope> inner;
  if (!applied.empty()) inner.emplace(timing::StaticName("func call"), target->span);
  if (!applied.empty()) {
    std::size_t total = args.items().size();
    for (const Func* level : applied) {
      const std::size_t n = level->with()->args.items().size();
      // The sum sticks at the largest value instead of wrapping round to a small one.
      total = n > std::numeric_limits<std::size_t>::max() - total
                  ? std::numeric_limits<std::size_t>::max()
                  : total + n;
    }
    std::vector<Arg> items;
    // The reservation is capped at 2^24 (16,777,216) items, so a huge total does not demand its
    // memory up front; the vector still grows past that if the items are really there.
    items.reserve(std::min(total, std::size_t{1} << 24));
    // Walking backwards puts the innermost arguments first. If `g` is applied to 1, that result to
    // 2, and the whole is called with 3, `applied` holds the level with 2, then the level with 1,
    // and the items come out as 1, 2, 3.
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
      for (const Arg& a : (*it)->with()->args.items()) items.push_back(a);
    }
    // Items may be moved only out of a list that has no other holder; a shared one is copied so
    // that the others keep their values.
    if (args.items().is_unique()) {
      for (Arg& a : args.items_mut().make_mut()) items.push_back(std::move(a));
    } else {
      for (const Arg& a : args.items()) items.push_back(a);
    }
    // Errors are reported at this span, so a detached one gives way to the span of the innermost
    // function.
    Span span = args.span();
    if (span.is_detached()) span = target->span;
    args = Args(span, std::move(items));
  }
  if (target->native() != nullptr) {
    // A contextual entry is preferred when there is one, and only that form receives `context`.
    // The callee works on `args` itself, which lets `finished` see what it left behind.
    auto r = target->native()->contextual != nullptr
                 ? target->native()->contextual(engine, context, args)
                 : target->native()->call(engine, args);
    return finished(std::move(r), args);
  }
  if (target->element() != nullptr) {
    auto r = target->element()->construct(engine, args);
    return finished(std::move(r), args);
  }
  if (target->plugin()) return call_plugin(engine, *target->plugin(), args);
  auto eval_closure = g_eval_closure.load(std::memory_order_acquire);
  if (!cached) {
    // An evaluator without the uncached slot still calls through its cache.
    if (const auto direct = g_eval_closure_uncached.load(std::memory_order_acquire))
      eval_closure = direct;
  }
  // Covers both a function of none of the known kinds and a closure for which no evaluator is
  // registered.
  if (!target->closure() || eval_closure == nullptr)
    return std::unexpected(error_at(args.span(), "cannot call this function here"));
  // The list is moved away here, so `finished` cannot check it afterwards.
  return eval_closure(engine, context, *target, *target->closure(), std::move(args));
}

}  // namespace

SourceResult<Value> call_impl(Engine& engine, const memo::Tracked<Context>& context, const Func& f,
                              Args args) {
  return call_with(engine, context, f, std::move(args), true);
}

// The difference from `call_impl` matters for closures only; native, element and plugin functions
// take the same route either way.
SourceResult<Value> call_uncached(Engine& engine, const memo::Tracked<Context>& context,
                                  const Func& f, Args args) {
  return call_with(engine, context, f, std::move(args), false);
}

// The arguments carry no place of their own, so each one, and the list, gets the function's span.
// All are passed as positional.
SourceResult<Value> func_call(Engine& engine, const Func& f, std::vector<CallArg> args) {
  std::vector<Arg> items;
  items.reserve(args.size());
  for (auto& a : args) items.push_back(Arg{f.span, std::nullopt, std::move(a.value), f.span});
  return call_impl(engine, f, Args(f.span, std::move(items)));
}

// Unlike `func_call`, the caller names the span, so errors can point to the place that caused the
// call.
SourceResult<Value> call_func(Engine& engine, const Func& f, std::vector<Value> args, Span span) {
  std::vector<Arg> items;
  items.reserve(args.size());
  for (auto& v : args) items.push_back(Arg{span, std::nullopt, std::move(v), span});
  return call_impl(engine, f, Args(span, std::move(items)));
}

}  // namespace morvane::library
