/*
 * Watches a folder, and the tree below it when asked, and reports changed paths in batches. The
 * hub passes inotify events to handle, which gathers them, and end_of_read settles them and feeds
 * the batcher. When inotify is unavailable, watches run out or the root goes away, timed scans
 * compared with the last snapshot take over. Only polling that began with a lost root tries
 * inotify again. State belongs to the main executor, and handing paths to the batcher comes last,
 * since the handler may destroy the watcher.
 */
#include "quarnel/app/directory_watcher.hpp"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "inotify_hub.hpp"
#include "quarnel/app/event_batcher.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app::files {
namespace {

class RealInotify final : public InotifySystem {
 public:
  int init() override { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
  int add_watch(int fd, const char* path, std::uint32_t mask) override {
    return inotify_add_watch(fd, path, mask);
  }
  int rm_watch(int fd, int wd) override { return inotify_rm_watch(fd, wd); }
  ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
  void close(int fd) override { ::close(fd); }
};

// The last two are flags and not events: IN_ONLYDIR makes adding a watch fail for anything but a
// folder, and IN_EXCL_UNLINK ends events for files that are deleted but still open.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_EXCL_UNLINK;

std::string child(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool is_directory_entry(const std::string& dir, const dirent* e) {
  if (e->d_type == DT_DIR) return true;
  // Some file systems leave the type unknown, and only then is lstat worth its cost. A link has a
  // type of its own and so is not a folder here.
  if (e->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::lstat(child(dir, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Two scans see a change when any of these fields differ, so a file replaced by one of equal size
// and time still shows by its inode.
struct PollEntry {
  std::int64_t size;
  std::int64_t mtime_ns;
  std::uint64_t inode;
  bool dir;
  friend bool operator==(const PollEntry&, const PollEntry&) = default;
};
using Snapshot = std::map<std::string, PollEntry>;

PollEntry entry_of(const struct stat& st) {
  return PollEntry{static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_ino), S_ISDIR(st.st_mode)};
}

// Stamps of the root and of everything below it (or only of its own entries), links not
// followed, at most `limit`.
Snapshot scan_tree(const std::string& root, std::size_t limit, bool recursive) {
  Snapshot out;
  struct stat st {};
  // The root may be a link and is followed, unlike the entries below it. A missing root gives an
  // empty snapshot, which compare turns into a report of every path known before.
  if (::stat(root.c_str(), &st) != 0) return out;
  out.emplace(root, entry_of(st));
  if (!S_ISDIR(st.st_mode)) return out;
  std::vector<std::string> stack{root};
  while (!stack.empty() && out.size() < limit) {
    std::string dir = std::move(stack.back());
    stack.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = child(dir, name);
      if (::lstat(path.c_str(), &st) != 0) continue;
      out.emplace(path, entry_of(st));
      if (recursive && S_ISDIR(st.st_mode)) stack.push_back(std::move(path));
      // Breaks out instead of returning, so that the folder is still closed; the outer loop then
      // ends on the same count.
      if (out.size() >= limit) break;
    }
    ::closedir(d);
  }
  return out;
}

}  // namespace

InotifySystem& InotifySystem::real() {
  static RealInotify system;
  return system;
}

struct DirectoryWatcher::Impl final : detail::InotifyClient {
  Impl(runtime::Executor& e, std::string dir, double latency_s, WatchHandler h, WatcherOptions o)
      : main(e),
        root(std::move(dir)),
        latency(latency_s),
        handler(std::move(h)),
        options(o),
        system(o.system ? *o.system : InotifySystem::real()),
        batcher(e, runtime::seconds(latency_s), [this](std::vector<std::string> paths) {
          auto call = handler;  // a copy outlives us when the handler releases the watcher
          call(std::move(paths));
        }) {}

  // A scan may still be running on the pool. Its result comes back to main, finds the token false
  // and touches nothing of this object.
  ~Impl() {
    *alive = false;
    close_inotify();
  }

  runtime::Executor& main;
  std::string root;
  double latency;
  WatchHandler handler;
  WatcherOptions options;
  InotifySystem& system;
  EventBatcher batcher;

  std::shared_ptr<detail::InotifyHub> hub;
  std::uint64_t client = 0;
  // The same pairs as path_wds, seen from the other side: events arrive by descriptor, while a
  // moved folder is dropped by path. Change both together.
  std::unordered_map<int, std::string> wd_paths;
  std::map<std::string, int> path_wds;  // ordered, so a moved subtree is one range

  // What one read of the event queue found, handled at its end.
  std::vector<std::string> found;
  // Raised while the events of one read come in and acted on in end_of_read, which also resets
  // them, so none carries over into the next read.
  bool overflowed = false, lost = false, limit = false;

  bool polling = false;
  bool root_lost = false;  // polling because the root went away: try inotify again when it is back
  Snapshot snapshot;
  runtime::Registration poll_timer;
  std::uint64_t scans = 0;  // a scan result is used only when no newer scan was started
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // read and written on main only

  enum class Added { ok, limit };

  void start() {
    hub = detail::InotifyHub::of(main, system);
    if (!hub->available()) {
      // The hub was not joined, so it is let go here; close_inotify would otherwise leave it with
      // a client number it never gave out.
      hub.reset();
      start_polling(false);
      return;
    }
    client = hub->join(*this);
    // What already exists at the start is not news, so no names are collected.
    std::vector<std::string> ignored;
    if (add_tree(root, false, ignored) == Added::limit) start_polling(false);
  }

  void close_inotify() {
    if (hub) hub->leave(client);
    hub.reset();
    wd_paths.clear();
    path_wds.clear();
  }

  // Watches `top` and every folder below it; with `report`, also names what it finds (it
  // may have appeared before the watch was in place).
  Added add_tree(const std::string& top, bool report, std::vector<std::string>& out) {
    std::vector<std::string> stack{top};
    while (!stack.empty()) {
      std::string dir = std::move(stack.back());
      stack.pop_back();
      // A folder swapped for a link since it was listed must not lead the watch out of the tree.
      // Only the root may be a link.
      const std::uint32_t mask = kEvents | (dir == root ? 0u : IN_DONT_FOLLOW);
      int wd = hub->add(client, dir, mask);
      if (wd < 0) {
        // Out of watches or memory, the tree would be covered in part only, so the caller turns to
        // polling. errno has to be read before any other call can change it.
        if (errno == ENOSPC || errno == ENOMEM) return Added::limit;
        continue;  // gone already, not a folder, or not ours to read: nothing to watch
      }
      // inotify gives a folder one descriptor however it is reached, so one known under another
      // path means that the folder was renamed. If the old path stayed in the map, removing it
      // later would end the watch now in use.
      if (auto old = wd_paths.find(wd); old != wd_paths.end() && old->second != dir)
        path_wds.erase(old->second);
      wd_paths[wd] = dir;
      path_wds[dir] = wd;
      // The listing comes after the watch: a folder made in between is then either listed here or
      // announced by an event. In the other order it could be missed by both.
      DIR* d = ::opendir(dir.c_str());
      if (!d) continue;
      while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = child(dir, name);
        if (report) out.push_back(path);
        // Links are never entered.
        if (options.recursive && is_directory_entry(dir, e)) stack.push_back(std::move(path));
      }
      ::closedir(d);
    }
    return Added::ok;
  }

  void remove_tree(const std::string& top) {
    const std::string below = child(top, "");
    for (auto it = path_wds.lower_bound(top); it != path_wds.end();) {
      if (it->first != top && !it->first.starts_with(below)) break;
      hub->remove(client, it->second);
      wd_paths.erase(it->second);
      it = path_wds.erase(it);
    }
  }

  // For a watch the kernel has already ended, so only the maps change and the hub is not asked to
  // remove anything.
  void forget(int wd) {
    auto it = wd_paths.find(wd);
    if (it == wd_paths.end()) return;
    path_wds.erase(it->second);
    wd_paths.erase(it);
  }

  void overflow() override { overflowed = true; }

  void handle(const inotify_event& ev) override {
    if (polling || lost || limit) return;  // this round already gave up on events
    auto it = wd_paths.find(ev.wd);
    if (it == wd_paths.end()) return;  // a watch we already dropped
    // A copy, because forget erases the map entry that holds this text, and the path is compared
    // with the root afterwards.
    const std::string dir = it->second;
    if (ev.mask & IN_IGNORED) {
      forget(ev.wd);
      if (dir == root) lost = true;
      return;
    }
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // Once the root is moved or deleted its path no longer leads to the watched folder, so these
      // events cannot be trusted to describe it.
      if (dir == root) lost = true;
      return;  // a folder below: its parent reports the name
    }
    // The length counts the NUL bytes that pad the name: "a.txt" can arrive with a length of 16.
    // It is 0 for an event on the watched folder itself.
    std::string_view name(ev.name, ev.len ? ::strnlen(ev.name, ev.len) : 0);
    std::string path = name.empty() ? dir : child(dir, name);
    // A file being written gives an event per write; one name per run of them is enough.
    if (found.empty() || found.back() != path) found.push_back(path);
    if (options.recursive && (ev.mask & IN_ISDIR)) {
      if (ev.mask & IN_MOVED_FROM) remove_tree(path);
      if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
        remove_tree(path);  // a folder moved back in gets fresh watches
        if (add_tree(path, true, found) == Added::limit) limit = true;
      }
    }
  }

