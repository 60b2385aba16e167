#pragma once
// A handle that ends something on release: a timer, an I/O watch, a subscription.

#include <functional>
#include <utility>

namespace quarnel::app::runtime {

class Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> end) : end_(std::move(end)) {}
  Registration(Registration&& other) noexcept : end_(std::exchange(other.end_, {})) {}
  Registration& operator=(Registration&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, {});
    }
    return *this;
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { reset(); }

  // Ends it now; later calls do nothing.
  void reset() {
    if (auto end = std::exchange(end_, {})) end();
  }
  explicit operator bool() const { return static_cast<bool>(end_); }

 private:
  std::function<void()> end_;
};

}  // namespace quarnel::app::runtime
