// The plugin runtime below documents: its pool under threads, its caches (counted), the
// cancellation flag, and the bounds of the protocol. The fixtures directory comes from
// MORVANE_PLUGIN_FIXTURES (tests/fixtures.cmake builds it).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../src/runtime.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/plugin/plugin.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "watched_new.hpp"

namespace morvane::library {
namespace {

// Reads the file byte for byte. An unset variable gives empty bytes, and so does a file that
// cannot be opened, since the stream then yields nothing; the failure shows only later, when a
// test asserts that the module loaded.
Bytes fixture(const std::string& name) {
  const char* dir = std::getenv("MORVANE_PLUGIN_FIXTURES");
  if (dir == nullptr) return {};
  std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
  return Bytes::from(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Nothing on the way is checked, so `name` must be bound in the module to a plugin function. The
// result is reached through `m`: keep the module alive while using it.
const PluginFuncRepr& function(const Module& m, std::string_view name) {
  const Binding* b = module_scope(m).get(name);
  const Func* f = b->value.get_if<Func>();
  return *f->plugin();
}

class PluginRuntime : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so without fixtures the tests report
  // as skipped rather than failed.
  void SetUp() override {
    if (std::getenv("MORVANE_PLUGIN_FIXTURES") == nullptr) GTEST_SKIP() << "no fixtures";
  }
};

TEST_F(PluginRuntime, SameBytesShareOneCompiledModuleAndPool) {
  const Bytes bytes = fixture("plugins.wasm");
  const auto before = plugin_counters();
  auto a = plugin_rt::load_module(bytes);
  // The bytes are copied into a new string, so sharing has to come from equal content and not from
  // a shared buffer.
  auto b = plugin_rt::load_module(Bytes::from(std::string(bytes.view())));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->inner, b->inner);
  // The counters are compared as differences because earlier tests in the same process may have
  // moved them. For the same reason zero compilations is also right here: the module may be cached
  // already.
  EXPECT_LE(plugin_counters().modules_compiled - before.modules_compiled, 1U);
}

TEST_F(PluginRuntime, RepeatedCallRunsOnceAndFailuresAreCached) {
  auto m = plugin_rt::load_module(fixture("plugins.wasm"));
  ASSERT_TRUE(m);
  const auto& echo = function(*m, "echo");
  const auto& fail = function(*m, "fail");
  const auto before = plugin_counters();
  for (int i = 0; i < 3; ++i) {
    auto r = echo.call({Bytes::from("once only")}, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->view(), "once only");
    auto f = fail.call({Bytes::from("z")}, nullptr);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().view(), "plugin errored with: no luck with z");
  }
  // Six calls, two runs: one for `echo` and one for `fail`, the rest answered from the cache. The
  // count is exact, so no other test in the process may call these functions with the same
  // arguments.
  EXPECT_EQ(plugin_counters().calls_run - before.calls_run, 2U);
}

TEST_F(PluginRuntime, EightThreadsEachGetTheirOwnResultFromAtMostEightInstances) {
  auto m = plugin_rt::load_module(fixture("plugins.wasm"));
  ASSERT_TRUE(m);
  const auto& concat = function(*m, "concat");
  const auto before = plugin_counters();
  std::atomic<int> wrong{0};
  // All start together, so that their calls overlap rather than follow each other.
  std::latch go(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and stays valid because the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int i = 0; i < 50; ++i) {
        // Thread and call number make every argument pair distinct, so no call can be answered
        // from the cache and each one needs an instance.
        const std::string a = "thread " + std::to_string(t);
        const std::string b = " call " + std::to_string(i);
        auto r = concat.call({Bytes::from(a), Bytes::from(b)}, nullptr);
        if (!r || r->view() != a + b) wrong.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // 8 threads times 50 calls, all of them run.
  EXPECT_EQ(plugin_counters().calls_run - before.calls_run, 400U);
  // An upper bound only: fewer are made when calls do not overlap or when the pool already holds
  // idle instances.
  EXPECT_LE(plugin_counters().instances_created - before.instances_created, 8U);
}

TEST_F(PluginRuntime, EndlessLoopStopsOnceTheFlagIsSet) {
  auto m = plugin_rt::load_module(fixture("plugins.wasm"));
  ASSERT_TRUE(m);
  std::atomic<bool> cancel{false};
  // The call below blocks this thread, so the flag has to be set from another one; the delay lets
  // the plugin get into its loop first.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.store(true);
  });
  auto r = function(*m, "forever").call({}, &cancel);
  // Joined before the assertion: a failing ASSERT returns at once, and destroying a thread that is
  // still joinable ends the process.
  setter.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().view(), "plugin panicked: execution was cancelled");
  // Not cached: with the flag clear the plugin runs again (and is stopped again).
  const auto before = plugin_counters();
  auto again = function(*m, "forever").call({}, &cancel);
  EXPECT_FALSE(again);
  EXPECT_EQ(plugin_counters().calls_run - before.calls_run, 1U);
}

