// Plugins: 10,000 calls of the echo plugin with distinct 1 KiB arguments from one document,
// against the same calls made directly through the interpreter (a store, the protocol's two
// host functions and nothing else), same run; and a recompile of the unchanged document
// against its first compile. A third document makes the direct calls through a native
// function of the same shape (no cache, no pool): what it costs beyond the direct calls is
// the evaluator's call alone, and what the plugin document costs beyond it is the plugin's
// protocol, cache and pool. A fourth puts the least memoisation any host needs (the key,
// one lookup, the result kept) in front of the direct call: the floor of the calls' share.
// Prints one line per budget:
//   10,000 plugin calls from a document / direct: 1.40x (median of 5 runs)
//   recompile of the plugin document / first: 0.000100x (median of 5 runs)
// Each round compiles a new document whose arguments are new, so its first compile is a
// miss of every call; the recompile must run no call at all (counted). Layout is not part
// of what is measured. The plugin is the test fixture, built here with clang-14 for wasm32.
//   morvane_plugin_bench [RUNS]   (scripts/bench runs 9: the ratio sits near its bound)

#include <unistd.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <xxhash.h>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/plugin/plugin.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/wasm/wasm.hpp"

#ifndef QUARNEL_SOURCE_DIR
#define QUARNEL_SOURCE_DIR "."
#endif

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::median;

constexpr int kCalls = 10'000;
constexpr int kPad = 1016;  // and eight digits: 1 KiB

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The C plugins built for wasm32 into a temporary folder; empty when clang-14 or lld fail.
std::string build_plugins() {
  char dir[] = "/tmp/morvane-plugin-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string out = std::string(dir) + "/plugins.wasm";
  const std::string cmd = "clang-14 --target=wasm32 -O2 -nostdlib -Wl,--no-entry -o " + out +
                          " " QUARNEL_SOURCE_DIR "/engine/library/plugin/tests/c/plugins.c";
  const bool built = std::system(cmd.c_str()) == 0;
  std::ifstream in(out, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove_all(dir);
  return built ? bytes : std::string();
}

// The `k`th argument of the round starting at `base`: as the document builds it.
std::string argument(int base, int k) { return std::string(kPad, 'x') + std::to_string(base + k); }

// What a document does with each argument.
enum class Calls {
  None,    // builds the same arguments and takes their length: evaluation without calls
  Direct,  // calls a native function making the direct call
  Memo,    // calls a native function making the direct call through the least cache
  Plugin,  // calls the plugin
};

// The document of one round.
std::string document(int base, Calls calls) {
  const std::string arg = "bytes(pad + str(" + std::to_string(base) + " + i))";
  const bool floor = calls == Calls::None;
  const char* callee = calls == Calls::Direct ? "sys.inputs.direct"
                       : calls == Calls::Memo ? "sys.inputs.memo"
                                              : "plugin(\"plugins.wasm\")";
  return "#{\n"
         "  let p = " +
         std::string(callee) +
         "\n"
         "  let pad = \"x\" * " +
         std::to_string(kPad) +
         "\n"
         "  let total = 0\n"
         "  for i in range(" +
         std::to_string(kCalls) + ") {\n    total += " + (floor ? arg : "p.echo(" + arg + ")") +
         ".len()\n"
         "  }\n"
         "  total\n"
         "}\n";
}

// The interpreter's side: the echo export called with each argument, its result read
// back, as a host embedding the interpreter would do it without a document.
struct Direct {
  std::shared_ptr<const wasm::Module> module;
  wasm::Linker linker;
  std::unique_ptr<wasm::Store> store;
  wasm::FuncInst* echo = nullptr;
};

struct DirectCall {
  std::string_view arg;
  std::string out;
};

bool make_direct(Direct& d, const std::string& bytes) {
  auto module = wasm::Engine().compile(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!module) return false;
  d.module = *module;
  using wasm::ValType;
  d.linker.define_host(
      "morvane_env", "wasm_minimal_protocol_write_args_to_buffer",
      wasm::FuncType{{ValType::I32}, {}},
      [](wasm::Caller& c, std::span<const wasm::Value> p,
         std::span<wasm::Value>) -> std::expected<void, std::string> {
        auto& call = *std::any_cast<DirectCall>(&c.data());
        const std::string_view a = call.arg;
        if (!c.memory()->write(
                static_cast<std::uint32_t>(p[0].bits),
                std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size())))
          return std::unexpected(std::string("out of bounds"));
        return {};
      });
  d.linker.define_host(
      "morvane_env", "wasm_minimal_protocol_send_result_to_host",
      wasm::FuncType{{ValType::I32, ValType::I32}, {}},
      [](wasm::Caller& c, std::span<const wasm::Value> p,
         std::span<wasm::Value>) -> std::expected<void, std::string> {
        auto& call = *std::any_cast<DirectCall>(&c.data());
        call.out.resize(static_cast<std::uint32_t>(p[1].bits));
        if (!c.memory()->read(
                static_cast<std::uint32_t>(p[0].bits),
                std::span(reinterpret_cast<std::uint8_t*>(call.out.data()), call.out.size())))
          return std::unexpected(std::string("out of bounds"));
        return {};
      });
  d.store = std::make_unique<wasm::Store>(std::any(DirectCall{}));
  auto inst = d.store->instantiate(d.module, d.linker);
  if (!inst) return false;
  d.echo = (*inst)->func("echo");
  return d.echo != nullptr;
}

