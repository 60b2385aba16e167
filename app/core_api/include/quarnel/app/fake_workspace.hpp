/*
 * Answers workspace calls from public scripts that a test fills in, and falls back to an empty or
 * fixed answer where a script is unset. Each call is counted under a camelCase name before its
 * answer is made. The mutex guards the counts and the update log, and is released before a script
 * runs, so a script may call back into the same handle without deadlock.
 */
#pragma once
// A workspace handle for model tests: scripted answers, a count and a log of every call.
// Safe to use from several threads; a test that wants an answer to come late holds the
// job that makes the call rather than blocking in here.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::core_api {

class FakeWorkspace final : public Workspace {
 public:
  // What tree() answers; update() answers it too unless `on_update` is set.
  WorkspaceTree current;
  // Gets the paths passed to update(). Its tree is returned as it is and isn't stored in
  // `current`.
  std::function<WorkspaceTree(const std::vector<std::string>&)> on_update;
  std::function<std::vector<std::string>()> on_poll;
  std::function<std::vector<FileIssues>()> on_check_all;
  std::function<std::vector<QuickOpenHit>(const std::string&, const std::optional<std::string>&,
                                          const std::vector<std::string>&)>
      on_quick_open;
  std::function<CoreResult<SearchResults>(const std::string&)> on_search;

  WorkspaceTree tree() override {
    std::lock_guard l(m_);
    ++calls_["tree"];
    return current;
  }
  std::vector<std::string> poll_changes() override {
    std::function<std::vector<std::string>()> poll;
    {
      std::lock_guard l(m_);
      ++calls_["pollChanges"];
      // Copied under the lock and run after it is released, since the mutex is not recursive.
      poll = on_poll;
    }
    return poll ? poll() : std::vector<std::string>{};
  }
  WorkspaceTree update(const std::vector<std::string>& paths) override {
    std::function<WorkspaceTree(const std::vector<std::string>&)> update;
    {
      std::lock_guard l(m_);
      ++calls_["update"];
      updates_.push_back(paths);
      update = on_update;
      // Without a script, `current` is copied while the lock is still held.
      if (!update) return current;
    }
    return update(paths);
  }
  std::vector<QuickOpenHit> quick_open(const std::string& query,
                                       const std::optional<std::string>& current_doc,
                                       const std::vector<std::string>& recent) override {
    count("quickOpen");
    // The script is read here without the lock, so set it before other threads make calls.
    return on_quick_open ? on_quick_open(query, current_doc, recent) : std::vector<QuickOpenHit>{};
  }
  CoreResult<SearchResults> search(const std::string& query, bool, bool, bool) override {
    count("search");
    // The three search flags don't reach the script, and no script means a successful, empty
    // result.
    return on_search ? on_search(query) : SearchResults{};
  }
  std::vector<FileIssues> check_all() override {
    count("checkAll");
    return on_check_all ? on_check_all() : std::vector<FileIssues>{};
  }
  std::vector<DiagramSource> book_diagram_sources() override {
    count("bookDiagramSources");
    return {};
  }
  std::string book_title() override {
    count("bookTitle");
    return "Book";
  }
  CoreResult<std::string> export_epub_book(const std::optional<std::string>&,
                                           const std::vector<SettingOverride>&,
                                           const std::vector<RenderedDiagram>&) override {
    count("exportEpubBook");
    return std::string("epub");
  }

  std::size_t calls(const std::string& name) const {
    std::lock_guard l(m_);
    auto it = calls_.find(name);
    return it == calls_.end() ? 0 : it->second;
  }
  // One entry per update() call, in call order, including calls with no paths.
  std::vector<std::vector<std::string>> updates() const {
    std::lock_guard l(m_);
    return updates_;
  }

 private:
  // Takes the lock itself, so it must not be called with the lock held.
  void count(const char* name) {
    std::lock_guard l(m_);
    ++calls_[name];
  }
  mutable std::mutex m_;
  std::map<std::string, std::size_t> calls_;
  std::vector<std::vector<std::string>> updates_;
};

}  // namespace quarnel::app::core_api
