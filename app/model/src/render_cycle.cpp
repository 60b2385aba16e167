// The render cycle: the shown text becomes the preview's state off the main executor, and
// only the newest render publishes.

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"

namespace quarnel::app::model {

// What one render carries from its start to its last callback. The last reading and the compared
// pair are fixed at the start, so the results are published with the same inputs they were
// computed from, even if the model has moved on.
struct DocumentModel::RenderJob {
  runtime::Generation::Token token;
  std::string source;
  std::optional<LastReading> last;
  std::optional<ComparedPair> pair;
  std::optional<std::string> path;
  Done done;

  // Empties done before calling it, so the caller hears back at most once even if more than one
  // path ends here.
  void finish() {
    if (auto d = std::exchange(done, {})) d();
  }
};

// Gathers the model's state, hands copies to the pool and comes back through finish_render.
// Starting a render makes the earlier ones stale but does not stop them: they run to their end,
// publish nothing and still call done.
void DocumentModel::render(Done done) {
  auto job = std::make_shared<RenderJob>();
  job->token = render_generation_.next();
  job->done = std::move(done);
  job->source = shown_text();
  // The last reading is looked up only until a page has been published, which sets
  // previous_blocks_. After that the history may already hold readings recorded by this model, and
  // these would hide what was unread on opening.
  if (!previous_blocks_.peek() && history_ && history_->is_enabled() && file_url_.peek())
    job->last = history_->last(*file_url_.peek());
  std::optional<std::vector<core_api::Block>> baseline_blocks;
  // Without a baseline the last reading's blocks are used, because set_baseline_if_needed will
  // make them the baseline when this render finishes. The diff and the published baseline then
  // agree.
  if (const auto& b = baseline_.peek())
    baseline_blocks = b->blocks;
  else if (job->last)
    baseline_blocks = job->last->blocks;
  if (compared_version_.peek() && compared_render_.peek())
    job->pair = ComparedPair{*compared_version_.peek(), *compared_render_.peek()};
  job->path = document_path();

  // Holds copies of everything but the core, so it never touches the model from the background.
  // The core has to outlive the work.
  struct Work {
    core_api::CoreApi* core;
    RenderFunction render;
    std::string source;
    std::optional<std::string> path;
    std::optional<std::vector<core_api::Block>> previous;
    std::optional<std::vector<core_api::Block>> baseline;
    std::optional<std::vector<core_api::Block>> compared;
    std::optional<std::vector<core_api::Block>> last_read;

    core_api::CoreResult<RenderOutcome> operator()() const {
      RenderOutcome out;
      auto result = render(source, path);
      if (!result) return std::unexpected(std::move(result.error()));
      out.result = std::move(*result);
      const auto& blocks = out.result.blocks;
      // The step from the previous render is kept apart from the change list: it ends up in
      // changes_, while the list is measured against the compared version or the baseline.
      if (previous) {
        auto diff = core->diff_blocks(*previous, blocks);
        if (!diff) return std::unexpected(std::move(diff.error()));
        out.diff = std::move(*diff);
      }
      // A comparison takes precedence over the baseline. With neither, as in the first render of a
      // document never read before, this stays empty and so does the change list.
      std::vector<core_api::BlockChange> changes;
      if (compared) {
        auto comparison = core->compare_blocks(*compared, blocks);
        if (!comparison) return std::unexpected(std::move(comparison.error()));
        changes.reserve(comparison->size());
        for (const auto& c : *comparison) changes.push_back({c.kind, c.start_line, c.end_line});
        out.comparison = std::move(*comparison);
      } else if (baseline) {
        auto diff = core->diff_blocks(*baseline, blocks);
        if (!diff) return std::unexpected(std::move(diff.error()));
        changes = std::move(*diff);
      }
      // The unread blocks are the changes from the last reading: the same diff as the
      // baseline's when the baseline is that reading, so it is reused.
      if (last_read) {
        // In a comparison the changes describe the older version and cannot be reused. A failed
        // diff in the other branch does not end the work; the error travels in out.unread until
        // mark_unread returns it.
        if (!compared && baseline && *baseline == *last_read)
          out.unread = changes;
        else
          out.unread = core->diff_blocks(*last_read, blocks);
      }
      out.described = core->describe_changes(source, changes, path);
      return out;
    }
  };
  Work work{
      &services_.core,
      render_markdown,
      job->source,
      job->path,
      previous_blocks_.peek(),
      std::move(baseline_blocks),
      job->pair ? std::optional<std::vector<core_api::Block>>(job->pair->render.blocks)
                : std::nullopt,
      job->last ? std::optional<std::vector<core_api::Block>>(job->last->blocks) : std::nullopt};
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(services_.pool, runtime::Priority::user_initiated, services_.main,
                             std::move(work),
                             [weak, job](core_api::CoreResult<RenderOutcome> outcome) {
                               auto self = weak.lock();
                               if (!self) return job->finish();
                               self->finish_render(job, std::move(outcome));
                             });
}

// The order matters: the baseline comes before the change list that reads it, and the unread
// blocks before the commits that depend on them. Only then are the notes loaded and the page
// published.
void DocumentModel::finish_render(std::shared_ptr<RenderJob> job,
                                  core_api::CoreResult<RenderOutcome> result) {
  if (!result) return render_failed(job, result.error());
  // A newer render has started, so this one stops before it changes anything, including the
  // baseline and the recorded readings.
  if (!render_generation_.is_current(job->token)) return job->finish();
  auto outcome = std::make_shared<RenderOutcome>(std::move(*result));
  set_baseline_if_needed(outcome->result, job->last);
  publish_change_list(outcome->described,
                      job->pair ? std::optional<OlderVersion>(job->pair->version) : std::nullopt);
  // A failure here leaves the new baseline and change list in place, but the page is not published
  // and the reading is not recorded.
  if (auto unread = mark_unread(*outcome, job->last); !unread)
    return render_failed(job, unread.error());
  record_reading(job->source, outcome->result.blocks);
  fetch_commits_since(job->last ? job->last->commit : std::nullopt, job->path);
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  load_notes([weak, job, outcome] {
    auto self = weak.lock();
    // Another render may have started while the notes were loading, so the token is checked a
    // second time before the page is replaced.
    if (!self || !self->render_generation_.is_current(job->token)) return job->finish();
    self->publish_page(*outcome, job->pair);
    // The issue check waits for a pending comparison, and done is called only after both, so a
    // caller that waits for the render waits for these too.
    self->controller_->run_pending_compare([weak, job] {
      auto model = weak.lock();
      if (!model) return job->finish();
      model->check_issues(job->source, job->token, [job] { job->finish(); });
    });
  });
}

// Reports the error and leaves html_ and previous_blocks_ alone, so the last good preview stays
// and the next diff is still made against it. Notes and issues are handled as after a good render.
// A stale render's error is dropped.
void DocumentModel::render_failed(std::shared_ptr<RenderJob> job,
                                  const core_api::CoreError& error) {
  if (!render_generation_.is_current(job->token)) return job->finish();
  failure_.set(error.message);
  controller_->set_report_offer(ReportContext{random_uuid(), "panic", error.message, std::nullopt});
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  load_notes([weak, job] {
    auto self = weak.lock();
    if (!self) return job->finish();
    self->check_issues(job->source, job->token, [job] { job->finish(); });
  });
}

void DocumentModel::publish_page(const RenderOutcome& outcome,
                                 const std::optional<ComparedPair>& older) {
  const core_api::RenderResult& r = outcome.result;
  // The next render is diffed against these blocks. Setting them also ends the lookup of the last
  // reading in render.
  previous_blocks_.set(r.blocks);
  changes_.set(outcome.diff);
  // Comes before html_ is set, so whoever reacts to the new html finds the comparison already
  // there.
  if (older && outcome.comparison)
    controller_->show_comparison(*outcome.comparison, older->render.html, older->version);
  html_.set(r.html);
  outline_.set(r.outline);
  controller_->set_outline(r.outline);
  controller_->set_document_tables(r.tables);
  controller_->set_document_language(r.lang);
  words_.set(r.words);
  bool images = false;
  for (const auto& ref : r.references)
    images = images || ref.kind == core_api::ReferenceKind::image;
  has_local_images_.set(images);
  watch_chart_data(r.references);
  watch_images(r.references);
  // Only a published page clears an earlier failure, so the message stays until a render gets this
  // far.
  failure_.set(std::nullopt);
}

// Presenting freezes the text as it is now, so edits made meanwhile do not reach the audience
// until show_waiting_updates takes a new copy. Ending it drops the frozen copy.
void DocumentModel::set_presenting(bool presenting) {
  if (!presenting) return frozen_.set(std::nullopt);
  show_waiting_updates();
}

void DocumentModel::show_waiting_updates() {
  const auto& live = live_.peek();
  // Text and revision are taken together so that they belong to each other; without a live
  // document the revision is 0.
  frozen_.set(Frozen{text(), live ? live->revision().peek() : 0});
}

// done is called on each path, including when there is no path to ask about and when the model is
// gone before the answer. Without a path the old status stays.
void DocumentModel::refresh_status(Done done) {
  const auto path = document_path();
  if (!path) {
    if (done) done();
    return;
  }
  core_api::CoreApi* core = &services_.core;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(
      services_.pool, runtime::Priority::utility, services_.main,
      [core, path = *path, text = text()] { return core->document_status(path, text); },
      [weak, done = std::move(done)](std::optional<core_api::DocumentStatus> status) {
        if (auto self = weak.lock()) self->status_.set(std::move(status));
        if (done) done();
      });
}

}  // namespace quarnel::app::model
