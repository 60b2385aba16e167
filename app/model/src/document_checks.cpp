// After every render the document's Markdown is checked; the issues can become notes.

#include "quarnel/app/document_checks.hpp"

#include <algorithm>
#include <tuple>

#include "quarnel/app/document_model.hpp"

namespace quarnel::app::model {

std::vector<core_api::CheckIssue> sorted_issues(std::vector<core_api::CheckIssue> issues) {
  std::stable_sort(issues.begin(), issues.end(),
                   [](const core_api::CheckIssue& a, const core_api::CheckIssue& b) {
                     const int ra = a.severity == core_api::CheckIssueSeverity::error ? 0 : 1;
                     const int rb = b.severity == core_api::CheckIssueSeverity::error ? 0 : 1;
                     return std::tie(ra, a.line, a.column) < std::tie(rb, b.line, b.column);
                   });
  return issues;
}

// The token ties the check to one render. It is tested before the work starts and again when the
// answer arrives, so issues of an outdated text never replace newer ones. The callback runs either
// way, if there is one.
void DocumentModel::check_issues(std::string markdown, runtime::Generation::Token token,
                                 Done done) {
  if (!render_generation_.is_current(token)) {
    if (done) done();
    return;
  }
  std::optional<std::string> path;
  // A file in a remote mirror is checked without its path, like text that has no file. The flag
  // set beside the issues records whether a path was given.
  if (const auto& url = file_url_.peek(); url && !controller_->is_in_remote_mirror(*url))
    path = url->path();
  core_api::CoreApi* core = &services_.core;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(
      services_.pool, runtime::Priority::utility, services_.main,
      [core, markdown = std::move(markdown), path] { return core->check_document(markdown, path); },
      [weak, token, checked_links = path.has_value(),
       done = std::move(done)](std::vector<core_api::CheckIssue> issues) {
        auto self = weak.lock();
        if (self && self->render_generation_.is_current(token)) {
          self->controller_->set_issues(sorted_issues(std::move(issues)));
          self->controller_->set_issues_check_links(checked_links);
        }
        if (done) done();
      });
}

// The callback receives the number of notes written, or nothing when there was no file, no issue
// or the write failed.
void DocumentModel::add_issue_notes(std::vector<core_api::CheckIssue> issues,
                                    std::function<void(std::optional<std::uint32_t>)> done) {
  auto finish = [done = std::move(done)](std::optional<std::uint32_t> n) {
    if (done) done(n);
  };
  if (!file_url_.peek() || issues.empty()) return finish(std::nullopt);
  core_api::CoreApi* core = &services_.core;
  // Text and position are taken now, so the notes are placed against what was on show at the time
  // of the call, even if the document changes before the write runs.
  auto write = [core, text = shown_text(), issues = std::move(issues),
                at = read_at()](const std::string& document) {
    return core->annotate_issues(document, text, issues, at);
  };
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  write_notes<std::uint32_t>(
      std::move(write),
      [weak, finish = std::move(finish)](std::expected<std::uint32_t, NotesWriteFailure> r) {
        auto self = weak.lock();
        // The notes may be on disk although the model is gone, so the count is still reported.
        if (!self) return finish(r ? std::optional<std::uint32_t>(*r) : std::nullopt);
        if (!r) {
          if (r.error().kind == NotesWriteFailure::Kind::needs_access)
            self->needs_write_access_.set(true);
          if (r.error().kind == NotesWriteFailure::Kind::failed)
            self->note_save_error_.set(r.error().message);
          return finish(std::nullopt);
        }
        const std::uint32_t count = *r;
        self->needs_write_access_.set(false);
        // The notes are loaded again before the callback runs, so the caller finds them in the
        // model. The .gitignore offer comes in between, and is passed over when the count is zero
        // or the model or its file is gone.
        self->load_notes([weak, count, finish] {
          auto model = weak.lock();
          std::optional<std::string> notes;
          if (model && count != 0 && model->file_url_.peek())
            notes = model->notes_document(*model->file_url_.peek());
          if (!notes) return finish(count);
          model->offer_gitignore(*notes, [finish, count] { finish(count); });
        });
      });
}

}  // namespace quarnel::app::model
