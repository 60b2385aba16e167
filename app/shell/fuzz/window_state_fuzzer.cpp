// libFuzzer target: any bytes as the state file of the last run's windows. Reading it ends
// without a crash, within the limits on windows and tabs, and what it keeps writes out as a
// state that reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/app/window_restoration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace r = quarnel::app::shell::restoration;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = r::decode(text);
  if (!decoded) return 0;
  if (decoded->windows.size() > r::kMaxWindows) std::abort();
  for (const auto& w : decoded->windows)
    if (w.tabs.empty() || w.tabs.size() > r::kMaxTabs || w.selected >= w.tabs.size()) std::abort();
  auto again = r::decode(r::encode(decoded->windows));
  if (!again || again->windows != decoded->windows) std::abort();
  return 0;
}
