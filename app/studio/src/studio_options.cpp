#include "quarnel/app/studio_options.hpp"

namespace quarnel::app::studio {

std::string studio_usage() {
  return "usage: quarnel-studio [--perf-exit-after-first-paint] [FILE|FOLDER|LINK ...]\n"
         "Opens each document in its own window. Without a display, render a document with\n"
         "`scripts/run render FILE` (or `quarnel render FILE`).\n";
}

std::expected<StudioOptions, std::string> parse_studio_options(
    const std::vector<std::string_view>& args) {
  StudioOptions options;
  bool only_targets = false;
  for (std::string_view arg : args) {
    if (only_targets || arg.empty() || arg == "-" || arg.front() != '-') {
      options.targets.emplace_back(arg);
    } else if (arg == "--") {
      only_targets = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--perf-exit-after-first-paint") {
      options.perf_exit_after_first_paint = true;
    } else {
      // The option is echoed only up to a sane length: it may be anything.
      std::string shown(arg.substr(0, 80));
      return std::unexpected("quarnel-studio: unknown option " + shown);
    }
  }
  return options;
}

}  // namespace quarnel::app::studio
