#pragma once
// The older versions of a document in a local copy of a pull or merge request: the whole
// request (the file at the merge base) and what changed since the reader's last review.
// The service's answers go through the forge version cache; it is asked on the pool.

#include <optional>
#include <string>

#include "quarnel/app/mirror_versions.hpp"

namespace quarnel::app::docfiles {
class ReadingHistoryStore;
}  // namespace quarnel::app::docfiles

namespace quarnel::app::model {

class RequestVersions final : public VersionSource {
 public:
  struct Services {
    std::optional<MirrorCopy> mirror;
    ForgeFactory forge;
    // The commit the reader last reviewed under a review key; called on the main executor.
    std::function<std::optional<std::string>(const std::string& review_key)> reviewed;
    ForgeVersionCache& cache;
    runtime::BackgroundPool& pool;
    runtime::Executor& main;
  };

  explicit RequestVersions(Services services) : s_(std::move(services)) {}

  // What the reading history recorded when the reader last ended a comparison of the request.
  static std::function<std::optional<std::string>(const std::string&)> reviewed_in(
      const docfiles::ReadingHistoryStore& store);

  static std::string whole_label(const RequestInfo& request);
  static std::string rewritten_title(const RequestInfo& request);
  static std::string first_review_title(const RequestInfo& request);
  static std::string since_label(const RequestInfo& request, std::int64_t commits);

  void version(const CompareTarget& target, const files::Url& file,
               std::function<void(Answer)> done) override;
  std::vector<CompareTarget> targets(const files::Url& file) override;
  void list_targets(const files::Url& file,
                    std::function<void(std::vector<CompareTarget>)> done) override;

  // The question itself, on whatever thread; `reviewed` is the commit already looked up.
  Answer find_version(const CompareTarget& target, const files::Url& file,
                      const std::optional<std::string>& reviewed) const;

 private:
  struct Found {
    LocatedCopy at;
    RequestInfo request;
  };
  std::optional<Found> located(const files::Url& file) const;
  Answer whole(const Found& found, const CompareTarget& target,
               std::optional<std::string> title) const;
  Answer since_review(const Found& found, const CompareTarget& target,
                      const std::optional<std::string>& reviewed) const;
  std::string review_key() const;

  Services s_;
};

}  // namespace quarnel::app::model
