/*
 * Small C++ program with a class template, a range loop, and hexadecimal, float and raw string
 * literals.
 */
#include <vector>
#include "box.hpp"

namespace shapes {

// A box of values.
template <class T>
class Box final : public Base {
 public:
  explicit Box(T v) : value_(std::move(v)) {}
  T get() const noexcept { return value_; }
  static constexpr int kSize = 0x10;

 private:
  T value_;
};

}  // namespace shapes

int main() {
  std::vector<int> v{1, 2, 3};
  auto sum = 0.5f;
  // The sum reaches 6.5, so `main` returns 0.
  for (const auto& x : v) sum += x;
  const char* s = R"(raw)";
  return sum > 2 ? 0 : 1;
}