// One direct call: the bytes read back, or nothing on a failure.
bool call_direct(Direct& d, std::string_view arg) {
  auto& call = *std::any_cast<DirectCall>(&d.store->data());
  call.arg = arg;
  const wasm::Value len = wasm::Value::i32(static_cast<std::int32_t>(arg.size()));
  auto r = d.store->call(*d.echo, std::span(&len, 1));
  return r && !r->empty() && (*r)[0].as_i32() == 0;
}

// The direct calls of one round: the total length read back, or -1 on a failure.
long long run_direct(Direct& d, int base) {
  long long total = 0;
  auto& call = *std::any_cast<DirectCall>(&d.store->data());
  for (int k = 0; k < kCalls; ++k) {
    const std::string arg = argument(base, k);
    if (!call_direct(d, arg) || call.out != arg) return -1;
    total += static_cast<long long>(call.out.size());
  }
  return total;
}

// The native function `echo` of the direct document: the same call as `run_direct`'s, its
// result made a value as the plugin's is.
Direct* g_direct = nullptr;

// The one argument of either native `echo`.
library::SourceResult<library::Bytes> echo_argument(library::Args& args) {
  auto data = library::expect<library::Bytes>(args, "data");
  if (!data) return std::unexpected(std::move(data.error()));
  if (auto done = library::finish(args); !done) return std::unexpected(std::move(done.error()));
  return std::move(*data);
}

// The direct call on `arg`, its result as bytes.
library::SourceResult<library::Bytes> direct_result(const library::Args& args,
                                                    std::string_view arg) {
  if (!call_direct(*g_direct, arg))
    return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
        args.span(), utils::SharedString("the direct call failed"))}));
  return library::Bytes::from(std::any_cast<DirectCall>(&g_direct->store->data())->out);
}

library::SourceResult<library::Value> direct_echo(library::Engine&, library::Args& args) {
  auto data = echo_argument(args);
  if (!data) return std::unexpected(std::move(data.error()));
  auto out = direct_result(args, data->view());
  if (!out) return std::unexpected(std::move(out.error()));
  return library::Value(std::move(*out));
}

// The native function `echo` of the memoising document: the direct call behind the least
// any memoised call needs, the arguments' key (XXH3 of the buffer), one lookup, and on a
// miss the result kept for the next equal call. What the plugin costs beyond it is what
// its own protocol, cache and pool add to that.
library::SourceResult<library::Value> memo_echo(library::Engine&, library::Args& args) {
  using ResultCache = memo::Cache<library::Bytes>;
  static ResultCache& cache = ResultCache::make();
  auto data = echo_argument(args);
  if (!data) return std::unexpected(std::move(data.error()));
  const std::string_view v = data->view();
  const XXH128_hash_t h = XXH3_128bits(v.data(), v.size());
  const utils::Hash128 key{h.low64, h.high64};
  if (const auto found = cache.lookup(key); found.size() > 0) {
    found[0]->touch();
    return library::Value(found[0]->result);
  }
  auto out = direct_result(args, v);
  if (!out) return std::unexpected(std::move(out.error()));
  cache.insert(key, std::make_shared<ResultCache::Entry>(*out));
  return library::Value(std::move(*out));
}

