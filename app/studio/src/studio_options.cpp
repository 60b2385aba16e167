/*
 * Turns the arguments into a StudioOptions value or a one-line error, and supplies the usage and
 * version texts. The arguments are read once from left to right and the flags merely set fields,
 * so nothing is printed or started here and the caller chooses among flags given together.
 */
#include "quarnel/app/studio_options.hpp"

#include "quarnel/util/terminal.hpp"

namespace quarnel::app::studio {

std::string studio_usage() {
  return "usage: quarnel-studio [--version] [--start-window] [--perf-exit-after-first-paint]\n"
         "                      [FILE|FOLDER|LINK ...]\n"
         "       quarnel-studio --list-actions\n"
         "       quarnel-studio --action NAME [ARGUMENT]\n"
         "Opens each document in its own window. Without a display, render a document with\n"
         "`scripts/run render FILE` (or `quarnel render FILE`).\n";
}

std::string studio_version() { return std::string("quarnel-studio ") + QUARNEL_VERSION + "\n"; }

std::expected<StudioOptions, std::string> parse_studio_options(
    const std::vector<std::string_view>& args) {
  StudioOptions options;
  bool only_targets = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Tried before the other forms, except after `--`, where even this text is a target. `--action
    // NAME ARG MORE` fills the name and the argument and sets `action_extra`, so the caller can
    // tell that something was left over.
    if (!only_targets && arg == "--action") {
      // Everything after the name belongs to the action.
      if (i + 1 >= args.size()) return std::unexpected("quarnel-studio: --action needs NAME");
      options.action = std::string(args[i + 1]);
      if (i + 2 < args.size()) options.action_argument = std::string(args[i + 2]);
      options.action_extra = i + 3 < args.size();
      break;
    }
    // The empty check comes before front(), which needs at least one character. An empty argument
    // and a lone `-` are passed on as targets.
    if (only_targets || arg.empty() || arg == "-" || arg.front() != '-') {
      options.targets.emplace_back(arg);
    } else if (arg == "--") {
      only_targets = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--start-window") {
      options.start_window = true;
    } else if (arg == "--list-actions") {
      options.list_actions = true;
    } else if (arg == "--gapplication-service") {
      options.service = true;
    } else if (arg == "--perf-exit-after-first-paint") {
      options.perf_exit_after_first_paint = true;
    } else {
      // The option is echoed only up to a sane length, and as text: it may be anything.
      return std::unexpected("quarnel-studio: unknown option " +
                             util::terminal::shown(arg.substr(0, 80)));
    }
  }
  return options;
}

}  // namespace quarnel::app::studio
