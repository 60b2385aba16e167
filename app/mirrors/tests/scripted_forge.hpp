/*
 * Lets a test play the remote service: it fills a Script, and a ScriptedForge holding a reference
 * to it answers from there. A scripted call first logs itself through note(), then takes the lock
 * again to copy its answer out. Several clients can share one Script, and their entries then land
 * in the order they got the lock. Calls without a script return a default ForgeError, or an empty
 * string for web_url, and leave no log entry.
 */
#pragma once
// A forge client scripted by a test: files from a table (a path not in it is not found), a
// resolution, a recursive listing and single-folder listings, every call logged in order
// with each client made, so batches and request counts show.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "quarnel/app/forge.hpp"

namespace quarnel::app::mirrors::testing {

using forge::ForgeError;
using forge::ForgeResult;
using forge::TreeEntry;

// Answers file() from a table (missing paths: not found) and logs, in order, each client
// made and each file asked, so the batches show.
struct Script {
  // Not recursive, so note() must have returned before a method locks it for its answer.
  std::mutex lock;
  // A value may itself be an error, which lets a path fail in other ways than not found.
  std::map<std::string, ForgeResult<std::string>> answers;
  ForgeResult<forge::ResolvedLink> resolved = forge::ResolvedLink{"main", "c1", "", std::nullopt};
  ForgeResult<forge::ForgeListing> listing = forge::ForgeListing{};
  std::map<std::string, std::vector<TreeEntry>> folders;
  ForgeResult<forge::ForgeRequest> request = std::unexpected(ForgeError::not_found(false));
  // The default is a success holding no comparison, which callers can tell from an error.
  ForgeResult<std::optional<forge::ForgeComparison>> comparison =
      std::optional<forge::ForgeComparison>{};
  std::vector<std::string> log;
  std::string last_commit;                               // of the last file asked for
  // Called without the lock held, so it may call note() or lock the script to change answers.
  std::function<void(const std::string& path)> on_file;  // runs as a file is asked for
  void note(std::string what) {
    std::lock_guard g(lock);
    log.push_back(std::move(what));
  }
  // Runs of the log: "make 6", "file 6", ...
  std::vector<std::string> runs() {
    // Groups neighbouring entries by their first four characters: "make", "file a", "file b" give
    // "make 1", "file 2". Longer kinds are cut, so "resolve" counts as "reso". The log is read
    // without the lock, so clients must be idle by then.
    std::vector<std::string> out;
    std::string last;
    int n = 0;
    for (const auto& e : log) {
      const std::string kind = e.substr(0, 4);
      // The count is zero at the first entry, which keeps an empty run from being emitted.
      if (kind != last && n) {
        out.push_back(last + " " + std::to_string(n));
        n = 0;
      }
      last = kind;
      ++n;
    }
    // No change of kind follows the last run, so it is added here; an empty log adds nothing.
    if (n) out.push_back(last + " " + std::to_string(n));
    return out;
  }
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    // "file " is five characters long, so "file docs/a.md" yields "docs/a.md". Repeats are kept.
    for (const auto& e : log)
      if (e.starts_with("file ")) out.push_back(e.substr(5));
    return out;
  }
};

class ScriptedForge final : public forge::Forge {
 public:
  // Keeps a reference, so the script must outlive the client. Construction logs nothing; whoever
  // makes clients has to note "make" for runs() to show it.
  explicit ScriptedForge(Script& s) : s_(s) {}
  ForgeResult<std::string> file(const std::string& commit, const std::string& path) override {
    s_.note("file " + path);
    // Runs after the entry is logged and before the lookup, so the hook sees its own request in
    // the log and can still change the answer. last_commit holds the previous call's value at this
    // point.
    if (s_.on_file) s_.on_file(path);
    std::lock_guard g(s_.lock);
    s_.last_commit = commit;
    const auto it = s_.answers.find(path);
    if (it == s_.answers.end()) return std::unexpected(ForgeError::not_found(false));
    return it->second;
  }
  ForgeResult<forge::ResolvedLink> resolve(const core_api::RemoteLinkRecord&) override {
    s_.note("resolve");
    std::lock_guard g(s_.lock);
    return s_.resolved;
  }
  ForgeResult<forge::ForgeListing> tree(const std::string&, const std::string& folder) override {
    // The folder shows only in the log; whichever one is asked for, the same listing comes back.
    s_.note("tree " + folder);
    std::lock_guard g(s_.lock);
    return s_.listing;
  }
  ForgeResult<std::vector<TreeEntry>> files(const std::string&,
                                            const std::string& folder) override {
    s_.note("list " + folder);
    std::lock_guard g(s_.lock);
    const auto it = s_.folders.find(folder);
    // An unknown folder is an empty success, unlike an unknown path in file(), which is an error.
    if (it == s_.folders.end()) return std::vector<TreeEntry>{};
    return it->second;
  }
  ForgeResult<std::string> who_am_i() override { return no(); }
  std::string web_url(const std::string&, const std::string&) override { return {}; }
  ForgeResult<std::vector<forge::ForgeHistoryEntry>> history(const std::string&, const std::string&,
                                                             std::optional<forge::Instant>,
                                                             std::int64_t) override {
    return no();
  }
  ForgeResult<std::vector<forge::ForgeHistoryEntry>> history_page(const std::string&,
                                                                  const std::string&,
                                                                  std::optional<forge::Instant>,
                                                                  std::int64_t) override {
    return no();
  }
  ForgeResult<std::optional<std::vector<std::string>>> app_installations() override { return no(); }
  ForgeResult<forge::ForgeBranchList> branches() override { return no(); }
  ForgeResult<std::string> merge_base(const std::string&, const std::string&) override {
    return no();
  }
  ForgeResult<forge::ForgeRequest> request(std::int64_t number) override {
    s_.note("request " + std::to_string(number));
    std::lock_guard g(s_.lock);
    return s_.request;
  }
  ForgeResult<forge::ReviewProgress> progress(const std::string&, const std::string&) override {
    return no();
  }
  ForgeResult<std::optional<forge::ForgeComparison>> compare_files(
      const std::string& base, const std::string& head) override {
    s_.note("compare " + base + ".." + head);
    std::lock_guard g(s_.lock);
    return s_.comparison;
  }

 private:
  // std::unexpected converts to a ForgeResult of any value type, so one helper serves all these
  // signatures.
  static std::unexpected<ForgeError> no() { return std::unexpected(ForgeError{}); }
  Script& s_;
};

}  // namespace quarnel::app::mirrors::testing
