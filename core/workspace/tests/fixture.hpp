/*
 * Makes a uniquely named folder under the system's temporary directory, which write and dir fill,
 * creating missing parent folders on the way.
 */
#pragma once
// A scratch folder per test, removed afterwards.

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel::workspace::testing {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qnv-site-XXXXXX").string();
    // Resolves symlinks in the temporary path, so paths built from root() compare equal to
    // canonical ones.
    root_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
  }
  ~Scratch() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the test process.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path write(const std::string& rel, const std::string& text) const {
    std::filesystem::path p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir(const std::string& rel) const {
    std::filesystem::create_directories(root_ / rel);
    return root_ / rel;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace quarnel::workspace::testing
