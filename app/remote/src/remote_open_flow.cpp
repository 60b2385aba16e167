/*
 * Opens a remote link as a local copy and reports the outcome: a copy to show, an alert, or
 * nothing to say after a cancellation. The store works through callbacks; a success is registered
 * with the sources before it is reported, and a failure can still end in showing an existing copy,
 * made read-only first. Links being opened are remembered so that one link isn't opened twice at
 * once. Two separate helpers pick the page and the comparison to start with for a mirror that has
 * a request.
 */
#include "quarnel/app/remote_open_flow.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "quarnel/app/mirror_rules.hpp"

namespace quarnel::app::remote {

RemoteOpenFlow::RemoteOpenFlow(CopyStore& store, RemoteSources& sources,
                               const RemoteOpenPolicy& policy, RemoteSources::Accounts accounts)
    : store_(store), sources_(sources), policy_(policy), accounts_(std::move(accounts)) {}

bool RemoteOpenFlow::is_opening(const core_api::RemoteLinkRecord& link) const {
  return std::find(opening_.begin(), opening_.end(), link) != opening_.end();
}

void RemoteOpenFlow::open(const core_api::RemoteLinkRecord& link,
                          std::function<void(Outcome)> done) {
  const bool has_account =
      policy_.has_account(link.host, accounts_ ? accounts_() : std::vector<forge::ForgeAccount>{});
  // A repeat of a link still being opened returns without calling its done; the opening under way
  // reports to its own caller.
  if (is_opening(link)) return;
  opening_.push_back(link);
  // A callback can come after this object is gone. The weak pointer expires with alive_, so it is
  // checked before any member is touched.
  std::weak_ptr<bool> alive = alive_;
  // Runs on every path once the opening has ended, handled failure included.
  auto finish = [this, alive, link, done](Outcome outcome) {
    if (alive.expired()) return;
    // Removed before done runs, so that done can open the same link again.
    std::erase(opening_, link);
    if (done) done(std::move(outcome));
  };
  store_.open(link, [this, alive, link, has_account,
                     finish](mirrors::MirrorResult<mirrors::RemoteMirror> got) mutable {
    if (alive.expired()) return;
    if (got) {
      // Must come before the move below, which empties *got.
      sources_.opened(*got, SourceStatus::of(*got));
      return finish(Outcome{Outcome::Kind::show, std::move(*got), {}, {}});
    }
    failed(got.error(), link, has_account, std::move(finish));
  });
}

void RemoteOpenFlow::failed(const mirrors::MirrorFailure& error,
                            const core_api::RemoteLinkRecord& link, bool has_account,
                            std::function<void(Outcome)> done) {
  const auto copy = store_.existing(link);
  const auto text = policy_.message(error, link, has_account);
  // Only a cancellation has no text, and it ends without an alert.
  if (!text) return done(Outcome{});
  if (RemoteOpenPolicy::shows_copy(error) && copy) {
    std::weak_ptr<bool> alive = alive_;
    store_.set_read_only(copy->id, true, [this, alive, copy = *copy, text = *text, done] {
      if (alive.expired()) return;
      sources_.opened(copy, SourceStatus::error(text));
      done(Outcome{Outcome::Kind::show, copy, {}, {}});
    });
    return;
  }
  done(Outcome{Outcome::Kind::alert,
               {},
               "Couldn't open " + RemoteOpenPolicy::display_name(link.project, ""),
               *text});
}

std::optional<files::Url> RemoteOpenFlow::first_page(
    const mirrors::RemoteMirror& mirror,
    const std::function<bool(const std::vector<std::string>&)>& is_listed_document) {
  if (!mirror.request) return std::nullopt;
  std::vector<std::string> kept;
  for (const auto& file : mirror.request->files) {
    if (file.status == forge::ForgeChangedFile::Status::removed) continue;
    const auto pieces = mirrors::MirrorRules::components(file.path);
    // Without a predicate no file qualifies.
    if (!pieces || !is_listed_document || !is_listed_document(*pieces)) continue;
    kept.push_back(file.path);
  }
  // Byte order, so "B.md" comes before "a.md"; the first path in this order that is a file on disk
  // wins.
  std::sort(kept.begin(), kept.end());
  const std::string tree = mirror.tree().path();
  for (const auto& path : kept) {
    const files::Url url = files::Url::file(tree + (tree.ends_with('/') ? "" : "/") + path);
    // With an error_code, a path that can't be examined gives false instead of throwing, and the
    // loop goes on to the next.
    std::error_code ec;
    if (std::filesystem::is_regular_file(url.path(), ec)) return url;
  }
  return std::nullopt;
}

std::optional<forge::CompareTarget> RemoteOpenFlow::starting_comparison(
    const mirrors::RemoteMirror& mirror) {
  if (!mirror.request) return std::nullopt;
  forge::CompareTarget target;
  target.kind = forge::CompareTarget::Kind::since_review;
  target.number = mirror.request->number;
  return target;
}

}  // namespace quarnel::app::remote
