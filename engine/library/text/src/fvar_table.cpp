/*
 * Reads a face's variation axes from its fvar table. A missing or unsupported table gives an empty
 * list, and a truncated one gives the axes that were whole.
 */
#include <algorithm>

#include "tables.hpp"

namespace morvane::library::text {
namespace {

// The signed cast must come before the division: 0xFFFF0000 is -1, and 0x00018000 is 1.5.
float fixed(std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v) / 65536.0); }

}  // namespace

std::vector<FontAxis> read_fvar(const SfntFace& face) {
  std::vector<FontAxis> axes;
  auto bytes = face.table(make_tag('f', 'v', 'a', 'r'));
  if (!bytes) return axes;
  const ByteReader r{*bytes};
  auto major = r.u16(0), offset = r.u16(4), count = r.u16(8), size = r.u16(10);
  if (!major || *major != 1 || !offset || !count || !size || *size < 20) return axes;
  for (std::size_t i = 0; i < *count; ++i) {
    // Records are stepped by the size the table states, which may exceed the 20 bytes read here.
    const std::size_t at = *offset + i * *size;
    auto rec = r.slice(at, 20);
    if (!rec) break;
    const ByteReader a{*rec};
    FontAxis axis;
    std::copy_n(rec->data(), 4, axis.tag.begin());
    const float lo = fixed(*a.u32(4)), def = fixed(*a.u32(8)), hi = fixed(*a.u32(12));
    axis.def = def;
    // Keeps min <= def <= max even if the table disagrees: a lower bound of 500 with a default of
    // 400 gives a min of 400.
    axis.min = std::min(lo, def);
    axis.max = std::max(def, hi);
    axes.push_back(axis);
  }
  return axes;
}

}  // namespace morvane::library::text
