#pragma once
// GFM's extended autolinks: bare www., http(s)://, ftp:// and e-mail addresses in text.

#include "quarnel/markdown/node.hpp"

namespace quarnel::markdown::detail {

// Turns addresses in the text nodes under `block` (outside links) into links.
void extended_autolinks(Arena& arena, Node* block);

// Whether `text` holds what starts a link: an "@", a "://" or a "www.". Texts that are
// pieces of `text` joined in order hold no link when it holds none.
bool may_hold_autolink(std::string_view text);

}  // namespace quarnel::markdown::detail
