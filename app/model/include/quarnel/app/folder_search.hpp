#pragma once
// Full-text search over a folder window's documents: what the reader typed and switched on,
// the last answer, and the run that turns edits into core searches 0.15 s after the last
// one. The core finds, counts and cuts the hits; nothing here filters or shortens them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/find_model.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/signal.hpp"

namespace quarnel::app::docfiles {
class SharedWorkspace;
}  // namespace quarnel::app::docfiles

namespace quarnel::app::model {

// Lives as long as its window, so the query and the answer survive switching tabs.
struct FolderSearch {
  runtime::Observable<std::string> query;
  runtime::Observable<page_bridge::FindOptions> options;
  runtime::Observable<std::optional<core_api::SearchResults>> results;
  runtime::Observable<std::optional<std::string>> error;
};

// Runs while the search sidebar is on screen; destroying it drops any answer still to come.
class FolderSearchRun {
 public:
  using Search =
      std::function<void(const std::string& query, const page_bridge::FindOptions& options,
                         std::function<void(core_api::CoreResult<core_api::SearchResults>)> done)>;
  static constexpr runtime::Duration kDebounce = std::chrono::milliseconds(150);

  // `done` must be called on `main`.
  FolderSearchRun(FolderSearch& model, const runtime::Observable<std::int64_t>& revision,
                  runtime::Executor& main, Search search);
  ~FolderSearchRun();
  FolderSearchRun(const FolderSearchRun&) = delete;
  FolderSearchRun& operator=(const FolderSearchRun&) = delete;

  // The folder's shared workspace as the search; answers nothing once it is gone.
  static Search through(const std::shared_ptr<docfiles::SharedWorkspace>& shared);

 private:
  std::string key() const;
  void changed();
  void restart();

  FolderSearch& model_;
  const runtime::Observable<std::int64_t>& revision_;
  runtime::Executor& main_;
  Search search_;
  std::string key_;
  std::shared_ptr<bool> live_;  // the current run's token; false once it is superseded
  runtime::Registration wait_;
  std::vector<runtime::Subscription> subscriptions_;
};

namespace search_highlight {

// The byte ranges of `hit.excerpt` to show emphasised, widened to whole characters. Ranges
// are counted in scalar values; ones reaching past the excerpt are clamped, empty or
// reversed ones and ones starting past the end are left out.
std::vector<std::pair<std::size_t, std::size_t>> spans(const core_api::SearchHit& hit);

}  // namespace search_highlight

}  // namespace quarnel::app::model
