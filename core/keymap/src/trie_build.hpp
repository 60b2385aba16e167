#pragma once
// The parts of the key trie document whose consistency checks guard the fixed tables,
// open to the tests so that the checks can be shown to fire on tables made to fail them.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/keymap/keymap.hpp"

namespace quarnel::keymap::detail {

// The trie of the bindings' key tokens with a leaf per binding.
std::expected<nlohmann::json, KeymapError> build_trie(Style style,
                                                      const std::vector<Binding>& bindings);

// The "metaKeys" object for the characters.
std::expected<nlohmann::json, KeymapError> meta_key_codes(const std::vector<char32_t>& characters);

}  // namespace quarnel::keymap::detail
