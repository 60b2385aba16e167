#pragma once
// Remembered access to a file or folder the user handed the app, and scoped access to it.
// Outside a sandbox the bookmark is the path with the device and inode it had: resolving
// it finds the item at that path, stale when a different item now lives there.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/url.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::files {

struct Bookmark {
  static constexpr unsigned creation_options = 2048;
  static constexpr unsigned resolve_options = 1024;
  static constexpr unsigned quiet_resolve_options = 1792;  // never asks, never mounts

  struct Resolved {
    Url url;
    bool is_stale = false;
  };

  // Opaque bytes, stored unchanged by their owners; fails when the item cannot be read.
  static std::expected<std::string, util::IoError> make(const Url& url);
  // Nothing for unreadable, corrupt or foreign data and for a missing item.
  static std::optional<Resolved> resolve(std::string_view data, unsigned options);
  // The path the data was made for, read without resolving it; nothing for foreign data.
  static std::optional<std::string> recorded_path(std::string_view data);
  // The item the data was made for under another name in the folder it was recorded in
  // (renamed there), found by its device and inode among at most `limit` entries; stale.
  // Nothing when its path still names an item or it went elsewhere.
  static std::optional<Resolved> find_renamed(std::string_view data, std::size_t limit);
};

// Who grants access to a URL; without a sandbox every start succeeds.
class AccessGrants {
 public:
  virtual ~AccessGrants() = default;
  virtual bool start(const Url& url) = 0;
  virtual void stop(const Url& url) = 0;
  static AccessGrants& unsandboxed();
};

// Access to one URL from construction to release; a granted start is stopped exactly once.
class ScopedAccess {
 public:
  explicit ScopedAccess(Url url, AccessGrants& grants = AccessGrants::unsandboxed());
  ~ScopedAccess();
  ScopedAccess(const ScopedAccess&) = delete;
  ScopedAccess& operator=(const ScopedAccess&) = delete;

  // Nothing (and no stop later) when access is refused.
  static std::unique_ptr<ScopedAccess> start(Url url,
                                             AccessGrants& grants = AccessGrants::unsandboxed());

  const Url& url() const { return url_; }
  bool started() const { return started_; }

 private:
  Url url_;
  AccessGrants& grants_;
  bool started_;
};

}  // namespace quarnel::app::files
