/*
 * Answers a code-hosting service's questions from values a test has set, and makes a small
 * document folder on disk, so that remote versions can be tested without a network. A test fills
 * the answers first; a question is then logged as one line of text and answered from them, and
 * taken() hands over the log. The log is guarded by a mutex but the scripted answers are not, so
 * change those only while no question is running.
 */
#pragma once
// A scripted code-hosting service and a copy on disk for the remote version sources' tests.

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "quarnel/app/mirror_forge.hpp"

namespace quarnel::app::model::testing {

class FakeForge final : public VersionForge {
 public:
  // A pair missing here is answered as not found, so a test lists just the files that should
  // exist. A stored error is returned as it is.
  std::map<std::pair<std::string, std::string>, ForgeResult<std::string>> files;  // (commit, path)
  // Left empty, the answer is a successful empty list, not an error. The starting commit is not
  // passed on; it shows up in the log line.
  std::function<ForgeResult<std::vector<ForgeHistoryEntry>>(const std::string&,
                                                            std::optional<WallTime>, std::int64_t)>
      on_history;
  std::function<ForgeResult<std::vector<ForgeHistoryEntry>>(std::int64_t page)> on_page;
  ForgeResult<ForgeBranches> branch_answer = ForgeBranches{};
  ForgeResult<std::string> base_answer = std::string("base");
  ForgeResult<ReviewProgress> progress_answer = ReviewProgress{};
  std::vector<std::string> calls;

  ForgeResult<std::string> file(const std::string& commit, const std::string& path) override {
    note("file " + commit + " " + path);
    const auto it = files.find({commit, path});
    if (it == files.end()) return std::unexpected(ForgeError::not_found(false));
    return it->second;
  }
  ForgeResult<std::vector<ForgeHistoryEntry>> history(const std::string& path,
                                                      const std::string& from,
                                                      std::optional<WallTime> until,
                                                      std::int64_t limit) override {
    // The log marks that a time bound was given but not which one, as in "history a.md c1 100
    // until".
    note("history " + path + " " + from + " " + std::to_string(limit) + (until ? " until" : ""));
    if (!on_history) return std::vector<ForgeHistoryEntry>{};
    return on_history(path, until, limit);
  }
  ForgeResult<std::vector<ForgeHistoryEntry>> history_page(const std::string& path,
                                                           const std::string& from,
                                                           std::optional<WallTime>,
                                                           std::int64_t page) override {
    note("page " + path + " " + from + " " + std::to_string(page));
    if (!on_page) return std::vector<ForgeHistoryEntry>{};
    return on_page(page);
  }
  ForgeResult<ForgeBranches> branches() override {
    note("branches");
    return branch_answer;
  }
  ForgeResult<std::string> merge_base(const std::string& a, const std::string& b) override {
    note("merge-base " + a + " " + b);
    return base_answer;
  }
  ForgeResult<ReviewProgress> progress(const std::string& from, const std::string& to) override {
    note("progress " + from + " " + to);
    return progress_answer;
  }

  std::vector<std::string> taken() {
    std::lock_guard lock(mutex_);
    // Emptying the log here lets the next check compare a whole list that holds later calls only.
    return std::exchange(calls, {});
  }

 private:
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(call));
  }
  std::mutex mutex_;
};

// A copy's folder with "tree/docs/guide.md" and a file beside "tree".
struct CopyFolder {
  std::filesystem::path root;
  CopyFolder() {
    std::random_device rd;
    // The random number makes it unlikely that two folders, or two test runs at once, share a
    // path.
    root = std::filesystem::temp_directory_path() / ("quarnel-copy-" + std::to_string(rd()));
    std::filesystem::create_directories(root / "tree" / "docs");
    // The stream is a temporary, so the file is written and closed by the end of the statement,
    // before a test can read it.
    std::ofstream(root / "tree" / "docs" / "guide.md") << "now\n";
    std::ofstream(root / "outside.md") << "x\n";
  }
  ~CopyFolder() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  files::Url url(const std::string& rel) const { return files::Url::file((root / rel).string()); }
};

inline ForgeHistoryEntry entry(std::string id, std::string summary,
                               std::vector<std::string> parents = {},
                               std::optional<std::int64_t> time = 1'600'000'000) {
  ForgeHistoryEntry e{std::move(id), std::move(summary), "Ann", std::nullopt, std::move(parents)};
  if (time) e.date = WallTime(std::chrono::seconds(*time));
  return e;
}

}  // namespace quarnel::app::model::testing
