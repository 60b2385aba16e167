/*
 * Ties a temporary folder to the lifetime of a TempDir object, and writes, reads and lists files
 * by path so that tests can compare them as strings.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace quarnel::testing {

// Copying is deleted because two owners would both remove the same folder.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-util-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's writable buffer, and path_
    // is set only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// function returns.
inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Names in a folder and below it, relative and sorted, links not followed.
inline std::vector<std::string> tree(const std::filesystem::path& dir) {
  // is_directory follows links, so a link to a folder gets the "/" although its contents are not
  // listed.
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    out.push_back(std::filesystem::relative(it->path(), dir).string() +
                  (it->is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quarnel::testing
