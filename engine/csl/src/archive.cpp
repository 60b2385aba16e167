/*
 * Finds citation styles that the assembler embeds in the library as one block of compressed data,
 * and inflates one on request. The tables in `builtin_styles.inc` describe the block:
 * `find_archived` turns a name into an index, and the entry at that index gives the offset and
 * both sizes. `load_archived` inflates the text and hands it to the parser. Nothing inflated or
 * parsed is kept here, so each load does the whole work again.
 */
#include "morvane/csl/archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>

// The archived styles, compressed at build time and placed in the library by the assembler.
__asm__(
    ".section .rodata\n"
    ".global morvane_csl_styles\n"
    ".balign 16\n"
    "morvane_csl_styles:\n"
    ".incbin \"" MORVANE_CSL_STYLES
    "\"\n"
    ".global morvane_csl_styles_end\n"
    "morvane_csl_styles_end:\n"
    ".previous\n");
extern "C" const char morvane_csl_styles[];
extern "C" const char morvane_csl_styles_end[];

namespace morvane::csl {

namespace {

struct Packed {
  std::size_t first_name;
  std::size_t name_count;
  std::string_view title;
  std::string_view source;
  std::size_t offset;
  std::size_t size;
  // Sizes the output buffer, so it must be at least the inflated length; with less room
  // `uncompress` fails.
  std::size_t raw_size;
};

struct NameIndex {
  std::string_view name;
  std::uint8_t index;
};

#include "builtin_styles.inc"

constexpr std::size_t kCount = std::size(kStyles);
static_assert(kCount <= 256, "an archived style's index is one byte");

const std::array<ArchivedStyle, kCount>& table() {
  static const std::array<ArchivedStyle, kCount> t = [] {
    std::array<ArchivedStyle, kCount> out{};
    for (std::size_t i = 0; i < kCount; ++i)
      out[i] = {
          std::span<const std::string_view>(kNames + kStyles[i].first_name, kStyles[i].name_count),
          kStyles[i].title, kStyles[i].source};
    return out;
  }();
  return t;
}

}  // namespace

std::size_t archive_size() { return kCount; }

const ArchivedStyle& archived(std::uint8_t index) {
  static const ArchivedStyle kNone{};
  // An index out of range gets one shared empty entry, so the returned reference stays valid
  // either way.
  return index < kCount ? table()[index] : kNone;
}

std::optional<std::uint8_t> find_archived(std::string_view name) {
  // The binary search needs `kByName` sorted by name in byte order; a match is exact, case
  // included.
  const auto it =
      std::lower_bound(std::begin(kByName), std::end(kByName), name,
                       [](const NameIndex& a, std::string_view b) { return a.name < b; });
  if (it == std::end(kByName) || it->name != name) return std::nullopt;
  return it->index;
}

std::string archived_text(std::uint8_t index) {
  if (index >= kCount) return {};
  const Packed& p = kStyles[index];
  std::string out(p.raw_size, '\0');
  uLongf size = static_cast<uLongf>(out.size());
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(morvane_csl_styles + p.offset),
                            static_cast<uLong>(p.size));
  if (rc != Z_OK) return {};
  out.resize(size);
  return out;
}

std::expected<std::shared_ptr<const Style>, StyleError> load_archived(std::uint8_t index) {
  if (index >= kCount) return std::unexpected(StyleError{"no archived style at this index"});
  const std::string text = archived_text(index);
  // A failed inflation arrives here as an empty string.
  if (text.empty()) return std::unexpected(StyleError{"the archived style does not inflate"});
  return parse_style(text);
}

}  // namespace morvane::csl
