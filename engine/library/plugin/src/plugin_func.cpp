// The functions a plugin exports, their memoised calls and transitions, and
// `plugin.transition`.

#include <algorithm>
#include <cstdint>
#include <span>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/timing/timing.hpp"
#include "buffer_hash.hpp"
#include "runtime.hpp"

namespace morvane::library::plugin_rt {

namespace {

// Must equal the prefix `PluginInstance::call` puts before a trap's message plus the store's text
// for a cancelled run. If either wording changes, `keep` no longer recognises the case and
// cancelled runs enter the cache.
constexpr std::string_view kCancelled = "plugin panicked: execution was cancelled";

// One exported function of one plugin, reached by its index in the sorted names. Calls and
// transitions share the key scheme but have separate caches, since the same key stands for bytes
// in one and a module in the other.
class PluginFunc final : public PluginFuncRepr {
 public:
  // The prefix covers the module, the state and the name. `get` on a plugin and `get` on one
  // derived from it thus have different keys although they share the compiled module.
  PluginFunc(std::shared_ptr<Plugin> plugin, std::size_t index)
      : plugin_(std::move(plugin)), index_(index) {
    module_hash = plugin_->base->bytes.content_hash();
    state = plugin_->state_hash;
    name = SharedString(plugin_->base->func_names[index]);
    utils::StableHasher h;
    h.write_u128(module_hash);
    h.write_u128(state);
    h.write_str(name.view());
    key_prefix_ = h.finish128();
  }

  using PluginFuncRepr::call;
  StrResult<Bytes> call(std::span<const Bytes> args,
                        const std::atomic<bool>* cancel) const override;
  // Not part of the base interface: `transition_call` casts to this class to reach it.
  StrResult<Module> transition(std::span<const Bytes> args, const std::atomic<bool>* cancel) const;

 private:
  // The function, then each buffer by its content: equal calls meet in the cache. The
  // parts are hashed once more together, a few dozen bytes, rather than fed one by one
  // through a hasher's state.
  utils::Hash128 key(std::span<const Bytes> args) const {
    // Most calls pass one buffer: its hash is put over the function's, with no second
    // hash of the parts. The two halves are the buffer's own, so unequal buffers still
    // give unequal keys, and the function's part keeps other functions' calls apart.
    if (args.size() == 1) {
      const utils::Hash128 h = buffer_hash(args[0].view());
      return {h.lo ^ key_prefix_.lo, h.hi ^ key_prefix_.hi};
    }
    // Up to eight buffers fit in the local array, 3 + 16 = 19 words; a ninth needs 21 and moves
    // the words to the heap.
    constexpr std::size_t kInline = 8;
    std::uint64_t inline_words[3 + 2 * kInline];
    std::vector<std::uint64_t> more;
    // Two buffers make 7 words, 56 bytes: the two halves of the prefix, the count, then two halves
    // for each buffer. No buffers leave just the first three.
    const std::size_t n = 3 + 2 * args.size();
    if (args.size() > kInline) more.resize(n);
    std::uint64_t* words = args.size() > kInline ? more.data() : inline_words;
    words[0] = key_prefix_.lo;
    words[1] = key_prefix_.hi;
    words[2] = args.size();
    for (std::size_t i = 0; i < args.size(); ++i) {
      const utils::Hash128 h = buffer_hash(args[i].view());
      words[3 + 2 * i] = h.lo;
      words[4 + 2 * i] = h.hi;
    }
    return buffer_hash(std::string_view(reinterpret_cast<const char*>(words), n * sizeof *words));
  }

