#pragma once
// `morvane-dev math`: every equation of a realized document resolved into its item tree,
// as JSON or as an indented listing.

#include <functional>
#include <string>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::dev {

// Appends each equation's tree (or its errors) to `out` in document order; false when an
// equation failed to resolve. `report` prints one error.
bool list_equations(std::string& out, library::Engine& engine,
                    const std::vector<library::RealizedPair>& pairs,
                    const std::function<std::string(library::Span)>& place, bool json,
                    const std::function<void(const library::SourceDiagnostic&)>& report);

}  // namespace morvane::dev
