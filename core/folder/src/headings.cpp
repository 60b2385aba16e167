/*
 * Keeps heading texts and ids back to back in one string, with records holding 32-bit positions;
 * an add that would not fit is refused before anything changes.
 */
#include <limits>

#include "quarnel/folder/index.hpp"

namespace quarnel::folder {

bool Headings::add(std::string_view text, std::string_view id, std::uint64_t line,
                   std::uint8_t level) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (store_.size() + text.size() + id.size() > kMax || line > kMax) return false;
  // The offset is the store's size before the appends below, so the record comes first.
  records_.push_back(
      Record{static_cast<std::uint32_t>(store_.size()), static_cast<std::uint32_t>(text.size()),
             static_cast<std::uint32_t>(id.size()), static_cast<std::uint32_t>(line), level});
  store_ += text;
  store_ += id;
  return true;
}

void Headings::shrink() {
  store_.shrink_to_fit();
  records_.shrink_to_fit();
}

}  // namespace quarnel::folder
