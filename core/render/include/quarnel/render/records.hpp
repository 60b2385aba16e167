#pragma once
// The records a render result carries, from the modules that own them.

#include "quarnel/structure/dialect.hpp"
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/structure/references.hpp"
