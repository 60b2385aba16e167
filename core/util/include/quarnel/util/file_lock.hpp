#pragma once
// An exclusive advisory lock that cooperating processes take before replacing a shared file.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

#include "quarnel/util/io_error.hpp"

namespace quarnel::util::fsutil {

// Held until destroyed. The lock lives on a file of its own beside the one it guards, never
// on the guarded file: that file is replaced by rename, and editors that know nothing of the
// lock keep opening and saving it as before. The holder removes the lock file before it lets
// go, so nothing stays in the user's folder; a writer that was killed leaves its file behind
// unlocked, and the next writer takes it over and removes it in turn.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  friend std::expected<std::optional<FileLock>, IoError> lock_exclusive(
      const std::filesystem::path&, std::chrono::milliseconds);
  FileLock(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
  void release() noexcept;
  int fd_ = -1;
  std::filesystem::path file_;
};

// The lock file guarding `path`: ".<name>.lock" in the same folder.
std::filesystem::path lock_path_for(const std::filesystem::path& path);

// Takes the lock on `lock_file`, creating it when absent; nothing when another holder kept it
// for longer than `patience`, so that a stuck process cannot hang its peers. The lock is
// held only on the file that still bears the name once it is taken: a waiter whose file was
// removed meanwhile by the holder before starts again on a fresh one.
std::expected<std::optional<FileLock>, IoError> lock_exclusive(
    const std::filesystem::path& lock_file,
    std::chrono::milliseconds patience = std::chrono::seconds(5));

// Whether a failure to take the lock means only that this folder cannot hold a lock file
// (read-only to us, or gone): writers then go without, and their comparison before the
// rename still guards against the writers that take no lock.
bool lock_unavailable_here(const IoError& error);

}  // namespace quarnel::util::fsutil
