#pragma once
// A parsed forge link turned into something a window can show: the copy of the link,
// opened or downloaded by the store and registered with its source status, or an alert.
// Main executor only; one opening per link at a time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/compare_target.hpp"
#include "quarnel/app/remote_sources.hpp"

namespace quarnel::app::remote {

class RemoteOpenFlow {
 public:
  struct Outcome {
    enum class Kind { show, alert, nothing };
    Kind kind = Kind::nothing;
    mirrors::RemoteMirror mirror;  // show
    std::string title, message;    // alert
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  RemoteOpenFlow(CopyStore& store, RemoteSources& sources, const RemoteOpenPolicy& policy,
                 RemoteSources::Accounts accounts);

  // `done` is not called for a second opening of a link while the first runs: that one
  // does nothing.
  void open(const core_api::RemoteLinkRecord& link, std::function<void(Outcome)> done);
  bool is_opening(const core_api::RemoteLinkRecord& link) const;

  // A request copy's first changed document on disk, alphabetically; none for other copies.
  static std::optional<files::Url> first_page(
      const mirrors::RemoteMirror& mirror,
      const std::function<bool(const std::vector<std::string>&)>& is_listed_document);
  // "Since My Last Review" of a request copy.
  static std::optional<forge::CompareTarget> starting_comparison(
      const mirrors::RemoteMirror& mirror);

 private:
  void failed(const mirrors::MirrorFailure& error, const core_api::RemoteLinkRecord& link,
              bool has_account, std::function<void(Outcome)> done);

  CopyStore& store_;
  RemoteSources& sources_;
  const RemoteOpenPolicy& policy_;
  RemoteSources::Accounts accounts_;
  std::vector<core_api::RemoteLinkRecord> opening_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::remote
