// The check of every document of a workspace. Documents are checked on several threads, each
// with its own cache over the folders they share: a cache only saves work (each folder's
// link root found once, each linked document rendered once per thread), so the results are
// those of one shared cache, placed in the list's order before the final sort.

#include <algorithm>
#include <atomic>
#include <thread>

#include "quarnel/folder/check.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::folder {

std::vector<Checkable> Workspace::checkable() const {
  std::vector<Checkable> out;
  for (const auto& [path, entry] : docs)
    if (!entry.note && entry.downloaded) out.push_back({path, entry.rel});
  return out;
}

std::vector<FileIssues> check_files(const std::vector<Checkable>& files) {
  std::vector<std::vector<folder::Diagnostic>> found(files.size());
  std::atomic<std::size_t> next{0};
  folder::SharedFolders folders;
  auto work = [&] {
    folder::LinkRoots roots;
    roots.shared = &folders;
    for (std::size_t i = next++; i < files.size(); i = next++) {
      auto text = util::fsutil::read_limited_to_string(files[i].path, util::fsutil::kDocumentLimit);
      if (text) found[i] = folder::check_with_roots(*text, files[i].path, roots);
    }
  };
  const std::size_t threads = std::min<std::size_t>(
      std::max(1u, std::thread::hardware_concurrency()), (files.size() + 15) / 16);
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  std::vector<FileIssues> out;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!found[i].empty()) out.push_back({files[i].path, files[i].rel, std::move(found[i])});
  std::stable_sort(out.begin(), out.end(),
                   [](const FileIssues& a, const FileIssues& b) { return a.rel < b.rel; });
  return out;
}

}  // namespace quarnel::folder
