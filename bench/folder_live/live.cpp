// The live operations of an open folder timed in process, the folder opened once:
//   quarnel-folder-live FOLDER search QUERY [regex]   one search, median of runs
//   quarnel-folder-live FOLDER floor QUERY [regex]    every index line through the same
//                                                     expression, nothing else
//   quarnel-folder-live FOLDER quick QUERY...         quick open per query
//   quarnel-folder-live FOLDER quick-polled QUERY...  the same while another thread polls the
//                                                     folder without a pause, both under one
//                                                     lock as the core interface takes it
//   quarnel-folder-live FOLDER quick-held QUERY...    the same with a poll that holds the lock
//                                                     through its walk, for comparison
//   quarnel-folder-live FOLDER poll                   one poll of the folder
//   quarnel-folder-live FOLDER titles                 prints the titles and headings
// Prints the median seconds of one operation over the runs (QUARNEL_RUNS, default 9).
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "quarnel/folder/listing.hpp"
#include "quarnel/folder/workspace.hpp"

using namespace quarnel;

namespace {

template <class F>
double median_seconds(F&& f) {
  const char* env = std::getenv("QUARNEL_RUNS");
  const int runs = env ? std::max(1, std::atoi(env)) : 9;
  std::vector<double> times;
  for (int k = 0; k < runs; ++k) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: quarnel-folder-live FOLDER search|floor|quick|quick-polled|quick-held|poll|titles [ARGS]\n");
    return 2;
  }
  auto ws = folder::Workspace::open(argv[1]);
  if (!ws) {
    std::fprintf(stderr, "%s\n", ws.error().message().c_str());
    return 1;
  }
  const std::string_view mode = argv[2];
  const bool regex = argc > 4 && std::string_view(argv[4]) == "regex";
  std::size_t sink = 0;
  double seconds = 0;
  if (mode == "search" && argc > 3) {
    seconds = median_seconds([&] {
      auto r = ws->search(argv[3], false, false, regex);
      if (r) sink += r->files.size();
    });
  } else if (mode == "floor" && argc > 3) {
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_max_mem(2 << 20);
    const std::string pattern = regex ? std::string(argv[3]) : RE2::QuoteMeta(argv[3]);
    const RE2 re(pattern, options);
    seconds = median_seconds([&] {
      for (const auto& [path, entry] : ws->docs)
        for (const folder::TextLine line : entry.lines)
          sink +=
              RE2::PartialMatch(re2::StringPiece(line.text.data(), line.text.size()), re) ? 1 : 0;
    });
  } else if (mode == "quick" && argc > 3) {
    seconds = median_seconds([&] {
                for (int k = 3; k < argc; ++k)
                  sink += ws->quick_open(argv[k], std::nullopt, {}).size();
              }) /
              (argc - 3);
  } else if ((mode == "quick-polled" || mode == "quick-held") && argc > 3) {
    std::mutex lock;
    std::atomic<bool> stop = false;
    std::atomic<std::size_t> polls = 0;
    std::thread poller([&] {
      while (!stop) {
        if (mode == "quick-held") {
          const std::lock_guard guard(lock);
          (void)ws->changes_since(ws->list_request().list());
        } else {
          (void)folder::listing::poll(lock, *ws);
        }
        ++polls;
      }
    });
    while (polls == 0) std::this_thread::yield();
    seconds = median_seconds([&] {
                for (int k = 3; k < argc; ++k) {
                  const std::lock_guard guard(lock);
                  sink += ws->quick_open(argv[k], std::nullopt, {}).size();
                }
              }) /
              (argc - 3);
    stop = true;
    poller.join();
  } else if (mode == "poll") {
    seconds = median_seconds([&] { sink += ws->changes_since(ws->list_request().list()).size(); });
  } else if (mode == "titles") {
    for (const auto& [path, entry] : ws->docs) {
      std::printf("%s\n", entry.title.c_str());
      for (const folder::IndexedHeading h : entry.headings)
        std::printf("%.*s\n", int(h.text.size()), h.text.data());
    }
    return 0;
  } else {
    std::fprintf(stderr, "unknown mode\n");
    return 2;
  }
  std::printf("%.6f %zu\n", seconds, sink);
  return 0;
}
