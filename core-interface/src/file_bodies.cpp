// Files and folders: unpacking a received zip, and whether a scan lists a path.

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/util/unzip.hpp"

namespace quarnel::ffi::misc {

namespace fs = std::filesystem;

Result<UnpackedZip> unpack_zip(std::string zip, std::string into) {
  const fs::path destination(into);
  struct stat st {};
  const bool existed = ::lstat(destination.c_str(), &st) == 0;
  try {
    static constexpr ::quarnel::util::unzip::Limits kLimits{2000, 524'288'000, 104'857'600,
                                                            100,  1'048'576,   32};
    auto done = ::quarnel::util::unzip::unpack_zip(fs::path(zip), destination, kLimits);
    if (!done) return std::unexpected(by_class(done.error(), done.error().message()));
    UnpackedZip out;
    out.folder = convert::path_text(done->folder);
    out.files = done->files;
    out.skipped = std::move(done->skipped);
    if (done->entry_document) out.entryDocument = convert::path_text(*done->entry_document);
    return out;
  } catch (...) {
    // Half an archive is no use to anyone: a folder this call made goes again.
    if (!existed) {
      std::error_code ec;
      fs::remove_all(destination, ec);
    }
    return std::unexpected(internal(panic_text(std::current_exception())));
  }
}

bool is_scanned_document(std::string folder, std::string path) {
  return ::quarnel::folder::scan::is_scanned_document(fs::path(folder), fs::path(path));
}

}  // namespace quarnel::ffi::misc
