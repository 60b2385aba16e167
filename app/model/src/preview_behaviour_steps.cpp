/*
 * Steps through changes and notes and prepares text about the document for the clipboard. A step
 * collects the lines ahead of the reader, nearest first, clamps the count to what is there, asks
 * for the jump to be recorded and then moves the page. Changes have three sources, tried in order:
 * a comparison shown in the page, unread marks, and the change list. The copying methods prefer
 * the notes path over the document path where both exist, and do nothing useful without a path.
 */
#include <algorithm>
#include <filesystem>

#include "quarnel/app/page_note_request.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_replies.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

// --- changes ---

bool PreviewBehaviour::mark_as_read() {
  const auto& list = c_.change_list();
  // Worked out before the marks are cleared, so the result tells whether there was anything to
  // mark. A list that compares with another version does not count as unread.
  bool marked = list && !list->compared_with && !list->entries.empty();
  if (c_.unread.peek()) marked = true;
  c_.unread.set(std::nullopt);
  // The growing number tells observers of each reset, even when nothing was unread.
  change_baseline_reset.set(change_baseline_reset.peek() + 1);
  c_.call_page(page_bridge::PageCall(M::clear_unread));
  return marked;
}

void PreviewBehaviour::step_unread(std::int64_t direction, std::int64_t count) {
  if (!c_.unread.peek()) return;
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(
      page_bridge::PageCall(M::step_unread,
                            {{"direction", page_bridge::PageValue(direction)},
                             {"count", page_bridge::PageValue(key_commands::clamp_count(count))}}),
      [this, alive](page_bridge::PageReply reply) {
        if (alive.expired()) return;
        const auto step = UnreadStepReply::from(reply ? &*reply : nullptr);
        if (step.effect == UnreadStepReply::Effect::remove) c_.unread.set(std::nullopt);
        if (step.effect != UnreadStepReply::Effect::update) return;
        auto u = c_.unread.peek();
        // The marks may have been cleared while the page was answering, and a late update must not
        // bring them back.
        if (!u) return;
        u->count = step.count;
        u->current = step.current;
        c_.unread.set(std::move(u));
      });
}

void PreviewBehaviour::step_change(std::int64_t direction, std::int64_t count,
                                   bool recording_jump) {
  // The page knows the positions in a comparison and among unread marks, so both are stepped
  // there; only the change list is stepped by line here.
  if (page_shows_comparison) {
    if (recording_jump) record_jump_here();
    // The page steps one difference at a time.
    c_.call_page(
        page_bridge::PageCall(M::step_compare, {{"direction", page_bridge::PageValue(direction)}}));
    return;
  }
  if (c_.unread.peek()) {
    if (recording_jump) record_jump_here();
    step_unread(direction, count);
    return;
  }
  std::vector<std::int64_t> lines;
  if (const auto& list = c_.change_list())
    for (const auto& e : list->entries) lines.push_back(e.start_line);
  std::stable_sort(lines.begin(), lines.end());
  const std::int64_t here = c_.reading_line;
  std::vector<std::int64_t> ahead;
  if (direction > 0)
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(ahead),
                 [&](auto l) { return l > here; });
  else
    std::copy_if(lines.rbegin(), lines.rend(), std::back_inserter(ahead),
                 [&](auto l) { return l < here; });
  // Leaves before the jump is recorded, so a step that goes nowhere adds no history entry.
  if (ahead.empty()) {
    fail(direction > 0 ? "No more changes below" : "No more changes above");
    return;
  }
  if (recording_jump) record_jump_here();
  // A count larger than what is ahead goes to the last change in that direction instead of
  // failing.
  const auto k = std::clamp<std::int64_t>(count, 1, static_cast<std::int64_t>(ahead.size()));
  const std::int64_t target = ahead[static_cast<std::size_t>(k - 1)];
  c_.call_page(
      page_bridge::PageCall(M::scroll_to_line, {{"line", page_bridge::PageValue(target)}}));
  // Set without waiting for the page's report, so a second key press counts from the new line.
  c_.reading_line = target;
}

// A comparison counts when it is available, even if the change list is empty.
bool PreviewBehaviour::has_changes() const {
  if (c_.comparison &&
      c_.comparison->unavailable == PreviewController::ComparisonSummary::Unavailable::none)
    return true;
  if (c_.unread.peek()) return true;
  const auto& list = c_.change_list();
  return list && !list->entries.empty();
}

// --- notes ---

