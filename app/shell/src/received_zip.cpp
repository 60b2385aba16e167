/*
 * Finds a received zip a folder name of its own and leaves the unpacking to the caller's unpack.
 * The name is the archive's without ".zip", shortened if long, with a number added when it is in
 * use. Failures found here come back as a sentence for the reader.
 */
#include "quarnel/app/received_zip.hpp"

#include <system_error>

#include "quarnel/app/xdg.hpp"

namespace quarnel::app::shell::received_zip {

namespace fs = std::filesystem;

namespace {

bool ends_with_zip(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  const char* zip = ".zip";
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != zip[i]) return false;
  }
  return true;
}

// A name of the file system's length at most, cut at a character's start.
std::string fitting(std::string name) {
  // Counted in bytes. The cut leaves room for the " 2" and the like that new_folder() adds, under
  // the usual limit of 255 bytes.
  constexpr std::size_t kMax = 200;
  if (name.size() <= kMax) return name;
  // A byte of the form 10xxxxxx continues a UTF-8 character. If a three-byte one starts at 199,
  // the cut moves from 200 back to 199.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
  return name;
}

}  // namespace

fs::path default_folder() { return runtime::xdg::app_data_dir() / "Received"; }

bool is_archive(const fs::path& file) { return ends_with_zip(file.filename().string()); }

std::string folder_name(const fs::path& archive) {
  std::string name = archive.filename().string();
  if (ends_with_zip(name)) name.resize(name.size() - 4);
  // "." and ".." would name the folder itself or its parent.
  if (name.empty() || name == "." || name == "..") return "Received";
  return fitting(std::move(name));
}

std::optional<fs::path> new_folder(const fs::path& received, std::string_view name) {
  for (int n = 1; n <= kMaxSameName; ++n) {
    fs::path candidate =
        received / (n == 1 ? std::string(name) : std::string(name) + " " + std::to_string(n));
    std::error_code error;
    // symlink_status() does not follow links, so a name held by a broken link counts as taken.
    if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) return candidate;
  }
  return std::nullopt;
}

std::expected<Unpacked, std::string> receive(const fs::path& archive, const fs::path& received,
                                             const Unpacker& unpack) {
  std::error_code error;
  fs::create_directories(received, error);
  if (error || !fs::is_directory(received, error))
    return std::unexpected("The zip couldn't be unpacked: its folder " + received.string() +
                           " couldn't be made.");
  auto into = new_folder(received, folder_name(archive));
  if (!into)
    return std::unexpected(std::string(
        "The zip couldn't be unpacked: too many received folders already have its name."));
  // The folder has not been made at this point; unpack gets only a name that was free.
  return unpack(archive, *into);
}

}  // namespace quarnel::app::shell::received_zip
