#pragma once
// The document that tells the preview page how to read the keys of a style: the bindings
// as a trie of key tokens, the count, Meta and Escape rules, the command line and the help.

#include <string>
#include <vector>

#include "quarnel/keymap/keymap.hpp"

namespace quarnel::keymap {

// Compact JSON, every object's members in byte order of their names; built anew each call.
std::string trie_json(Style style);

// The characters of the style's Meta keys, in binding order (Emacs adds "0" to "9").
std::vector<char32_t> meta_keys(Style style, const std::vector<Binding>& bindings);

}  // namespace quarnel::keymap
