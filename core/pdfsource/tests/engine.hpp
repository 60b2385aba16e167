#pragma once
// The engine's developer command, run as a program: the core links no engine code.

#include <cstdio>
#include <filesystem>
#include <string>

namespace quarnel::pdfsource::engine {

inline std::filesystem::path engine_program() {
  return std::filesystem::path(QUARNEL_BINARY_DIR) / "bin" / "morvane-dev";
}

// Standard output of a shell command line.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

}  // namespace quarnel::pdfsource::engine