  void end_of_read() override {
    std::vector<std::string> paths = std::move(found);
    found.clear();
    // All three flags are reset before the polling test, so that the early return leaves none of
    // them set.
    const bool was_overflow = std::exchange(overflowed, false);
    const bool was_lost = std::exchange(lost, false);
    bool was_limit = std::exchange(limit, false);
    if (polling) return;
    if (was_overflow) {
      // Events were lost: owners rescan from the root, and folders made meanwhile get watches.
      paths.push_back(root);
      std::vector<std::string> ignored;
      // Adding a folder that is already watched yields the same descriptor, so going over the
      // whole tree again only fills the gaps. With the root gone there is nothing to go over.
      if (!was_lost && add_tree(root, false, ignored) == Added::limit) was_limit = true;
    }
    // A lost root goes before the limit when both are set, because only start_polling(true) lets
    // compare go back to inotify later.
    if (was_lost) {
      paths.push_back(root);
      start_polling(true);
    } else if (was_limit) {
      paths.push_back(root);
      start_polling(false);
    }
    if (!paths.empty()) batcher.add(std::move(paths));  // last: the handler may release us
  }

  void start_polling(bool because_root_lost) {
    if (!polling) runtime::log::runtime.notice("directory watch falls back to polling");
    close_inotify();
    polling = true;
    root_lost = because_root_lost;
    // The first scan reports nothing; it is the baseline for the next one.
    scan_then([this](Snapshot baseline) {
      snapshot = std::move(baseline);
      schedule_poll();
    });
  }

