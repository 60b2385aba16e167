/*
 * Keeps the live state of remote copies: their latest records, their statuses and the refreshes
 * under way. Records handed over by an opening or re-read after a refresh take precedence over
 * ones looked up in the store on demand. A refresh runs from start through the store's callback to
 * finished, which releases those waiting for it. New records and statuses are followed by a bump
 * of the revision counter, which the lookups read.
 */
#include "quarnel/app/remote_sources.hpp"

#include <utility>

#include "quarnel/app/canonical_path.hpp"

namespace quarnel::app::remote {

RemoteSources::RemoteSources(CopyStore& store, const RemoteOpenPolicy& policy, Accounts accounts)
    : store_(store), policy_(policy), accounts_(std::move(accounts)) {}

void RemoteSources::changed() { revision_.set(revision_.peek() + 1); }

void RemoteSources::window_shows(const files::Url& url) {
  const auto id = store_.id_containing(url);
  // The store is touched once per copy, for the first URL shown; later pages of the same copy
  // return here.
  if (!id || shown_.contains(*id)) return;
  shown_.emplace(*id, url);
  store_.touch(url);
}

std::optional<mirrors::RemoteMirror> RemoteSources::mirror_for(
    const std::optional<files::Url>& url) {
  if (!url) return std::nullopt;
  const auto id = store_.id_containing(*url);
  if (!id) return std::nullopt;
  (void)revision_.get();
  if (auto it = mirrors_.find(*id); it != mirrors_.end()) return it->second;
  if (auto it = restored_.find(*id); it != restored_.end()) return it->second;
  auto found = store_.mirror_containing(*url);
  // Only a found mirror is remembered, so a miss asks the store again next time.
  if (found) restored_.insert_or_assign(*id, *found);
  return found;
}

std::optional<std::string> RemoteSources::title_for(const files::Url& url) {
  const auto mirror = mirror_for(url);
  if (!mirror) return std::nullopt;
  // Only the page the copy opens on gets this title; other files inside the copy get none.
  if (files::CanonicalPath::of(mirror->open_url()) != files::CanonicalPath::of(url))
    return std::nullopt;
  return RemoteOpenPolicy::display_name(mirror->link.project, mirror->path);
}

SourceStatus RemoteSources::status_of(const mirrors::RemoteMirror& mirror) const {
  (void)revision_.get();
  const auto it = statuses_.find(mirror.id);
  return it == statuses_.end() ? SourceStatus::fresh() : it->second;
}

bool RemoteSources::is_refreshing(const mirrors::RemoteMirror& mirror) const {
  return in_flight_.contains(mirror.id);
}

void RemoteSources::opened(const mirrors::RemoteMirror& mirror, SourceStatus status) {
  // An older entry in restored_ can stay, since mirror_for looks in mirrors_ first. Both maps are
  // set before changed(), so readers find record and status together.
  mirrors_.insert_or_assign(mirror.id, mirror);
  statuses_.insert_or_assign(mirror.id, std::move(status));
  changed();
}

void RemoteSources::set_status(const std::string& id, SourceStatus status) {
  statuses_.insert_or_assign(id, std::move(status));
  changed();
}

void RemoteSources::refresh(const mirrors::RemoteMirror& mirror) {
  if (in_flight_.contains(mirror.id)) return;
  start(mirror);
}

void RemoteSources::refresh_now(const mirrors::RemoteMirror& mirror, std::function<void()> done) {
  if (!in_flight_.contains(mirror.id)) start(mirror);
  // A store that answered at once has already ended the refresh.
  if (auto it = in_flight_.find(mirror.id); it != in_flight_.end())
    it->second.push_back(std::move(done));
  else if (done)
    done();
}

void RemoteSources::start(const mirrors::RemoteMirror& mirror) {
  ++refreshes_started_;
  // Creates the empty waiting list whose presence marks the refresh as running. This and the
  // status come before the store call, which may answer at once: set afterwards, they would leave
  // a finished refresh marked as running.
  in_flight_[mirror.id];
  set_status(mirror.id, SourceStatus::refreshing());
  const bool has_account = policy_.has_account(
      mirror.link.host, accounts_ ? accounts_() : std::vector<forge::ForgeAccount>{});
  std::weak_ptr<bool> alive = alive_;
  store_.refresh(mirror.id, [this, alive, mirror, has_account](
                                mirrors::MirrorResult<mirrors::RemoteMirrors::Refreshed> got) {
    if (alive.expired()) return;
    if (got) {
      if (auto fresh = store_.mirror_containing(mirror.tree())) {
        mirrors_.insert_or_assign(mirror.id, *fresh);
        restored_.erase(mirror.id);
      }
      set_status(mirror.id, SourceStatus::of(*got));
      return finished(mirror.id);
    }
    const auto error = got.error();
    // Owns its copies because it may run after this callback has returned, once the store has made
    // the copy read-only.
    auto conclude = [this, alive, mirror, error, has_account] {
      if (alive.expired()) return;
      const auto text = policy_.message(error, mirror.link, has_account);
      // A cancelled refresh has no message and is shown as fresh, not as an error.
      set_status(mirror.id, text ? SourceStatus::error(*text) : SourceStatus::fresh());
      finished(mirror.id);
    };
    // The forge would not confirm the copy: it is shown as it is on disk.
    if (RemoteOpenPolicy::shows_copy(error))
      store_.set_read_only(mirror.id, true, std::move(conclude));
    else
      conclude();
  });
}

void RemoteSources::finished(const std::string& id) {
  auto it = in_flight_.find(id);
  if (it == in_flight_.end()) return;
  // The list is moved out and the entry erased before any done runs, so a done that asks for
  // another refresh of this copy starts one instead of growing the list being walked.
  auto waiting = std::move(it->second);
  in_flight_.erase(it);
  changed();
  for (auto& done : waiting)
    if (done) done();
}

void RemoteSources::reread(const std::string& id) {
  const auto known = mirrors_.find(id);
  // If the store finds no mirror, the old record stays.
  if (known != mirrors_.end())
    if (auto fresh = store_.mirror_containing(known->second.tree()))
      known->second = std::move(*fresh);
  restored_.erase(id);
  changed();
}

void RemoteSources::mark_whats_new_seen(const mirrors::RemoteMirror& mirror,
                                        const std::string& shown_head, std::function<void()> done) {
  std::weak_ptr<bool> alive = alive_;
  store_.mark_whats_new_seen(mirror.id, shown_head, [this, alive, mirror, done = std::move(done)] {
    if (!alive.expired()) {
      if (mirrors_.contains(mirror.id))
        if (auto fresh = store_.mirror_containing(mirror.tree()))
          mirrors_.insert_or_assign(mirror.id, *fresh);
      restored_.erase(mirror.id);
      changed();
    }
    // Outside the check above, so done runs even when this object is gone.
    if (done) done();
  });
}

}  // namespace quarnel::app::remote
