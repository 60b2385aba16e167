#include "buffer_hash.hpp"

#include <xxhash.h>
#if defined(__x86_64__)
// The library's dispatching entry points take AVX2 where the processor has it, twice as
// fast on a kilobyte as the plain entry points' SSE2; the hash is the same either way.
#include <xxh_x86dispatch.h>
#endif

namespace morvane::library::plugin_rt {

utils::Hash128 buffer_hash(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64};
}

}  // namespace morvane::library::plugin_rt
