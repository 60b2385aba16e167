/*
 * Keeps windows ordered from the most recent back, and works out which tab or window a step in
 * either direction leads to.
 */
#include "quarnel/app/window_order.hpp"

#include <algorithm>

namespace quarnel::app::shell {

namespace {

// In C++ the remainder takes the sign of the dividend: -1 % 4 is -1, and adding 4 gives 3. `count`
// must not be zero; both callers return early below two.
std::size_t wrapped(std::int64_t value, std::size_t count) {
  const auto n = static_cast<std::int64_t>(count);
  const std::int64_t r = value % n;
  return static_cast<std::size_t>(r < 0 ? r + n : r);
}

}  // namespace

void WindowOrder::activated(WindowId window) {
  std::erase(order_, window);
  order_.insert(order_.begin(), window);
}

void WindowOrder::removed(WindowId window) { std::erase(order_, window); }

// Windows missing from the given list keep their relative order behind it.
void WindowOrder::restack(const std::vector<WindowId>& front_to_back) {
  std::vector<WindowId> out = front_to_back;
  for (WindowId w : order_)
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  order_ = std::move(out);
}

std::optional<std::size_t> tab_after(std::size_t tabs, std::optional<std::size_t> selected,
                                     std::int64_t step) {
  if (tabs < 2) return std::nullopt;
  const std::size_t start = selected && *selected < tabs ? *selected : 0;
  // The step is reduced before the addition, so a huge one cannot overflow.
  return wrapped(static_cast<std::int64_t>(start % tabs) + step % static_cast<std::int64_t>(tabs),
                 tabs);
}

// The window to bring forward ends up first. For a, b, c with b current and step 1, the list turns
// to b, c, a and then to c, a, b.
std::optional<std::vector<WindowId>> cycle_windows(const std::vector<WindowId>& candidates,
                                                   std::optional<WindowId> current,
                                                   std::int64_t step) {
  std::vector<WindowId> list;
  for (WindowId w : candidates)
    if (std::find(list.begin(), list.end(), w) == list.end()) list.push_back(w);
  if (current)
    if (auto it = std::find(list.begin(), list.end(), *current); it != list.end())
      std::rotate(list.begin(), it, list.end());
  if (list.size() < 2) return std::nullopt;
  const std::size_t offset = wrapped(step % static_cast<std::int64_t>(list.size()), list.size());
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(offset), list.end());
  return list;
}

}  // namespace quarnel::app::shell
