#pragma once
// Texts of the lists that say what changed: the changes tab (blocks changed since a
// baseline), the unread commits of a document, and a folder's what's-new rows.
// Dates are formatted in the user's locale; tests pass a fixed locale and time zone.

#include <cstdint>
#include <string>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/core_workspace.hpp"
#include "quarnel/app/document_preview.hpp"
#include "quarnel/app/folder_window_model.hpp"

namespace quarnel::app::model {

struct DateStyle {
  std::string locale;     // empty: the user's
  std::string time_zone;  // empty: the system's
};

// --- the changes tab ---
inline constexpr const char* kNoChangesTitle = "No Changes";
inline constexpr const char* kNoChangesDescription =
    "Changes since you last read this document, or since the window opened, appear here.";
inline constexpr const char* kMarkAsRead = "Mark as Read";

// "modified-12-14": entries of one kind over the same lines share it.
std::string change_entry_id(const ChangeEntry& entry);
const char* change_kind_label(core_api::BlockChangeKind kind);  // "Added", "Changed", "Removed"
const char* change_kind_symbol(core_api::BlockChangeKind kind);
std::string change_line_text(const ChangeEntry& entry);  // "Line 12", the first line only
// The section header: "Compared with v1", else "Since marked read, …", "Since last read, …"
// or "Since opened, …" with the baseline's month, day and time.
std::string change_list_title(const ChangeList& list, const DateStyle& style = {});
// Abbreviated month, day, hour and minute, no year or seconds ("Jan 5, 3:07 PM").
std::string month_day_time(WallTime time, const DateStyle& style = {});

// --- unread commits ---
std::string unread_commits_heading(std::uint32_t total);
// "and 1 more" / "and 23 more"; empty when every counted commit is listed.
std::string unread_commits_more(std::size_t listed, std::uint32_t total);
// "abc1234 · Ann · Jan 5, 2026, 3:07 PM"
std::string unread_commit_detail(const core_api::FileCommit& commit, const DateStyle& style = {});

// --- a folder's what's new ---
// "Renamed from a.md", "New", "Changed", or "New · 2 commits · Ann, Bo".
std::string whats_new_detail(const core_api::ChangedDocument& document);

inline constexpr const char* kMarkAllSeen = "Mark All as Seen";
inline constexpr const char* kMarkSeen = "Mark Seen";
inline constexpr const char* kSomeChangesNotListed = "Some changes may not be listed";
// "What's New since Jan 5, 2026, 3:07 PM", hedged with "about" unless the list starts exactly
// at its baseline; nothing after "since" without a date. A remote copy's commits follow it.
std::string whats_new_title(bool since_exact, std::optional<std::uint64_t> since,
                            const std::optional<CopyWhatsNew>& copy, const DateStyle& style = {});
// The lines under the rows: how many more changed, and whether the copy's list was cut.
std::vector<std::string> whats_new_footer(const core_api::FolderChanges& changes,
                                          const std::optional<CopyWhatsNew>& copy);

struct WhatsNewRowText {
  std::string title;
  std::string subtitle;    // the detail, then the date when there is one
  std::string accessible;  // the row's one label
  std::string symbol;
  bool opens = true;  // a removed document is shown, not opened
  friend bool operator==(const WhatsNewRowText&, const WhatsNewRowText&) = default;
};
// `tree_title` is the title the folder's tree gives the document; none: its path.
WhatsNewRowText whats_new_row(const core_api::ChangedDocument& document,
                              const std::optional<std::string>& tree_title,
                              const DateStyle& style = {});

}  // namespace quarnel::app::model
