#pragma once
// `morvane-dev scope global|math`: the library's bindings in order, with category and
// kind; the members of modules one level down; constants with their representation.

#include <ostream>

#include "morvane/library/library.hpp"

namespace morvane::dev {

enum class ScopeChoice { Global, Math };

void print_scope(std::ostream& out, const library::Library& lib, ScopeChoice which);

}  // namespace morvane::dev
