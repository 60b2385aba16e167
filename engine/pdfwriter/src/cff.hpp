#pragma once
// The one thing the writer reads from a CFF font program itself: whether it is CID-keyed,
// and then the CID of each glyph (content streams must name such glyphs by CID).

#include <cstdint>
#include <span>
#include <vector>

namespace morvane::pdfw::detail {

// Empty when the program is name-keyed or cannot be read; else the CID of each glyph id.
std::vector<std::uint16_t> cff_cids(std::span<const std::uint8_t> cff);

}  // namespace morvane::pdfw::detail
