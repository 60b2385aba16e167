#pragma once
// Term lists: the default separator and the children's cast.

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/model/list.hpp"

namespace morvane::library {

// 0.6em of weak horizontal spacing, built once.
const Content& terms_default_separator();

SourceResult<Content> terms_construct(Engine& engine, Args& args);
Scope terms_scope();

}  // namespace morvane::library
