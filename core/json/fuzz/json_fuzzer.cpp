// libFuzzer target: any bytes as JSON text, and the typed accessors over what it gives.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/json/json.hpp"

namespace {

void walk(const quarnel::json::Value& v) {
  (void)v.as_u64();
  (void)v.as_i64();
  (void)v.as_double();
  (void)quarnel::json::invalid_type(v, "u64");
  for (const auto& item : v.items) walk(item);
  for (const auto& m : v.members) {
    (void)v.find(m.key);
    walk(m.value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto v = quarnel::json::parse(text)) walk(*v);
  return 0;
}
