#pragma once
// In-process locks per file path, so that two recordings into one file (each a read, a
// change and a replacement) cannot lose one another's entry. A fixed set of mutexes chosen
// by the path's hash: the set never grows with the number of documents seen.

#include <filesystem>
#include <mutex>

namespace quarnel::history {

class PathLock {
 public:
  explicit PathLock(const std::filesystem::path& path);
  // Both paths at once (a move from one snapshot file to another), in a fixed order.
  PathLock(const std::filesystem::path& a, const std::filesystem::path& b);
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;
  ~PathLock();

 private:
  std::mutex* first_ = nullptr;
  std::mutex* second_ = nullptr;
};

}  // namespace quarnel::history
