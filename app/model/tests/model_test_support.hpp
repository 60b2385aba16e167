#pragma once
// A temporary folder per test binary, and small file helpers.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/app/log.hpp"

namespace quarnel::app::model::testing {

inline const std::filesystem::path& binary_folder() {
  static const std::filesystem::path root = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("quarnel-model-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p / "data");
    // The trash and every other per-user folder of GLib lie inside the test's folder.
    ::setenv("XDG_DATA_HOME", (p / "data").c_str(), 1);
    return p;
  }();
  // Removed when the binary ends, with everything its tests wrote.
  static const struct Removal {
    ~Removal() {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  } removal;
  return root;
}

// Set up before main, so GLib reads the folders above when it first asks.
inline const bool kFoldersReady = !binary_folder().empty();

inline std::filesystem::path trash_files() { return binary_folder() / "data" / "Trash" / "files"; }

// A new empty folder below the binary's; its real path, so links in the temporary
// folder do not change what tests compare.
inline std::string fresh_folder(const std::string& name) {
  static int counter = 0;
  auto p = binary_folder() / (name + "-" + std::to_string(++counter));
  std::filesystem::create_directories(p);
  return std::filesystem::canonical(p).string();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    runtime::log::set_sink([this](const runtime::log::Record& r) {
      lines.push_back(std::string(r.category) + ": " + std::string(r.message));
    });
  }
  ~LogCapture() { runtime::log::set_sink({}); }
  std::vector<std::string> lines;
  std::size_t count(const std::string& line) const {
    std::size_t n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
  }
};

}  // namespace quarnel::app::model::testing
