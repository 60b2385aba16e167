#pragma once
// `morvane-dev images`: the image elements of a realized file, each decoded and
// described, and optionally written out as PNG to look at.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::dev {

// One line per image element among `pairs`: its place, then what decoding made of it
// or its error (warnings go to `warnings`). Returns whether every image decoded.
bool describe_images(std::ostream& out, library::Engine& engine,
                     const std::vector<library::RealizedPair>& pairs,
                     const std::function<std::string(library::Span)>& place,
                     const std::optional<std::filesystem::path>& dump);

}  // namespace morvane::dev
