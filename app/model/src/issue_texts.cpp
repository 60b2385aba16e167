/*
 * Builds the strings shown, spoken and copied for check issues, and shows a brief notice after
 * issues are saved as notes. The text functions are plain formatting without state, and the longer
 * ones reuse the shorter, so a severity word reads the same in a label, a detail line and a spoken
 * text. A save passes the issues to the caller's add function, whose answer sets the notice and
 * schedules its removal.
 */
#include "quarnel/app/issue_texts.hpp"

#include <fmt/format.h>

namespace quarnel::app::model {

std::string issue_id(const core_api::CheckIssue& issue) {
  return fmt::format("{}:{}:{}:{}", issue.line, issue.column, issue.code, issue.message);
}

const char* issue_severity_label(const core_api::CheckIssue& issue) {
  return issue.severity == core_api::CheckIssueSeverity::error ? "Error" : "Warning";
}

const char* issue_symbol(const core_api::CheckIssue& issue) {
  return issue.severity == core_api::CheckIssueSeverity::error ? "xmark.octagon"
                                                               : "exclamationmark.triangle";
}

std::string issue_spoken(const core_api::CheckIssue& issue) {
  return fmt::format("{}, line {}: {}", issue_severity_label(issue), issue.line, issue.message);
}

std::string issue_line_text(const core_api::CheckIssue& issue) {
  return fmt::format("Line {}", issue.line);
}

const char* issue_checks_text(bool links) {
  return links
             ? "Links, images, alt text, headings and anchors are checked, as by qnstudio check."
             : "Alt text, headings and anchors are checked; links and images aren't for GitHub and GitLab copies.";
}

std::string issues_added_notice(std::uint32_t count) {
  if (count == 0) return "Already noted";
  if (count == 1) return "Added 1 note";
  return fmt::format("Added {} notes", count);
}

std::string issue_copy_text(const std::string& file, const core_api::CheckIssue& issue) {
  return fmt::format("{}:{}: {}", file, issue.line, issue.message);
}

std::string folder_issue_detail(const core_api::CheckIssue& issue) {
  return fmt::format("{} \u00B7 Line {}", issue_severity_label(issue), issue.line);
}

std::string folder_issues_header(const core_api::FileIssues& file) {
  return fmt::format("{} ({})", file.rel, file.issues.size());
}

std::string folder_issue_spoken(const core_api::FileIssues& file,
                                const core_api::CheckIssue& issue) {
  return fmt::format("{}, {}", file.rel, issue_spoken(issue));
}

void IssueNotice::save(std::vector<core_api::CheckIssue> issues, const Add& add) {
  if (!add) return;
  // The answer may arrive after this object is gone, so the callback tests the token before it
  // touches `this`.
  std::weak_ptr<bool> alive = alive_;
  add(std::move(issues), [this, alive](std::optional<std::uint32_t> count) {
    if (!alive.expired()) finished(count);
  });
}

void IssueNotice::finished(std::optional<std::uint32_t> count) {
  // No count leaves the current notice as it is, while a count of zero is an answer and shows
  // "Already noted".
  if (!count) return;
  auto text = issues_added_notice(*count);
  notice_.set(text);
  // Handles of timers that have run are dropped here, so the list holds little more than the
  // pending ones.
  std::erase_if(clears_, [](const Clear& c) { return *c.fired; });
  auto fired = std::make_shared<bool>(false);
  clears_.push_back(
      {fired, main_.schedule_after(runtime::seconds(kShownSeconds), [this, text, fired] {
         *fired = true;
         // A newer notice with other words must outlive this timer: after "Added 1 note" and then
         // "Added 3 notes", the first timer finds different text and leaves it.
         if (notice_.peek() == text) notice_.set(std::nullopt);
       })});
}

}  // namespace quarnel::app::model
