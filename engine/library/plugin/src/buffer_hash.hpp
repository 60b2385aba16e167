#pragma once
// The memo key of a call's byte buffers. Arguments are fresh buffers, often kilobytes, and
// a call copies each once into the plugin's memory; the engine's stable hash takes a
// serial round every eight bytes and cost more than the call itself. This hash is kept
// in memory only, so its value may change between versions.

#include <string_view>

#include "morvane/utils/hash.hpp"

namespace morvane::library::plugin_rt {

// XXH3's 128-bit hash (libxxhash), which reads a kilobyte in a few dozen cycles.
utils::Hash128 buffer_hash(std::string_view bytes);

}  // namespace morvane::library::plugin_rt
