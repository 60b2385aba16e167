#pragma once
// Admission of remote images for one preview page: a budget of distinct addresses per
// allowance and page generation, and a gate that lets four fetches run at once and queues
// the rest in arrival order. Both live on the main executor.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quarnel::app::page_bridge {

namespace remote_image {
inline constexpr std::size_t addresses_per_allowance = 200;
inline constexpr std::uint64_t max_bytes = 20'971'520;
inline constexpr int max_redirects = 5;
// The answer of the image's server is usable: status exactly 200 and an image type.
bool acceptable_answer(long status, std::string_view content_type);
}  // namespace remote_image

class RemoteImageBudget {
 public:
  // Whether `address` may be fetched with `loads` allowances in page generation `generation`.
  bool admit(const std::string& address, std::int64_t loads, std::int64_t generation);
  std::size_t admitted_count() const { return admitted_.size(); }

 private:
  std::unordered_set<std::string> admitted_;
  std::int64_t generation_ = 0;
};

class RemoteImageGate {
 public:
  explicit RemoteImageGate(int limit = 4) : limit_(limit) {}
  // Runs `holder` now when a slot is free, else once a release hands one over. Every
  // holder run gives its slot back with exactly one release().
  void acquire(std::function<void()> holder);
  void release();
  int running() const { return running_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  int limit_;
  int running_ = 0;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace quarnel::app::page_bridge
