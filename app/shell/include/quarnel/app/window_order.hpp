#pragma once
// Windows front to back as the application itself keeps them (GTK 4 has no stacking order to
// ask for): the most recently activated first. And the page's window keys over it: the next
// or previous tab of a window, and the carousel of reading windows.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnel::app::shell {

using WindowId = std::uintptr_t;

inline constexpr std::string_view kNoOtherTabs = "No other tabs";
inline constexpr std::string_view kNoOtherWindows = "No other windows";

class WindowOrder {
 public:
  // Brought to the front (made, presented or activated).
  void activated(WindowId window);
  void removed(WindowId window);
  // The whole order, front first; windows not named keep their order behind them.
  void restack(const std::vector<WindowId>& front_to_back);
  const std::vector<WindowId>& front_to_back() const { return order_; }

 private:
  std::vector<WindowId> order_;
};

// The tab to select: (selected + step) wrapped into the tabs; none with fewer than two tabs.
// Without a selected tab the first counts as selected.
std::optional<std::size_t> tab_after(std::size_t tabs, std::optional<std::size_t> selected,
                                     std::int64_t step);

// The carousel: the candidates (reading windows front to back) rotated so that the current
// window comes first, then rotated by the step. The result's first window is the one to bring
// forward, and the whole list the new stacking. None with fewer than two candidates; a step
// that is a multiple of their number gives the list unchanged (nothing moves).
std::optional<std::vector<WindowId>> cycle_windows(const std::vector<WindowId>& candidates,
                                                   std::optional<WindowId> current,
                                                   std::int64_t step);

}  // namespace quarnel::app::shell
