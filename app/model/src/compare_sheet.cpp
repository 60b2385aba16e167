/*
 * Derives what two sheets show, one listing branches and one listing a file's commits. Branch
 * names are filtered without regard to case, and the filtered list then decides which overlay
 * covers the sheet. The commit side numbers its loads, so that a late answer to an earlier load is
 * dropped, and works out its overlay and the row after the list from what has arrived.
 */
#include "quarnel/app/compare_sheet.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>

namespace quarnel::app::model {

namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

icu::UnicodeString lowered(std::string_view text, const icu::Locale& locale) {
  auto u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(locale);
  return u;
}

}  // namespace

std::vector<std::string> filter_branches(const std::vector<std::string>& branches,
                                         std::string_view filter, const DateSettings& settings) {
  const auto wanted = trim_blanks(filter);
  if (wanted.empty()) return branches;
  const icu::Locale locale = settings.locale.empty()
                                 ? icu::Locale::getDefault()
                                 : icu::Locale::createFromName(settings.locale.c_str());
  const auto needle = lowered(wanted, locale);
  std::vector<std::string> shown;
  for (const auto& name : branches)
    if (lowered(name, locale).indexOf(needle) >= 0) shown.push_back(name);
  return shown;
}

BranchSheetState::Overlay BranchSheetState::overlay(const std::vector<std::string>& shown) const {
  if (loading) return Overlay::progress;
  if (failure) return Overlay::failure;
  // The full list tells the two empty cases apart: branches that exist but were all filtered out
  // give no_match.
  if (shown.empty()) return branches.empty() ? Overlay::no_branches : Overlay::no_match;
  return Overlay::none;
}

std::string BranchSheetState::overlay_text(Overlay o) const {
  switch (o) {
    case Overlay::failure:
      return failure.value_or(std::string());
    case Overlay::no_branches:
      return "This repository has no other branches.";
    case Overlay::no_match:
      return "No branch matches.";
    case Overlay::none:
    case Overlay::progress:
      break;
  }
  return {};
}

std::uint64_t HistorySheetState::begin() {
  loading = true;
  return ++run_;
}

void HistorySheetState::finish(
    std::uint64_t token, const core_api::CoreResult<std::vector<core_api::FileCommit>>& result) {
  // If begin returned 4 and then 5, the answer for 4 changes nothing, not even loading, since 5 is
  // still on its way.
  if (token != run_) return;
  loading = false;
  if (result) {
    commits = *result;
    failure.reset();
  } else {
    // The commits already listed stay, which is what lets after_rows offer another try beneath
    // them.
    failure = result.error().message;
  }
}

HistorySheetState::After HistorySheetState::after_rows() const {
  if (failure && !commits.empty()) return After::try_again;
  // A list exactly as long as the limit may have been cut there: with a limit of 50, 50 commits
  // offer more and 49 do not.
  if (static_cast<std::int64_t>(commits.size()) == limit) return After::load_more;
  return After::nothing;
}

HistorySheetState::Overlay HistorySheetState::overlay() const {
  if (loading && commits.empty()) return Overlay::progress;
  if (failure && commits.empty()) return Overlay::failure;
  if (commits.empty()) return Overlay::empty;
  return Overlay::none;
}

std::string commit_row_detail(const core_api::FileCommit& c, const DateSettings& dates) {
  return c.short_ + " \u00B7 " + c.author + " \u00B7 " +
         abbreviated_date_time(WallTime(std::chrono::seconds(c.time)), dates);
}

}  // namespace quarnel::app::model
