// The check of every document of a workspace: one cache for the whole call, so each folder's
// link root is found once and each linked document rendered once.

#include <algorithm>

#include "quarnel/folder/check.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::workspace {

std::vector<Checkable> Workspace::checkable() const {
  std::vector<Checkable> out;
  for (const auto& [path, entry] : docs)
    if (!entry.note && entry.downloaded) out.push_back({path, entry.rel});
  return out;
}

std::vector<FileIssues> check_files(const std::vector<Checkable>& files) {
  check::LinkRoots roots;
  std::vector<FileIssues> out;
  for (const auto& file : files) {
    auto text = fsutil::read_limited_to_string(file.path, fsutil::kDocumentLimit);
    if (!text) continue;
    auto issues = check::check_with_roots(*text, file.path, roots);
    if (!issues.empty()) out.push_back({file.path, file.rel, std::move(issues)});
  }
  std::stable_sort(out.begin(), out.end(), [](const FileIssues& a, const FileIssues& b) { return a.rel < b.rel; });
  return out;
}

}  // namespace quarnel::workspace
