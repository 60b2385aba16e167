// A stored request: what reads back writes back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/request_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app::forge;
  const auto value = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  const auto info = request_info_from_json(*value);
  // An empty second result differs from a filled info, so written JSON that no longer reads back
  // traps too; JSON that yields no info is skipped.
  if (info && request_info_from_json(to_json(*info)) != info) __builtin_trap();
  return 0;
}
