/*
 * Compares the open document with another version of it, from choosing a target to showing the
 * changes in the page. compare asks the version sources in turn, compared publishes the answer and
 * hands a found version to the model, and show_comparison takes the resulting changes, counts them
 * and sends them to the page. A generation counter makes late answers harmless, and a settled
 * callback tells whoever toggled that the attempt is over. The last target is remembered for each
 * file and can be used again on the next toggle or reopen.
 */
#include <utility>

#include "quarnel/app/appearance.hpp"
#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_replies.hpp"
#include "quarnel/app/reading_history_store.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;
using Kind = VersionUnavailable::Kind;

namespace {

constexpr std::string_view kLastTargetKey = "compare.lastTarget";
constexpr std::string_view kOnReopenKey = "compare.onReopen";

// Collects compare targets from the sources one after another and hands the lot to done. It must
// be owned by a shared_ptr, because the pending callback keeps it alive through shared_from_this.
// With no sources, done is called straight away with an empty list.
struct TargetGathering : std::enable_shared_from_this<TargetGathering> {
  std::vector<std::shared_ptr<VersionSource>> sources;
  files::Url file = files::Url::file("/");
  std::vector<CompareTarget> offered;
  std::function<void(std::vector<CompareTarget>)> done;

  void next(std::size_t i) {
    if (i >= sources.size()) {
      done(std::move(offered));
      return;
    }
    auto self = shared_from_this();
    sources[i]->list_targets(file, [self, i](std::vector<CompareTarget> found) {
      // Targets stay in the order of the sources, and within a source in the order it gave them.
      for (auto& t : found) self->offered.push_back(std::move(t));
      self->next(i + 1);
    });
  }
};

const char* change_kind(core_api::BlockChangeKind k) {
  switch (k) {
    case core_api::BlockChangeKind::added:
      return "added";
    case core_api::BlockChangeKind::modified:
      return "modified";
    case core_api::BlockChangeKind::removed:
      return "removed";
  }
  return "modified";
}

}  // namespace

// The meaning of text depends on the kind: a version's label for not_in_version and not_text, a
// reason for failed, the whole sentence for unchanged. For none it is ignored.
std::string VersionUnavailable::announcement() const {
  switch (kind) {
    case Kind::not_in_version:
      return "Not in " + text;
    case Kind::not_text:
      return "Can't compare with " + text;
    case Kind::failed:
      return "Couldn't compare: " + text;
    case Kind::unchanged:
      return text;
    case Kind::none:
      return "Nothing to compare with";
  }
  return {};
}

std::shared_ptr<DocumentModel> PreviewBehaviour::model() const {
  auto open = session.lock();
  return open ? open->model() : nullptr;
}

// Starts a comparison and makes it the latest. The target is remembered for the file before a
// source has answered, so one that turns out to be unavailable is still tried on the next toggle.
void PreviewBehaviour::compare(const CompareTarget& target, VersionSource::PickedFrom picked_from) {
  // Taken first, so a comparison still loading stops mattering even if this one goes no further.
  const std::uint64_t token = ++compare_generation_;
  auto m = model();
  const auto file = document_url();
  // Without a document there is nothing to ask, but a waiting toggle must still hear that it is
  // over.
  if (!m || !file) {
    settle_compare();
    return;
  }
  remember(target, *file);
  requested_compare = target;
  auto sources = std::make_shared<std::vector<std::shared_ptr<VersionSource>>>(
      version_sources ? version_sources(*file) : std::vector<std::shared_ptr<VersionSource>>{});
  ask_sources(std::move(sources), 0, target, *file, std::move(picked_from), token);
}

