// Writing 10^6 datetimes with one parsed pattern, against CPython's strftime over the same
// datetimes and the same fields in one run. Prints the ratio the budget reads.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "morvane/library/foundations/datetime.hpp"
#include "morvane/library/foundations/duration.hpp"

namespace {

using namespace morvane::library;
using Clock = std::chrono::steady_clock;
constexpr int kCount = 1000000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double run_peer(int runs) {
  const std::string cmd = "python3 " QUARNEL_SOURCE_DIR "/bench/engine/dates_peer.py " +
                          std::to_string(runs) + " " + std::to_string(kCount);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  double seconds = 0;
  if (std::fscanf(p, "python %lf", &seconds) != 1) seconds = 0;
  if (pclose(p) != 0) return 0;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The same datetimes as the peer's: 2000-01-01 00:00 plus 37 minutes per step.
  std::vector<Datetime> dates;
  dates.reserve(kCount);
  const Datetime base = *datetime_from_ymd_hms(2000, 1, 1, 0, 0, 0);
  for (int i = 0; i < kCount; ++i)
    dates.push_back(*datetime_add(base, Duration{std::int64_t{i} * 37 * 60, 0}));

  // Parsed once, as the cast does for a user's pattern.
  const auto pattern = parse_display_pattern("[year]-[month]-[day] [hour]:[minute]");
  if (!pattern) return 2;
  std::vector<double> times;
  std::size_t bytes = 0;
  std::string out;
  for (int r = 0; r < runs; ++r) {
    bytes = 0;
    const auto start = Clock::now();
    for (const Datetime& d : dates) {
      if (!datetime_write(d, *pattern, out)) return 2;
      bytes += out.size();
    }
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double ours = median(std::move(times));
  const double peer = run_peer(runs);
  if (peer <= 0) {
    std::fprintf(stderr, "the CPython peer did not run (python3 and bench/engine/dates_peer.py)\n");
    return 2;
  }
  std::printf("patterns parsed: 1, bytes written: %zu\n", bytes);
  std::printf("display 10^6 dates: %.4f s, strftime: %.4f s\n", ours, peer);
  std::printf("display (10^6 dates) / strftime: %.3fx\n", ours / peer);
  return 0;
}
