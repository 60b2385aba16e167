#pragma once
// What one folder window shows and opens first. The app keeps one window per distinct
// target, and stores the target's coded form so windows come back after a relaunch; only
// the folder, the page, following and the tab survive the coding.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/older_version.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

// A new random version 4 UUID in its text form (made with the document session).
std::string random_uuid();

struct FolderTarget {
  files::Url folder = files::Url::directory("/");
  std::optional<files::Url> page;
  // The window starts following the folder's newest document.
  bool follow = false;
  // Tells apart windows and tabs of one folder; an upper-case UUID.
  std::string tab;
  // A heading in `page`; a target without a page opens no anchor.
  std::optional<std::string> anchor;
  std::optional<CompareTarget> compare;

  // A target with a new random tab.
  static FolderTarget make(files::Url folder, std::optional<files::Url> page = std::nullopt,
                           bool follow = false) {
    return FolderTarget{std::move(folder), std::move(page), follow,
                        random_uuid(),     std::nullopt,    std::nullopt};
  }

  friend bool operator==(const FolderTarget&, const FolderTarget&) = default;
};

struct FolderTargetError {
  enum class Kind { not_json, missing_key, wrong_kind, too_long };
  Kind kind = Kind::not_json;
  std::string message;
  friend bool operator==(const FolderTargetError&, const FolderTargetError&) = default;
};

// {"folder": URL, "page": URL (only when present), "follow": Boolean, "tab": UUID}, in
// this order; the anchor and the comparison are never written.
std::string encode(const FolderTarget& target);
// Other keys are ignored; "page" may be missing or null; the others are required.
std::expected<FolderTarget, FolderTargetError> decode_folder_target(std::string_view text);

// A file URL as text ("file:///a%20b/"), and back; none for text that is not a URL.
std::string url_text(const files::Url& url);
std::optional<files::Url> url_from_text(std::string_view text);

struct FolderTargetHash {
  std::size_t operator()(const FolderTarget& target) const noexcept;
};

}  // namespace quarnel::app::model
