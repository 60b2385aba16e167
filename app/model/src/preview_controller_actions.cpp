// Page actions, problem reports, crash recovery and the reader commands.

#include <algorithm>
#include <mutex>

#include "quarnel/app/note_request.hpp"
#include "quarnel/app/page_note_request.hpp"
#include "quarnel/app/preview_controller.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

void PreviewController::allow_remote_images() {
  ++remote_image_loads_;
  call_page(page_bridge::PageCall(M::set_remote_images, {{"value", true}}));
}

void PreviewController::refresh_charts() { call_page(page_bridge::PageCall(M::refresh_charts)); }

void PreviewController::clear_change_highlights() {
  call_page(page_bridge::PageCall(M::clear_changes));
}

// Without a view nothing happens, and a failed or empty snapshot leaves the clipboard as it was.
// The callback captures nothing from the controller, so it may finish after the controller is
// gone.
void PreviewController::copy_image(page_bridge::PageRect rect) {
  auto view = web_view_.lock();
  if (!view) return;
  // The page reports CSS pixels; the snapshot takes view points.
  const double z = zoom.peek();
  // At zoom 1.5 a rectangle at (20, 10) measuring 100 by 40 becomes (30, 15) measuring 150 by 60.
  const page_bridge::PageRect points{rect.x * z, rect.y * z, rect.width * z, rect.height * z};
  view->snapshot(points, [](std::optional<page_bridge::PreviewPageView::Snapshot> shot) {
    if (!shot || shot->png.empty()) return;
    page_bridge::platform::services().set_image(shot->png, shot->size);
  });
}

void PreviewController::copy_section(const std::string& id, bool rich) {
  auto markdown = s_.core.section_markdown(document_text_, id, document_path_);
  if (!markdown) return;
  // Rich copying puts the HTML on the clipboard along with its Markdown. If rendering fails, it
  // falls through to the plain Markdown below, so the user still gets the section.
  if (rich) {
    if (auto rendered = s_.core.render(*markdown, document_path_)) {
      page_bridge::platform::services().set_html(rendered->html, *markdown);
      return;
    }
  }
  page_bridge::platform::services().set_string(*markdown);
}

// `done` receives nullopt for a missing view, a failed snapshot and an empty image alike. With no
// view it is called before this returns, so callers must be ready for that.
void PreviewController::snapshot(std::function<void(std::optional<std::string>)> done) {
  auto view = web_view_.lock();
  if (!view) {
    done(std::nullopt);
    return;
  }
  view->snapshot(std::nullopt, [done = std::move(done)](
                                   std::optional<page_bridge::PreviewPageView::Snapshot> shot) {
    if (!shot || shot->png.empty())
      done(std::nullopt);
    else
      done(std::move(shot->png));
  });
}

ReportContext PreviewController::make_report(std::string kind, std::string message,
                                             std::optional<std::string> details) {
  return ReportContext{page_bridge::new_request_id(), std::move(kind), std::move(message),
                       std::move(details)};
}

