#pragma once
// What the engine asks of the host's world, as far as this library needs it yet: the
// byte range of a place in its source. The rest of the world joins this interface
// later; it is read through a tracked handle so memoised results record the answers.

#include <cstdint>
#include <optional>

#include "morvane/library/diag.hpp"
#include "morvane/memo/tracked.hpp"

namespace morvane::library {

class World {
 public:
  virtual ~World() = default;
  // The byte range of a syntax span in its file's source; none for a detached span or a
  // file that cannot be read.
  virtual std::optional<ByteRange> range(Span span) const = 0;
};

}  // namespace morvane::library

namespace morvane::memo {

template <>
struct Surface<library::World> {
  enum Kind : std::uint32_t { kRange = 0 };
  struct Call {
    Kind kind = kRange;
    library::Span span;
    void hash(utils::StableHasher& h) const {
      h.write_u32(kind);
      h.write_u64(span.into_raw());
    }
  };
  static utils::Hash128 replay(const library::World& w, const Call& c);
};

}  // namespace morvane::memo
