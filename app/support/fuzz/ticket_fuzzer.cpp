// The report service's answer to an announcement comes from outside the program.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/report_uploader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto ticket = quarnel::app::support::parse_ticket(text))
    (void)quarnel::app::support::checked_upload_url(*ticket);
  return 0;
}
