#pragma once
// The remote copies as the application's windows meet them: the preview's lookups and
// missing-file fetches, the folder windows' copy records and their what's-new marks, the
// Start window's recent copies, and the launch's clean-up of old ones. The store's calls
// block, so they run on the pool; the results come back to the main executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/document_detail.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/forges.hpp"
#include "quarnel/app/mirror_finder.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/mirror_forge.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/start_window_model.hpp"

namespace quarnel::app::studio {

// Runs `job` on `main` and waits for its answer; right away when called there. A main loop
// that does not run it within 30 s (the application is going) answers false, and the job
// is then never run.
bool run_on_main_and_wait(runtime::Executor& main, std::thread::id main_thread,
                          const std::function<bool()>& job);

class StudioMirrors {
 public:
  // `store` is made on first use (it needs the forge accounts); none leaves the copies
  // readable but never fetched into.
  StudioMirrors(runtime::Executor& main, runtime::BackgroundPool& pool,
                const mirrors::MirrorFinder& finder,
                std::function<mirrors::RemoteMirrors*()> store);
  ~StudioMirrors();

  bool is_in_mirror(const files::Url& url) const { return finder_.is_in_mirror(url); }

  // The preview's view of the copies, shared by every web view.
  std::shared_ptr<page_bridge::RemoteMirrors> page_mirrors() const { return page_; }
  std::optional<model::MirrorCopy> mirror_copy(const files::Url& folder) const;
  // A document column's lookups, previews and comparisons in the copies.
  void wire(gtk::DocumentWindowServices& services,
            std::function<forge_clients::Forges*()> forges) const;
  // The comparisons' clients of a copy's service, as `forges` makes them.
  model::ForgeFactory forge_factory(std::function<forge_clients::Forges*()> forges) const;
  // Reads the copies' revision, so a window following it hears of refreshes.
  std::optional<model::RemoteCopy> copy_mirror(const files::Url& folder) const;
  void mark_copy_seen(const model::RemoteCopy& copy, const std::string& head,
                      std::function<void()> done);
  static constexpr std::size_t kStartWindowCopies = 10;
  std::vector<shell::RemoteCopy> recent_copies(std::size_t limit) const;
  // The folder or file a copy shows; none for an id no copy has.
  std::optional<files::Url> open_url(const std::string& id) const;

  // A copy brought to what its link names now; `done` gets the store's answer as JSON.
  void refresh(const std::string& id, std::function<void(std::string json)> done);

  // Old copies go once the launch has settled, keeping those shown in `keeping`'s windows.
  static constexpr int kPruneAfterLaunchSeconds = 60;
  static constexpr int kPruneDays = 7;
  void schedule_prune(std::function<std::vector<files::Url>()> keeping);

 private:
  void changed();

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  const mirrors::MirrorFinder& finder_;
  std::function<mirrors::RemoteMirrors*()> store_;
  std::shared_ptr<page_bridge::RemoteMirrors> page_;
  runtime::Observable<std::uint64_t> revision_{0};
  runtime::Registration prune_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::studio
