/*
 * Puts the core's reading history behind string keys made from documents, folders and reviews. The
 * history may be null when it could not be opened; lookups then find nothing and recording does
 * nothing, so callers need no check of their own. Lookups, visits and reviews run on the caller's
 * thread, while snapshots and renames are posted to the pool.
 */
#include "quarnel/app/reading_history_store.hpp"

#include <system_error>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/xdg.hpp"

namespace quarnel::app::docfiles {

std::filesystem::path ReadingHistoryStore::default_directory() {
  return runtime::xdg::app_data_dir() / "ReadingHistory";
}

// Returns null both for an error from the core and for a success that carries no history.
std::shared_ptr<core_api::ReadingHistory> ReadingHistoryStore::open(
    core_api::CoreApi& core, const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);  // the core reports what cannot be opened
  auto opened = core.open_reading_history(directory.string());
  if (!opened || !*opened) return nullptr;
  // Trimmed at every launch so it never grows without bound; a failure only means it stays as it
  // is.
  (void)(*opened)->prune(kMaxBytes);
  return std::move(*opened);
}

ReadingHistoryStore::ReadingHistoryStore(core_api::CoreApi& core,
                                         const std::filesystem::path& directory,
                                         settings::DefaultsStore& defaults,
                                         runtime::BackgroundPool& pool)
    : ReadingHistoryStore(open(core, directory), defaults, pool) {}

ReadingHistoryStore::ReadingHistoryStore(std::shared_ptr<core_api::ReadingHistory> history,
                                         settings::DefaultsStore& defaults,
                                         runtime::BackgroundPool& pool)
    : history_(std::move(history)), defaults_(defaults), pool_(pool) {}

// Opening and pruning run on the pool; the store is built and handed over on the main executor. If
// opening fails, done still gets a store, one with a null history. The core, defaults and pool are
// captured by reference and must outlive the work.
void ReadingHistoryStore::open_in_background(
    core_api::CoreApi& core, std::filesystem::path directory, settings::DefaultsStore& defaults,
    runtime::BackgroundPool& pool, runtime::Executor& main,
    std::function<void(std::unique_ptr<ReadingHistoryStore>)> done) {
  runtime::run_in_background(
      pool, runtime::Priority::utility, main,
      [&core, directory = std::move(directory)] { return open(core, directory); },
      [&defaults, &pool,
       done = std::move(done)](std::shared_ptr<core_api::ReadingHistory> history) {
        done(std::unique_ptr<ReadingHistoryStore>(
            new ReadingHistoryStore(std::move(history), defaults, pool)));
      });
}

// Counts as on until a value is stored. The lookups and record methods here do not consult it.
bool ReadingHistoryStore::is_enabled() const {
  return defaults_.bool_for_key(settings::defaults::key::show_changes_since_last_read, true);
}

// Links are resolved first, so a document opened through a link shares its history with the real
// path.
std::string ReadingHistoryStore::key(const files::Url& document) {
  return document.resolving_symlinks().standardized().path();
}

// The prefix keeps a folder's visit apart from a snapshot stored under the same path.
std::string ReadingHistoryStore::visit_key(const files::Url& folder) {
  return "visit:" + key(folder);
}

std::string ReadingHistoryStore::review_key(std::string_view host, std::string_view project,
                                            std::int64_t number) {
  std::string out = "review:";
  // Only A to Z in the host are folded; the project keeps its case. Host "HostA", project
  // "team/App" and number 42 give "review:hosta|team/App|42".
  for (char c : host) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  out += '|';
  out += project;
  out += '|';
  out += std::to_string(number);
  return out;
}

std::optional<core_api::Snapshot> ReadingHistoryStore::last(const files::Url& document) const {
  return history_ ? history_->last(key(document)) : std::nullopt;
}

std::optional<core_api::FolderVisit> ReadingHistoryStore::last_visit(const std::string& k) const {
  return history_ ? history_->last_visit(k) : std::nullopt;
}

std::optional<core_api::ReviewedHead> ReadingHistoryStore::last_review(const std::string& k) const {
  return history_ ? history_->last_review(k) : std::nullopt;
}

void ReadingHistoryStore::record_visit(const std::string& k, const std::string& commit) {
  if (history_) (void)history_->record_visit(k, commit);
}

void ReadingHistoryStore::record_review(const std::string& k, const std::string& commit) {
  if (history_) (void)history_->record_review(k, commit);
}

void ReadingHistoryStore::record(const files::Url& document, std::string text,
                                 std::vector<core_api::Block> blocks,
                                 std::optional<std::string> commit) {
  if (!history_) return;
  // The key is computed before posting, so links are resolved as they stand at the call. The job
  // holds its own reference to the history and does not use this store, which may be gone by the
  // time it runs. A failed record is ignored.
  pool_.post(
      runtime::Priority::utility,
      [history = history_, k = key(document), text = std::move(text), blocks = std::move(blocks),
       commit = std::move(commit)] { (void)history->record(k, text, blocks, commit); });
}

void ReadingHistoryStore::rename(const files::Url& from, const files::Url& to) {
  if (!history_) return;
  // Both keys are resolved now, not when the job runs.
  pool_.post(runtime::Priority::utility,
             [history = history_, a = key(from), b = key(to)] { (void)history->rename(a, b); });
}

std::expected<void, core_api::CoreError> ReadingHistoryStore::clear() {
  // Removed even without a history, in which case clearing counts as a success.
  defaults_.remove(settings::defaults::key::compare_last_target);
  if (!history_) return {};
  return history_->clear();
}

// Zero can mean an empty history, none at all, or a size that could not be read.
std::uint64_t ReadingHistoryStore::size() const {
  if (!history_) return 0;
  auto s = history_->size();
  return s ? *s : 0;
}

}  // namespace quarnel::app::docfiles