// The offer is withdrawn first, so it doesn't stay up beside the sheet it leads to. The lambda is
// mutable because it moves the captured context out.
void PreviewController::review_report(ReportContext context) {
  report_offer.set(std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  snapshot([this, alive, context = std::move(context)](std::optional<std::string> png) mutable {
    if (alive.expired()) return;
    // The screenshot is stored before the sheet is set, so whatever reacts to the sheet already
    // finds it. A report without a picture still opens the sheet.
    report_screenshot = std::move(png);
    report_sheet.set(std::move(context));
  });
}

void PreviewController::report_problem() {
  review_report(make_report("user", "A rendering problem, reported from the Help menu."));
}

// --- crash recovery ---

files::CrashGuard::Action PreviewController::content_process_ended(files::CrashGuard::Time at) {
  const auto action = crash_guard_.record(at);
  if (action == files::CrashGuard::Action::reload_without_diagrams) diagrams_disabled.set(true);
  if (action == files::CrashGuard::Action::stop) preview_stopped.set(true);
  return action;
}

page_bridge::PreviewRecovery PreviewController::content_arrived(
    const std::optional<std::string>& document) {
  // Content for the same document keeps the crash record, so repeated updates of a crashing file
  // don't wipe its history.
  if (document == crash_guard_.document) return page_bridge::PreviewRecovery::none;
  crash_guard_ = files::CrashGuard{};
  crash_guard_.document = document;
  // The answer must be worked out before the flags are cleared below. A stopped preview takes
  // precedence: with both flags set the result is restart_page, and the next document starts with
  // both false.
  const auto answer = preview_stopped.peek()     ? page_bridge::PreviewRecovery::restart_page
                      : diagrams_disabled.peek() ? page_bridge::PreviewRecovery::enable_diagrams
                                                 : page_bridge::PreviewRecovery::none;
  preview_stopped.set(false);
  diagrams_disabled.set(false);
  return answer;
}

void PreviewController::retry_preview() {
  // The document is carried over into the fresh guard. Without it, the next content_arrived for
  // the same file would look like a new document and reset the guard again.
  auto document = crash_guard_.document;
  crash_guard_ = files::CrashGuard{};
  crash_guard_.document = std::move(document);
  diagrams_disabled.set(false);
  preview_stopped.set(false);
  if (auto view = web_view_.lock()) view->load_index();
}

void PreviewController::toggle_sidebar() {
  column_visibility.set(column_visibility.peek() == ColumnVisibility::detail_only
                            ? ColumnVisibility::all
                            : ColumnVisibility::detail_only);
}

void PreviewController::show_export() {
  if (document_path_) is_export_presented.set(true);
}

std::optional<PreviewController::PrintRequest> PreviewController::print_request() const {
  // A path that is present but empty counts as no document, so there is nothing to print.
  if (!document_path_ || document_path_->empty()) return std::nullopt;
  return PrintRequest{*document_path_, document_text_};
}

void PreviewController::print_failed(std::string message) {
  // Printing, exporting and image failures share one kind and differ only in the message. They set
  // an offer; the sheet with its screenshot opens only through review_report.
  report_offer.set(make_report("export-failed", std::move(message)));
}

void PreviewController::export_failed(std::string message) {
  report_offer.set(make_report("export-failed", std::move(message)));
}

void PreviewController::image_failed(std::string message) {
  report_offer.set(make_report("export-failed", std::move(message)));
}

void PreviewController::reload_images() {
  if (page_loaded_) call_page(page_bridge::PageCall(M::reload_images));
}

void PreviewController::images_changed(std::vector<std::string> paths) {
  // A page that hasn't loaded has no images to refresh, so the list is dropped rather than queued.
  if (!page_loaded_) return;
  page_bridge::PageValue list = page_bridge::PageValue::array();
  for (auto& p : paths) list.push_back(std::move(p));
  call_page(page_bridge::PageCall(M::images_changed, {{"paths", std::move(list)}}));
}

// `done` gets nullopt when the page has no usable selection, but isn't called at all if the
// controller is gone by then. It neither sets pending_note nor checks whether notes are available,
// so reading aloud can use it on read-only documents.
void PreviewController::ask_selection(std::function<void(std::optional<NoteRequest>)> done) {
  const double z = zoom.peek();
  std::weak_ptr<bool> alive = alive_;
  call_page(page_bridge::PageCall(M::selection_note),
            [this, alive, z, done = std::move(done)](page_bridge::PageReply reply) {
              if (alive.expired()) return;
              const auto request = page_bridge::PageNoteRequest::from(reply ? &*reply : nullptr, z);
              done(request ? std::optional<NoteRequest>(to_note_request(*request)) : std::nullopt);
            });
}

void PreviewController::toggle_read_aloud(PreviewReader& reader) {
  if (reader.is_reading(*this)) {
    reader.stop();
    return;
  }
  if (session_.expired()) return;
  std::uint64_t fallback = 1;
  if (const auto& section = current_section.peek()) {
    const auto it = std::find_if(outline_.begin(), outline_.end(),
                                 [&](const core_api::OutlineEntry& e) { return e.id == *section; });
    if (it != outline_.end()) fallback = it->line;
  }
  // The reader outlives a preview; the session is looked up again when the page answers.
  ask_selection([this, &reader, fallback](std::optional<NoteRequest> selection) {
    if (auto session = session_.lock())
      reader.start(*session, selection ? selection->start_line : fallback, std::nullopt);
  });
}

void PreviewController::highlight_reading(std::optional<std::uint64_t> start_line) {
  // The remembered word belongs to the previous line, so it is dropped both when reading moves on
  // and when it ends.
  reading_word.reset();
  if (start_line) {
    call_page(page_bridge::PageCall(M::highlight_reading, {{"line", *start_line}}));
    return;
  }
  // No line means reading has ended: following is switched back on and the origin cleared, so the
  // next reading doesn't start with leftovers from this one.
  is_following_reading.set(true);
  listen_origin.set(std::nullopt);
  call_page(page_bridge::PageCall(M::highlight_reading, {{"value", 0}}));
}

void PreviewController::highlight_reading_word(const std::string& word) {
  reading_word = word;
  call_page(page_bridge::PageCall(M::highlight_reading_word, {{"word", word}}));
}

// --- frontmost controller and the shown document ---

namespace {
// Guards front_box. Locking a weak_ptr in one thread while another assigns to it would be a data
// race.
std::mutex front_mutex;
std::weak_ptr<PreviewController>& front_box() {
  static std::weak_ptr<PreviewController> box;
  return box;
}
}  // namespace

// Returns null when no controller has been marked or the marked one has been destroyed; the box
// doesn't keep it alive.
std::shared_ptr<PreviewController> PreviewController::front() {
  std::lock_guard lock(front_mutex);
  return front_box().lock();
}

void PreviewController::mark_front(const std::shared_ptr<PreviewController>& controller) {
  std::lock_guard lock(front_mutex);
  front_box() = controller;
}

bool PreviewController::show(const ShownDocument& document) {
  set_update_needed(document.update_needed);
  set_document_path(document.path);
  set_notes_path(document.notes_path);
  share_source_ = document.share_source;
  // Compared before the stored text is overwritten; afterwards the two would be equal. The result
  // covers the text alone, so a new path with identical text returns false.
  const bool changed = document.text != document_text_;
  document_text_ = document.text;
  return changed;
}

}  // namespace quarnel::app::model
