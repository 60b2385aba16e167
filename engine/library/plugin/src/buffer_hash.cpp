#include "buffer_hash.hpp"

#include <xxhash.h>

namespace morvane::library::plugin_rt {

utils::Hash128 buffer_hash(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64};
}

}  // namespace morvane::library::plugin_rt
