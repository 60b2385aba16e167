/*
 * Holds the state of one document preview and keeps the web page that renders it in step. Setters
 * compare a new value with the stored one, keep it, and push the result to the page; messages go
 * out through call_page, which reaches the view held weakly in web_view_. Observers registered in
 * attach forward theme, display and settings changes the same way until detach. Menu items chosen
 * on the page come in through perform, which tries to produce text to copy first and otherwise
 * starts a note, the reader or the editor. Note requests end up in pending_note, unless notes are
 * unavailable for a remote copy, in which case a notice is shown.
 */
#include "quarnel/app/preview_controller.hpp"

#include <algorithm>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/page_note_request.hpp"

namespace quarnel::app::model {

namespace key = settings::defaults::key;
using M = page_bridge::PageMethod;

namespace {
// Shown instead of opening a note in each of the three places that can start one here: the
// selection query, the annotate message from the page and the block menu item.
constexpr std::string_view kRemoteReadOnlyMessage =
    "This copy's details can't be read, so notes can't be saved for it. Open it again from its link.";
constexpr auto kCopiedMessageDuration = std::chrono::seconds(3);
constexpr auto kNoticeDuration = std::chrono::seconds(20);
}  // namespace

PreviewController::PreviewController(Services services) : s_(services) {
  // "defaultZoom": the last zoom chosen, within the zoom range; anything else starts at 1.
  zoom.set(settings::defaults::default_zoom(s_.defaults));
  // Callbacks capture this together with a weak reference to alive_, whose only job is to expire
  // with the controller. They must test it before touching a member, because a late call would
  // otherwise use a destroyed object.
  std::weak_ptr<bool> alive = alive_;
  find.on_status_change = [this, alive] {
    if (!alive.expired()) announce_find_status();
  };
}

PreviewController::~PreviewController() {
  *alive_ = false;
  detach();
}

// Detaching first means a second attach replaces the observers instead of doubling them, so one
// theme change leads to one send. Passing null leaves the controller with no view and no
// observers. The callbacks registered here capture this unguarded, so they rely on detach, also
// run by the destructor, to drop them in time.
void PreviewController::attach(const std::shared_ptr<page_bridge::PreviewPageView>& web_view) {
  detach();
  web_view_ = web_view;
  if (!web_view) return;
  // A new view knows nothing of the zoom already chosen, so it is told before any later change.
  web_view->set_page_zoom(zoom.peek());
  observers_.push_back(s_.desktop.colors_changed.connect([this] { send_accent(); }));
  observers_.push_back(s_.desktop.display_options_changed.connect([this] { send_reading(false); }));
  observers_.push_back(s_.themes.changed.connect([this] { send_theme(false); }));
  observers_.push_back(
      s_.defaults.on_change([this](std::string_view) { live_settings_may_have_changed(); }));
  appearance_observation_ = web_view->observe_appearance([this](bool dark) {
    // Repeated reports of the same appearance stop here; only a real switch between light and dark
    // can alter which theme is resolved.
    if (dark == appearance_is_dark_) return;
    appearance_is_dark_ = dark;
    send_theme(false);
  });
}

// Ends the subscriptions only. web_view_ keeps its weak reference, so call_page can still reach
// the view while something else owns it.
void PreviewController::detach() {
  observers_.clear();
  appearance_observation_.reset();
}

// With page_call_override set, the page is bypassed and the reply is delivered before this
// returns, so callers can't assume that `then` runs later. Otherwise the view may already be gone,
// and send is handed a null pointer.
void PreviewController::call_page(const page_bridge::PageCall& call,
                                  std::function<void(page_bridge::PageReply)> then) {
  if (page_call_override) {
    auto reply = page_call_override(call);
    if (then) then(std::move(reply));
    return;
  }
  page_bridge::send(call, web_view_.lock().get(), std::move(then));
}

// --- document state and its reactions ---

void PreviewController::set_document_path(std::optional<std::string> path) {
  // An unchanged path returns early, which also skips asking again whether the file lies in the
  // mirror. With no path the mirror flag becomes false.
  if (path == document_path_) return;
  document_path_ = std::move(path);
  set_in_remote_mirror(document_path_ ? is_in_remote_mirror(files::Url::file(*document_path_))
                                      : false);
}

// The test hook wins over the service when it is set. With neither present, the location counts as
// outside the mirror.
bool PreviewController::is_in_remote_mirror(const files::Url& url) const {
  if (is_in_remote_mirror_test) return is_in_remote_mirror_test(url);
  return s_.is_in_mirror && s_.is_in_mirror(url);
}

void PreviewController::set_in_remote_mirror(bool value) {
  if (value == in_remote_mirror_) return;
  in_remote_mirror_ = value;
  send_annotatable_if_loaded();
}

void PreviewController::set_read_only_location(bool value) {
  if (value == read_only_location_) return;
  read_only_location_ = value;
  send_annotatable_if_loaded();
}

void PreviewController::set_notes_path(std::optional<std::string> path) {
  if (path == notes_path_) return;
  notes_path_ = std::move(path);
  send_annotatable_if_loaded();
}

bool PreviewController::notes_read_only() const {
  return read_only_location_ || remote_notes_unavailable();
}

// The page is told whether notes may be added, so the read-only state is sent negated: read-only
// gives "on" = false. Before the page has loaded nothing is sent, and the setters have only stored
// their values.
void PreviewController::send_annotatable_if_loaded() {
  if (page_loaded_)
    call_page(page_bridge::PageCall(M::set_annotatable, {{"on", !notes_read_only()}}));
}

void PreviewController::set_document_language(std::optional<std::string> language) {
  if (language == document_language_) return;
  document_language_ = std::move(language);
  send_language();
}

void PreviewController::set_document_tables(std::optional<core_api::TableOptions> tables) {
  if (tables == document_tables_.peek()) return;
  document_tables_.set(std::move(tables));
  send_reading(false);
}

void PreviewController::set_unread_commits(std::optional<core_api::CommitsSince> commits) {
  unread_commits_ = std::move(commits);
  // The commits are stored even when there is no unread state to put them in. If there is one, a
  // copy is changed and set back, because writing through peek would not go through the
  // observable's setter.
  if (auto u = unread.peek()) {
    u->commits = unread_commits_;
    unread.set(std::move(*u));
  }
}

void PreviewController::show_notes(std::vector<core_api::Note> list) {
  notes.set(std::move(list));
  send_notes();
}

void PreviewController::show_comparison(std::vector<core_api::ComparedChange> changes,
                                        std::string old_html, OlderVersion version) {
  // The summary starts with zero counts and is in place before comparison_shown runs, so a handler
  // can already find it there.
  comparison = ComparisonSummary{version.label, 0, 0, ComparisonSummary::Unavailable::none, {}};
  if (comparison_shown) comparison_shown(changes, old_html, version);
}

// `done` runs in either case: handed to the runner if one is installed, or called at once if not,
// so a caller waiting on it isn't left hanging when there is no comparison to finish.
void PreviewController::run_pending_compare(std::function<void()> done) {
  if (pending_compare_runner)
    pending_compare_runner(std::move(done));
  else if (done)
    done();
}

// Any kind other than block becomes text. The rectangle is copied as it stands; no zoom is applied
// here.
NoteRequest PreviewController::to_note_request(const page_bridge::PageNoteRequest& r) const {
  NoteRequest n;
  n.id = r.id;
  n.kind = r.kind == page_bridge::PageNoteRequest::Kind::block ? core_api::NoteKind::block
                                                               : core_api::NoteKind::text;
  n.quote = r.quote;
  n.start_line = r.start_line;
  n.end_line = r.end_line;
  n.rect = NoteRect{r.rect.x, r.rect.y, r.rect.width, r.rect.height};
  return n;
}

// --- messages to the reader ---

void PreviewController::copy(const std::optional<std::string>& text,
                             const std::string& confirmation) {
  if (!text) return;
  page_bridge::platform::services().set_string(*text);
  copied_message.set(confirmation);
  settings::Announcer::announce(confirmation);
  // The generation keeps an older timer from clearing a newer message. Copy at 0 s and again at 2
  // s: a first timer still firing at 3 s finds the number has moved on and does nothing, and the
  // second clears the text at 5 s.
  const int generation = ++copied_message_generation_;
  copied_timer_ = s_.main.schedule_after(kCopiedMessageDuration, [this, generation] {
    if (generation == copied_message_generation_) copied_message.set(std::nullopt);
  });
}

void PreviewController::show_notice(const std::string& message) {
  code_ref_notice.set(message);
  settings::Announcer::announce(message);
  // Same scheme as in copy, with its own counter, so a copied message and a notice can't cut each
  // other short.
  const auto token = notice_generation_.next();
  notice_timer_ = s_.main.schedule_after(kNoticeDuration, [this, token] {
    if (notice_generation_.is_current(token)) code_ref_notice.set(std::nullopt);
  });
}

void PreviewController::key_message(const std::string& text) {
  call_page(page_bridge::PageCall(M::key_message, {{"text", text}}));
}

void PreviewController::announce_find_status() {
  // Spoken announcements have no desktop counterpart yet; remember what was said so the
  // same result is not repeated once they do.
  const auto current = std::make_pair(find.query.peek(), find.status());
  // Query and status are compared as a pair: the same result for a different query is announced
  // again, while a repeated status change for the same query stays silent.
  if (find.announced == current) return;
  find.announced = current;
  settings::Announcer::announce(find.status().label());
}

// --- context menu ---

std::optional<std::string> PreviewController::copy_text(page_bridge::PageMenuItem item,
                                                        const page_bridge::PageMenuTarget& t) {
  // A selection takes precedence over the block under the pointer; a reference made from a block
  // has line numbers but no quote.
  const auto* note = t.selection ? &*t.selection : t.block ? &*t.block : nullptr;
  switch (item) {
    case page_bridge::PageMenuItem::copy_reference:
      if (!document_path_ || !note) return std::nullopt;
      return s_.core.agent_reference(
          *document_path_, note->start_line, note->end_line,
          t.selection ? std::optional<std::string>(t.selection->quote) : std::nullopt,
          std::nullopt);
    case page_bridge::PageMenuItem::copy_markdown:
      if (!t.selection) return std::nullopt;
      return page_bridge::page_menu::source_lines(document_text_, t.selection->start_line,
                                                  t.selection->end_line);
    case page_bridge::PageMenuItem::copy_block_markdown:
      if (!t.block) return std::nullopt;
      return page_bridge::page_menu::source_lines(document_text_, t.block->start_line,
                                                  t.block->end_line);
    case page_bridge::PageMenuItem::copy_section_markdown:
      if (!t.section) return std::nullopt;
      return s_.core.section_markdown(document_text_, t.section->id, document_path_);
    // Items that copy nothing return nullopt, which is how perform knows to go on to its own
    // switch.
    default:
      return std::nullopt;
  }
}

void PreviewController::highlight_for_agent() {
  // The zoom is read when the question is sent, so the answer is interpreted with that value even
  // if the user zooms before it arrives.
  const double z = zoom.peek();
  std::weak_ptr<bool> alive = alive_;
  call_page(page_bridge::PageCall(M::selection_note),
            [this, alive, z](page_bridge::PageReply reply) {
              if (alive.expired()) return;
              const auto request = page_bridge::PageNoteRequest::from(reply ? &*reply : nullptr, z);
              // Availability is tested when the reply arrives, not when the question is asked,
              // since the document may have changed in between. An answer with no usable selection
              // leaves pending_note as it was.
              if (remote_notes_unavailable()) {
                show_notice(std::string(kRemoteReadOnlyMessage));
                return;
              }
              if (request) pending_note.set(to_note_request(*request));
            });
}

void PreviewController::receive_annotate(const page_bridge::PageValue& body) {
  if (remote_notes_unavailable()) {
    show_notice(std::string(kRemoteReadOnlyMessage));
    return;
  }
  const auto request = page_bridge::PageNoteRequest::from(&body, zoom.peek());
  // Unlike highlight_for_agent, a body that can't be parsed clears the pending note.
  pending_note.set(request ? std::optional<NoteRequest>(to_note_request(*request)) : std::nullopt);
}

void PreviewController::perform(page_bridge::PageMenuItem item,
                                const page_bridge::PageMenuTarget& t, PreviewReader& reader) {
  // A copy item that lacks what it needs, such as a section copy with no section, yields no text,
  // falls through to the switch and ends in its default without a message.
  if (auto text = copy_text(item, t)) {
    copy(text, item == page_bridge::PageMenuItem::copy_reference ? "Reference copied" : "Copied");
    return;
  }
  const auto* note = t.selection ? &*t.selection : t.block ? &*t.block : nullptr;
  auto session = session_.lock();
  switch (item) {
    case page_bridge::PageMenuItem::highlight_for_agent:
      highlight_for_agent();
      break;
    case page_bridge::PageMenuItem::annotate_block:
      if (!t.block) break;
      if (remote_notes_unavailable())
        show_notice(std::string(kRemoteReadOnlyMessage));
      else
        pending_note.set(to_note_request(*t.block));
      break;
    case page_bridge::PageMenuItem::read_from_here:
      if (session && note) reader.start(*session, note->start_line, std::nullopt);
      break;
    case page_bridge::PageMenuItem::read_section: {
      if (!session || !t.section) break;
      std::vector<page_bridge::page_menu::OutlineLine> lines;
      lines.reserve(outline_.size());
      // section_end needs only level and line, so the outline is reduced to those two to work out
      // where the section stops; the other read items pass no end line.
      for (const auto& e : outline_) lines.push_back({e.level, e.line});
      reader.start(*session, t.section->line,
                   page_bridge::page_menu::section_end(t.section->line, lines));
      break;
    }
    case page_bridge::PageMenuItem::read_document:
      if (session) reader.start(*session, 1, std::nullopt);
      break;
    case page_bridge::PageMenuItem::stop_reading:
      reader.stop();
      break;
    case page_bridge::PageMenuItem::open_in_editor:
      if (document_path_ && note) {
        const auto line =
            static_cast<std::int64_t>(std::min<std::uint64_t>(note->start_line, INT64_MAX));
        page_bridge::platform::services().open_in_editor(files::Url::file(*document_path_), line);
      }
      break;
    default:
      break;
  }
}

void PreviewController::reload_from_disk() {
  pending_line = reading_line < 2 ? 1 : reading_line;
  if (reload_page) reload_page();
  // The model re-reads the file it follows, then the review notes.
  if (auto session = session_.lock())
    if (const auto& model = session->model()) model->reload_from_disk();
}

}  // namespace quarnel::app::model