  // Shared, so the plugin with its pool and base lives as long as some function value refers to
  // it.
  std::shared_ptr<Plugin> plugin_;
  std::size_t index_;
  utils::Hash128 key_prefix_;  // of the module, its state and the function's name
};

// A cancelled run says nothing about the arguments, so it is the one failure not kept.
template <class R>
bool keep(const R& r) {
  return r || r.error().view() != kCancelled;
}

// Looks the key up and runs `body` only on a miss. What `body` returns must depend on nothing but
// what the key covers; the cancel flag is outside the key, which is why `keep` has to filter its
// effect.
template <class R, class Body>
R cached(memo::Cache<R>& cache, utils::Hash128 key, Body&& body) {
  const auto candidates = cache.lookup(key);
  if (candidates.size() > 0) {
    candidates[0]->touch();
    return candidates[0]->result;
  }
  R r = body();
  // Other errors are stored like results, so repeating a failing call returns the same message
  // without running the plugin while the entry is there.
  if (keep(r)) cache.insert(key, std::make_shared<typename memo::Cache<R>::Entry>(r));
  return r;
}

// One cache serves the functions of all plugins, kept apart by the key's prefix. An instance is
// acquired only on a miss.
StrResult<Bytes> PluginFunc::call(std::span<const Bytes> args,
                                  const std::atomic<bool>* cancel) const {
  const timing::TimingScope scope("call plugin");
  using CallCache = memo::Cache<StrResult<Bytes>>;
  static CallCache& cache = CallCache::make();
  return cached(cache, key(args), [&]() -> StrResult<Bytes> {
    auto instance = plugin_->acquire();
    if (!instance) return std::unexpected(std::move(instance.error()));
    auto r = (*instance)->call(index_, name.view(), args, cancel);
    // On failure the instance is destroyed with its pointer: a trap may have left its memory half
    // changed and its call state filled. The next caller gets another one. After a success the
    // memory is not reset, so what the function wrote there stays for later calls.
    if (r) plugin_->give_back(std::move(*instance));
    return r;
  });
}

// Runs the function once and wraps the memory it left in a new plugin on the same base, so nothing
// is compiled again.
StrResult<Module> PluginFunc::transition(std::span<const Bytes> args,
                                         const std::atomic<bool>* cancel) const {
  const timing::TimingScope scope("transition plugin");
  using TransitionCache = memo::Cache<StrResult<Module>>;
  static TransitionCache& cache = TransitionCache::make();
  return cached(cache, key(args), [&]() -> StrResult<Module> {
    // The new state is a hash over the old state and this call, so it stands for the whole chain
    // of transitions. Two `increment` transitions in a row give two different states, and `get` is
    // cached separately for each.
    utils::StableHasher h;
    h.write_u128(state);
    h.write_str(name.view());
    h.write_usize(args.size());
    for (const Bytes& b : args) h.write_u128(b.content_hash());
    const utils::Hash128 state_hash = h.finish128();

    // Taken from this plugin and not given back: it moves into the derived one below, so the
    // changed memory never returns to this pool.
    auto instance = plugin_->acquire();
    if (!instance) return std::unexpected(std::move(instance.error()));
    auto r = (*instance)->call(index_, name.view(), args, cancel);
    // The instance is dropped here, and no plugin is derived from a call that failed.
    if (!r) return std::unexpected(std::move(r.error()));
    counters().transitions_run.fetch_add(1, std::memory_order_relaxed);

    auto snapshot = std::make_shared<MemorySnapshot>();
    {
      const timing::TimingScope save("save snapshot");
      wasm::Memory* memory = (*instance)->memory();
      const auto bytes = memory->bytes();
      // Copies the whole linear memory, 131072 bytes for two pages, since later instances of the
      // derived plugin are rebuilt from it.
      snapshot->bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      snapshot->pages = memory->pages();
    }
    auto derived = std::make_shared<Plugin>();
    derived->snapshot = std::move(snapshot);
    derived->state_hash = state_hash;
    derived->base = plugin_->base;
    // This instance already holds the new memory, so the first call on the derived plugin needs no
    // restore. No lock is taken because no other thread can see `derived` yet.
    derived->pool.push_back(std::move(*instance));
    return into_module(std::move(derived));
  });
}

// A null flag means the run is never cancelled.
const std::atomic<bool>* cancellation(const Engine& engine) {
  return engine.world.untracked().cancellation();
}

// Takes the function first, then the remaining positional arguments as buffers, and lets `finish`
// reject what is left before the plugin runs.
SourceResult<Value> transition_call(Engine& engine, Args& args) {
  auto first = args_detail::take_positional(args);
  if (!first) return std::unexpected(Diagnostics({args.missing_argument("func")}));
  auto func = func_from_value(first->value);
  if (!func) return std::unexpected(args_detail::cast_failure(*first, std::move(func.error())));
  // Gives null both for a function with no plugin behind it and for another kind of
  // `PluginFuncRepr`, so one check covers the two.
  const auto* plugin_func = dynamic_cast<const PluginFunc*>(func->plugin());
  if (!plugin_func)
    return std::unexpected(
        args_detail::cast_failure(*first, HintedString("expected plugin function")));
  auto buffers = all<Bytes>(args);
  if (!buffers) return std::unexpected(std::move(buffers.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto module = plugin_func->transition(*buffers, cancellation(engine));
  if (!module)
    return std::unexpected(Diagnostics({SourceDiagnostic::error(args.span(), module.error())}));
  return Value(std::move(*module));
}

using K = Value::Kind;
CastInfo func_info() { return CastInfo::of(K::Func); }
CastInfo bytes_info() { return CastInfo::of(K::Bytes); }
CastInfo module_info() { return CastInfo::of(K::Module); }

const ParamInfo transition_params[] = {
    ParamInfo{"func", "The plugin function to call.", &func_info, nullptr, true, false, false,
              true},
    ParamInfo{"arguments", "The byte buffers to call the function with.", &bytes_info, nullptr,
              true, false, true, false},
};

const NativeFuncData transition_rec{
    "transition",
    "Transition",
    "Calls a plugin function and returns a new plugin module whose instances start from the "
    "memory that call left behind; the bytes it returned are dropped. The plugin it started "
    "from is not changed. Only linear memory carries over, not globals or tables.",
    {},
    std::span<const ParamInfo>(transition_params),
    &module_info,
    transition_call};

}  // namespace

const NativeFuncData& transition_function() { return transition_rec; }

// Each function shares the one `plugin`, and with it the pool. The loop index is the function's
// index in each instance, so `func_names` must not change after this.
Module into_module(std::shared_ptr<Plugin> plugin) {
  const std::vector<std::string>& names = plugin->base->func_names;
  Scope scope;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Func f;
    f.set_plugin(std::make_shared<const PluginFunc>(plugin, i));
    scope.define(names[i], Value(std::move(f)));
  }
  return module_anonymous(std::move(scope));
}

}  // namespace morvane::library::plugin_rt
