// libFuzzer target for the CSV reader: the first byte picks the delimiter and the row
// type, the rest is the data. Rows come out of equal length, or an error does.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/loading/csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size < 1) return 0;
  const char delimiter = static_cast<char>(data[0] & 0x7F);
  const bool dict_rows = (data[0] & 0x80) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto rows = library::decode_csv(bytes, delimiter, dict_rows);
  if (!rows) return 0;
  if (dict_rows) return 0;
  std::size_t width = 0;
  for (std::size_t i = 0; i < rows->items.size(); ++i) {
    const auto* row = rows->items[i].get_if<library::Array>();
    if (row == nullptr) std::abort();
    if (i == 0) width = row->items.size();
    if (row->items.size() != width) std::abort();
  }
  return 0;
}