  // Scans on the pool when there is one, and hands the result to `then` on main.
  void scan_then(std::function<void(Snapshot)> then) {
    const std::uint64_t scan = ++scans;
    if (!options.scan_pool) {
      // Without a pool the scan blocks the main executor, and `then` has run by the time this
      // returns.
      then(scan_tree(root, options.poll_entry_limit, options.recursive));
      return;
    }
    // The work takes copies of the root and the options, so the pool's thread reads no member that
    // main might change or destroy meanwhile.
    runtime::run_in_background(
        *options.scan_pool, runtime::Priority::utility, main,
        [dir = root, limit = options.poll_entry_limit, deep = options.recursive] {
          return scan_tree(dir, limit, deep);
        },
        [this, token = alive, scan, then = std::move(then)](Snapshot result) {
          // The token has to be tested first: when it is false the object is gone, and the other
          // two tests read its members.
          if (!*token || scan != scans || !polling) return;  // released or superseded
          then(std::move(result));
        });
  }

  // The next poll is set only once a scan's result is in, so a slow scan delays the one after it
  // and does not overlap it.
  void schedule_poll() {
    poll_timer = main.schedule_after(options.poll_interval, [this] {
      scan_then([this](Snapshot now) { compare(std::move(now)); });
    });
  }

  // Walks both snapshots in path order and names what is gone, new or different. From /r, /r/a,
  // /r/b to /r, /r/b, /r/c it names /r/a as gone, then /r/c as new, and /r or /r/b only if their
  // stamps differ.
  void compare(Snapshot now) {
    std::vector<std::string> changed;
    auto a = snapshot.begin();
    auto b = now.begin();
    while (a != snapshot.end() || b != now.end()) {
      if (b == now.end() || (a != snapshot.end() && a->first < b->first)) {
        changed.push_back(a->first);
        ++a;
      } else if (a == snapshot.end() || b->first < a->first) {
        changed.push_back(b->first);
        ++b;
      } else {
        if (!(a->second == b->second)) changed.push_back(a->first);
        ++a;
        ++b;
      }
    }
    snapshot = std::move(now);
    const auto root_entry = snapshot.find(root);
    // The entry must be a folder: a file that has taken the root's name keeps the polling going.
    if (root_lost && root_entry != snapshot.end() && root_entry->second.dir) {
      // The folder is back: watch it properly again.
      polling = false;
      root_lost = false;
      poll_timer = runtime::Registration();
      snapshot.clear();
      start();
      // Changes made between this scan and the new watches are in neither, so the root is named
      // for owners to look again. If start fell back to polling, the root is not added here.
      if (!polling) changed.push_back(root);
    } else {
      schedule_poll();
    }
    if (!changed.empty()) batcher.add(std::move(changed));  // last: the handler may release us
  }
};

DirectoryWatcher::DirectoryWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirectoryWatcher::~DirectoryWatcher() = default;

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::create(runtime::Executor& main,
                                                           std::string directory, double latency,
                                                           WatchHandler handler,
                                                           WatcherOptions options) {
  struct stat st {};
  // A null result means that there is no such folder now. The slashes dropped next matter, since
  // handle and add_tree compare folder paths with the root as plain text.
  if (directory.empty() || ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return nullptr;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  auto impl =
      std::make_unique<Impl>(main, std::move(directory), latency, std::move(handler), options);
  // Without a scan pool, a fall back to polling here scans the tree before create returns.
  impl->start();
  return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(std::move(impl)));
}

const std::string& DirectoryWatcher::directory() const { return impl_->root; }
double DirectoryWatcher::latency() const { return impl_->latency; }
void DirectoryWatcher::set_latency(double s) {
  impl_->latency = s;
  impl_->batcher.set_latency(runtime::seconds(s));
}
bool DirectoryWatcher::is_polling() const { return impl_->polling; }
// Zero while polling, because close_inotify empties the map.
std::size_t DirectoryWatcher::watch_count() const { return impl_->wd_paths.size(); }

WatcherFactory directory_watcher_factory(runtime::Executor& main, double latency,
                                         WatcherOptions options) {
  // The factory holds the executor by reference and copies the options, so the executor and
  // whatever the options point to must outlive the factory and its watchers.
  return [&main, latency, options](const std::string& directory,
                                   WatchHandler handler) -> std::unique_ptr<DirectoryWatching> {
    return DirectoryWatcher::create(main, directory, latency, std::move(handler), options);
  };
}

}  // namespace quarnel::app::files
