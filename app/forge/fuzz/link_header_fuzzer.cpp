// The next-page link of a "Link" header.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/forge_hosts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto next = quarnel::app::forge::next_link(text);
  // A link found is a part of the header, between its angle brackets.
  if (next && text.find("<" + *next + ">") == std::string_view::npos) __builtin_trap();
  return 0;
}
