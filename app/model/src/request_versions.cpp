/*
 * Compares a mirrored file with an earlier state of the change request it belongs to: the
 * request's merge base, or the commit the reader last reviewed. The public calls run their work on
 * the background pool and pass the result back through the main executor. A lookup locates the
 * file in the mirror, settles which commit to compare with, reads the text there through the cache
 * or the service, and labels it. When there is no older text to offer, the answer carries a kind
 * that tells "nothing applies" from "unchanged" and "failed".
 */
#include "quarnel/app/request_versions.hpp"

#include "quarnel/app/reading_history_store.hpp"

namespace quarnel::app::model {

namespace {

using Kind = CompareTarget::Kind;
using UKind = VersionUnavailable::Kind;

std::unexpected<VersionUnavailable> unavailable(UKind kind, std::string text = {}) {
  return std::unexpected(VersionUnavailable{kind, std::move(text)});
}

std::string noun(const RequestInfo& r) { return r.is_gitlab() ? "merge request" : "pull request"; }

}  // namespace

std::function<std::optional<std::string>(const std::string&)> RequestVersions::reviewed_in(
    const docfiles::ReadingHistoryStore& store) {
  // The function holds the store by reference, so the store must outlive every copy of it.
  return [&store](const std::string& key) -> std::optional<std::string> {
    if (auto head = store.last_review(key)) return head->commit;
    return std::nullopt;
  };
}

std::string RequestVersions::whole_label(const RequestInfo& r) {
  return r.name() + ", the whole " + noun(r);
}

std::string RequestVersions::rewritten_title(const RequestInfo& r) {
  return "Rewritten since your review: the whole " + noun(r);
}

std::string RequestVersions::first_review_title(const RequestInfo& r) {
  return "First review: the whole " + noun(r);
}

std::string RequestVersions::since_label(const RequestInfo& r, std::int64_t commits) {
  if (commits == 1) return r.name() + " since your last review (1 commit)";
  return r.name() + " since your last review (" + std::to_string(commits) + " commits)";
}

std::optional<RequestVersions::Found> RequestVersions::located(const files::Url& file) const {
  // A missing mirror, a mirror without a request and a file outside the mirror all end as nullopt,
  // which find_version() answers with kind none and targets() with an empty list.
  if (!s_.mirror || !s_.mirror->request) return std::nullopt;
  auto at = ForgeVersions::locate(file, *s_.mirror);
  if (!at) return std::nullopt;
  return Found{std::move(*at), *s_.mirror->request};
}

std::string RequestVersions::review_key() const {
  if (!s_.mirror || !s_.mirror->request) return {};
  return docfiles::ReadingHistoryStore::review_key(s_.mirror->host, s_.mirror->project,
                                                   s_.mirror->request->number);
}

// Compares with the merge base, the state before the request's first change. since_review() falls
// back to this when the reviewed commit cannot serve, and the title then tells the reader why the
// whole request is shown.
VersionSource::Answer RequestVersions::whole(const Found& found, const CompareTarget& target,
                                             std::optional<std::string> title) const {
  const RequestInfo& r = found.request;
  const std::string label = whole_label(r);
  const ForgeChangedFile* changed = r.file(found.at.path);
  if (changed && changed->status == ForgeChangedFile::Status::added)
    return unavailable(UKind::unchanged, "New in " + r.short_name());
  // A capped list proves nothing by missing the document.
  if (!changed && !r.files_capped)
    return unavailable(UKind::unchanged, "No changes in " + r.short_name());
  // A renamed file has its old text under its former path: if a.md became b.md, a.md is read at
  // the merge base. Only this copy gets the other path, found.at keeps the current one.
  LocatedCopy old = found.at;
  if (changed && changed->previous_path) old.path = *changed->previous_path;
  auto text = ForgeVersions::text_at(s_.forge, s_.cache, old, r.merge_base, label);
  if (!text) {
    // Not there at the merge base: the request added it.
    if (text.error().kind == UKind::not_in_version)
      return unavailable(UKind::unchanged, "New in " + r.short_name());
    return std::unexpected(text.error());
  }
  return OlderVersion{target, std::move(*text), label, std::nullopt, std::move(title)};
}

VersionSource::Answer RequestVersions::since_review(
    const Found& found, const CompareTarget& target,
    const std::optional<std::string>& reviewed) const {
  const RequestInfo& r = found.request;
  // Without a recorded review there is no commit to start from, so the whole request is compared
  // under a title that says so.
  if (!reviewed) return whole(found, target, first_review_title(r));
  const MirrorCopy& m = found.at.copy;
  // The key names both commits, so a newer review or a newer mirrored commit asks the service
  // again instead of meeting an outdated answer.
  const std::string progress_key = ForgeVersionCache::key(m, {"progress", *reviewed, m.commit});
  ReviewProgress progress;
  if (auto stored = s_.cache.progress(progress_key)) {
    progress = *stored;
  } else {
    const auto client = s_.forge ? s_.forge(m) : nullptr;
    if (!client) return unavailable(UKind::failed, "This copy's service can't be reached.");
    auto asked = client->progress(*reviewed, m.commit);
    if (asked) progress = *asked;
    // The reviewed commit is gone from the service: the request was rewritten.
    else if (asked.error().kind == ForgeError::Kind::not_found)
      progress = ReviewProgress{ReviewProgress::Kind::rewritten, 0};
    else
      return unavailable(UKind::failed, asked.error().message());
    // Reached for real answers and for a vanished commit, which is stored as rewritten. Other
    // failures have returned above and are not stored, so the next call asks again.
    s_.cache.set_progress(progress_key, progress);
  }
  switch (progress.kind) {
    case ReviewProgress::Kind::same:
      return unavailable(UKind::unchanged, "No new commits since your review");
    case ReviewProgress::Kind::rewritten:
      return whole(found, target, rewritten_title(r));
    case ReviewProgress::Kind::ahead:
      break;
  }
  const std::string label = since_label(r, progress.commits);
  if (!r.file(found.at.path) && !r.files_capped)
    return unavailable(UKind::unchanged, "No changes in " + r.short_name());
  // The text is read under the file's current path, with no regard to previous_path.
  auto text = ForgeVersions::text_at(s_.forge, s_.cache, found.at, *reviewed, label);
  if (!text) {
    // The path may not exist at the reviewed commit, for instance when the file was added or
    // renamed after it. The merge base comparison takes over, and it does look under the former
    // path.
    if (text.error().kind == UKind::not_in_version) return whole(found, target, std::nullopt);
    return std::unexpected(text.error());
  }
  return OlderVersion{target, std::move(*text), label, std::nullopt, std::nullopt};
}

VersionSource::Answer RequestVersions::find_version(
    const CompareTarget& target, const files::Url& file,
    const std::optional<std::string>& reviewed) const {
  const auto found = located(file);
  if (!found) return unavailable(UKind::none);
  // A target carries the number of the request it was listed for. One left over from another
  // request is refused rather than compared with the wrong base.
  if (target.number != found->request.number) return unavailable(UKind::none);
  if (target.kind == Kind::request) return whole(*found, target, std::nullopt);
  if (target.kind == Kind::since_review) return since_review(*found, target, reviewed);
  return unavailable(UKind::none);
}

std::vector<CompareTarget> RequestVersions::targets(const files::Url& file) {
  const auto found = located(file);
  if (!found) return {};
  const std::int64_t n = found->request.number;
  return {{Kind::since_review, {}, n}, {Kind::request, {}, n}};
}

void RequestVersions::list_targets(const files::Url& file,
                                   std::function<void(std::vector<CompareTarget>)> done) {
  // The job gets an object of its own built from s_, so this one may be destroyed before the work
  // ends.
  auto self = std::make_shared<RequestVersions>(s_);
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [self, file] { return self->targets(file); },
      [done = std::move(done)](std::vector<CompareTarget> targets) { done(std::move(targets)); });
}

void RequestVersions::version(const CompareTarget& target, const files::Url& file,
                              std::function<void(Answer)> done) {
  // The reading history lives on the main executor: the reviewed commit is read here,
  // before the service is asked on the pool.
  std::optional<std::string> reviewed;
  // reviewed stays empty when any of these checks fails. For a matching request, since_review()
  // then treats the file as never reviewed; for another number, find_version() refuses the target
  // anyway.
  if (target.kind == Kind::since_review && s_.mirror && s_.mirror->request &&
      target.number == s_.mirror->request->number && s_.reviewed)
    reviewed = s_.reviewed(review_key());
  auto self = std::make_shared<RequestVersions>(s_);
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [self, target, file, reviewed] { return self->find_version(target, file, reviewed); },
      [done = std::move(done)](Answer answer) { done(std::move(answer)); });
}

}  // namespace quarnel::app::model
