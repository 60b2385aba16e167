#pragma once
// The older versions of a document on the local disk: the text the reader last read, and
// its Git history through the core.

#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/version_dates.hpp"

namespace quarnel::app::model {

// The reading snapshot taken when the document was opened.
class LastReadVersion final : public VersionSource {
 public:
  std::optional<std::string> text;
  std::optional<WallTime> viewed_at;
  bool enabled = true;  // "showChangesSinceLastRead"

  void version(const CompareTarget& target, const files::Url& file,
               std::function<void(Answer)> done) override;
  std::vector<CompareTarget> targets(const files::Url& file) override;
};

// Older texts from the repository the document lies in. Holds no state of its own: every
// question asks the core again, on the pool, and answers on the main executor.
class GitVersions final : public VersionSource {
 public:
  struct Services {
    core_api::CoreApi& core;
    runtime::BackgroundPool& pool;
    runtime::Executor& main;
    std::function<WallTime()> now;  // the clock `since` targets carry
    DateSettings dates;
  };
  // The newest commits searched for a commit id's words.
  static constexpr std::uint32_t kMatchLimit = 500;

  explicit GitVersions(Services services) : s_(std::move(services)) {}

  void version(const CompareTarget& target, const files::Url& file,
               std::function<void(Answer)> done) override;
  // A commit picked from the history is looked up in that list, when it holds the answer
  // the newest `kMatchLimit` commits would give, rather than in the whole history again.
  void version_picked(const CompareTarget& target, const files::Url& file,
                      const PickedFrom& picked_from, std::function<void(Answer)> done) override;
  // Asks the core on the calling thread; `list_targets` asks it on the pool.
  std::vector<CompareTarget> targets(const files::Url& file) override;
  void list_targets(const files::Url& file,
                    std::function<void(std::vector<CompareTarget>)> done) override;
  void history(const files::Url& file, std::int64_t limit,
               std::function<void(History)> done) override;

  // The whole-second time the core is asked for as of a moment; none for a moment no
  // 64-bit count of seconds holds.
  static std::optional<std::int64_t> core_time(double moment);
  // What a limit becomes for the core: 0 ... 4,294,967,295.
  static std::uint32_t core_limit(std::int64_t limit);
  // The question itself, on whatever thread calls it.
  // `picked_from`: the document's commits newest first as `history` gave them, or none.
  static Answer find_version(core_api::CoreApi& core, const CompareTarget& target,
                             const std::string& path, const DateSettings& dates,
                             const std::vector<core_api::FileCommit>* picked_from = nullptr);
  static std::vector<CompareTarget> find_targets(core_api::CoreApi& core, const std::string& path,
                                                 WallTime now);

 private:
  Services s_;
};

}  // namespace quarnel::app::model
