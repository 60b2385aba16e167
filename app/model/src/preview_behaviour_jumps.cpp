/*
 * Keeps the history of jumps inside a document and places the page when content arrives. A jump
 * pushes the place it leaves onto `back_stack` and empties `forward_stack`; `go_back` and
 * `go_forward` take an entry from one stack and let `go_to` record the place left on the other.
 * Entries hold a section anchor and, when the page has reported one, a line and offset.
 * `did_apply` carries out jumps, scrolls and searches that had to wait for content, and
 * `receive_position` keeps `c_.reading_line`, the note step and the stored position up to date.
 */
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/tab_memory.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

namespace {
constexpr std::string_view kPlaceGone = "That place is no longer in the document.";
}

std::optional<files::Url> PreviewBehaviour::document_url() const {
  if (const auto& path = c_.document_path()) return files::Url::file(*path);
  return std::nullopt;
}

// The entry has no line, so returning to it goes through the anchor branch of `go_to`. An empty
// anchor stands for the top of the document.
JumpEntry PreviewBehaviour::place_here() const {
  return JumpEntry{c_.current_section.peek().value_or(""), {}, {}};
}

void PreviewBehaviour::fail(const std::string& notice) {
  c_.show_notice(notice);
  page_bridge::platform::services().fail();
}

void PreviewBehaviour::push(JumpEntry entry, runtime::Observable<std::vector<JumpEntry>>& stack) {
  auto entries = stack.peek();
  entries.push_back(std::move(entry));
  // The oldest entries go first, so the latest `kStackLimit` places stay.
  if (entries.size() > kStackLimit) entries.erase(entries.begin(), entries.end() - kStackLimit);
  stack.set(std::move(entries));
}

void PreviewBehaviour::scroll_to(const std::string& anchor) {
  if (anchor.empty()) {
    c_.current_section.set(std::nullopt);
    c_.call_page(page_bridge::PageCall(M::scroll_to_line, {{"line", page_bridge::PageValue(1)}}));
    return;
  }
  // The current section changes only for an anchor in the outline. Other anchors are still sent to
  // the page but leave the section as it was.
  for (const auto& entry : c_.outline()) {
    if (entry.id == anchor) {
      c_.current_section.set(anchor);
      break;
    }
  }
  c_.call_page(
      page_bridge::PageCall(M::scroll_to_anchor, {{"id", page_bridge::PageValue(anchor)}}));
}

void PreviewBehaviour::jump_to(const std::string& anchor, bool record_history) {
  // The anchor waits for `did_apply`. A later jump overwrites it, and a jump that waited is not
  // recorded in the history.
  if (!c_.page_loaded() || !c_.has_content) {
    c_.pending_jump = anchor;
    return;
  }
  // Jumping to the section already current still scrolls to its start, but adds no history entry
  // that would lead back to the same section.
  if (!record_history || c_.current_section.peek() == anchor) {
    scroll_to(anchor);
    return;
  }
  push(place_here(), back_stack);
  forward_stack.set({});
  scroll_to(anchor);
}

void PreviewBehaviour::record_jump(const page_bridge::PagePosition& from) {
  JumpEntry entry{c_.current_section.peek().value_or(""), from.line, from.offset};
  // Repeating a jump from the same place adds nothing and leaves the forward stack alone.
  if (!back_stack.peek().empty() && back_stack.peek().back() == entry) return;
  push(std::move(entry), back_stack);
  forward_stack.set({});
}

// The position comes from the page, so the entry is added when the reply arrives and not when this
// returns. Without a position in the reply nothing is recorded.
void PreviewBehaviour::record_jump_here() {
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(page_bridge::PageCall(M::reading_position),
               [this, alive](page_bridge::PageReply reply) {
                 if (alive.expired()) return;
                 if (auto position = page_bridge::PagePosition::from(reply ? &*reply : nullptr))
                   record_jump(*position);
               });
}

void PreviewBehaviour::go_back() {
  if (!back_stack.peek().empty()) {
    auto entries = back_stack.peek();
    const JumpEntry entry = entries.back();
    entries.pop_back();
    back_stack.set(std::move(entries));
    go_to(entry, forward_stack);
    return;
  }
  // With no jumps left in this document, going back moves to the navigator's history, and after
  // that to the place in `origin`.
  if (auto nav = navigator.lock(); nav && nav->can_go_back()) {
    nav->go_back();
    return;
  }
  if (origin) page_bridge::platform::services().show(*origin, nullptr);
}

void PreviewBehaviour::go_forward() {
  if (!forward_stack.peek().empty()) {
    auto entries = forward_stack.peek();
    const JumpEntry entry = entries.back();
    entries.pop_back();
    forward_stack.set(std::move(entries));
    go_to(entry, back_stack);
    return;
  }
  if (auto nav = navigator.lock()) nav->go_forward();
}

bool PreviewBehaviour::can_go_back() const {
  if (!back_stack.get().empty() || origin) return true;
  auto nav = navigator.lock();
  return nav && nav->can_go_back();
}

