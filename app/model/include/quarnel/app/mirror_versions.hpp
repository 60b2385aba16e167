#pragma once
// The older versions of a document that lies in a local copy of a remote repository. They
// never come from the copy's folder: every older text is asked of the service, through the
// forge version cache. Holds no state of its own; the service is asked on the pool and the
// answers come back on the main executor.

#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/mirror_version_cache.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/version_dates.hpp"

namespace quarnel::app::model {

// A document found in a copy: the copy and the document's path in the repository.
struct LocatedCopy {
  MirrorCopy copy;
  std::string path;
};

class ForgeVersions final : public VersionSource {
 public:
  struct Services {
    std::optional<MirrorCopy> mirror;  // none: the source offers nothing
    ForgeFactory forge;
    ForgeVersionCache& cache;
    runtime::BackgroundPool& pool;
    runtime::Executor& main;
    std::function<WallTime()> now;  // the moment `since` targets carry
    DateSettings dates;
  };
  static constexpr std::size_t kBranchLimit = 200;

  explicit ForgeVersions(Services services) : s_(std::move(services)) {}

  // The document's path below the copy's "tree" folder, both canonical; none outside it.
  static std::optional<LocatedCopy> locate(const files::Url& file, const MirrorCopy& copy);
  // The default branch, then names ending in "main" or "master", then the rest, each
  // group in byte order; without `excluding` and repeats, at most kBranchLimit.
  static std::vector<std::string> ordered_branches(std::vector<std::string> names,
                                                   const std::optional<std::string>& default_branch,
                                                   const std::string& excluding);
  // The key text of an until moment: the shortest decimal that reads back as the same
  // seconds since 1970, with a digit after the point; empty without one.
  static std::string until_text(std::optional<double> seconds);

  void version(const CompareTarget& target, const files::Url& file,
               std::function<void(Answer)> done) override;
  // Locating reads the file system: `list_targets` does it on the pool.
  std::vector<CompareTarget> targets(const files::Url& file) override;
  void list_targets(const files::Url& file,
                    std::function<void(std::vector<CompareTarget>)> done) override;
  void history(const files::Url& file, std::int64_t limit,
               std::function<void(History)> done) override;
  void branches(const files::Url& file, std::function<void(Branches)> done) override;
  bool branches_on_request(const files::Url& file) override;

  // The questions themselves, on whatever thread calls them.
  Answer find_version(const CompareTarget& target, const files::Url& file) const;
  History find_history(const files::Url& file, std::int64_t limit) const;
  Branches find_branches(const files::Url& file) const;

  // Shared with the request versions: the text of a file at a commit through the cache.
  // Not there: not_in_version; too large, not text or not UTF-8: not_text; both carry
  // the label. Any other failure of the service: failed, with its message.
  static std::expected<std::string, VersionUnavailable> text_at(const ForgeFactory& forge,
                                                                ForgeVersionCache& cache,
                                                                const LocatedCopy& at,
                                                                const std::string& commit,
                                                                const std::string& label);

 private:
  std::optional<LocatedCopy> reachable(const files::Url& file) const;
  std::expected<std::vector<ForgeHistoryEntry>, ForgeError> cached_history(
      const LocatedCopy& at, std::optional<double> until, std::int64_t limit) const;
  Answer resolve(const CompareTarget& target, const LocatedCopy& at) const;
  WallTime now() const;

  Services s_;
};

}  // namespace quarnel::app::model
