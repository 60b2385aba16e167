/*
 * Builds a uniquely named base folder holding `root` and `outside`, hands out their paths, and
 * deletes the base when the object dies. Tests fill it through `write`, which creates the parent
 * folders it needs.
 */
#pragma once
// A real folder under the system's temporary folder, removed afterwards, with a sibling
// folder outside it that links can point at.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace morvane::devworld::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "devworld-XXXXXX").string();
    // `mkdtemp` writes the unique name into the buffer it is given, so the path is read from
    // `pattern` after the call.
    base_ = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    std::filesystem::create_directory(root());
    std::filesystem::create_directory(outside());
  }
  ~TempTree() {
    // The overload taking an error code reports failure without throwing out of the destructor.
    std::error_code ec;
    if (!base_.empty()) std::filesystem::remove_all(base_, ec);
  }
  // A copy would delete the same folder a second time.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::filesystem::path root() const { return base_ / "root"; }
  std::filesystem::path outside() const { return base_ / "outside"; }

  static void write(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

 private:
  std::filesystem::path base_;
};

}  // namespace morvane::devworld::testing