library::CastInfo bytes_info() { return library::CastInfo::of(library::Value::Kind::Bytes); }

const library::ParamInfo direct_params[] = {
    library::ParamInfo{"data", "The argument.", &bytes_info, nullptr, true, false, false, true},
};

const library::NativeFuncData direct_rec{"echo",
                                         "Echo",
                                         "The direct call.",
                                         {},
                                         std::span<const library::ParamInfo>(direct_params),
                                         &bytes_info,
                                         direct_echo};
const library::NativeFuncData memo_rec{"echo",
                                       "Echo",
                                       "The direct call, memoised.",
                                       {},
                                       std::span<const library::ParamInfo>(direct_params),
                                       &bytes_info,
                                       memo_echo};

// A module of one function `echo`.
library::Value echo_module(const library::NativeFuncData& rec) {
  library::Scope scope;
  library::Func f;
  f.set_native(&rec);
  scope.define("echo", library::Value(std::move(f)));
  return library::Value(library::module_anonymous(std::move(scope)));
}

// The library with `sys.inputs.direct` and `sys.inputs.memo`: modules whose `echo` makes
// the direct call, plainly and memoised.
const library::Library& direct_library() {
  static const library::Library lib = [] {
    library::Dict inputs;
    inputs.make_mut().entries.insert("direct", echo_module(direct_rec));
    inputs.make_mut().entries.insert("memo", echo_module(memo_rec));
    return compile::library_builder().with_inputs(std::move(inputs)).build();
  }();
  return lib;
}

class PluginWorld final : public library::World {
 public:
  syntax::FileId main_id = bench::file_id("/main.mrv");
  syntax::FileId plugin_id = bench::file_id("/plugins.wasm");
  std::optional<syntax::Source> main_source;
  library::Bytes plugin_bytes;

  const library::Library& library() const override { return direct_library(); }
  syntax::FileId main() const override { return main_id; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    if (id == main_id && main_source) return *main_source;
    return std::unexpected(library::FileError{library::FileError::NotFound{}});
  }
  library::FileResult<library::Bytes> file(syntax::FileId id) const override {
    if (id == plugin_id) return plugin_bytes;
    return std::unexpected(library::FileError{library::FileError::NotFound{}});
  }
};

struct NoLayout {};

}  // namespace

