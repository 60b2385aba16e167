#pragma once
// Where documents and archives from other devices land: "Documents/Received" of the chosen
// sync folder, else the app's own "Received" data folder. Stateless; blocking.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/received_files.hpp"

namespace quarnel::app::sent {

class ReceivedFolder {
 public:
  using Locate = std::function<std::optional<std::filesystem::path>()>;
  ReceivedFolder(Locate locate, std::filesystem::path local)
      : locate_(std::move(locate)), local_(std::move(local)) {}

  // The sync folder's Received folder, falling back to $XDG_DATA_HOME/quarnel-studio/Received.
  static ReceivedFolder of_sync_folder(std::function<std::optional<std::string>()> chosen);

  struct Destination {
    std::filesystem::path folder;
    bool in_sync_folder = false;
  };
  // The folder to use now, made again when it went.
  Destination destination() const;

  // Moves (across file systems copies, then removes) `source` into the folder under a name
  // nothing has yet.
  std::expected<std::filesystem::path, std::string> receive(
      const std::filesystem::path& source) const;

  // The first of NAME, "STEM 2.EXT", "STEM 3.EXT", ... at which nothing is in `folder`;
  // nothing past kMaxSameName.
  static constexpr int kMaxSameName = 9999;
  static std::optional<std::filesystem::path> unique_path(std::string_view name,
                                                          const std::filesystem::path& folder);

  // The received documents (by `document_extensions`, lower case, no dot) directly in the
  // folder, newest first; no sidecars, hidden files or folders. At most kMaxDocuments.
  static constexpr std::size_t kMaxDocuments = 1000;
  std::vector<std::filesystem::path> documents(
      const std::vector<std::string>& document_extensions) const;
  // The same, each with its modification time (none where it could not be read).
  struct Dated {
    std::filesystem::path path;
    std::optional<std::filesystem::file_time_type> modified;
  };
  std::vector<Dated> dated_documents(const std::vector<std::string>& document_extensions) const;

  // Paths only, nothing on disk is asked.
  bool is_received_root(const std::filesystem::path& folder) const;
  std::optional<std::filesystem::path> unpacked_folder(const std::filesystem::path& file) const;

 private:
  Locate locate_;
  std::filesystem::path local_;
};

// The files that are not documents of a folder unpacked directly into a received root:
// mockups (HTML pages) first, then by relative path ignoring case.
class ReceivedListing final : public files::ReceivedFiles {
 public:
  ReceivedListing(ReceivedFolder folder, std::vector<std::string> document_extensions)
      : folder_(std::move(folder)), document_extensions_(std::move(document_extensions)) {}
  std::optional<std::vector<files::ReceivedFile>> list(const files::Url& folder,
                                                       std::size_t limit) const override;
  static files::ReceivedFile::Kind kind_of(std::string_view file_name);

 private:
  ReceivedFolder folder_;
  std::vector<std::string> document_extensions_;
};

}  // namespace quarnel::app::sent
