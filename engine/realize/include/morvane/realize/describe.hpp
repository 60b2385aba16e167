#pragma once
// A readable listing of realized pairs, for the developer command and tests: one line per
// pair with its element, place and the style properties its chain sets; the elements
// groupings built list what they hold, indented, between brackets.

#include <functional>
#include <string>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::realize {

// `place` turns a span into text ("" for none). With an engine, each list also shows its
// depth and its marker, and each numbered item its number, as list layout resolves them.
std::string describe(const std::vector<library::RealizedPair>& pairs,
                     const std::function<std::string(library::Span)>& place,
                     library::Engine* engine = nullptr);

}  // namespace morvane::realize
