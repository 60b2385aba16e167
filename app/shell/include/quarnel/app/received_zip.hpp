#pragma once
// A zip archive handed to the app: unpacked into a new folder of the app's "Received" folder,
// to be shown in a folder window with the archive's entry document. Which entries are written,
// the limits and the words of a refusal are the unpacker's (the core's); this side picks the
// folder, makes the place it goes into and keeps the archive where it was. Stateless; any
// thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::shell::received_zip {

// Past this many folders of one name the archive is refused rather than searched further.
inline constexpr int kMaxSameName = 999;

// The "Received" folder of the app's data folder.
std::filesystem::path default_folder();

// Whether a file handed over is taken for an archive: its name ends in ".zip", any case.
bool is_archive(const std::filesystem::path& file);

// The archive's name without ".zip", or "Received" when that leaves nothing.
std::string folder_name(const std::filesystem::path& archive);

// The first of "NAME", "NAME 2", "NAME 3", ... that is not in `received`; none past
// kMaxSameName.
std::optional<std::filesystem::path> new_folder(const std::filesystem::path& received,
                                                std::string_view name);

struct Unpacked {
  std::filesystem::path folder;
  std::optional<std::filesystem::path> entry_document;
};

// Unpacks `archive` into `into`, which must not exist yet and is made by the unpacker; a
// failure is a message for the reader.
using Unpacker = std::function<std::expected<Unpacked, std::string>(
    const std::filesystem::path& archive, const std::filesystem::path& into)>;

// Makes `received` when missing and unpacks the archive into a new folder of it.
std::expected<Unpacked, std::string> receive(const std::filesystem::path& archive,
                                             const std::filesystem::path& received,
                                             const Unpacker& unpack);

}  // namespace quarnel::app::shell::received_zip
