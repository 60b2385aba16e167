#pragma once
// The command line of quarnel-studio, read before the toolkit sees it: GApplication would
// otherwise take an unknown option for a file, and files are forwarded to the running
// instance as they are given.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::studio {

struct StudioOptions {
  // Files, folders and links in the order given; "--" ends the options.
  std::vector<std::string> targets;
  bool help = false;
  bool version = false;
  // Quit once the first document has painted (the launch benchmark).
  bool perf_exit_after_first_paint = false;
  // Show the Start window (the desktop file's "Start Window" action).
  bool start_window = false;
  // Started by the bus for a call (the D-Bus service file): no window of its own.
  bool service = false;
  // Print the shortcut actions.
  bool list_actions = false;
  // Run an action in the running app: its name, its argument, and whether more followed.
  std::optional<std::string> action;
  std::optional<std::string> action_argument;
  bool action_extra = false;
};

// The usage text printed for --help and after an unknown option.
std::string studio_usage();

// "quarnel-studio" and the version, for --version.
std::string studio_version();

// Fails with the one-line complaint to print before the usage (exit status 2).
std::expected<StudioOptions, std::string> parse_studio_options(
    const std::vector<std::string_view>& args);

}  // namespace quarnel::app::studio
