#pragma once
// `quarnel settings FILE [--preset NAME] [--set KEY=VALUE...] [--json]`: a document's
// resolved export settings and their warnings; `quarnel facts FOLDER [--json]`: the
// project facts found around a folder.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int settings_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     std::string_view usage);
int facts_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage);

}  // namespace quarnel::cli
