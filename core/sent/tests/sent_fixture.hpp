#pragma once
// Temporary folders, small files and a listing of a tree with the hash of every file, for
// checking that an operation touched nothing it should not.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "quarnel/review/model.hpp"
#include "quarnel/sent/sync.hpp"

namespace quarnel::sent::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() : TempDir(fs::temp_directory_path()) {}
  explicit TempDir(const fs::path& base) {
    static int counter = 0;
    path_ = base / ("quarnel-sent-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
    path_ = fs::canonical(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// A folder in memory where the system has one: tests of thousands of files then do not
// wait on a busy disk.
inline fs::path memory_base() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

inline void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every entry below `root`, links as their targets' text, files as their hashes, folders
// marked; modification times of files too when `times` is set.
inline std::map<std::string, std::string> listing(const fs::path& root, bool times = false) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    const auto st = it->symlink_status();
    if (fs::is_symlink(st)) {
      out[rel] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      out[rel] = "folder";
    } else {
      std::string value = "file " + fingerprint(read(it->path()));
      if (times) {
        struct stat s {};
        ::lstat(it->path().c_str(), &s);
        value += " " + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec);
      }
      out[rel] = value;
    }
  }
  return out;
}

// A sidecar holding one note per text, as the review store would write it.
inline std::string sidecar_with(const std::string& document,
                                std::initializer_list<std::string> notes,
                                review::Seconds at = 1'700'000'000) {
  review::Review r;
  r.version = 1;
  r.document = document;
  for (const auto& n : notes) {
    r.add(review::AnnotationKind::Text, review::Action::Fix, n,
          review::anchor::Anchor{"quote " + n, "", "", {}, "", 1, 1}, at);
  }
  return r.to_markdown();
}

inline std::vector<std::string> note_texts(const std::string& sidecar) {
  std::vector<std::string> out;
  auto r = review::Review::parse(sidecar);
  if (!r) return {"<unparsable: " + r.error().message() + ">"};
  for (const auto& n : r->notes) out.push_back(n.note);
  return out;
}

}  // namespace quarnel::sent::testing
