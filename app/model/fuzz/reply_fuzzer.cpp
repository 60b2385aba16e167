// libFuzzer target: any bytes as a page reply, through every reply decoder the preview's
// behaviours use (positions, find statuses, note requests, unread steps) and as a stored
// compare target. The first byte picks the zoom.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/find_model.hpp"
#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/page_note_request.hpp"
#include "quarnel/app/preview_replies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app;
  using namespace quarnel::app::model;
  // Replies reach the controller already capped by the page bridge.
  if (size == 0 || size > 65536) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const double zoom = 0.5 + (data[0] % 26) / 10.0;
  (void)decode_compare_target(text);
  const auto value = page_bridge::PageValue::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  (void)page_bridge::PagePosition::from(&value);
  (void)page_bridge::FindStatus::from(&value).label();
  (void)page_bridge::PageNoteRequest::from(&value, zoom);
  (void)UnreadStepReply::from(&value);
  return 0;
}
