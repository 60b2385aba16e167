// Peak memory of making a source (parse, number, line table) per input byte, one input
// per run so each peak is its own: `morvane_syntax_memory text|stars|underscores|brackets [MB]`.
// Also prints the processor time of making the source per megabyte, so that a smaller
// tree can be checked not to cost parse time.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "document.hpp"

#include "morvane/syntax/source.hpp"

namespace {

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "text";
  const double mb = argc > 2 ? std::atof(argv[2]) : 5.0;
  const auto size = static_cast<std::size_t>(mb * 1e6);
  std::string text;
  if (kind == "text") {
    const std::string one = bench::document();
    while (text.size() < size) text += one;
    text.resize(size);
  } else if (kind == "stars" || kind == "underscores" || kind == "brackets") {
    text.assign(size, kind == "stars" ? '*' : kind == "brackets" ? ']' : '_');
  } else {
    std::fprintf(stderr, "usage: morvane_syntax_memory text|stars|underscores|brackets [MB]\n");
    return 2;
  }
  const std::size_t bytes = text.size();
  const long before = peak_kib();
  {
    // The source takes the text over, as the engine's file loading does.
    const std::clock_t start = std::clock();
    const morvane::syntax::Source source(morvane::syntax::FileId::from_raw(1), std::move(text));
    const std::clock_t made = std::clock();
    std::printf("%s: %zu bytes, %llu nodes\n", std::string(kind).c_str(), bytes,
                static_cast<unsigned long long>(source.root().descendants()));
    std::printf("making the source: %.1f ms of processor time per MB\n",
                static_cast<double>(made - start) * 1000.0 / CLOCKS_PER_SEC /
                    (static_cast<double>(bytes) / 1e6));
  }
  const long peak = peak_kib();
  std::printf("peak %.1f bytes per input byte (%.1f MiB over the %.1f MiB before)\n",
              static_cast<double>(peak - before) * 1024.0 / static_cast<double>(bytes),
              static_cast<double>(peak - before) / 1024.0, static_cast<double>(before) / 1024.0);
  return 0;
}
