#pragma once
// What the preview does after the process that renders a document died: reload, reload
// with diagrams off, or give up. Counts the crashes of one document within a minute; the
// owner starts a fresh guard for every new document.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::files {

class CrashGuard {
 public:
  using Time = std::chrono::sys_time<std::chrono::nanoseconds>;
  enum class Action { reload, reload_without_diagrams, stop };
  static constexpr std::chrono::seconds kWindow{60};

  // Records a crash at `at`: the first within the window reloads, the second reloads
  // without diagrams, any later one stops.
  Action record(Time at);

  const std::vector<Time>& recent() const { return recent_; }
  std::optional<std::string> document;

 private:
  std::vector<Time> recent_;
};

// The name the preview's log line uses.
std::string_view name(CrashGuard::Action action);

}  // namespace quarnel::app::files
