#pragma once
// One inotify instance per main executor, shared by every watcher on it: the kernel allows
// few instances per user (128 by default), and a document window alone may run several
// watchers. Watches are counted per client, so two watchers of one folder share its watch.

#include <sys/inotify.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "quarnel/app/directory_watcher.hpp"

namespace quarnel::app::files::detail {

class InotifyClient {
 public:
  virtual void handle(const inotify_event& event) = 0;  // an event of one of its watches
  virtual void overflow() = 0;                          // events were lost
  virtual void end_of_read() = 0;                       // may release the client
 protected:
  ~InotifyClient() = default;
};

class InotifyHub : public std::enable_shared_from_this<InotifyHub> {
 public:
  // The hub of this executor and kernel interface; its descriptor is < 0 when inotify is
  // not available, and every add then fails.
  static std::shared_ptr<InotifyHub> of(runtime::Executor& main, InotifySystem& system);
  InotifyHub(runtime::Executor& main, InotifySystem& system);
  ~InotifyHub();

  bool available() const { return fd_ >= 0; }
  std::uint64_t join(InotifyClient& client);
  void leave(std::uint64_t client);  // drops every watch the client holds
  int add(std::uint64_t client, const std::string& path,
          std::uint32_t mask);  // wd or -1 with errno
  void remove(std::uint64_t client, int wd);

 private:
  void on_readable();

  runtime::Executor& main_;
  InotifySystem& system_;
  int fd_ = -1;
  runtime::Registration io_;
  std::uint64_t next_client_ = 1;
  std::map<std::uint64_t, InotifyClient*> clients_;
  std::map<int, std::set<std::uint64_t>> wd_clients_;
};

}  // namespace quarnel::app::files::detail
