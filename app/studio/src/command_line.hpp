#pragma once
// What quarnel-studio answers from its command line alone, before any window: a complaint
// about the command line, the usage, the version, the list of shortcut actions, and an
// action run in the running app over the session bus. Needs neither the toolkit nor a
// display.

#include <optional>
#include <string_view>
#include <vector>

#include "quarnel/app/studio_options.hpp"

namespace quarnel::app::studio {

struct CommandLine {
  // The exit status when the command line was answered here; nothing when the application
  // has to start, with `options` read.
  std::optional<int> answered;
  StudioOptions options;
};

CommandLine answer_command_line(const std::vector<std::string_view>& args);

}  // namespace quarnel::app::studio
