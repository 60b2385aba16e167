// libFuzzer target for line and column counting: the first two bytes pick a position in
// the rest, which is counted as raw bytes and, when it is text, through its line table.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvane/library/loading/load_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size < 2) return 0;
  const std::size_t pick = std::size_t{data[0]} << 8 | data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t pos = bytes.empty() ? 0 : pick % (bytes.size() + 1);
  const library::LineCol lc = library::LineCol::try_from_byte_pos(pos, bytes);
  // Never more lines than newlines, nor more characters than bytes.
  if (lc.line > bytes.size() || lc.col > pos) std::abort();
  const syntax::Lines lines{std::string(bytes)};
  const library::ReportTextPos at{library::ReportTextPos::Range{
      library::ByteSpan{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(pos)}}};
  if (const auto got = at.line_col(lines); got && got->col > pos) std::abort();
  return 0;
}
