#pragma once
// `plugin`: a WebAssembly module loaded from a path or bytes, whose exported functions
// documents call with byte buffers. Every call is memoised on its bytes; instances wait
// in a pool per plugin; `plugin.transition` derives a plugin from the memory a call left.

#include <cstdint>

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

const NativeFuncData& plugin_function();

// What the plugin runtime has done since the process started; tests read it.
struct PluginCounters {
  std::uint64_t modules_compiled = 0;
  std::uint64_t instances_created = 0;
  std::uint64_t calls_run = 0;
  std::uint64_t transitions_run = 0;
};
PluginCounters plugin_counters();

}  // namespace morvane::library
