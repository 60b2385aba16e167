// libFuzzer target: any bytes as a file name and a candidate name through the conflict-copy
// matcher. The first byte splits the input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/conflict_copies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = data[0] % (rest.size() + 1);
  (void)quarnel::app::model::conflict_copy_of(rest.substr(0, split), rest.substr(split));
  (void)quarnel::app::model::conflict_copy_of("guide.review.md", rest);
  return 0;
}
