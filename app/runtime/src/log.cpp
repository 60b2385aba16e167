/*
 * Passes each record either to the installed sink or, when there is none, to GLib's structured log
 * with its domain and category as fields.
 */
#include "quarnel/app/log.hpp"

#include <glib.h>

#include <mutex>
#include <string>

namespace quarnel::app::runtime::log {
namespace {

std::mutex sink_mutex;
std::function<void(const Record&)>& sink() {
  static std::function<void(const Record&)> s;
  return s;
}

GLogLevelFlags glib_level(Level level) {
  // G_LOG_LEVEL_ERROR would abort the process; errors and faults map below it.
  switch (level) {
    case Level::info:
      return G_LOG_LEVEL_INFO;
    case Level::standard:
      return G_LOG_LEVEL_MESSAGE;
    case Level::error:
      return G_LOG_LEVEL_WARNING;
    case Level::fault:
      return G_LOG_LEVEL_CRITICAL;
  }
  return G_LOG_LEVEL_MESSAGE;
}

}  // namespace

void set_sink(std::function<void(const Record&)> s) {
  std::lock_guard lock(sink_mutex);
  sink() = std::move(s);
}

void write(Level level, std::string_view category, std::string_view message) {
  {
    std::lock_guard lock(sink_mutex);
    if (sink()) {
      // The sink runs with the mutex held, so calls never overlap and it must not log or call
      // set_sink() itself.
      sink()(Record{level, category, message});
      return;
    }
  }
  // A field length of -1 makes GLib read up to a NUL, which a string_view does not guarantee.
  const std::string domain(kDomain);
  const std::string cat(category);
  const std::string text(message);
  const GLogField fields[] = {
      {"GLIB_DOMAIN", domain.c_str(), -1},
      {"MESSAGE", text.c_str(), -1},
      {"QNV_CATEGORY", cat.c_str(), -1},
  };
  g_log_structured_array(glib_level(level), fields, G_N_ELEMENTS(fields));
}

}  // namespace quarnel::app::runtime::log
