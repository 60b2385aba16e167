#pragma once
// What the branch and commit sheets show, as values the widgets only draw: the filtered
// branch names and the paged commit list with their status texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/version_dates.hpp"

namespace quarnel::app::model {

// The names containing the filter, spaces and tabs around it ignored, without regard to
// case in the locale's rules; all of them for an empty filter.
std::vector<std::string> filter_branches(const std::vector<std::string>& branches,
                                         std::string_view filter, const DateSettings& locale);

struct BranchSheetState {
  std::vector<std::string> branches;
  bool loading = true;
  std::optional<std::string> failure;
  std::string filter;
  std::optional<std::string> selection;  // survives filtering

  enum class Overlay { none, progress, failure, no_branches, no_match };
  Overlay overlay(const std::vector<std::string>& shown) const;
  // The overlay's words; empty for none and progress.
  std::string overlay_text(Overlay overlay) const;
};

struct HistorySheetState {
  static constexpr std::int64_t kPage = 100;
  std::vector<core_api::FileCommit> commits;
  std::optional<std::string> failure;
  bool loading = true;
  std::int64_t limit = kPage;
  std::int64_t attempt = 0;
  std::optional<std::string> selection;  // a commit's full id

  // A new load for the current limit; its token, which only the newest run matches.
  std::uint64_t begin();
  // Applies a finished load; a run that is no longer the newest changes nothing.
  void finish(std::uint64_t token,
              const core_api::CoreResult<std::vector<core_api::FileCommit>>& result);

  enum class After { nothing, load_more, try_again };
  After after_rows() const;
  void load_more() { limit += kPage; }
  void try_again() { ++attempt; }

  enum class Overlay { none, progress, failure, empty };
  Overlay overlay() const;

 private:
  std::uint64_t run_ = 0;
};

// "abc1234 · Ann · 14 Mar 2026, 15:04": the second line of a commit's row.
std::string commit_row_detail(const core_api::FileCommit& commit, const DateSettings& dates);

}  // namespace quarnel::app::model
