#pragma once
// GFM's extended autolinks: bare www., http(s):// and e-mail addresses in text.

#include "quarnel/markdown/node.hpp"

namespace quarnel::markdown::detail {

// Turns addresses in the text nodes under `block` (outside links) into links.
void extended_autolinks(Arena& arena, Node* block);

}  // namespace quarnel::markdown::detail
