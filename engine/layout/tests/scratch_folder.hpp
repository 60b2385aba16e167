#pragma once
// The folder a test program writes its documents into: one per process under the system's
// temporary folder, removed when the program ends, so runs leave nothing behind.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace morvane::layout::testing_support {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix)
      : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {}
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder, made again if a test removed it.
  const std::filesystem::path& path() const {
    std::filesystem::create_directories(path_);
    return path_;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace morvane::layout::testing_support
