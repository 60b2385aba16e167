/*
 * Ties a temporary directory to the lifetime of a ScratchDir: the constructor creates it,
 * operator/ builds paths inside it, and the destructor deletes it with whatever the test left
 * there. The file helpers work in binary mode, so bytes can be compared exactly.
 */
#pragma once
// A fresh folder per test, removed afterwards, and whole-file helpers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace quarnel::history::test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarnel-history-XXXXXX").string();
    // mkdtemp replaces the six X's inside `pattern` itself, so the name is copied only after the
    // call.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    // A test may have taken rights away from the folder; they are given back first, or its entries
    // could not be removed. Errors go to `ec`, so the destructor does not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quarnel::history::test
