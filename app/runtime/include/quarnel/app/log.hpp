#pragma once
// Logging to the journal (GLib structured logging) under one domain for the whole app and
// a category per area. The journal cannot redact, so file names and paths are never
// written: pass them as Private, which prints a placeholder.

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quarnel::app::runtime::log {

inline constexpr std::string_view kDomain = "quarnel-studio";

enum class Level { info, standard, error, fault };

// A value that must not reach the log (a path, a file name): printed as "<private>".
struct Private {
  std::string_view value;
};

struct Record {
  Level level;
  std::string_view category;
  std::string_view message;
};

// Replaces the journal writer, for tests; an empty function restores it.
void set_sink(std::function<void(const Record&)> sink);

void write(Level level, std::string_view category, std::string_view message);

class Category {
 public:
  constexpr explicit Category(std::string_view name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }

  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) const {
    write(Level::info, name_, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void notice(fmt::format_string<A...> f, A&&... a) const {
    write(Level::standard, name_, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void error(fmt::format_string<A...> f, A&&... a) const {
    write(Level::error, name_, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void fault(fmt::format_string<A...> f, A&&... a) const {
    write(Level::fault, name_, fmt::format(f, std::forward<A>(a)...));
  }

 private:
  std::string_view name_;
};

inline constexpr Category live_reload{"live-reload"};
inline constexpr Category preview{"preview"};
inline constexpr Category notes{"notes"};
inline constexpr Category sent{"sent"};
inline constexpr Category favorites{"favorites"};
inline constexpr Category reports{"reports"};
inline constexpr Category runtime{"runtime"};

}  // namespace quarnel::app::runtime::log

template <>
struct fmt::formatter<quarnel::app::runtime::log::Private> : fmt::formatter<std::string_view> {
  auto format(const quarnel::app::runtime::log::Private&, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format("<private>", ctx);
  }
};
