#pragma once
// Turns a formatting function into a displayable value.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace morvane::utils::display {

// A text in double quotes as debug output shows it: quotes and backslashes escaped,
// \n \r \t \0 by name, other control characters as \u{hex}.
std::string quoted(std::string_view text);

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