bool PreviewBehaviour::can_go_forward() const {
  if (!forward_stack.get().empty()) return true;
  auto nav = navigator.lock();
  return nav && nav->can_go_forward();
}

void PreviewBehaviour::go_to(const JumpEntry& entry,
                             runtime::Observable<std::vector<JumpEntry>>& recording) {
  // Without a usable line there is no exact position to restore, so the section's anchor decides.
  if (!entry.line || *entry.line < 1) {
    push(place_here(), recording);
    scroll_to(entry.anchor);
    return;
  }
  const auto section_before = c_.current_section.peek();
  const std::int64_t line_before = c_.reading_line;
  // The place left is recorded at once with the last known line. The reply finds this same entry
  // again by its value, so `left` must match what was pushed.
  const JumpEntry left{section_before.value_or(""), line_before, std::nullopt};
  push(left, recording);
  if (entry.anchor.empty())
    c_.current_section.set(std::nullopt);
  else {
    for (const auto& o : c_.outline()) {
      if (o.id == entry.anchor) {
        c_.current_section.set(entry.anchor);
        break;
      }
    }
  }
  // Section and line move before the page answers, so that a key pressed meanwhile counts from the
  // new place. The old values are kept for undoing this.
  c_.reading_line = *entry.line;
  const page_bridge::PageValue position{{"line", *entry.line},
                                        {"offset", entry.offset.value_or(0.0)}};
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(
      page_bridge::PageCall(M::restore_position, {{"position", position}}),
      [this, alive, &recording, left, section_before, line_before](page_bridge::PageReply reply) {
        if (alive.expired()) return;
        auto entries = recording.peek();
        auto it = std::find(entries.rbegin(), entries.rend(), left);
        if (it == entries.rend()) return;  // the stack moved on meanwhile
        // A position in the reply replaces the line and offset of the entry recorded above, which
        // had no offset.
        if (auto reached = page_bridge::PagePosition::from(reply ? &*reply : nullptr)) {
          *it = JumpEntry{left.anchor, reached->line, reached->offset};
          recording.set(std::move(entries));
          return;
        }
        // `base()` of a reverse iterator points one element further on, so `next` comes first. For
        // the last of three entries, `next(it).base()` is `begin() + 2`, that entry itself.
        entries.erase(std::next(it).base());
        recording.set(std::move(entries));
        c_.current_section.set(section_before);
        c_.reading_line = line_before;
        fail(std::string(kPlaceGone));
      });
}

void PreviewBehaviour::did_apply() {
  // Read before the flag is set, because the stored tabs and position are used only for the first
  // content and not for later updates.
  const bool first = !c_.has_content;
  c_.has_content = true;
  // A comparison outlives the page replacing its content.
  send_comparison(true);
  const auto url = document_url();
  if (first && url) {
    if (auto tabs = docfiles::TabMemory::selected(*url, defaults_); tabs && !tabs->empty()) {
      page_bridge::PageValue selected = page_bridge::PageValue::array();
      for (const auto& t : *tabs)
        selected.push_back(t ? page_bridge::PageValue(*t) : page_bridge::PageValue(nullptr));
      c_.call_page(page_bridge::PageCall(M::set_tabs, {{"selected", selected}}));
    }
  }
  // One target wins: a waiting jump comes before a waiting line, and both come before the stored
  // position. The jump also discards the waiting line, which would otherwise scroll the page at
  // the next update.
  if (c_.pending_jump) {
    std::string anchor = std::exchange(c_.pending_jump, std::nullopt).value();
    c_.pending_line.reset();
    if (c_.page_loaded())
      scroll_to(anchor);
    else
      c_.pending_jump = std::move(anchor);
  } else if (c_.pending_line) {
    const std::int64_t line = std::exchange(c_.pending_line, std::nullopt).value();
    c_.call_page(
        page_bridge::PageCall(M::scroll_to_line, {{"line", page_bridge::PageValue(line)}}));
    c_.reading_line = line;
  } else if (first && url) {
    // Line 1 is the top, where the page starts anyway.
    if (auto line = docfiles::PositionStore::reading().line(*url, defaults_); line && *line >= 2)
      c_.call_page(
          page_bridge::PageCall(M::scroll_to_line, {{"line", page_bridge::PageValue(*line)}}));
  }
  // The search comes last, after the tabs and the scroll have been requested, and the exchange
  // keeps later updates from repeating it.
  if (std::exchange(c_.find.on_apply, false)) run_find();
}

void PreviewBehaviour::receive_position(std::int64_t line) {
  c_.reading_line = line;
  if (note_step) {
    if (!note_step->reported)
      note_step->reported = line;
    else if (*note_step->reported != line)
      note_step.reset();
  }
  // Positions reported before any content are not stored, so they cannot replace the remembered
  // line that `did_apply` reads.
  if (auto url = document_url(); url && c_.has_content)
    docfiles::PositionStore::reading().save(line, *url, defaults_);
}

}  // namespace quarnel::app::model
