/*
 * Maps a path's normalised spelling to one of 64 mutexes shared by the process; a lock object
 * holds one or two of them until destroyed.
 */
#include "path_locks.hpp"

#include <array>
#include <functional>
#include <string>

namespace quarnel::history {

namespace {

constexpr std::size_t kStripes = 64;

std::mutex& stripe(const std::filesystem::path& path) {
  static std::array<std::mutex, kStripes> locks;
  return locks[std::hash<std::string>{}(path.lexically_normal().native()) % kStripes];
}

}  // namespace

PathLock::PathLock(const std::filesystem::path& path) : first_(&stripe(path)) { first_->lock(); }

PathLock::PathLock(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::mutex* x = &stripe(a);
  std::mutex* y = &stripe(b);
  // Different paths may share a stripe, and locking one std::mutex twice from a thread is
  // undefined.
  if (x == y) {
    first_ = x;
  } else {
    // Address order keeps (a, b) and (b, a) from deadlocking.
    first_ = std::less<std::mutex*>{}(x, y) ? x : y;
    second_ = first_ == x ? y : x;
  }
  first_->lock();
  if (second_) second_->lock();
}

PathLock::~PathLock() {
  if (second_) second_->unlock();
  first_->unlock();
}

}  // namespace quarnel::history
