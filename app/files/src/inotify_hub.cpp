/*
 * Shares one inotify descriptor among the clients on an executor. A client joins for an id, adds
 * watches under it and gets their events when the descriptor turns readable, then one end_of_read
 * once the queue is drained. wd_clients_ maps each watch to the ids that hold it, and a watch is
 * removed from the kernel when its last id goes.
 */
#include "inotify_hub.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "quarnel/app/log.hpp"

namespace quarnel::app::files::detail {

// The map holds weak pointers, so a hub dies with its last owner and the next call for that pair
// builds a new one.
std::shared_ptr<InotifyHub> InotifyHub::of(runtime::Executor& main, InotifySystem& system) {
  static std::mutex mutex;
  static std::map<std::pair<runtime::Executor*, InotifySystem*>, std::weak_ptr<InotifyHub>> hubs;
  std::lock_guard lock(mutex);
  auto& slot = hubs[{&main, &system}];
  if (auto hub = slot.lock()) return hub;
  auto hub = std::make_shared<InotifyHub>(main, system);
  slot = hub;
  return hub;
}

InotifyHub::InotifyHub(runtime::Executor& main, InotifySystem& system)
    : main_(main), system_(system) {
  fd_ = system_.init();
  if (fd_ < 0) {
    const int err = errno;
    runtime::log::runtime.notice("inotify unavailable ({}); folders are watched by polling",
                                 std::strerror(err));
    return;
  }
  io_ = main_.watch_readable(fd_, [this] { on_readable(); });
}

InotifyHub::~InotifyHub() {
  // Stop watching the descriptor before its number is closed and free for reuse.
  io_.reset();
  if (fd_ >= 0) system_.close(fd_);  // closing drops every watch at once
}

std::uint64_t InotifyHub::join(InotifyClient& client) {
  // Ids are not reused, so a late leave or remove cannot hit a newer client.
  const std::uint64_t id = next_client_++;
  clients_.emplace(id, &client);
  return id;
}

void InotifyHub::leave(std::uint64_t client) {
  clients_.erase(client);
  for (auto it = wd_clients_.begin(); it != wd_clients_.end();) {
    it->second.erase(client);
    if (it->second.empty()) {
      system_.rm_watch(fd_, it->first);
      it = wd_clients_.erase(it);
    } else {
      ++it;
    }
  }
}

int InotifyHub::add(std::uint64_t client, const std::string& path, std::uint32_t mask) {
  if (fd_ < 0) {
    errno = ENOSYS;
    return -1;
  }
  const int wd = system_.add_watch(fd_, path.c_str(), mask);
  // The kernel returns the same wd for a folder already watched. The set holds a client once
  // however often it adds, so one remove lets go.
  if (wd >= 0) wd_clients_[wd].insert(client);
  return wd;
}

void InotifyHub::remove(std::uint64_t client, int wd) {
  auto it = wd_clients_.find(wd);
  if (it == wd_clients_.end()) return;
  it->second.erase(client);
  if (it->second.empty()) {
    system_.rm_watch(fd_, wd);
    wd_clients_.erase(it);
  }
}

void InotifyHub::on_readable() {
  auto keep = shared_from_this();  // a client released below may be the last owner
  alignas(inotify_event) char buffer[64 * 1024];
  std::set<std::uint64_t> touched;
  for (;;) {
    const ssize_t n = system_.read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: drained; an error ends this round too
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= static_cast<std::size_t>(n)) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::size_t size = sizeof(inotify_event) + ev->len;
      if (at + size > static_cast<std::size_t>(n)) break;
      // Records vary in length: a 16-byte header with len 16 takes 32 bytes, and the next starts
      // there.
      at += size;
      if (ev->mask & IN_Q_OVERFLOW) {
        for (auto& [id, c] : clients_) {
          c->overflow();
          touched.insert(id);
        }
        continue;
      }
      auto it = wd_clients_.find(ev->wd);
      if (it == wd_clients_.end()) continue;
      const std::set<std::uint64_t> ids = it->second;  // handlers may add and remove watches
      for (std::uint64_t id : ids) {
        auto c = clients_.find(id);
        if (c == clients_.end()) continue;
        c->second->handle(*ev);
        touched.insert(id);
      }
      // The kernel has already dropped this watch, so rm_watch is not called. Erased by key, as a
      // handler may have removed the entry.
      if (ev->mask & IN_IGNORED) wd_clients_.erase(ev->wd);
    }
  }
  // Done last, since end_of_read may release clients; each id is looked up again for the same
  // reason.
  for (std::uint64_t id : touched) {
    auto c = clients_.find(id);
    if (c != clients_.end()) c->second->end_of_read();
  }
}

}  // namespace quarnel::app::files::detail
