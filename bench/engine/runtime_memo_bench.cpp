// A hit of a memoised function that asked 100 questions of its world, against the floor
// of what any reuse must do: hash the key and ask the same 100 questions directly. The
// world's answers keep their content hash, as the engine's sources and buffers do.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/memo/memoize.hpp"

namespace bench_world {

// A world whose files are found by id, each with the content hash it keeps, as the
// engine's sources and byte buffers do.
struct File {
  std::string path;
  morvane::utils::Hash128 content;
  void hash(morvane::utils::StableHasher& h) const { h.write_u128(content); }
};

struct World {
  std::unordered_map<std::uint32_t, File> files;
  const File* file(std::uint32_t id) const {
    auto it = files.find(id);
    return it == files.end() ? nullptr : &it->second;
  }
};

World make_world() {
  World w;
  for (std::uint32_t id = 0; id < 400; ++id) {
    const std::string path = "/chapters/" + std::to_string(id) + ".mrv";
    w.files.emplace(id, File{path, morvane::utils::hash128(path)});
  }
  return w;
}

// The answer stands for its file by the content hash the file keeps; a missing file has
// a hash of its own.
struct Answer {
  const File* file;
  morvane::utils::Hash128 hash128() const {
    return file != nullptr ? file->content : morvane::utils::Hash128{1, 0};
  }
};

// An answer without a kept hash: hashed whenever it is checked.
struct PlainAnswer {
  const File* file;
  void hash(morvane::utils::StableHasher& h) const {
    if (file == nullptr) {
      h.write_u8(0);
    } else {
      h.write_u8(1);
      file->hash(h);
    }
  }
};

}  // namespace bench_world

namespace morvane::memo {
template <>
struct Surface<bench_world::World> {
  struct Call {
    std::uint32_t id;
    void hash(utils::StableHasher& h) const {
      h.write_u32(0);
      h.write_u32(id);
    }
  };
  static utils::Hash128 replay(const bench_world::World& w, const Call& c) {
    return answer_hash(bench_world::Answer{w.file(c.id)});
  }
};
}  // namespace morvane::memo

namespace {

using bench_world::Answer;
using bench_world::World;
using morvane::memo::Tracked;

constexpr std::uint32_t kQuestions = 100;

struct Args {
  std::string name = "heading-numbering";
  std::uint64_t salt = 3;
  void hash(morvane::utils::StableHasher& h) const {
    h.write_str(name);
    h.write_u64(salt);
  }
};

std::uint64_t body(const Tracked<World>& w) {
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < kQuestions; ++i) {
    const Answer a = w.ask(morvane::memo::Surface<World>::Call{i * 3},
                           [i](const World& x) { return Answer{x.file(i * 3)}; });
    sum += a.file != nullptr ? a.file->content.lo : 0;
  }
  return sum;
}

std::uint64_t memoised(const World& world, const Args& args) {
  static auto& cache = morvane::memo::Cache<std::uint64_t, Tracked<World>>::make();
  return morvane::memo::memoize(cache, morvane::memo::key(args), body, Tracked<World>(world));
}

void BM_MemoHit100(benchmark::State& state) {
  const World world = bench_world::make_world();
  const Args args;
  benchmark::DoNotOptimize(memoised(world, args));  // fills the cache
  for (auto _ : state) benchmark::DoNotOptimize(memoised(world, args));
}
BENCHMARK(BM_MemoHit100);

void BM_Floor100(benchmark::State& state) {
  const World world = bench_world::make_world();
  const Args args;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvane::memo::key(args));
    for (std::uint32_t i = 0; i < kQuestions; ++i) {
      const bench_world::File* f = world.file(i * 3);
      benchmark::DoNotOptimize(f);
    }
  }
}
BENCHMARK(BM_Floor100);

// What checking costs when the answers keep no hash: each is hashed whenever checked.
void BM_Floor100Hashed(benchmark::State& state) {
  const World world = bench_world::make_world();
  const Args args;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvane::memo::key(args));
    for (std::uint32_t i = 0; i < kQuestions; ++i) {
      benchmark::DoNotOptimize(
          morvane::memo::answer_hash(bench_world::PlainAnswer{world.file(i * 3)}));
    }
  }
}
BENCHMARK(BM_Floor100Hashed);

// The same hit when the caller is itself memoised: the entry's questions are added to
// the caller's recording.
void BM_MemoHit100IntoRecorder(benchmark::State& state) {
  const World world = bench_world::make_world();
  const Args args;
  benchmark::DoNotOptimize(memoised(world, args));
  for (auto _ : state) {
    morvane::memo::ReadRecorder<World> outer;
    static auto& cache = morvane::memo::Cache<std::uint64_t, Tracked<World>>::make();
    benchmark::DoNotOptimize(morvane::memo::memoize(cache, morvane::memo::key(args), body,
                                                    Tracked<World>(world, &outer)));
  }
}
BENCHMARK(BM_MemoHit100IntoRecorder);

}  // namespace
