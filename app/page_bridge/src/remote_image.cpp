/*
 * Limits remote images by answer type, by number of addresses and by number of loads running at
 * once.
 */
#include "quarnel/app/remote_image.hpp"

namespace quarnel::app::page_bridge {

bool remote_image::acceptable_answer(long status, std::string_view content_type) {
  if (status != 200) return false;
  std::string lower(content_type.substr(0, 6));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "image/";
}

bool RemoteImageBudget::admit(const std::string& address, std::int64_t loads,
                              std::int64_t generation) {
  // A new generation starts with an empty set.
  if (generation != generation_) {
    generation_ = generation;
    admitted_.clear();
  }
  if (loads < 1) return false;
  // A repeated address uses up nothing more.
  if (admitted_.contains(address)) return true;
  // Large allowance counts cannot overflow the product: compare by division.
  if (admitted_.size() / remote_image::addresses_per_allowance >= static_cast<std::uint64_t>(loads))
    return false;
  admitted_.insert(address);
  return true;
}

void RemoteImageGate::acquire(std::function<void()> holder) {
  if (running_ < limit_) {
    ++running_;
    holder();
    return;
  }
  waiting_.push_back(std::move(holder));
}

void RemoteImageGate::release() {
  if (!waiting_.empty()) {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    // The finished load's slot passes straight to the longest waiting holder, so running_ stays
    // the same.
    next();
    return;
  }
  if (running_ > 0) --running_;
}

}  // namespace quarnel::app::page_bridge
