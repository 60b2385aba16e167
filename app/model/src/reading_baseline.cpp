// What the change list is measured against, the blocks unread since the last reading, and
// the recording of each rendered text as a reading.

#include <deque>

#include "quarnel/app/document_model.hpp"

namespace quarnel::app::model {
namespace {

// The cap is 9223372036 seconds, the most whose count in nanoseconds still fits a signed 64-bit
// integer. A larger stored time is cut to it instead of overflowing in a clock of that resolution.
WallTime from_seconds(std::uint64_t seconds) {
  return WallTime(std::chrono::seconds(
      static_cast<std::int64_t>(std::min<std::uint64_t>(seconds, INT64_MAX / 1000000000))));
}

// Line numbers are capped before the cast to a signed type, so a huge one cannot turn negative.
std::vector<ChangeEntry> entries_of(const std::vector<core_api::ChangeDescription>& described) {
  std::vector<ChangeEntry> out;
  out.reserve(described.size());
  for (const auto& d : described)
    out.push_back({d.kind,
                   static_cast<std::int64_t>(std::min<std::uint64_t>(d.start_line, INT64_MAX)),
                   static_cast<std::int64_t>(std::min<std::uint64_t>(d.end_line, INT64_MAX)),
                   d.section, d.excerpt});
  return out;
}

}  // namespace

// Reading records run one after the other, in the order their renders reached the
// recording step; each asks for the read commit first, and starts its store write without
// waiting for it. The chain outlives the model so that a record whose turn comes after the
// model is gone still records, without a commit.
struct DocumentModel::RecordChain {
  struct Record {
    files::Url url;
    std::string text;
    std::vector<core_api::Block> blocks;
  };
  // Not owned. Since the chain can outlive the model, the history has to outlive the chain.
  ReadingHistoryAccess* history = nullptr;
  std::weak_ptr<DocumentModel> model;
  std::deque<Record> waiting;
  // True from the moment a record is taken until next finds the queue empty. While it is set,
  // record_reading only appends and leaves the start of the next record to the chain.
  bool running = false;

  // Takes one record off the queue and continues from that record's own callback, which is what
  // keeps the order. The function is static and works on a shared pointer so that the callback
  // keeps the chain alive.
  static void next(const std::shared_ptr<RecordChain>& chain) {
    if (chain->waiting.empty()) {
      chain->running = false;
      return;
    }
    chain->running = true;
    // Shared because copies of the callback must refer to one record. The callback moves the text
    // and blocks out, so it may run only once per record.
    auto record = std::make_shared<Record>(std::move(chain->waiting.front()));
    chain->waiting.pop_front();
    auto write = [chain, record](std::optional<std::string> commit) {
      chain->history->record(record->url, std::move(record->text), std::move(record->blocks),
                             std::move(commit));
      next(chain);
    };
    if (auto m = chain->model.lock())
      m->read_commit(record->url, write);
    else
      write(std::nullopt);
  }
};

// The baseline is chosen once, by the first render that gets here, and later renders leave it
// alone. It is the last reading's blocks if there is one, otherwise the blocks of this render,
// against which nothing has changed yet.
void DocumentModel::set_baseline_if_needed(const core_api::RenderResult& result,
                                           const std::optional<LastReading>& last) {
  if (baseline_.peek()) return;
  if (last) {
    const WallTime at = from_seconds(last->viewed_at);
    baseline_.set(Baseline{last->blocks, at, true, false});
    // A reading recorded without its text cannot be offered for comparison.
    if (!(last->text.empty() && !last->blocks.empty()))
      last_read_on_open_.set(LastRead{last->text, at});
    return;
  }
  baseline_.set(Baseline{result.blocks, services_.now(), false, false});
}

// While an older version is being compared, the list is measured against that version and carries
// its label; otherwise it is measured against the baseline. Without a baseline nothing is
// published, so set_baseline_if_needed has to run first.
void DocumentModel::publish_change_list(const std::vector<core_api::ChangeDescription>& described,
                                        const std::optional<OlderVersion>& compared) {
  if (compared) {
    controller_->set_change_list(ChangeList{compared->since.value_or(services_.now()), false,
                                            entries_of(described), compared->label, false});
    return;
  }
  if (const auto& b = baseline_.peek())
    controller_->set_change_list(
        ChangeList{b->since, b->last_read, entries_of(described), std::nullopt, b->marked_read});
}

// The outer optional of outcome.unread says whether a diff was made, the inner result whether it
// worked. Only a failed diff is an error; having no last reading is not. An empty diff leaves
// unread_ untouched.
core_api::CoreResult<void> DocumentModel::mark_unread(const RenderOutcome& outcome,
                                                      const std::optional<LastReading>& last) {
  if (!last) return {};
  if (!outcome.unread) return {};
  if (!*outcome.unread) return std::unexpected(outcome.unread->error());
  const auto& changes = **outcome.unread;
  if (!changes.empty()) unread_.set(Unread{changes, from_seconds(last->viewed_at)});
  return {};
}

void DocumentModel::record_reading(std::string text, std::vector<core_api::Block> blocks) {
  const auto& url = file_url_.peek();
  if (!url || !history_ || !history_->is_enabled()) return;
  if (!records_) {
    records_ = std::make_shared<RecordChain>();
    records_->history = history_;
    records_->model = weak_from_this();
  }
  // Queued before running is looked at, so the record is either started now or found by the chain
  // when the current one is done.
  records_->waiting.push_back({*url, std::move(text), std::move(blocks)});
  if (!records_->running) RecordChain::next(records_);
}

// Does nothing unless unread_ is set, so it has to come after mark_unread. The background work
// gets copies of the strings and a pointer to the core, and the model is looked up again only when
// the answer arrives.
void DocumentModel::fetch_commits_since(const std::optional<std::string>& commit,
                                        const std::optional<std::string>& path) {
  if (!commit || !unread_.peek() || !path) return;
  core_api::CoreApi* core = &services_.core;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(
      services_.pool, runtime::Priority::utility, services_.main,
      [core, path = *path, commit = *commit] { return core->git_commits_since(path, commit, 50); },
      [weak](std::optional<core_api::CommitsSince> commits) {
        auto self = weak.lock();
        if (!self) return;
        // A failed lookup or a total of zero clears the commits shown earlier, so a stale count
        // does not remain.
        if (commits && commits->total > 0)
          self->controller_->set_unread_commits(std::move(commits));
        else
          self->controller_->set_unread_commits(std::nullopt);
      });
}

// Makes the blocks published last the new baseline, as of now and flagged as marked read. Before
// the first published render there are no such blocks and nothing happens.
void DocumentModel::reset_baseline() {
  const auto& previous = previous_blocks_.peek();
  if (!previous) return;
  const WallTime now = services_.now();
  baseline_.set(Baseline{*previous, now, false, true});
  const auto& list = controller_->change_list();
  // A list that compares with an older version stays on screen. The baseline has moved all the
  // same and counts once a list is published without a comparison.
  if (list && list->compared_with) return;
  controller_->set_change_list(ChangeList{now, false, {}, std::nullopt, true});
}

}  // namespace quarnel::app::model
