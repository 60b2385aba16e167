#pragma once
// Where the review notes of a copy's documents live: a copy is read-only and replaced on
// every refresh, so its notes are kept in a tree of their own, by forge host and project,
// where they outlive refreshes, pruning and new copies, and copies of other branches or
// requests of the same repository share them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/mirror_records.hpp"
#include "quarnel/app/url.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::mirrors {

struct RemoteNotes {
  // GitHub copies keep their notes under the public web host, whatever host the link had.
  static constexpr std::string_view github_host = "github.com";

  // "$XDG_DATA_HOME/quarnel-studio/Remote Notes".
  static files::Url default_root();
  // The folder named after the copy's host.
  static std::string host_folder(const RemoteMirror& mirror);

  static core_api::ReadAtRecord read_at(const RemoteMirror& mirror);
  // The file's path below the copy's tree; none outside it or through a symbolic link.
  static std::optional<std::string> repository_path(const files::Url& file,
                                                    const RemoteMirror& mirror);
  // root / host / project / repository path; none when the file has no repository path or
  // the project reduces to nothing.
  static std::optional<files::Url> notes_document(const files::Url& file,
                                                  const RemoteMirror& mirror,
                                                  const files::Url& root);
  static std::optional<core_api::RemoteSourceRecord> share_source(const files::Url& file,
                                                                  const RemoteMirror& mirror);
  // Makes the folder the notes document goes in.
  static std::expected<void, util::IoError> prepare(const files::Url& document);
  // Every note kept for the host folder; nothing there is no failure.
  static std::expected<void, util::IoError> remove_all(const std::string& host,
                                                       const files::Url& root);
};

}  // namespace quarnel::app::mirrors
