#pragma once
// Tilings: a body laid out once into a frame that is repeated in a grid of tiles over
// what the tiling fills or strokes. The frame's 128-bit hash is computed once per record
// and stands for the frame in equality and hashing.

#include <atomic>
#include <cstdint>
#include <string>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/visualize/placement.hpp"

namespace morvane::library {

template <>
struct Cast<Tiling> : CastVariant<Tiling, Value::Kind::Tiling> {};

struct TilingRepr {
  Frame frame;
  Size size;
  Size spacing;
  Point offset;
  Smart<RelativeTo> relative;

  TilingRepr() = default;
  TilingRepr(Frame f, Size s, Size sp, Point o, Smart<RelativeTo> r)
      : frame(std::move(f)), size(s), spacing(sp), offset(o), relative(r) {}
  // The cached hash goes along: the frame does not change.
  TilingRepr(const TilingRepr& other);

  // Computed on first use; concurrent first users store the same value.
  utils::Hash128 frame_hash() const;

 private:
  mutable std::atomic<std::uint64_t> hash_lo_{0}, hash_hi_{0};
  mutable std::atomic<bool> hashed_{false};
};

bool tiling_eq(const Tiling& a, const Tiling& b);
void hash_tiling(DynHasher& h, const Tiling& t);
std::string tiling_repr(const Tiling& t);
// How many tiling frames were hashed (for tests).
std::uint64_t tiling_frame_hashes();

// The type "tiling"'s constructor.
const NativeFuncData* tiling_constructor();

}  // namespace morvane::library
