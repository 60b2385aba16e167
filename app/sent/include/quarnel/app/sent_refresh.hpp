#pragma once
// One refresh of one sent copy from its origin, around the core's refresh: the conflict
// copies that a sync tool left beside the copy's notes sidecars are merged into them first,
// and the files the refresh wrote are stamped, so that the synchroniser can tell its own
// writes from changes made by others. Linux has no file coordination: reads and writes run
// at once, every write atomic. Blocking: never on the main executor.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/core_sent.hpp"
#include "quarnel/app/file_stamp.hpp"
#include "quarnel/app/sidecar_writer.hpp"

namespace quarnel::app::sent {

// Keyed by canonical path in NFC, lower-cased; none for a file that is absent.
using OwnWrites = std::map<std::string, std::optional<files::FileStamp>>;

struct Refreshed {
  core_api::SentRefresh report;
  OwnWrites own_writes;
};

struct RefreshRun {
  std::expected<Refreshed, std::string> outcome;  // the failure's message
  std::optional<std::string> saved_bookmark;
};

// Makes a fresh bookmark of the origin, as text the manifest keeps.
using BookmarkMaker =
    std::function<std::expected<std::string, std::string>(const std::filesystem::path& origin)>;

// `resave` empty: the stored bookmark is kept.
RefreshRun run_refresh(core_api::CoreApi& core, core_api::SentCore& sent,
                       const std::filesystem::path& copy, const std::filesystem::path& origin,
                       bool folder, const model::ConflictVersionSource& versions,
                       const BookmarkMaker& resave = {});

// The regular files named "*.review.md" below the copy, hidden names (and what is below
// them) left out, links not followed; at most kMaxSidecars, in a stable order.
inline constexpr std::size_t kMaxSidecars = 10000;
std::vector<std::filesystem::path> copy_sidecars(const std::filesystem::path& copy);

// The sidecars the refresh merged on both sides, then the files it updated or removed.
OwnWrites own_writes(core_api::CoreApi& core, const core_api::SentRefresh& report,
                     const std::filesystem::path& copy, const std::filesystem::path& origin,
                     bool folder);
std::string own_write_key(const std::filesystem::path& file);

// The sync tools' conflict copies beside a file; resolving one deletes it.
std::vector<model::ConflictVersion> deleting_conflict_versions(const files::Url& url);

}  // namespace quarnel::app::sent