// The compile driver needs an output; the document is made from the content unread.
template <>
struct morvane::library::Output<NoLayout> {
  static constexpr Target target = Target::Paged;
  static SourceResult<NoLayout> create(Engine&, const Content&, const StyleChain&) {
    return NoLayout{};
  }
  static const Introspector& introspector(const NoLayout&) {
    static const library::EmptyIntrospector none;
    return none;
  }
};

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string bytes = build_plugins();
  if (bytes.empty()) {
    std::fprintf(stderr, "the echo plugin did not build (clang-14 and lld)\n");
    return 2;
  }
  Direct direct;
  if (!make_direct(direct, bytes)) {
    std::fprintf(stderr, "the echo plugin did not load in the interpreter\n");
    return 2;
  }
  g_direct = &direct;
  PluginWorld world;
  world.plugin_bytes = library::Bytes::from(bytes);

  std::vector<double> directs;
  std::vector<double> floors;
  std::vector<double> natives;
  std::vector<double> memos;
  std::vector<double> firsts;
  std::vector<double> seconds;
  std::uint64_t first_calls = 0;
  std::uint64_t second_calls = 0;
  const long long expected = static_cast<long long>(kCalls) * (kPad + 8);
  // One compile of the world's document: its time and the plugin calls it ran.
  auto compile_once = [&](double& taken, std::uint64_t& calls) {
    const auto before = library::plugin_counters().calls_run;
    const auto start = Clock::now();
    auto r = compile::compile<NoLayout>(world);
    taken = seconds_since(start);
    calls = library::plugin_counters().calls_run - before;
    if (!r.output)
      std::fprintf(stderr, "compile failed: %s\n",
                   std::string(r.output.error()[0].message.view()).c_str());
    return r.output.has_value();
  };
  // Round 0 warms every side (the module's compile, the first instances) and is not kept.
  for (int round = 0; round <= runs; ++round) {
    const int base = 10'000'000 + round * kCalls;
    const auto start = Clock::now();
    const long long total = run_direct(direct, base);
    const double direct_time = seconds_since(start);
    if (total != expected) {
      std::fprintf(stderr, "the direct calls went wrong (%lld bytes)\n", total);
      return 2;
    }
    double floor_time = 0;
    double native_time = 0;
    double memo_time = 0;
    std::uint64_t floor_calls = 0;
    world.main_source.emplace(world.main_id, document(base, Calls::None));
    if (!compile_once(floor_time, floor_calls)) return 2;
    world.main_source.emplace(world.main_id, document(base, Calls::Direct));
    if (!compile_once(native_time, floor_calls)) return 2;
    world.main_source.emplace(world.main_id, document(base, Calls::Memo));
    if (!compile_once(memo_time, floor_calls)) return 2;
    world.main_source.emplace(world.main_id, document(base, Calls::Plugin));
    double taken[2];
    std::uint64_t calls[2];
    for (int i = 0; i < 2; ++i)
      if (!compile_once(taken[i], calls[i])) return 2;
    // As a host does between compiles: what the round before did not use is dropped. A
    // process that never evicts grows its heap by each round's stored results, and the
    // first touch of that memory (a page fault per 4 KiB) then costs more than the calls.
    memo::evict(1);
    if (round == 0) continue;
    directs.push_back(direct_time);
    floors.push_back(floor_time);
    natives.push_back(native_time);
    memos.push_back(memo_time);
    firsts.push_back(taken[0]);
    seconds.push_back(taken[1]);
    first_calls += calls[0];
    second_calls += calls[1];
  }
  const double d = median(directs);
  const double floor = median(floors);
  const double native = median(natives);
  const double memo = median(memos);
  const double first = median(firsts);
  const double second = median(seconds);
  std::printf(
      "10,000 echo calls of 1 KiB: direct %.2f ms, the document without them %.2f ms, "
      "the document %.2f ms\n",
      d * 1e3, floor * 1e3, first * 1e3);
  std::printf("plugin calls run: %llu by the first compiles, %llu by the recompiles\n",
              static_cast<unsigned long long>(first_calls),
              static_cast<unsigned long long>(second_calls));
  if (first_calls != static_cast<std::uint64_t>(kCalls) * runs || second_calls != 0) {
    std::fprintf(stderr, "the call cache did not hit or miss as it should\n");
    return 1;
  }
  // What the calls cost inside the document (protocol, memoisation, pool and the call
  // itself), against the same calls made directly; a figure, not the budget's ratio,
  // since it is the difference of two timings.
  std::printf("the calls' share of the document / direct: %.2fx\n", (first - floor) / d);
  // The evaluator's call of a function on a module, with the result made bytes, costs
  // the same whoever answers it; what the plugin adds beyond that is its own.
  std::printf(
      "the document calling directly through a native function: %.2f ms; per call: the "
      "evaluator's call %.2f us, the direct call %.2f us, the plugin's protocol, cache and "
      "pool %.2f us\n",
      native * 1e3, (native - floor - d) / kCalls * 1e6, d / kCalls * 1e6,
      (first - native) / kCalls * 1e6);
  std::printf("the plugin calls beyond the evaluator's call / direct: %.2fx\n",
              (first - native + d) / d);
  // The least a memoised call adds to the direct call, the same in any host: the key of
  // its buffer, a lookup and the result kept. With the evaluator's call it is the floor
  // of the calls' share.
  std::printf(
      "the document calling directly through a native function that memoises: %.2f ms; per "
      "call: the least memoisation %.2f us, the plugin beyond it %.2f us\n",
      memo * 1e3, (memo - native) / kCalls * 1e6, (first - memo) / kCalls * 1e6);
  std::printf(
      "the floor of the calls' share (the evaluator's call, the direct call, the "
      "least memoisation) / direct: %.2fx\n",
      (memo - floor) / d);
  std::printf(
      "10,000 plugin calls from a document / the document calling directly: %.2fx "
      "(median of %d runs)\n",
      first / (floor + d), runs);
  std::printf("recompile: first %.2f ms, second %.3f ms\n", first * 1e3, second * 1e3);
  std::printf("recompile of the plugin document / first: %.6fx (median of %d runs)\n",
              second / first, runs);
  return 0;
}
