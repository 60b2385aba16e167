/*
 * Checks whether the chosen sync folder can be used and derives the Sent and Received folders
 * below it. SentContainer asks for the choice whenever its state is read, creates the Sent folder
 * if needed, and reports either its path or a reason. It also watches a folder for changes and
 * makes short tags that stand for paths in the log.
 */
#include "quarnel/app/sent_container.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;

std::optional<fs::path> usable_sync_folder(const std::optional<std::string>& chosen) {
  // A NUL inside the string would end it early for stat and access, which would then check a
  // different path from the one chosen.
  if (!chosen || chosen->empty() || chosen->find('\0') != std::string::npos) return std::nullopt;
  fs::path folder(*chosen);
  if (!folder.is_absolute()) return std::nullopt;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // Creating entries in a directory takes both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::nullopt;
  return folder.lexically_normal();
}

std::optional<fs::path> sent_folder_of(const std::optional<std::string>& chosen) {
  auto sync = usable_sync_folder(chosen);
  if (!sync) return std::nullopt;
  return *sync / "Documents" / "Sent";
}

std::optional<fs::path> received_folder_of(const std::optional<std::string>& chosen) {
  auto sync = usable_sync_folder(chosen);
  if (!sync) return std::nullopt;
  return *sync / "Documents" / "Received";
}

SentContainer SentContainer::of_sync_folder(std::function<std::optional<std::string>()> chosen) {
  return SentContainer([chosen = std::move(chosen)]() -> std::optional<fs::path> {
    if (!chosen) return std::nullopt;
    return sent_folder_of(chosen());
  });
}

ContainerState SentContainer::state() const {
  auto located = locate_ ? locate_() : std::nullopt;
  if (!located) return ContainerState::unavailable(std::string(kUnavailableReason));
  std::error_code error;
  fs::create_directories(*located, error);
  // Turns a non-directory at the path into an error, so it shares the handling below.
  if (!error && !fs::is_directory(*located, error))
    error = std::make_error_code(std::errc::not_a_directory);
  if (error) {
    runtime::log::sent.error("Sent folder could not be created: {}", error.message());
    return ContainerState::unavailable(std::string(kUnavailableReason));
  }
  return ContainerState::available_at(*located);
}

std::unique_ptr<files::DirectoryWatching> SentContainer::watch(runtime::Executor& main,
                                                               const fs::path& folder,
                                                               std::function<void()> on_change) {
  // The changed paths are dropped here: the callback learns only that something changed.
  return files::DirectoryWatcher::create(
      main, folder.string(), 0.3, [on_change = std::move(on_change)](std::vector<std::string>) {
        if (on_change) on_change();
      });
}

// The same path always gives the same tag, so log lines can be matched without showing the path.
// The upper half of the hash is folded into the lower to give eight hex digits, so two paths can
// share a tag.
std::string log_tag(std::string_view path) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return fmt::format("path#{:08x}", static_cast<std::uint32_t>(h ^ (h >> 32)));
}

}  // namespace quarnel::app::sent
