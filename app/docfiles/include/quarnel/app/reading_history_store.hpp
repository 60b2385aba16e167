#pragma once
// The front end's one owner of the core's reading history: what the reader last saw of
// each document, folder and review request. Opened once per process and trimmed when it
// opens; every failure reads as "nothing remembered", and only clearing reports one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::docfiles {

class ReadingHistoryStore {
 public:
  static constexpr std::uint64_t kMaxBytes = 200ull * 1024 * 1024;

  // $XDG_DATA_HOME/quarnel-studio/ReadingHistory
  static std::filesystem::path default_directory();

  // Opens the history in `directory` on the calling thread and trims it; without one
  // the store answers nothing. Touches `defaults` only in later calls, on the main
  // executor. `pool` runs the writes that nobody waits for.
  ReadingHistoryStore(core_api::CoreApi& core, const std::filesystem::path& directory,
                      settings::DefaultsStore& defaults, runtime::BackgroundPool& pool);

  // The same, opened and trimmed on `pool`; `done` gets the store on `main`.
  static void open_in_background(core_api::CoreApi& core, std::filesystem::path directory,
                                 settings::DefaultsStore& defaults, runtime::BackgroundPool& pool,
                                 runtime::Executor& main,
                                 std::function<void(std::unique_ptr<ReadingHistoryStore>)> done);

  bool is_open() const { return history_ != nullptr; }
  // The reader's "show changes since last read" setting; callers decide with it.
  bool is_enabled() const;

  // The document's path with links resolved: a link and its target share one key.
  static std::string key(const files::Url& document);
  static std::string visit_key(const files::Url& folder);
  static std::string review_key(std::string_view host, std::string_view project,
                                std::int64_t number);

  std::optional<core_api::Snapshot> last(const files::Url& document) const;
  std::optional<core_api::FolderVisit> last_visit(const std::string& key) const;
  std::optional<core_api::ReviewedHead> last_review(const std::string& key) const;
  void record_visit(const std::string& key, const std::string& commit);
  void record_review(const std::string& key, const std::string& commit);
  // On the pool, unordered with other writes; failures are dropped.
  void record(const files::Url& document, std::string text, std::vector<core_api::Block> blocks,
              std::optional<std::string> commit);
  void rename(const files::Url& from, const files::Url& to);
  // Forgets the remembered comparison target first, whatever the core answers.
  std::expected<void, core_api::CoreError> clear();
  std::uint64_t size() const;

 private:
  ReadingHistoryStore(std::shared_ptr<core_api::ReadingHistory> history,
                      settings::DefaultsStore& defaults, runtime::BackgroundPool& pool);
  static std::shared_ptr<core_api::ReadingHistory> open(core_api::CoreApi& core,
                                                        const std::filesystem::path& directory);

  std::shared_ptr<core_api::ReadingHistory> history_;
  settings::DefaultsStore& defaults_;
  runtime::BackgroundPool& pool_;
};

}  // namespace quarnel::app::docfiles