void PreviewBehaviour::step_note(std::int64_t direction, std::int64_t count) {
  std::int64_t from = c_.reading_line;
  if (note_step && !(note_step->reported && *note_step->reported != c_.reading_line))
    from = note_step->line;
  // Lines reach 2^32 at most, so they compare as signed lines without loss.
  auto line_of = [](const core_api::Note& n) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(n.start_line, INT64_MAX));
  };
  std::vector<const core_api::Note*> candidates;
  // Orphaned notes are left out of the stepping.
  for (const auto& n : c_.notes.peek())
    if (!n.orphaned) candidates.push_back(&n);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const core_api::Note* a, const core_api::Note* b) {
                     // Notes on the same line are ordered by id, so the order does not depend on
                     // how the list is stored.
                     if (a->start_line != b->start_line) return a->start_line < b->start_line;
                     return a->id < b->id;
                   });
  std::vector<const core_api::Note*> ahead;
  if (direction >= 1)
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(ahead),
                 [&](auto* n) { return line_of(*n) > from; });
  else
    std::copy_if(candidates.rbegin(), candidates.rend(), std::back_inserter(ahead),
                 [&](auto* n) { return line_of(*n) < from; });
  if (ahead.empty()) {
    key_message("No more notes");
    return;
  }
  const auto k = std::clamp<std::int64_t>(count, 1, static_cast<std::int64_t>(ahead.size()));
  // A copy, because the pointers last only as long as the list they point into.
  const core_api::Note note = *ahead[static_cast<std::size_t>(k - 1)];
  record_jump_here();
  selected_note.set(note.id);
  c_.call_page(page_bridge::PageCall(M::reveal_note, {{"id", page_bridge::PageValue(note.id)}}));
  // No line has been reported for the new step yet; `receive_position` fills it in.
  note_step = NoteStep{line_of(note), std::nullopt};
}

std::optional<std::string> PreviewBehaviour::share_review_text(core_api::ShareAudience audience,
                                                               bool all, const std::string& date) {
  const auto& document = c_.notes_path() ? c_.notes_path() : c_.document_path();
  if (!document) return std::nullopt;
  core_api::ShareContextRecord context;
  if (!c_.outline().empty()) context.title = c_.outline().front().text;
  if (const auto& path = c_.document_path())
    context.display_path = path->substr(path->rfind('/') + 1);
  auto text = core_.review_share(*document, c_.document_text(), audience, all, context, date);
  if (!text) return std::nullopt;
  return std::move(*text);
}

void PreviewBehaviour::copy_annotations_for_agent(const std::string& date) {
  c_.copy(share_review_text(core_api::ShareAudience::agent, false, date),
          "Copied the notes for the agent");
}

void PreviewBehaviour::send_to_claude() {
  const auto& document = c_.notes_path() ? c_.notes_path() : c_.document_path();
  if (!document) return;
  // When the core cannot make the prompt, nothing is copied and nothing is shown.
  if (auto prompt = core_.review_short_prompt(*document))
    c_.copy(*prompt, "Copied. Paste it into Claude Code.");
}

void PreviewBehaviour::reveal_notes_file() {
  const auto& document = c_.notes_path() ? c_.notes_path() : c_.document_path();
  if (!document) return;
  const std::string sidecar = core_.review_file_path(*document);
  std::error_code error;
  // The notes file may not have been written yet, in which case the document is revealed instead.
  // The error code keeps a failed check from throwing.
  if (!sidecar.empty() && std::filesystem::exists(std::filesystem::path(sidecar), error)) {
    page_bridge::platform::services().reveal({files::Url::file(sidecar)});
    return;
  }
  page_bridge::platform::services().reveal(
      {files::Url::file(c_.document_path() ? *c_.document_path() : *document)});
}

void PreviewBehaviour::copy_reference_for_agent(bool confirm_in_page) {
  if (!c_.document_path()) return;
  // The zoom is read now, so it belongs to the moment of the request and not to that of the reply.
  const double z = c_.zoom.peek();
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(page_bridge::PageCall(M::selection_note), [this, alive, z, confirm_in_page](
                                                             page_bridge::PageReply reply) {
    if (alive.expired()) return;
    // Read again, since the document may have lost or changed its path while the page was
    // answering.
    const auto& path = c_.document_path();
    if (!path) return;
    const auto request = page_bridge::PageNoteRequest::from(reply ? &*reply : nullptr, z);
    std::uint64_t start = 1, end = 1;
    std::optional<std::string> quote, heading;
    if (request && request->kind == page_bridge::PageNoteRequest::Kind::text) {
      start = request->start_line;
      end = request->end_line;
      quote = request->quote;
    } else if (const auto& section = c_.current_section.peek()) {
      const auto& outline = c_.outline();
      const auto it = std::find_if(outline.begin(), outline.end(),
                                   [&](const auto& e) { return e.id == *section; });
      if (it != outline.end()) {
        start = end = it->line;
        // Rebuilds the heading in Markdown: level 2 with the text "Setup" gives "## Setup".
        heading = std::string(it->level, '#') + " " + it->text;
      }
    }
    c_.copy(core_.agent_reference(*path, start, end, quote, heading), "Reference copied");
    if (confirm_in_page) key_message("Reference copied");
  });
}

}  // namespace quarnel::app::model
