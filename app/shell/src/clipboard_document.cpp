#include "quarnel/app/clipboard_document.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "quarnel/app/xdg.hpp"

namespace quarnel::app::shell::clipboard_document {

namespace fs = std::filesystem;

namespace {

// Names tried within one second before giving up: far more than anyone saves.
constexpr int kMaxSameSecond = 1000;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// "Clipboard <stamp> 3.md" as ("Clipboard <stamp>", 3); a name without a count has 1.
std::pair<std::string, long> save_order(const fs::path& file) {
  std::string stem = file.filename().string();
  if (stem.ends_with(".md")) stem.resize(stem.size() - 3);
  const std::size_t space = stem.rfind(' ');
  if (space == std::string::npos || space + 1 == stem.size() || stem.size() - space > 7)
    return {stem, 1};
  long n = 0;
  for (std::size_t i = space + 1; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return {stem, 1};
    n = n * 10 + (stem[i] - '0');
  }
  return {stem.substr(0, space), n};
}

}  // namespace

fs::path default_folder() { return runtime::xdg::app_data_dir() / "Clipboard"; }

bool has_text(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\v\f") != std::string_view::npos;
}

std::string file_name(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char name[64];
  std::snprintf(name, sizeof name, "Clipboard %04d-%02d-%02dT%02d.%02d.%02d.md", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return name;
}

std::expected<fs::path, std::string> save(const fs::path& folder, std::string_view text,
                                          std::chrono::system_clock::time_point at) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const std::string name = file_name(at);
  const std::string stem = name.substr(0, name.size() - 3);
  // Written aside and linked in under a name nobody has: the link fails instead of
  // replacing a file saved in the same second.
  fs::path temp = folder / ".clipboard-XXXXXX";
  std::string temp_name = temp.string();
  const int fd = ::mkstemp(temp_name.data());
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temp_name.c_str());
    return std::unexpected(std::string("the text could not be written"));
  }
  for (int n = 1; n <= kMaxSameSecond; ++n) {
    const fs::path target = folder / (n == 1 ? name : stem + " " + std::to_string(n) + ".md");
    if (::link(temp_name.c_str(), target.c_str()) == 0) {
      ::unlink(temp_name.c_str());
      prune(folder, kKept);
      return target;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  ::unlink(temp_name.c_str());
  return std::unexpected(std::string(std::strerror(error)));
}

void prune(const fs::path& folder, std::size_t keeping) {
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Half-written files of a save in progress are not the folder's documents.
    if (it->path().filename().string().starts_with(".clipboard-")) continue;
    std::error_code time_ec;
    auto when = fs::last_write_time(it->path(), time_ec);
    if (time_ec) when = fs::file_time_type::min();
    entries.emplace_back(when, it->path());
  }
  if (entries.size() <= keeping) return;
  // Newest first; the file system's clock is coarse, so among equal times the later save
  // by its name comes first.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return save_order(a.second) > save_order(b.second);
  });
  for (std::size_t i = keeping; i < entries.size(); ++i) fs::remove_all(entries[i].second, ec);
}

}  // namespace quarnel::app::shell::clipboard_document
