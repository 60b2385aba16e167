// Times what the report sheet does, for compare.py:
//   quarnel-reports-bench files DOCUMENT RUNS        the file list of a report holding it
//   quarnel-reports-bench upload URL CA BUNDLE RUNS  the announcement and upload of a bundle
// Prints the best run's seconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "quarnel/app/real_core.hpp"
#include "quarnel/app/report_sheet_model.hpp"
#include "quarnel/app/report_uploader.hpp"

namespace support = quarnel::app::support;

namespace {

// Reads in binary, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

template <class F>
double best_of(int runs, F f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // One failed run ends the timing and discards the earlier times; the callers take the negative
    // value as failure.
    if (!f()) return -1;
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "files" && argc == 4) {
    quarnel::app::core_bindings::RealCore core;
    // The document is read here, once, so the disk is not part of the timed runs.
    support::ReportInputs inputs{"user", "A rendering problem.", {}, argv[2], read(argv[2]), {}};
    const auto versions = support::versions("bench", core.core_version(), "bench");
    const double s = best_of(std::atoi(argv[3]), [&] {
      // The request is made inside the lambda, so building it counts in each run.
      const auto files = core.report_files(support::make_request(inputs, {}, versions, 0));
      // An empty list counts as a failure too, so that a run which did no work cannot become the
      // best time.
      return files.has_value() && !files->empty();
    });
    std::printf("files %.6f\n", s);
    // True turns into exit status 1, after -1.000000 has been printed as the time.
    return s < 0;
  }
  if (mode == "upload" && argc == 6) {
    const quarnel::app::core_api::BuiltReport report{"QNV-000000000000", read(argv[4]), {}};
    support::UploadSettings settings;
    settings.ca_file = argv[3];
    const double s = best_of(std::atoi(argv[5]), [&] {
      const auto sent = support::upload(report, argv[2], settings);
      // Goes to stderr, so stdout carries just the result line.
      if (!sent) std::fprintf(stderr, "%s\n", sent.error().message.c_str());
      return sent.has_value();
    });
    std::printf("upload %.6f\n", s);
    return s < 0;
  }
  std::fprintf(stderr,
               "usage: quarnel-reports-bench files DOCUMENT RUNS | upload URL CA BUNDLE RUNS\n");
  // Wrong usage exits with 2, which sets it apart from the 1 of a failed run.
  return 2;
}
