// libFuzzer target: any bytes as the JSON text of a page message from the main frame, then
// once more from a subframe, which must never decode.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/app/page_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace app = quarnel::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)app::page_bridge::receive_page_message(text, {true, "qnv-preview"});
  if (app::page_bridge::receive_page_message(text, {false, "qnv-preview"})) std::abort();
  return 0;
}
