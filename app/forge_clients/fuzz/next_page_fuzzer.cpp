// The "x-next-page" header: a page it announces always lies beyond the current one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/gitlab_forge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::int64_t current : {std::int64_t{1}, std::int64_t{99}}) {
    const auto next = quarnel::app::forge_clients::next_page_number(text, current);
    if (next && *next <= current) __builtin_trap();
  }
  return 0;
}
