#pragma once
// The test family's shared object: counts how many live, so tests see it destroyed.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "ffi_records.hpp"

namespace quarnel::ffi::frame_test {

class Counter {
 public:
  static inline std::atomic<int> live{0};

  explicit Counter(std::int64_t start) : value_(start) { ++live; }
  ~Counter() { --live; }

  static std::expected<std::unique_ptr<Counter>, TestError> create(std::int64_t start);
  std::expected<std::int64_t, TestError> add(std::int64_t delta, bool check);
  std::int64_t value() const { return value_; }
  std::string explode(std::vector<std::string> names);

 private:
  std::atomic<std::int64_t> value_;
};

}  // namespace quarnel::ffi::frame_test
