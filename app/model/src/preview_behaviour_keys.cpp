/*
 * Connects a behaviour to its controller and turns page messages and key commands into calls on
 * it. The constructor registers the behaviour in a map keyed by controller and installs callbacks
 * on the controller, which test `alive` because they can outlast the behaviour. `receive` sorts
 * incoming messages by type, and key messages go on to `handle_key`, which checks the navigation
 * setting and presenting mode before it acts. Commands about documents, tabs and windows are
 * passed to the platform services.
 */
#include <algorithm>
#include <array>
#include <map>

#include "quarnel/app/log.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

namespace key_commands {

// These commands search or step through notes and changes; `handle_key` drops them silently during
// a presentation, while the others, such as "back", still work.
bool inactive_while_presenting(std::string_view command) {
  static constexpr std::array<std::string_view, 8> kCommands = {
      "find",      "find-backward", "find-next",   "find-prev",
      "next-note", "prev-note",     "next-change", "prev-change"};
  return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end();
}

// Commands that reach beyond this document. `handle_key` gives them to the platform with the
// clamped count and the argument.
bool is_host_command(std::string_view command) {
  static constexpr std::array<std::string_view, 8> kCommands = {
      "next-document", "prev-document", "close",       "next-tab",
      "prev-tab",      "next-window",   "prev-window", "open-new-tab"};
  return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end();
}

// A count of 0 or below becomes 1 and 5000 becomes 999, so a command always takes at least one
// step and a mistyped number has a bound.
std::int64_t clamp_count(std::int64_t count) { return std::clamp<std::int64_t>(count, 1, 999); }

}  // namespace key_commands

namespace {
// Main executor only, like the behaviours themselves.
std::map<const PreviewController*, PreviewBehaviour*>& behaviours() {
  // Holds plain pointers and owns nothing: the constructor adds the entry and the destructor takes
  // it out, so a lookup does not return a destroyed behaviour.
  static std::map<const PreviewController*, PreviewBehaviour*> map;
  return map;
}
}  // namespace

PreviewBehaviour* PreviewBehaviour::of(const PreviewController& controller) {
  const auto it = behaviours().find(&controller);
  return it == behaviours().end() ? nullptr : it->second;
}

PreviewBehaviour::PreviewBehaviour(Services services)
    : c_(services.controller),
      main_(services.main),
      defaults_(services.defaults),
      core_(services.core) {
  // A second behaviour for the same controller replaces the first here, which is why the
  // destructor compares the pointer before it erases.
  behaviours()[&c_] = this;
  // The controller keeps only a summary of the comparison, refreshed whenever the full one
  // changes.
  comparison_mirror_ =
      comparison.subscribe([this] { c_.comparison = summary_of(comparison.peek()); });
  std::weak_ptr<bool> alive = alive_;
  c_.find.on_status_change = [this, alive] {
    if (!alive.expired()) announce_find_status();
  };
  // Left in place at destruction: they check `alive`, and a behaviour made for a reopened
  // document may already have put its own there.
  c_.comparison_shown = [this, alive](const std::vector<core_api::ComparedChange>& changes,
                                      const std::string& old_html, const OlderVersion& version) {
    if (!alive.expired()) show_comparison(changes, old_html, version);
  };
  // `done` is called even when the behaviour is gone or no comparison waits, so a caller that
  // continues from it is not left hanging.
  c_.pending_compare_runner = [this, alive](std::function<void()> done) {
    if (!alive.expired())
      if (auto target = take_pending_compare()) compare(*target);
    if (done) done();
  };
}

PreviewBehaviour::~PreviewBehaviour() {
  *alive_ = false;
  // A behaviour made later for the same controller has taken its place already.
  if (auto it = behaviours().find(&c_); it != behaviours().end() && it->second == this)
    behaviours().erase(it);
  c_.find.on_status_change = nullptr;
  // Both timers would otherwise stay scheduled on `c_.find`, which belongs to the controller and
  // not to this behaviour.
  c_.find.announcement.reset();
  c_.find.pending.reset();
}

// Read from the stored settings on each call, so a changed setting applies from the next key on.
settings::KeyboardNavigationSetting PreviewBehaviour::navigation() const {
  return settings::saved_keyboard_navigation(defaults_);
}

