/*
 * Gives a test real files to work on: the constructor makes a randomly named folder, write and
 * mkdir fill it, and the destructor removes it with its contents. Copying is deleted because a
 * second owner would remove the folder under the first.
 */
#pragma once
// A temporary folder for one test, removed afterwards.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace quarnel::settings_tests {

class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("qn-settings-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    // The system's temporary folder may be reached through a link; tests compare paths with
    // resolved ones.
    dir_ = std::filesystem::canonical(dir_);
  }
  ~Scratch() {
    // Without ec a failed removal would throw from a destructor and end the process.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path write(const std::string& rel, std::string_view text) const {
    const auto p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path mkdir(const std::string& rel) const {
    std::filesystem::create_directories(dir_ / rel);
    return dir_ / rel;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace quarnel::settings_tests
