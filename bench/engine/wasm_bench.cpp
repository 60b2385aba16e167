// The interpreter's own side of bench/engine/wasm_compare.py:
//   morvane-wasm-bench run FILE.wasm EXPORT      one call of a nullary export, timed
//   morvane-wasm-bench validate FILE.wasm RUNS   decoding and validating, median of RUNS
//   morvane-wasm-bench snapshot RUNS             instantiation with a 64 MiB memory copied
//                                                over it, against a plain 64 MiB copy
// Times are printed in seconds; the script takes the ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "morvane/wasm/wasm.hpp"

namespace {

namespace w = morvane::wasm;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty vector, so the failure shows up only when the bytes
// are compiled.
std::vector<std::uint8_t> read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Takes its own copy because sorting would reorder the caller's times. For an even count it picks
// the upper middle value: of four times, the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The time covers compiling, instantiating and the call together; only reading the file is left
// out. A compile error, a failed instantiation or a trap goes to stderr and returns 1, with no
// seconds printed for the script.
int run(const char* path, const char* name) {
  const auto bytes = read(path);
  const auto t0 = Clock::now();
  auto module = w::Engine().compile(bytes);
  if (!module) {
    std::fprintf(stderr, "%s\n", module.error().c_str());
    return 1;
  }
  w::Store store;
  auto inst = store.instantiate(*module, w::Linker());
  if (!inst) {
    std::fprintf(stderr, "%s\n", inst.error().c_str());
    return 1;
  }
  auto r = store.call(*(*inst)->func(name), {});
  // Read before the result is checked, so formatting and printing are not timed.
  const auto t1 = Clock::now();
  if (!r) {
    std::fprintf(stderr, "trap: %s\n", r.error().c_str());
    return 1;
  }
  std::printf("result %s\nseconds %.6f\n", w::describe((*r)[0]).c_str(), seconds(t0, t1));
  return 0;
}

int validate(const char* path, int runs) {
  const auto bytes = read(path);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    // A new engine each run means no run can profit from state an earlier engine object held. The
    // module is released after the second clock reading, so freeing it is not counted.
    auto module = w::Engine().compile(bytes);
    const auto t1 = Clock::now();
    if (!module) {
      std::fprintf(stderr, "%s\n", module.error().c_str());
      return 1;
    }
    times.push_back(seconds(t0, t1));
  }
  std::printf("bytes %zu\nseconds %.6f\n", bytes.size(), median(times));
  return 0;
}

// A module with a memory of 1,024 pages (64 MiB) and nothing else.
std::vector<std::uint8_t> memory_module() {
  return {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00, 0x05, 0x04, 0x01, 0x00, 0x80,
          0x08, 0x07, 0x0A, 0x01, 0x06, 'm',  'e',  'm',  'o',  'r',  'y',  0x02, 0x00};
}

int snapshot(int runs) {
  // 64 × 1,048,576 bytes equals 1,024 pages of 65,536, so a write at offset 0 covers the module's
  // memory exactly.
  constexpr std::size_t kSize = std::size_t{64} << 20;
  std::vector<std::uint8_t> snap(kSize);
  // Varied bytes make the restored contents differ from fresh zeroed memory: byte 0 is 0, byte 1
  // is 187.
  for (std::size_t i = 0; i < kSize; ++i)
    snap[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  // Compiled once outside the loop, so each round times only instantiation and the restore.
  auto module = w::Engine().compile(memory_module());
  if (!module) {
    std::fprintf(stderr, "%s\n", module.error().c_str());
    return 1;
  }
  std::vector<double> ours, floor;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    {
      // The inner block destroys the store before the next clock reading, so teardown is part of
      // the time. The plain copy's block does the same for its vector.
      w::Store store;
      auto inst = store.instantiate(*module, w::Linker());
      if (!inst || !(*inst)->memory("memory")->write(0, snap)) return 1;
    }
    const auto t1 = Clock::now();
    {
      // The vector is zero-filled before the copy, so the floor pays for touching fresh memory as
      // well as for the copy itself.
      std::vector<std::uint8_t> plain(kSize);
      std::memcpy(plain.data(), snap.data(), kSize);
      if (plain[kSize - 1] != snap[kSize - 1]) return 1;
    }
    const auto t2 = Clock::now();
    ours.push_back(seconds(t0, t1));
    floor.push_back(seconds(t1, t2));
  }
  // The ratio divides the two medians; it is not the median of the ratios of single rounds.
  std::printf("instantiate+restore %.6f\nplain copy %.6f\nratio %.3f\n", median(ours),
              median(floor), median(ours) / median(floor));
  return 0;
}

}  // namespace

// Returns 2 for a wrong command line, apart from the 1 that the modes return when the work itself
// fails.
int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "run" && argc == 4) return run(argv[2], argv[3]);
  if (what == "validate" && argc == 4) return validate(argv[2], std::atoi(argv[3]));
  if (what == "snapshot" && argc == 3) return snapshot(std::atoi(argv[2]));
  std::fprintf(
      stderr,
      "usage: morvane-wasm-bench run FILE.wasm EXPORT | validate FILE.wasm RUNS | snapshot RUNS\n");
  return 2;
}
