#pragma once
// The issues tab's texts for the document check's findings (rows, copied text, spoken
// labels, what the check covers) and the short notice after issues became notes, which
// clears itself four seconds after the add that set it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/core_workspace.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"

namespace quarnel::app::model {

inline constexpr const char* kNoIssuesTitle = "No Issues";
inline constexpr const char* kIssuesLinksFooter =
    "Links and images aren't checked for GitHub and GitLab copies.";
inline constexpr const char* kAddAllAsNotes = "Add All as Notes";
inline constexpr const char* kAddAllHelp = "Adds a Fix note for each issue, for the agent";
inline constexpr const char* kAddAllRefused = "Notes can't be saved here";
inline constexpr const char* kIssueRowHint = "Shows the line";
inline constexpr const char* kFolderIssueRowHint = "Opens the page at the line";
inline constexpr const char* kNoPageTitle = "No Page";
inline constexpr const char* kNoPageDescription = "Choose a page to see its issues.";
inline constexpr const char* kFolderNoIssues =
    "No document in this folder has issues qnstudio check would report.";
inline constexpr const char* kFolderChecking = "Checking\u2026";

// "line:column:code:message", the key of a row.
std::string issue_id(const core_api::CheckIssue& issue);
const char* issue_severity_label(const core_api::CheckIssue& issue);
const char* issue_symbol(const core_api::CheckIssue& issue);
std::string issue_spoken(const core_api::CheckIssue& issue);
std::string issue_line_text(const core_api::CheckIssue& issue);
// What the check covers, with or without links and images.
const char* issue_checks_text(bool links);
// The notice after an add: none for 0 is "Already noted".
std::string issues_added_notice(std::uint32_t count);
// "name:12: message"; the page tab uses the file name, the folder tab the relative path.
std::string issue_copy_text(const std::string& file, const core_api::CheckIssue& issue);

// The folder tab.
std::string folder_issue_detail(const core_api::CheckIssue& issue);  // "Error · Line 3"
std::string folder_issues_header(const core_api::FileIssues& file);  // "a/b.md (3)"
std::string folder_issue_spoken(const core_api::FileIssues& file,
                                const core_api::CheckIssue& issue);

// The notice line of the page tab. Adds run side by side; each clears, four seconds after
// it finished, the notice it set when that is still shown.
class IssueNotice {
 public:
  static constexpr double kShownSeconds = 4;
  using Add = std::function<void(std::vector<core_api::CheckIssue>,
                                 std::function<void(std::optional<std::uint32_t>)>)>;

  explicit IssueNotice(runtime::Executor& main) : main_(main) {}
  const runtime::Observable<std::optional<std::string>>& notice() const { return notice_; }
  // Hands the issues to `add`; its count becomes the notice, none leaves it as it is.
  void save(std::vector<core_api::CheckIssue> issues, const Add& add);
  void finished(std::optional<std::uint32_t> count);

 private:
  runtime::Executor& main_;
  runtime::Observable<std::optional<std::string>> notice_;
  // A later add does not cancel an earlier add's clear-down.
  struct Clear {
    std::shared_ptr<bool> fired;
    runtime::Registration timer;
  };
  std::vector<Clear> clears_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::model
