/*
 * Resolves the user's base folders from the environment, with fixed subfolders of the home folder
 * as the fallback, and appends kAppFolder to get the application's own folders. Every variable is
 * read through absolute_env, so a value counts only when it starts with a slash. Nothing is
 * cached: each call reads the environment again. Only private_temp_dir creates folders; the other
 * functions just build paths.
 */
#include "quarnel/app/xdg.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quarnel::app::runtime::xdg {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // Unset, empty and relative values all end here; for "" the first character is the terminating
  // null, not a slash.
  if (!v || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

fs::path base(const char* name, const char* fallback) {
  if (auto p = absolute_env(name)) return *p;
  // Without any home the current folder would be a poor guess; the root's tmp is not
  // ours either, so fall back to a relative name only as a last resort.
  if (auto h = home()) return *h / fallback;
  return fs::path(fallback);
}

}  // namespace

std::optional<fs::path> home() {
  if (auto h = absolute_env("HOME")) return h;
  // getpwuid_r puts the strings that entry points to into this buffer, so it must live until
  // pw_dir has been copied into the returned path.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return std::nullopt;
}

fs::path config_home() { return base("XDG_CONFIG_HOME", ".config"); }
fs::path data_home() { return base("XDG_DATA_HOME", ".local/share"); }
fs::path cache_home() { return base("XDG_CACHE_HOME", ".cache"); }
fs::path state_home() { return base("XDG_STATE_HOME", ".local/state"); }
std::optional<fs::path> runtime_dir() { return absolute_env("XDG_RUNTIME_DIR"); }

fs::path app_config_dir() { return config_home() / kAppFolder; }
fs::path app_data_dir() { return data_home() / kAppFolder; }
fs::path app_cache_dir() { return cache_home() / kAppFolder; }
fs::path app_state_dir() { return state_home() / kAppFolder; }

std::expected<fs::path, std::string> private_temp_dir() {
  fs::path parent = runtime_dir() ? *runtime_dir() / kAppFolder : app_cache_dir();
  fs::path dir = parent / "tmp";
  std::error_code ec;
  // The error code is not reported here: if the parent can't be made, the mkdir below fails and
  // supplies the message.
  fs::create_directories(parent, ec);
  // A folder left by an earlier call gives EEXIST, which is accepted here because the checks below
  // decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(std::string("Can't create a private folder: ") + std::strerror(errno));
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the S_ISDIR test even when it points
  // to a folder.
  if (::lstat(dir.c_str(), &st) != 0)
    return std::unexpected(std::string("Can't open a private folder: ") + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return std::unexpected(std::string("The private folder is not a folder of this user."));
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(std::string("Can't make the private folder private: ") +
                           std::strerror(errno));
  return dir;
}

}  // namespace quarnel::app::runtime::xdg
