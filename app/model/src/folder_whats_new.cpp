// What changed in a folder since the reader's last visit, and the folder-wide checks.

#include "quarnel/app/document_checks.hpp"
#include "quarnel/app/folder_window_model.hpp"

namespace quarnel::app {

void FolderWindowModel::refresh_whats_new(std::function<void()> done) {
    if (!done) done = [] {};
    if (!tracking() || !baseline_visit_) {
        whats_new_.set(std::nullopt);
        return done();
    }
    auto& core = s_.workspaces.core;
    s_.workspaces.off_main(Priority::utility, [&core, &main = main_, path = folder_path(), weak = weak_from_this(),
                                               done = std::move(done)]() mutable {
        auto head = core.git_head_commit(path);
        main.post([&core, weak, path = std::move(path), head = std::move(head), done = std::move(done)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!head) {
                self->whats_new_.set(std::nullopt);
                return done();
            }
            // The list only moves with HEAD: uncommitted edits never enter it.
            if (self->whats_new_head_ == head) return done();
            self->whats_new_head_ = head;
            const FolderVisit baseline = *self->baseline_visit_;
            self->s_.workspaces.off_main(
                Priority::utility, [&core, &main = self->main_, weak, path = std::move(path), head = *head, baseline,
                                    done = std::move(done)]() mutable {
                    auto changes = core.git_changed_since(path, baseline.commit,
                                                          static_cast<std::int64_t>(baseline.visited_at), kWhatsNewLimit);
                    main.post([weak, head = std::move(head), baseline, changes = std::move(changes),
                               done = std::move(done)]() mutable {
                        auto model = weak.lock();
                        if (!model) return;
                        // A refresh that overlapped a newer baseline or HEAD leaves the list to it.
                        if (model->baseline_visit_ == baseline && model->whats_new_head_ == head) {
                            model->whats_new_.set(std::move(changes));
                            model->whats_new_since_.set(baseline.visited_at);
                        }
                        done();
                    });
                });
        });
    });
}

void FolderWindowModel::mark_all_seen(std::function<void()> done) {
    record_visit([weak = weak_from_this(), done = std::move(done)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        self->baseline_visit_ = self->s_.history ? self->s_.history->last_visit(self->visit_key()) : std::nullopt;
        self->whats_new_head_.reset();
        self->refresh_whats_new(std::move(done));
    });
}

void FolderWindowModel::open_whats_new(const ChangedDocument& entry, std::function<void()> done) {
    if (!done) done = [] {};
    if (entry.status == ChangeStatus::removed) return done();
    const auto& list = whats_new_.peek();
    if (!list) return done();
    const Url url = Url::file(folder_path() + "/" + entry.path);
    const CompareTarget baseline{CompareTarget::Kind::commit, list->baseline, 0};
    const bool modified = entry.status == ChangeStatus::modified;
    if (is_showing(url)) {
        if (modified) session_.peek()->compare(baseline);
        return done();
    }
    open(url, std::nullopt, std::nullopt, History::record,
         [weak = weak_from_this(), url, baseline, modified, done = std::move(done)] {
             if (auto self = weak.lock(); self && self->is_showing(url))
                 self->session_.peek()->set_pending_compare(modified ? std::optional(baseline) : std::nullopt);
             done();
         });
}

void FolderWindowModel::refresh_folder_issues() {
    folder_check_.run([weak = weak_from_this()](std::function<void()> pass_done) {
        auto self = weak.lock();
        if (!self) return pass_done();
        self->shared_->check_all([weak, pass_done = std::move(pass_done)](std::vector<FileIssues> files) {
            if (auto model = weak.lock()) {
                for (auto& file : files) file.issues = sorted_issues(std::move(file.issues));
                // An equal list is kept as it is, waking nobody.
                model->folder_issues_.set(std::move(files));
            }
            pass_done();
        });
    });
}

}  // namespace quarnel::app
