#include "quarnel/app/crash_guard.hpp"

#include <algorithm>

namespace quarnel::app::files {

CrashGuard::Action CrashGuard::record(Time at) {
  // An age of exactly the window still counts; the list stays tiny either way.
  std::erase_if(recent_, [at](Time d) { return at - d > kWindow; });
  const std::size_t earlier = recent_.size();
  recent_.push_back(at);
  if (earlier == 0) return Action::reload;
  if (earlier == 1) return Action::reload_without_diagrams;
  return Action::stop;
}

std::string_view name(CrashGuard::Action action) {
  switch (action) {
    case CrashGuard::Action::reload:
      return "reload";
    case CrashGuard::Action::reload_without_diagrams:
      return "reloadWithoutDiagrams";
    case CrashGuard::Action::stop:
      return "stop";
  }
  return "reload";
}

}  // namespace quarnel::app::files
