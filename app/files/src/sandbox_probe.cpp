#include "quarnel/app/sandbox_probe.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace quarnel::app::files {

namespace {

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

bool runs_in_sandbox(std::optional<std::string_view> forced,
                     std::optional<std::string_view> flatpak_id, bool has_flatpak_info) {
  if (forced == "1") return true;
  if (forced == "0") return false;
  // Both, not either: run by root, WebKit's own bubblewrap sandbox leaves /.flatpak-info in
  // the real root, which alone would take every later run for a sandboxed one.
  return flatpak_id && !flatpak_id->empty() && has_flatpak_info;
}

bool runs_in_sandbox() {
  struct stat info {};
  const bool has_info = ::stat("/.flatpak-info", &info) == 0 && S_ISREG(info.st_mode);
  return runs_in_sandbox(env("QUARNEL_STUDIO_SANDBOX"), env("FLATPAK_ID"), has_info);
}

}  // namespace quarnel::app::files