// Asks the source at next, and moves on only if it answers with Kind::none. Another kind of
// failure, such as not_text, is final: later sources are not asked and the reader sees that
// reason.
void PreviewBehaviour::ask_sources(
    std::shared_ptr<std::vector<std::shared_ptr<VersionSource>>> sources, std::size_t next,
    CompareTarget target, files::Url file, VersionSource::PickedFrom picked_from,
    std::uint64_t token) {
  // Every source has passed, so a default VersionUnavailable goes through the same path as a real
  // answer.
  if (next >= sources->size()) {
    compared(std::unexpected(VersionUnavailable{}), target, token);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto source = (*sources)[next];
  // The callback holds the shared source list and its own copies of the target and file, since
  // this call returns before a slow source answers.
  auto answered = [this, alive, sources, next, target, file, picked_from,
                   token](VersionSource::Answer answer) {
    if (alive.expired()) return;
    if (!answer && answer.error().kind == Kind::none)
      ask_sources(sources, next + 1, target, file, picked_from, token);
    else
      compared(std::move(answer), target, token);
  };
  if (picked_from)
    source->version_picked(target, file, picked_from, std::move(answered));
  else
    source->version(target, file, std::move(answered));
}

// Publishes the outcome of one request. The token is the generation that request started with, so
// an answer overtaken by a newer compare or by end_compare is dropped without touching the state
// or the settled callback.
void PreviewBehaviour::compared(VersionSource::Answer answer, const CompareTarget& target,
                                std::uint64_t token) {
  if (token != compare_generation_) return;  // a later request won
  auto m = model();
  if (answer) {
    // The counts stay at zero until show_comparison has the changes. This is set before the model
    // gets the version, because show_comparison ignores changes while no comparison is active.
    comparison.set(ActiveComparison{target, answer->label, answer->title, 0, 0, std::nullopt});
    if (m) m->set_compared(*answer);
  } else {
    const VersionUnavailable& why = answer.error();
    // Only for these two kinds is the text a version's label; for the others it would put a
    // message where a label belongs.
    const bool labelled = why.kind == Kind::not_in_version || why.kind == Kind::not_text;
    comparison.set(
        ActiveComparison{target, labelled ? why.text : std::string(), std::nullopt, 0, 0, why});
    if (const auto text = why.announcement(); !text.empty()) {
      if (announce)
        announce(text);
      else
        settings::Announcer::announce(text);
    }
    // Marks from an earlier comparison must not stay beside a failure, so the payload, the page
    // and the model's compared version are all cleared.
    compare_page_ = {};
    c_.call_page(page_bridge::PageCall(M::clear_compare));
    if (m && m->compared_version().peek()) m->set_compared(std::nullopt);
  }
  requested_compare.reset();
  // A version found settles once its changes are counted; one that cannot be had, now.
  if (!answer || !m) settle_compare();
}

// Takes the changes for the active comparison, stores the counts and passes the list to the page.
// Changes that arrive after the comparison has ended or become unavailable are ignored.
void PreviewBehaviour::show_comparison(const std::vector<core_api::ComparedChange>& changes,
                                       const std::string& old_html, const OlderVersion& version) {
  auto active = comparison.peek();
  if (!active || active->unavailable) return;
  std::int64_t removed = 0;
  page_bridge::PageValue list = page_bridge::PageValue::array();
  for (const auto& change : changes) {
    if (change.kind == core_api::BlockChangeKind::removed) ++removed;
    page_bridge::PageValue entry{{"kind", change_kind(change.kind)},
                                 {"startLine", change.start_line},
                                 {"endLine", change.end_line}};
    // The old line numbers are left out of the entry when the change has none, not sent as null.
    if (change.old_start_line) entry["oldStartLine"] = *change.old_start_line;
    if (change.old_end_line) entry["oldEndLine"] = *change.old_end_line;
    list.push_back(std::move(entry));
  }
  // Changed means added or modified: of 5 changes with 2 removed, 3 are changed. The size is made
  // signed before the subtraction.
  active->changed = static_cast<std::int64_t>(changes.size()) - removed;
  active->removed = removed;
  comparison.set(*active);
  // The counts are stored by now, so a settled callback that reads the comparison sees the final
  // numbers.
  settle_compare();
  // The result of set decides whether the reader hears the summary; the sending below happens
  // either way and makes its own check.
  if (compare_page_.set(page_bridge::PageValue{{"oldHTML", old_html}, {"changes", std::move(list)}},
                        version)) {
    const std::string text = "Compared with " + version.label + ": " +
                             std::to_string(active->changed) + " changed, " +
                             std::to_string(active->removed) + " removed";
    if (announce)
      announce(text);
    else
      settings::Announcer::announce(text);
  }
  send_comparison(false);
}

// Sends the stored comparison unless the page already has it; force skips that check. The old HTML
// is left out once the page is known to hold it, and the page can ask for it again with needsOld.
void PreviewBehaviour::send_comparison(bool force) {
  if (!compare_page_.payload) return;
  if (!force && compare_page_.has_payload) return;
  // A copy, so that erasing the old HTML leaves the stored payload whole for a later send.
  page_bridge::PageValue payload = *compare_page_.payload;
  const bool with_old = !compare_page_.has_old_html;
  if (!with_old) payload.erase("oldHTML");
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(page_bridge::PageCall(M::set_compare, {{"comparison", std::move(payload)}}),
               [this, alive, with_old](page_bridge::PageReply reply) {
                 if (alive.expired()) return;
                 const bool needs_old =
                     reply && reply->is_object() && reply->contains("needsOld") &&
                     (*reply)["needsOld"].is_boolean() && (*reply)["needsOld"].get<bool>();
                 if (needs_old) {
                   compare_page_.has_old_html = false;
                   // Sends again only if this message lacked the old HTML. If it was included and
                   // the page still asks, a resend would loop.
                   if (!with_old) send_comparison(true);
                   return;
                 }
                 // Marked on reply, not on sending, so until then a further call sends again.
                 compare_page_.has_payload = true;
                 if (with_old) compare_page_.has_old_html = true;
               });
}

void PreviewBehaviour::step_compare(std::int64_t direction) {
  c_.call_page(
      page_bridge::PageCall(M::step_compare, {{"direction", page_bridge::PageValue(direction)}}));
}

void PreviewBehaviour::end_compare(bool recording_review) {
  if (!comparison.peek()) return;  // one still loading is not ended here
  // Has to come before the comparison is cleared, since it reads the target from it.
  if (recording_review) record_review_if_comparing_request();
  // A new generation makes answers still on their way stale, and gives the posted task below a
  // token to compare.
  const std::uint64_t token = ++compare_generation_;
  requested_compare.reset();
  comparison.set(std::nullopt);
  compare_page_ = {};
  c_.call_page(page_bridge::PageCall(M::clear_compare));
  std::weak_ptr<bool> alive = alive_;
  // The model lets go of the version on a later turn. If a new compare starts before that, the
  // generation has moved on and the task leaves the new version alone.
  main_.post([this, alive, token] {
    if (alive.expired() || token != compare_generation_) return;
    if (auto m = model()) m->set_compared(std::nullopt);
  });
}

// Records a review when the ended comparison was against the request this mirror belongs to. The
// target must be of kind request or since_review and carry the same number: a target for 12 in the
// mirror of 14 records nothing. An unchanged version counts as reviewed, while other unavailable
// results do not.
void PreviewBehaviour::record_review_if_comparing_request() {
  const auto& shown = comparison.peek();
  if (!shown || (shown->unavailable && shown->unavailable->kind != Kind::unchanged)) return;
  const auto file = document_url();
  if (!file || !model() || !c_.is_in_remote_mirror(*file) || !mirror_containing) return;
  const auto mirror = mirror_containing(*file);
  if (!mirror || !mirror->request) return;
  const auto kind = shown->target.kind;
  if (kind != CompareTarget::Kind::request && kind != CompareTarget::Kind::since_review) return;
  if (shown->target.number != mirror->request->number) return;
  // Stored under host, project and request number, with the mirror's commit as the point the
  // review reached.
  if (record_review)
    record_review(docfiles::ReadingHistoryStore::review_key(mirror->host, mirror->project,
                                                            mirror->request->number),
                  mirror->commit);
}

// Translates the active comparison for the preview controller. The unavailable field is assigned
// only when there is a reason, so a version that was found leaves it at its default.
std::optional<PreviewController::ComparisonSummary> PreviewBehaviour::summary_of(
    const std::optional<ActiveComparison>& active) {
  if (!active) return std::nullopt;
  using U = PreviewController::ComparisonSummary::Unavailable;
  PreviewController::ComparisonSummary out;
  out.label = active->label;
  out.changed = active->changed;
  out.removed = active->removed;
  if (const auto& why = active->unavailable) {
    out.unavailable_text = why->text;
    switch (why->kind) {
      case Kind::none:
        out.unavailable = U::nothing_yet;
        break;
      case Kind::not_in_version:
        out.unavailable = U::not_in_version;
        break;
      case Kind::not_text:
        out.unavailable = U::not_text;
        break;
      case Kind::failed:
        out.unavailable = U::failed;
        break;
      case Kind::unchanged:
        out.unavailable = U::unchanged;
        break;
    }
  }
  return out;
}

void PreviewBehaviour::settle_compare() {
  // The member is emptied before the callback runs, so it fires once at most, and a callback that
  // starts another toggle can store a new one without losing it.
  if (auto settled = std::exchange(compare_settled_, nullptr)) settled();
}

// Ends a shown comparison or starts one. The remembered target for the file comes first; without
// one, the offered targets are gathered and the best kind is picked. Each way out leads to
// settle_compare, directly or through compare.
void PreviewBehaviour::toggle_compare(std::function<void()> settled) {
  // An earlier toggle still waiting hears of the state this one starts from.
  settle_compare();
  compare_settled_ = std::move(settled);
  if (comparison.peek()) {
    end_compare();
    settle_compare();
    return;
  }
  if (auto remembered = remembered_compare_target()) {
    compare(*remembered);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto choose = [this, alive](std::vector<CompareTarget> offered) {
    if (alive.expired()) return;
    // The order of this list sets the preference, not the order of the offers: last_read wins even
    // when last_change was offered first.
    for (auto kind : {CompareTarget::Kind::last_read, CompareTarget::Kind::uncommitted,
                      CompareTarget::Kind::last_change}) {
      const auto it = std::find_if(offered.begin(), offered.end(),
                                   [&](const CompareTarget& t) { return t.kind == kind; });
      if (it != offered.end()) {
        compare(*it);
        return;
      }
    }
    fail("Nothing to compare with yet");
    settle_compare();
  };
  const auto file = document_url();
  if (!file || !model() || !version_sources) {
    // An empty offer goes through the same failure message and settling as sources that found
    // nothing.
    choose({});
    return;
  }
  // Sources that ask the core do it off the main loop; each is asked once the one
  // before has answered.
  auto gathering = std::make_shared<TargetGathering>();
  gathering->sources = version_sources(*file);
  gathering->file = *file;
  gathering->done = std::move(choose);
  // Started last, because with no sources next calls done at once.
  gathering->next(0);
}

// Rebuilds the target menu through compare_refresh_. The done function handed in is called on
// every path, including the one where this object has gone, so the run gets its end reported.
void PreviewBehaviour::refresh_compare_targets() {
  std::weak_ptr<bool> alive = alive_;
  compare_refresh_.run([this, alive](std::function<void()> done) {
    const auto file = document_url();
    if (!file || !model() || !version_sources) {
      compare_menu_targets.set({});
      compare_branches_on_request.set(false);
      done();
      return;
    }
    auto gathering = std::make_shared<TargetGathering>();
    gathering->sources = version_sources(*file);
    gathering->file = *file;
    // Sources and file are captured separately; capturing gathering in its own done would make it
    // own itself and never be freed.
    gathering->done = [this, alive, sources = gathering->sources, file = *file,
                       done = std::move(done)](std::vector<CompareTarget> offered) {
      if (alive.expired()) return done();
      compare_menu_targets.set(std::move(offered));
      bool on_request = false;
      for (const auto& source : sources)
        if (source->branches_on_request(file)) {
          on_request = true;
          break;
        }
      compare_branches_on_request.set(on_request);
      done();
    };
    gathering->next(0);
  });
}

// Gives the request of the mirror that holds the document, or nullopt if the file is outside a
// mirror or the mirror has no request.
std::optional<forge::RequestInfo> PreviewBehaviour::compare_request() const {
  const auto file = document_url();
  if (!file || !model() || !c_.is_in_remote_mirror(*file) || !mirror_containing)
    return std::nullopt;
  auto mirror = mirror_containing(*file);
  if (!mirror) return std::nullopt;
  return std::move(mirror->request);
}

CompareMenuModel PreviewBehaviour::compare_menu() const {
  return CompareMenuModel::build(compare_menu_targets.get(), remembered_compare_target(),
                                 comparison.get().has_value(), compare_branches_on_request.get(),
                                 compare_request());
}

// A pending compare wins and also uses up the reopen check, so the remembered target does not
// follow on the next call.
std::optional<CompareTarget> PreviewBehaviour::take_pending_compare() {
  if (pending_compare) {
    reopen_checked_ = true;
    return std::exchange(pending_compare, std::nullopt);
  }
  if (reopen_checked_) return std::nullopt;
  // Set before the setting is read, so a call that finds something other than "keep" uses up the
  // check as well.
  reopen_checked_ = true;
  if (defaults_.string(kOnReopenKey) != "keep") return std::nullopt;
  return remembered_compare_target();
}

std::optional<CompareTarget> PreviewBehaviour::remembered_compare_target() const {
  const auto file = document_url();
  if (!file || !model()) return std::nullopt;
  const auto stored = defaults_.string_map(kLastTargetKey);
  if (!stored) return std::nullopt;
  // The canonical path is the key here and in remember; both must build it the same way or stored
  // targets would not be found.
  const auto it = stored->find(files::CanonicalPath::of(*file));
  if (it == stored->end()) return std::nullopt;
  return decode_compare_target(it->second);
}

void PreviewBehaviour::remember(const CompareTarget& target, const files::Url& file) {
  // The map holds the targets of all files, so it is read, changed in one entry and written back
  // whole.
  auto stored = defaults_.string_map(kLastTargetKey).value_or(std::map<std::string, std::string>{});
  stored[files::CanonicalPath::of(file)] = encode_compare_target(target);
  defaults_.set_string_map(kLastTargetKey, stored);
}

}  // namespace quarnel::app::model