// Returns false for a message type not handled here, so that the caller can deal with it.
bool PreviewBehaviour::receive(const page_bridge::PageMessage& message) {
  namespace pm = page_bridge::page_message;
  if (const auto* find_update = std::get_if<pm::Find>(&message))
    receive_find_update(find_update->status);
  else if (const auto* key = std::get_if<pm::Key>(&message))
    handle_key(key->command, key->count, key->register_name, key->arg);
  else if (const auto* jump = std::get_if<pm::Jump>(&message))
    record_jump(jump->from);
  else if (const auto* position = std::get_if<pm::Position>(&message))
    receive_position(position->line);
  else if (const auto* link = std::get_if<pm::InternalLink>(&message))
    jump_to(link->id, true);
  else if (const auto* hover = std::get_if<pm::LinkPreview>(&message))
    preview_local_link(hover->href);
  else if (const auto* local = std::get_if<pm::LocalLink>(&message))
    open_local_link(local->href);
  else if (const auto* ref = std::get_if<pm::CodeRef>(&message))
    open_code_ref(ref->path, ref->line);
  else if (const auto* note = std::get_if<pm::Note>(&message))
    selected_note.set(note->id);
  else
    return false;
  return true;
}

void PreviewBehaviour::key_message(const std::string& text) {
  last_key_message_ = text;
  c_.key_message(text);
}

// The register name is accepted but not used.
void PreviewBehaviour::handle_key(const std::string& command, std::int64_t count,
                                  const std::optional<std::string>&,
                                  const std::optional<std::string>& arg) {
  if (navigation() == settings::KeyboardNavigationSetting::off) return;
  if (c_.is_presenting.peek() && key_commands::inactive_while_presenting(command)) return;
  // The find commands return before the count is clamped, as they take none.
  if (command == "find") return find_key(false);
  if (command == "find-backward") return find_key(true);
  const std::int64_t n = key_commands::clamp_count(count);
  if (command == "find-next")
    find_step_key(1, n);
  else if (command == "find-prev")
    find_step_key(-1, n);
  else if (command == "cancel") {
    // Cancel does nothing while the field is hidden, so it does not clear a search that is not
    // shown.
    if (c_.find.is_visible.peek()) hide_find();
  } else if (command == "next-note")
    step_note(1, n);
  else if (command == "prev-note")
    step_note(-1, n);
  else if (command == "next-change")
    step_change(1, n, true);
  else if (command == "prev-change")
    step_change(-1, n, true);
  else if (command == "copy-reference")
    copy_reference_for_agent(true);
  else if (command == "copy-path") {
    // A document without a path copies nothing and shows no message.
    if (const auto& path = c_.document_path()) {
      page_bridge::platform::services().set_string(*path);
      key_message("Path copied");
    }
  } else if (command == "back")
    go_back();
  else if (command == "forward")
    go_forward();
  else if (command == "jump-back")
    jump_back();
  else if (key_commands::is_host_command(command))
    page_bridge::platform::services().key_command(command, n, arg, c_);
  else
    runtime::log::preview.notice("Ignored an unknown key command");
}

void PreviewBehaviour::find_key(bool backward) {
  // In emacs mode a repeated find key moves on to the next match, as in incremental search. With
  // no matches, or the field hidden, it opens the field as in the other modes.
  if (navigation() == settings::KeyboardNavigationSetting::emacs && c_.find.is_visible.peek() &&
      c_.find.status().count > 0) {
    record_jump_here();
    step_find(backward ? -1 : 1, 1);
    return;
  }
  // The direction is only stored here; `submit_find` uses it up for one step backwards once the
  // query is complete.
  c_.find.backward_on_submit = backward;
  c_.find.jump_origin.reset();
  std::weak_ptr<bool> alive = alive_;
  // The position is requested before `show_find`, whose search can move the page. It is kept as
  // the jump origin, and `submit_find` records it, so a search that is never submitted leaves no
  // history entry.
  c_.call_page(page_bridge::PageCall(M::reading_position),
               [this, alive](page_bridge::PageReply reply) {
                 if (alive.expired()) return;
                 c_.find.jump_origin = page_bridge::PagePosition::from(reply ? &*reply : nullptr);
               });
  show_find();
}

void PreviewBehaviour::jump_back() {
  auto stack = back_stack.peek();
  if (stack.empty()) {
    key_message("No earlier jump");
    return;
  }
  const JumpEntry entry = stack.back();
  stack.pop_back();
  back_stack.set(std::move(stack));
  // The place left goes onto the same stack the entry came from, so repeating the command
  // alternates between two places. With A and B on the stack and the reader at C, it goes to B and
  // leaves A and C; the next call returns to C.
  go_to(entry, back_stack);
}

void PreviewBehaviour::focus_page_for_keys() {
  // With key navigation off the page has no use for the focus, so it stays where it is.
  if (navigation() != settings::KeyboardNavigationSetting::off && focus_web_view) focus_web_view();
}

}  // namespace quarnel::app::model
