/*
 * Gives out one hold per id at a time, in two layers: a ticket queue orders the threads of this
 * process, and an flock on a file in the base folder keeps out other processes. A Hold points back
 * to its MirrorHolds, which must outlive it.
 */
#include "quarnel/app/mirror_hold.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace quarnel::app::mirrors {
namespace {

constexpr std::string_view lock_prefix = ".lock-";

}  // namespace

bool MirrorHolds::is_lock_file(std::string_view name) { return name.starts_with(lock_prefix); }

MirrorHolds::Hold MirrorHolds::acquire(const std::string& id) {
  {
    std::unique_lock lock(mutex_);
    auto& [next, serving] = queues_[id];
    const std::uint64_t ticket = next++;
    // The first caller gets ticket 0 and goes at once; a second gets 1 and waits until release
    // raises serving to 1. A thread that asks again for an id it holds waits forever.
    turn_.wait(lock, [&, ticket] { return queues_[id].second == ticket; });
  }
  // Without the base folder or its lock file the in-process turn still holds; the lock file
  // is opened without following a link.
  std::error_code ec;
  std::filesystem::create_directories(base_.path(), ec);
  const std::string file = base_.path() + std::string(lock_prefix) + id;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return Hold(this, id, fd);
}

bool MirrorHolds::is_held(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = queues_.find(id);
  return it != queues_.end() && it->second.first != it->second.second;
}

bool MirrorHolds::is_busy(const std::string& id) const {
  if (is_held(id)) return true;
  const std::string file = base_.path() + std::string(lock_prefix) + id;
  // Opened without O_CREAT, so asking leaves no lock file behind.
  const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return taken;
}

void MirrorHolds::release(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(id);
  if (it == queues_.end()) return;
  // When serving reaches next nobody holds or waits, so the entry can go. All waiters are woken
  // because every id shares one condition variable.
  if (++it->second.second == it->second.first) queues_.erase(it);
  turn_.notify_all();
}

MirrorHolds::Hold::Hold(Hold&& o) noexcept
    : owner_(std::exchange(o.owner_, nullptr)),
      id_(std::move(o.id_)),
      fd_(std::exchange(o.fd_, -1)) {}

MirrorHolds::Hold::~Hold() {
  if (fd_ >= 0) ::close(fd_);  // closing gives the advisory lock back
  if (owner_) owner_->release(id_);
}

}  // namespace quarnel::app::mirrors
