/*
 * Drives searching in the page: the query and options held in `c_.find` go out as page calls, and
 * the replies come back through `set_find_reply` as a status. `schedule_find` delays a search
 * while the query is changing, `run_find` starts one at once, and `step_find` moves between
 * matches. `c_.find.pending` holds the delayed search, and its presence also tells the submit and
 * control-key paths that the newest query has not been searched yet. Replies and timers arrive
 * later, so they test `alive` before they touch the behaviour.
 */
#include "quarnel/app/appearance.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

void PreviewBehaviour::set_find_reply(const page_bridge::PageReply& reply) {
  c_.find.set_status(page_bridge::FindStatus::from(reply ? &*reply : nullptr));
}

void PreviewBehaviour::run_find() {
  // This search reads the newest query, so a delayed one would only repeat it.
  c_.find.pending.reset();
  if (!c_.has_page()) return;
  const std::string query = c_.find.query.peek();
  std::weak_ptr<bool> alive = alive_;
  if (query.empty()) {
    c_.find.set_status(page_bridge::FindStatus{});
    c_.call_page(page_bridge::PageCall(M::find_clear));
    return;
  }
  c_.call_page(page_bridge::PageCall(M::find, {{"query", page_bridge::PageValue(query)},
                                               {"options", c_.find.options.peek().to_page()}}),
               [this, alive](page_bridge::PageReply reply) {
                 if (!alive.expired()) set_find_reply(reply);
               });
}

void PreviewBehaviour::schedule_find() {
  // Dropping the earlier timer restarts the wait, so a burst of changes leads to one search,
  // `kFindDebounce` after the last of them.
  c_.find.pending.reset();
  std::weak_ptr<bool> alive = alive_;
  c_.find.pending = main_.schedule_after(kFindDebounce, [this, alive] {
    if (!alive.expired()) run_find();
  });
}

void PreviewBehaviour::show_find() {
  c_.find.show();
  if (!c_.find.query.peek().empty()) run_find();
}

void PreviewBehaviour::show_find(const std::string& query,
                                 const page_bridge::FindOptions& options) {
  c_.find.query.set(query);
  c_.find.options.set(options);
  c_.find.is_visible.set(true);
  // Without a loaded page and content there is nothing to search. The flag hands the search to
  // `did_apply`, which clears it and runs the search once.
  if (c_.page_loaded() && c_.has_content)
    run_find();
  else
    c_.find.on_apply = true;
}

void PreviewBehaviour::hide_find() {
  // The query and options stay, so that "find-next" after closing searches again.
  c_.find.is_visible.set(false);
  // Neither a search waiting for content nor one waiting for its delay may start after the field
  // is hidden.
  c_.find.on_apply = false;
  c_.find.jump_origin.reset();
  c_.find.pending.reset();
  c_.find.set_status(page_bridge::FindStatus{});
  // Forgetting the last announcement lets the same query and status be spoken again after a
  // reopening.
  c_.find.announced.reset();
  c_.call_page(page_bridge::PageCall(M::find_clear));
}

void PreviewBehaviour::close_find() {
  hide_find();
  focus_page_for_keys();
}

void PreviewBehaviour::step_find(std::int64_t direction, std::int64_t count) {
  // With the field hidden there are no matches to move between, so the call shows the field and
  // searches afresh; direction and count are dropped.
  if (!c_.find.is_visible.peek() || c_.find.query.peek().empty()) {
    show_find();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(
      page_bridge::PageCall(M::find_step,
                            {{"direction", page_bridge::PageValue(direction)},
                             {"count", page_bridge::PageValue(key_commands::clamp_count(count))}}),
      [this, alive](page_bridge::PageReply reply) {
        if (!alive.expired()) set_find_reply(reply);
      });
}

void PreviewBehaviour::submit_find() {
  if (navigation() == settings::KeyboardNavigationSetting::off) {
    step_find(1, 1);
    return;
  }
  if (auto origin = std::exchange(c_.find.jump_origin, std::nullopt)) record_jump(*origin);
  // A delayed search has to go out before the backward step, or that step would move among the
  // matches of the previous query.
  if (c_.find.pending) run_find();
  if (std::exchange(c_.find.backward_on_submit, false)) step_find(-1, 1);
  // Counting up gives a new value on each submit, so two submits in a row are two changes for
  // whoever observes it.
  c_.find.blur_request.set(c_.find.blur_request.peek() + 1);
}

bool PreviewBehaviour::find_field_control_key(char key) {
  if (navigation() != settings::KeyboardNavigationSetting::emacs) return false;
  switch (key) {
    case 's':
      c_.find.backward_on_submit = false;
      // With a search still waiting, running it is the step: it lands on a match of the new query,
      // and stepping as well would skip that one.
      if (!c_.find.pending)
        step_find(1, 1);
      else
        run_find();
      return true;
    case 'r':
      c_.find.backward_on_submit = false;
      if (!c_.find.pending)
        step_find(-1, 1);
      else {
        // Unlike the forward key, this one still steps after the search, because the search itself
        // lands ahead and not behind.
        run_find();
        step_find(-1, 1);
      }
      return true;
    case 'g':
      hide_find();
      if (focus_web_view) focus_web_view();
      return true;
    default:
      return false;
  }
}

void PreviewBehaviour::find_step_key(std::int64_t direction, std::int64_t count) {
  if (c_.find.query.peek().empty()) {
    key_message("No previous search");
    return;
  }
  record_jump_here();
  if (c_.find.is_visible.peek()) {
    step_find(direction, count);
    return;
  }
  c_.find.focus_on_appear = false;
  c_.find.is_visible.set(true);
  run_find();
  // The fresh search already lands on the first match ahead.
  const std::int64_t remaining = direction >= 1 ? count - 1 : count;
  // A count of 3 forwards leaves 2 steps after the search, and a count of 1 leaves none; a count
  // of 3 backwards keeps all 3.
  if (remaining > 0) step_find(direction, remaining);
}

void PreviewBehaviour::use_selection_for_find() {
  std::weak_ptr<bool> alive = alive_;
  c_.call_page(page_bridge::PageCall(M::selection_text),
               [this, alive](page_bridge::PageReply reply) {
                 if (alive.expired() || !reply || !reply->is_string()) return;
                 std::string text = reply->get<std::string>();
                 if (text.empty()) return;
                 c_.find.query.set(std::move(text));
                 show_find();  // runs the search, the query being set
               });
}

void PreviewBehaviour::receive_find_update(const page_bridge::FindStatus& status) {
  // An update that arrives after hiding is dropped, or it would bring back the status `hide_find`
  // has just cleared.
  if (c_.find.is_visible.peek()) c_.find.set_status(status);
}

void PreviewBehaviour::announce_find_status() {
  // A new status replaces the waiting announcement, so a run of quick changes is spoken once, with
  // the last status.
  c_.find.announcement.reset();
  if (!c_.find.is_visible.peek() || c_.find.query.peek().empty()) return;
  auto said = std::make_pair(c_.find.query.peek(), c_.find.status());
  std::weak_ptr<bool> alive = alive_;
  c_.find.announcement =
      main_.schedule_after(kAnnounceDelay, [this, alive, said = std::move(said)] {
        // The query is compared along with the status, so the same count for a different query is
        // still announced.
        if (alive.expired() || c_.find.announced == said) return;
        c_.find.announced = said;
        const std::string label = said.second.label();
        if (label.empty()) return;
        if (announce)
          announce(label);
        else
          settings::Announcer::announce(label);
      });
}

}  // namespace quarnel::app::model
