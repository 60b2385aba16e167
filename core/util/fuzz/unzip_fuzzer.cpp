// libFuzzer target for the zip reader: any bytes as an archive unpacked into a new folder
// under small limits. A refusal leaves no folder behind; an unpacked folder holds only
// regular files and folders, as many files as reported, within the byte limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "quarnel/util/unzip.hpp"

namespace {

namespace fs = std::filesystem;

// One scratch folder per process, removed at exit; memory-backed where the system has one.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "quarnel-unzip-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    dir_ = name;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace unzip = quarnel::util::unzip;
  static const Scratch scratch;
  const fs::path archive = scratch.dir() / "in.zip";
  const fs::path out = scratch.dir() / "out";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) std::abort();
  }
  unzip::Limits limits;
  limits.max_entries = 64;
  limits.max_total_bytes = 1 << 20;
  limits.max_entry_bytes = 256 << 10;
  limits.min_entry_bytes = 64 << 10;
  limits.max_depth = 8;
  const auto result = unzip::unpack_zip(archive, out, limits);
  std::error_code ec;
  if (!result) {
    (void)result.error().message();
    if (fs::exists(fs::symlink_status(out, ec))) std::abort();
    return 0;
  }
  std::uint64_t files = 0, bytes = 0;
  for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_regular_file(status)) {
      ++files;
      bytes += it->file_size(ec);
    } else if (!fs::is_directory(status)) {
      std::abort();
    }
  }
  if (ec || files != result->files || bytes > limits.max_total_bytes) std::abort();
  if (result->entry_document && result->entry_document->native().find(out.native()) != 0)
    std::abort();
  fs::remove_all(out, ec);
  if (ec) std::abort();
  return 0;
}
