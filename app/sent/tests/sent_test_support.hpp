#pragma once
// Small helpers of the sent-copy tests: files written and read whole, and the log's lines.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/app/log.hpp"

namespace quarnel::app::sent::testing {

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects the lines written to the log while it lives.
class LogLines {
 public:
  LogLines() {
    runtime::log::set_sink([this](const runtime::log::Record& r) {
      lines.push_back(std::string(r.category) + ": " + std::string(r.message));
    });
  }
  ~LogLines() { runtime::log::set_sink({}); }
  std::vector<std::string> lines;
};

}  // namespace quarnel::app::sent::testing
