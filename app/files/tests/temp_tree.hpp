/*
 * Gives a test its own folder and helpers that take paths relative to it; path() builds a name and
 * creates nothing.
 */
#pragma once
// A fresh folder per test under the system temporary folder, removed afterwards.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel::app::files::testing {

class TempTree {
 public:
  TempTree() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path() /
                ("qnv-app-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(base);
    // Resolved after creation, since canonical() needs an existing path; paths built from it then
    // hold no links of the temporary folder.
    root_ = std::filesystem::canonical(base).string();
  }
  ~TempTree() {
    // Tests may have removed the root already, and a destructor must not throw, so errors go into
    // ec.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  void write(const std::string& rel, const std::string& text) const {
    std::ofstream(path(rel), std::ios::binary) << text;
  }
  // A relative target counts from the link's own folder: link(".", "real/self") leads back to
  // real.
  void link(const std::string& target, const std::string& rel) const {
    std::filesystem::create_symlink(target, path(rel));
  }

 private:
  std::string root_;
};

}  // namespace quarnel::app::files::testing
