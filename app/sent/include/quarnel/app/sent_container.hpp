#pragma once
// The sync folder the user chose for sending copies to other devices (a folder that a sync
// tool such as Syncthing or Nextcloud keeps in step), and its "Documents/Sent" folder, where
// every sent copy is a folder of its own with the core's manifest. Stateless: every state
// check reads the choice and the disk again. Blocking calls: never on the main executor.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/directory_watching.hpp"
#include "quarnel/app/executor.hpp"

namespace quarnel::app::sent {

// The defaults key of the chosen sync folder's path.
inline constexpr std::string_view kSyncFolderKey = "sent.syncFolder";
inline constexpr std::string_view kUnavailableReason =
    "No sync folder is chosen, so documents can't be sent.";

// The chosen path when it is an absolute path of a folder this user may write into.
std::optional<std::filesystem::path> usable_sync_folder(const std::optional<std::string>& chosen);

// The chosen sync folder as the main executor last stored it, for work on other threads.
class SyncFolderChoice {
 public:
  void set(std::optional<std::string> chosen) {
    std::lock_guard lock(mutex_);
    chosen_ = std::move(chosen);
  }
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return chosen_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> chosen_;
};

// SYNC/Documents/Sent and SYNC/Documents/Received of a usable sync folder.
std::optional<std::filesystem::path> sent_folder_of(const std::optional<std::string>& chosen);
std::optional<std::filesystem::path> received_folder_of(const std::optional<std::string>& chosen);

struct ContainerState {
  std::optional<std::filesystem::path> folder;  // available: the Sent folder
  std::string reason;                           // unavailable: shown to the user

  bool available() const { return folder.has_value(); }
  static ContainerState available_at(std::filesystem::path folder) {
    return {std::move(folder), {}};
  }
  static ContainerState unavailable(std::string reason) {
    return {std::nullopt, std::move(reason)};
  }
  friend bool operator==(const ContainerState&, const ContainerState&) = default;
};

class SentContainer {
 public:
  using Locate = std::function<std::optional<std::filesystem::path>()>;
  explicit SentContainer(Locate locate) : locate_(std::move(locate)) {}

  // The Sent folder of whatever sync folder `chosen` answers at each check.
  static SentContainer of_sync_folder(std::function<std::optional<std::string>()> chosen);

  // Locates the Sent folder and makes it when missing.
  ContainerState state() const;

  // Calls `on_change` on `main` after changes below `folder`, 0.3 s after the first of a
  // burst; lasts as long as the result is kept. Nothing when the folder cannot be watched.
  static std::unique_ptr<files::DirectoryWatching> watch(runtime::Executor& main,
                                                         const std::filesystem::path& folder,
                                                         std::function<void()> on_change);

 private:
  Locate locate_;
};

// How a path is named in the log: a short stable tag, never the path itself.
std::string log_tag(std::string_view path);

}  // namespace quarnel::app::sent