TEST_F(PluginRuntime, FailedCallDropsItsInstanceAndThePluginStaysUsable) {
  auto m = plugin_rt::load_module(fixture("protocol.wasm"));
  ASSERT_TRUE(m);
  EXPECT_FALSE(function(*m, "unreachable").call({}, nullptr));
  // Taken after the failing call, so that only what the next call creates is counted: at most one
  // instance, in place of the dropped one.
  const auto before = plugin_counters();
  auto r = function(*m, "sends_twice").call({}, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->view(), "second");
  EXPECT_LE(plugin_counters().instances_created - before.instances_created, 1U);
}

// A result length of 0xFFFFFFFF fails on its range before any output buffer is made.
TEST_F(PluginRuntime, AHugeResultLengthFailsWithoutAllocatingIt) {
  auto m = plugin_rt::load_module(fixture("protocol.wasm"));
  ASSERT_TRUE(m);
  const auto& huge = function(*m, "read_huge");
  const auto before = plugin_counters();
  // Watching starts after the module is loaded and stops right after the call, so that neither
  // loading nor the assertions add to the figure.
  if (!watch_allocations(true)) GTEST_SKIP() << "the sanitizer's allocator is not watched";
  auto r = huge.call({}, nullptr);
  watch_allocations(false);
  const std::size_t largest = largest_allocation();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().view(),
            "plugin tried to read out of bounds: pointer 0x0 is out of bounds for read of "
            "length 4294967295");
  // The plugin did run, so the error comes from the call itself and not from a cached failure.
  EXPECT_EQ(plugin_counters().calls_run - before.calls_run, 1U);
  // The bound is 1 MiB, far above what the call needs and far below the 4 GiB that the plugin
  // names.
  EXPECT_LT(largest, std::size_t{1} << 20);
}

// Files of the project by path, for `plugin` given a path.
class FilesWorld final : public World {
 public:
  // Keyed by the raw file id, so entries must be added under the id that `project_file` gives for
  // the path.
  std::map<std::uint16_t, Bytes> files;
  FileResult<Bytes> file(syntax::FileId id) const override {
    if (auto it = files.find(id.into_raw()); it != files.end()) return it->second;
    return std::unexpected(FileError{FileError::NotFound{"/nowhere"}});
  }
};

// Interning gives equal paths the same id, which lets the world find a file by an id made
// elsewhere. The joined path is dereferenced unchecked, so `path` must be valid.
syntax::FileId project_file(std::string_view path) {
  return syntax::RootedPath(std::nullopt, *syntax::VirtualPath().join(path)).intern().value();
}

TEST_F(PluginRuntime, APathAndItsBytesShareOneModuleAndOnePool) {
  FilesWorld world;
  const Bytes bytes = fixture("plugins.wasm");
  world.files[project_file("/plugins.wasm").into_raw()] = bytes;
  Traced traced;
  Sink sink;
  EmptyIntrospector introspector;
  Engine engine(memo::Tracked<World>(world), nullptr, memo::Tracked<Introspector>(introspector),
                memo::Tracked<Traced>(traced), memo::TrackedMut<Sink>(sink), Route());
  // The call is placed in a file at the project root, so the relative "plugins.wasm" below
  // resolves to "/plugins.wasm".
  const Span span = Span::from_range(project_file("/main.mrv"), 1, 2);
  const auto load = [&](Value source) {
    Args args(span, {Arg{span, std::nullopt, std::move(source), span}});
    return plugin_function().call(engine, args);
  };
  const auto before = plugin_counters();
  auto by_path = load(Value(Str{"plugins.wasm"}));
  auto by_bytes = load(Value(Bytes::from(std::string(bytes.view()))));
  ASSERT_TRUE(by_path && by_bytes);
  const Module* a = by_path->get_if<Module>();
  const Module* b = by_bytes->get_if<Module>();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->inner, b->inner);
  EXPECT_LE(plugin_counters().modules_compiled - before.modules_compiled, 1U);
  // A call through the path's plugin leaves its instance in the pool; the bytes' plugin
  // takes that one rather than making its own.
  ASSERT_TRUE(function(*a, "echo").call({Bytes::from("by path, shared pool")}, nullptr));
  const auto between = plugin_counters();
  // The argument differs from the call before; with the same one the cache could answer and the
  // pool would not be asked.
  ASSERT_TRUE(function(*b, "echo").call({Bytes::from("by bytes, shared pool")}, nullptr));
  const auto after = plugin_counters();
  EXPECT_EQ(after.calls_run - between.calls_run, 1U);
  EXPECT_EQ(after.instances_created - between.instances_created, 0U);
}

}  // namespace
}  // namespace morvane::library
