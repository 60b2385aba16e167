// libFuzzer target: any bytes as a list file and as a snapshot file. What reads must write
// back and read again to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = quarnel::history::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)json::read_version(text);
  if (auto v = json::read_visits(text)) {
    auto again = json::read_visits(*json::write(*v));
    if (!again || again->visits != v->visits) std::abort();
  }
  if (auto r = json::read_reviews(text)) {
    auto again = json::read_reviews(*json::write(*r));
    if (!again || again->reviews != r->reviews) std::abort();
  }
  if (auto s = json::read_snapshot(text)) {
    auto again = json::read_snapshot(*json::write(*s));
    if (!again || !(*again == *s)) std::abort();
  }
  return 0;
}
