#include "quarnel/site/stamps.hpp"

namespace quarnel::site {
namespace {

// The system's flag for a file whose contents are in the cloud only (bit 30 of the file
// flags). Linux keeps no file flags in its metadata, so no file there is dataless.
bool is_dataless(std::uint32_t flags) { return (flags & (1u << 30)) != 0; }

}  // namespace

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
  const std::optional<util::fsutil::OpenedFile> found = util::fsutil::inspect(path);
  if (!found) return std::nullopt;
  return of(*found);
}

FileStamp FileStamp::of(const util::fsutil::OpenedFile& opened) {
  FileStamp stamp;
  stamp.modified = FileTime{opened.modified_seconds, opened.modified_nanoseconds};
  stamp.size = opened.size;
  stamp.inode = opened.inode;
  stamp.dataless = is_dataless(opened.flags);
  return stamp;
}

ConfigStamps config_stamps(const std::filesystem::path& folder) {
  ConfigStamps stamps;
  for (const char* name : {"zensical.toml", "mkdocs.yml", "mkdocs.yaml"}) {
    std::filesystem::path path = folder / name;
    std::optional<FileStamp> stamp = FileStamp::of(path);
    stamps.insert_or_assign(std::move(path), stamp);
  }
  return stamps;
}

}  // namespace quarnel::site
