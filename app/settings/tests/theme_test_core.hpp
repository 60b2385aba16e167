#pragma once
// A FakeCore whose theme operations are the core's own theme reader, so the library is
// tested on real theme files, with the core's warnings, errors and size refusal.

#include <string>

#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::settings::testing {

void use_core_themes(core_api::FakeCore& core);

// A theme file's text with this name, kind and background.
std::string theme_file(const std::string& name, const std::string& kind = "light",
                       const std::string& background = "#fbf7ef");

}  // namespace quarnel::app::settings::testing
