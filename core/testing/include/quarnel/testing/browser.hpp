#pragma once
// Driving a headless browser from tests: a command's output and the browser's command line.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quarnel::testing {

// Runs a shell command and returns what it wrote to standard output.
inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[8192];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline bool have_chromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// The start of a headless browser command with a profile of its own; the caller appends
// its flags and the page. Background networking is off because this machine's closed
// network refuses it, and a hung browser is cut off after two minutes.
inline std::string chromium_command(const std::filesystem::path& profile) {
  return "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
         "--disable-background-networking --disable-component-update --disable-sync "
         "--hide-scrollbars --user-data-dir='" +
         profile.string() + "' ";
}

}  // namespace quarnel::testing
