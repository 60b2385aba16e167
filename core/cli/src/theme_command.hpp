#pragma once
// `quarnel theme list [--json]`: the built-in reading themes; `quarnel theme css ID`: the CSS
// of one, scoped as the preview page applies it.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int theme_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage);

}  // namespace quarnel::cli
