// What changed in a folder since the reader's last visit, and the folder-wide checks.

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/document_checks.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/observe_continuously.hpp"

namespace quarnel::app::model {

// Changes of a copied folder come from its mirror, not from local git. An empty result sends
// refresh_whats_new and mark_all_seen down their git and history branch instead.
std::optional<RemoteCopy> FolderWindowModel::folder_copy() const {
  if (!s_.copy_mirror) return std::nullopt;
  auto copy = s_.copy_mirror(shared_->folder());
  // A request's copy and a single file's have their own ways to show changes.
  if (!copy || copy->has_request || copy->single_file) return std::nullopt;
  return copy;
}

// Turns the copy's file list, whose paths start at the copy's root, into one whose paths start at
// the folder in this window. With no whats_new, or no relative path from root to folder, there is
// no list at all.
std::optional<core_api::FolderChanges> FolderWindowModel::copy_changes(
    const RemoteCopy& copy) const {
  if (!copy.whats_new) return std::nullopt;
  const std::string root = docfiles::SharedWorkspace::canonical_path(copy.open_url);
  const std::string folder = folder_path();
  std::string prefix;
  if (root != folder) {
    auto relative = files::CanonicalPath::relative(folder, root);
    if (!relative) return std::nullopt;
    // The slash keeps sibling names apart. With root /c/tree and folder /c/tree/docs the prefix is
    // "docs/": "docs/a.md" becomes "a.md", while "docs-old/a.md" is left out. At the root itself
    // the prefix stays empty and no file is dropped.
    prefix = *relative + "/";
  }
  core_api::FolderChanges changes{copy.whats_new->base, true, {}, 0};
  for (const auto& file : copy.whats_new->files) {
    if (!prefix.empty() && !file.path.starts_with(prefix)) continue;
    changes.documents.push_back(core_api::ChangedDocument{
        file.path.substr(prefix.size()), file.previous_path, file.status, 0, {}, 0});
  }
  return changes;
}

void FolderWindowModel::observe_copy() {
  if (!s_.copy_mirror) return;
  std::weak_ptr<FolderWindowModel> weak = weak_from_this();
  runtime::observe_continuously(
      main_, [weak] { return !weak.expired(); },
      [weak] {
        // The result is thrown away because this call is made for its reading of the mirror's
        // state, which is what gets observed. The refresh then reads the copy again for itself.
        if (auto self = weak.lock()) (void)self->s_.copy_mirror(self->shared_->folder());
      },
      [weak] {
        if (auto self = weak.lock()) self->refresh_whats_new();
      });
}

// Rebuilds the list by one of three routes: from a mirror copy, to nothing when tracking is off or
// no earlier visit is known, or from git in two background steps. Values are set on main; a posted
// step that finds the model gone ends there without calling done.
void FolderWindowModel::refresh_whats_new(std::function<void()> done) {
  if (!done) done = [] {};
  if (auto copy = folder_copy()) {
    std::optional<core_api::FolderChanges> list;
    if (tracking()) list = copy_changes(*copy);
    // Remembers which state of the copy the visible list came from, so that mark_all_seen can name
    // that state's head later. It is cleared together with the list when tracking is off.
    whats_new_copy_.set(list ? copy->whats_new : std::nullopt);
    whats_new_.set(std::move(list));
    whats_new_since_.set(copy->whats_new ? std::optional(copy->whats_new->base_fetched)
                                         : std::nullopt);
    return done();
  }
  if (!tracking() || !baseline_visit_) {
    whats_new_.set(std::nullopt);
    return done();
  }
  auto& core = s_.workspaces.core;
  s_.workspaces.off_main(runtime::Priority::utility, [&core, &main = main_, path = folder_path(),
                                                      weak = weak_from_this(),
                                                      done = std::move(done)]() mutable {
    auto head = core.git_head_commit(path);
    main.post([&core, weak, path = std::move(path), head = std::move(head),
               done = std::move(done)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      if (!head) {
        self->whats_new_.set(std::nullopt);
        return done();
      }
      // The list only moves with HEAD: uncommitted edits never enter it.
      if (self->whats_new_head_ == head) return done();
      // Stored before the second background step, so an overlapping refresh with the same HEAD
      // stops above, and the last step can tell whether HEAD has moved since.
      self->whats_new_head_ = head;
      const core_api::FolderVisit baseline = *self->baseline_visit_;
      self->s_.workspaces.off_main(
          runtime::Priority::utility, [&core, &main = self->main_, weak, path = std::move(path),
                                       head = *head, baseline, done = std::move(done)]() mutable {
            auto changes = core.git_changed_since(path, baseline.commit,
                                                  static_cast<std::int64_t>(baseline.visited_at),
                                                  kWhatsNewLimit);
            main.post([weak, head = std::move(head), baseline, changes = std::move(changes),
                       done = std::move(done)]() mutable {
              auto model = weak.lock();
              if (!model) return;
              // A refresh that overlapped a newer baseline or HEAD leaves the list to it.
              if (model->baseline_visit_ == baseline && model->whats_new_head_ == head) {
                model->whats_new_.set(std::move(changes));
                model->whats_new_since_.set(baseline.visited_at);
              }
              // Reached also when the result was discarded, so the caller still learns that this
              // refresh has ended.
              done();
            });
          });
    });
  });
}

// For a copy, the mirror is told which head was seen and the list is then cleared. For a local
// folder, a new visit is recorded, read back as the baseline, and the list is rebuilt against it.
void FolderWindowModel::mark_all_seen(std::function<void()> done) {
  if (!done) done = [] {};
  if (auto copy = folder_copy()) {
    auto clear = [weak = weak_from_this(), done = std::move(done)] {
      if (auto self = weak.lock()) {
        self->whats_new_.set(std::nullopt);
        self->whats_new_copy_.set(std::nullopt);
      }
      done();
    };
    const auto& shown = whats_new_copy_.peek();
    // Passes the head behind the visible list, not the one in the copy just fetched, so changes
    // that reached the copy after the list was set are not reported as seen.
    if (shown && s_.mark_copy_seen) return s_.mark_copy_seen(*copy, shown->head, std::move(clear));
    return clear();
  }
  record_visit([weak = weak_from_this(), done = std::move(done)]() mutable {
    auto self = weak.lock();
    if (!self) return;
    // Read back from the history rather than built here: if record_visit found no HEAD and stored
    // nothing, the baseline is still the earlier visit.
    self->baseline_visit_ =
        self->s_.history ? self->s_.history->last_visit(self->visit_key()) : std::nullopt;
    // HEAD is usually the same as before the click, and refresh_whats_new would return early and
    // leave the old list showing.
    self->whats_new_head_.reset();
    self->refresh_whats_new(std::move(done));
  });
}

void FolderWindowModel::open_whats_new(const core_api::ChangedDocument& entry,
                                       std::function<void()> done) {
  if (!done) done = [] {};
  if (entry.status == core_api::ChangeStatus::removed) return done();
  const auto& list = whats_new_.peek();
  if (!list) return done();
  // Entry paths are relative to the folder, which is why copy_changes strips its prefix.
  const files::Url url = files::Url::file(folder_path() + "/" + entry.path);
  const CompareTarget baseline{CompareTarget::Kind::commit, list->baseline, 0};
  const bool modified = entry.status == core_api::ChangeStatus::modified;
  if (is_showing(url)) {
    if (modified) session_.peek()->compare(baseline);
    return done();
  }
  open(url, std::nullopt, std::nullopt, History::record,
       [weak = weak_from_this(), url, baseline, modified, done = std::move(done)] {
         // Opening takes time and may end on another page, so the comparison is attached only if
         // this file is showing. For an entry that is not modified, nullopt is set, which also
         // replaces a comparison still pending.
         if (auto self = weak.lock(); self && self->is_showing(url))
           self->session_.peek()->set_pending_compare(modified ? std::optional(baseline)
                                                               : std::nullopt);
         done();
       });
}

// Runs the check through folder_check_ and calls pass_done on each path, even when the model has
// gone, so that the pass is reported as ended.
void FolderWindowModel::refresh_folder_issues() {
  folder_check_.run([weak = weak_from_this()](std::function<void()> pass_done) {
    auto self = weak.lock();
    if (!self) return pass_done();
    self->shared_->check_all(
        [weak, pass_done = std::move(pass_done)](std::vector<core_api::FileIssues> files) {
          if (auto model = weak.lock()) {
            for (auto& file : files) file.issues = sorted_issues(std::move(file.issues));
            // An equal list is kept as it is, waking nobody.
            model->folder_issues_.set(std::move(files));
          }
          pass_done();
        });
  });
}

}  // namespace quarnel::app::model
