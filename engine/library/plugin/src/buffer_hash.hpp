#pragma once
// The memo key of a call's byte buffers. Arguments are fresh buffers, often kilobytes, and
// a call copies each once into the plugin's memory; the engine's stable hash takes a
// serial round every eight bytes and cost more than the call itself. This hash is kept
// in memory only, so its value may change between versions.

#include <string_view>

#include "morvane/utils/hash.hpp"

namespace morvane::library::plugin_rt {

// 128 bits of four independent multiply-rotate lanes over 32-byte blocks, the length
// mixed in last. Each step is a bijection of its lane for a fixed word and of the word
// for a fixed lane, so a change in one word always changes the state.
utils::Hash128 buffer_hash(std::string_view bytes);

}  // namespace morvane::library::plugin_rt
