#pragma once
// Turns a formatting function into a displayable value.

#include <ostream>
#include <utility>

namespace morvane::utils::display {

template <class F>
class Wrapper {
 public:
  explicit Wrapper(F write) : write_(std::move(write)) {}
  friend std::ostream& operator<<(std::ostream& os, const Wrapper& w) {
    w.write_(os);
    return os;
  }

 private:
  F write_;
};

}  // namespace morvane::utils::display
