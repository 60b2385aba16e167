/*
 * Keeps the preview page in step with the document, across page loads and crashes of its content
 * process. show() stores the newest content in pending_, and flush() sends it once the page is
 * loaded, recording it in shown_. reshow_last() moves it back to pending_ when the page has to
 * load again, and after_load() sends it anew. The controller holds the page's status and decides
 * about recovery, while asynchronous callbacks check alive_ before touching the coordinator.
 */
#include "quarnel/app/preview_coordinator.hpp"

#include "quarnel/app/log.hpp"

namespace quarnel::app::webkit {
namespace {

// These words go to the page in its JSON; a value outside the enumeration is reported as modified.
const char* kind_name(core_api::BlockChangeKind kind) {
  switch (kind) {
    case core_api::BlockChangeKind::added:
      return "added";
    case core_api::BlockChangeKind::modified:
      return "modified";
    case core_api::BlockChangeKind::removed:
      return "removed";
  }
  return "modified";
}

const char* action_name(CrashAction action) {
  switch (action) {
    case CrashAction::reload:
      return "reload";
    case CrashAction::reload_without_diagrams:
      return "reloadWithoutDiagrams";
    case CrashAction::stop:
      return "stop";
  }
  return "stop";
}

nlohmann::json changes_json(const std::vector<core_api::BlockChange>& changes) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : changes) out.push_back(PreviewCoordinator::change_json(c));
  return out;
}

}  // namespace

nlohmann::json PreviewCoordinator::change_json(const core_api::BlockChange& change) {
  nlohmann::ordered_json ordered;
  ordered["kind"] = kind_name(change.kind);
  ordered["startLine"] = change.start_line;
  ordered["endLine"] = change.end_line;
  return nlohmann::json::parse(ordered.dump());
}

PreviewCoordinator::PreviewCoordinator(PreviewControllerPort& controller, runtime::Executor& main)
    : controller_(controller), main_(main) {}

PreviewCoordinator::~PreviewCoordinator() { *alive_ = false; }

// Stores the surface's address without owning it. The reload callback queues the last content
// before it starts the load, so that the finished load finds something to send.
void PreviewCoordinator::attach(PreviewSurface& surface) {
  surface_ = &surface;
  std::weak_ptr<bool> alive = alive_;
  controller_.set_reload_page([this, alive] {
    if (alive.expired() || !surface_) return;
    reshow_last();
    surface_->load_page();
  });
}

void PreviewCoordinator::show(const std::string& html, const std::optional<std::string>& base,
                              const std::vector<core_api::BlockChange>& changes,
                              const std::optional<UnreadRanges>& unread) {
  // Content equal to what was last sent is ignored altogether, including any new changes or unread
  // ranges that come with it.
  if (shown_ && shown_->first == html && shown_->second == base) return;
  // The document check runs on a later turn, as its own piece of main-executor work.
  std::weak_ptr<bool> alive = alive_;
  // Read now rather than inside the task, so the later check concerns the document that this
  // content belongs to.
  const auto path = controller_.document_path();
  main_.post([this, alive, path] {
    if (alive.expired()) return;
    switch (controller_.content_arrived(path)) {
      case page_bridge::PreviewRecovery::none:
        return;
      case page_bridge::PreviewRecovery::restart_page:
        if (surface_) surface_->load_page();
        return;
      case page_bridge::PreviewRecovery::enable_diagrams:
        if (surface_)
          page_bridge::send(page_bridge::PageCall(page_bridge::PageMethod::set_diagrams_enabled,
                                                  {{"value", page_bridge::PageValue(true)}}),
                            &surface_->page());
        return;
    }
  });
  Pending next{html, base, changes_json(changes), std::nullopt};
  // Unread ranges are attached until one set has been sent. The flag is set in flush(), so content
  // replaced before sending does not use it up.
  if (!unread_sent_ && unread) next.unread = unread;
  // Replaces anything still waiting: while the page loads, only the latest content is kept.
  pending_ = std::move(next);
  if (controller_.page_loaded()) flush();
}

void PreviewCoordinator::flush() {
  if (!pending_ || !surface_) return;
  Pending p = std::move(*pending_);
  pending_.reset();
  // Recorded at sending, not when the page answers, so an identical show() in between does not
  // send the same content twice.
  shown_ = std::make_pair(p.html, p.base);
  const bool with_unread = p.unread.has_value();
  if (with_unread) unread_sent_ = true;
  const nlohmann::json base = p.base ? nlohmann::json(*p.base) : nlohmann::json(nullptr);
  const nlohmann::json unread =
      with_unread ? changes_json(p.unread->changes) : nlohmann::json(nullptr);
  const double since = with_unread ? p.unread->since : 0;
  std::weak_ptr<bool> alive = alive_;
  const page_bridge::PageCall call(page_bridge::PageMethod::apply,
                                   {{"html", page_bridge::PageValue(p.html)},
                                    {"base", base},
                                    {"changes", p.changes},
                                    {"unread", unread}});
  page_bridge::send(
      call, surface_->page(), [this, alive, with_unread, since](page_bridge::PageResult result) {
        if (alive.expired()) return;
        if (!result) {
          runtime::log::preview.error("preview update failed: {}", result.error().message);
          return;
        }
        controller_.did_apply();
        // The page's count matters only if this call carried unread ranges; other updates leave
        // the controller's summary as it was.
        if (!with_unread || !*result) return;
        const page_bridge::PageValue& value = **result;
        if (!value.is_object() || !value.contains("unread") || !value["unread"].is_number()) return;
        const double count = value["unread"].get<double>();
        // Written as a negation so that NaN also clears the summary. A count of 0.5 clears it, and
        // 2.7 is cut to 2.
        if (!(count >= 1)) {
          controller_.set_unread(std::nullopt);
          return;
        }
        PageUnreadSummary summary;
        // The cap keeps the conversion inside int64 range.
        summary.count = count > 9.0e18 ? std::int64_t{9'000'000'000'000'000'000}
                                       : static_cast<std::int64_t>(count);
        summary.since = since;
        summary.commits = controller_.unread_commits();
        controller_.set_unread(summary);
      });
}

// Prepares for a fresh load. Marking the page as not loaded makes show() queue instead of send,
// and resetting shown_ lets the same content through again. The changes are left empty, so the
// reloaded page gets the text without marking old edits as new. If nothing was shown, waiting
// content stays queued.
void PreviewCoordinator::reshow_last() {
  controller_.set_page_loaded(false);
  if (shown_)
    pending_ = Pending{shown_->first, shown_->second, nlohmann::json::array(), std::nullopt};
  shown_.reset();
}

// The controller learns of the load first, then the page gets its active state, and the content
// follows last.
void PreviewCoordinator::after_load(bool active) {
  controller_.page_did_load();
  send_active(active);
  flush();
}

// Without a known active state, a page that finished loading counts as active, whereas an adopted
// one below counts as inactive.
void PreviewCoordinator::did_finish() { after_load(active_state().value_or(true)); }

void PreviewCoordinator::adopted() { after_load(active_state().value_or(false)); }

void PreviewCoordinator::set_active(bool active) { send_active(active); }

void PreviewCoordinator::send_active(bool active) {
  if (surface_)
    page_bridge::send(page_bridge::PageCall(page_bridge::PageMethod::set_active,
                                            {{"value", page_bridge::PageValue(active)}}),
                      &surface_->page());
  // Activation also brings this preview to the front in the controller, even when no surface is
  // attached; deactivation has no counterpart here.
  if (active) controller_.become_front();
}

// Besides returning the decision, this opens an external link itself if a handler is set, so a
// caller must not open it again.
page_bridge::LinkDecision PreviewCoordinator::decide_navigation(
    const std::optional<std::string>& target, page_bridge::Activation activation) {
  const auto current = surface_ ? surface_->current_url() : std::nullopt;
  page_bridge::LinkDecision d = page_bridge::link_policy::decision(target, current, activation);
  if (d.kind == page_bridge::LinkDecision::Kind::open_externally && open_externally)
    open_externally(d.url);
  return d;
}

page_bridge::LinkDecision PreviewCoordinator::new_window_requested(
    const std::optional<std::string>& target, page_bridge::Activation activation) {
  // Windows requested by anything but a link click, such as a script, are denied before the link
  // policy is consulted, so they cannot open an external address.
  if (activation != page_bridge::Activation::link_click) {
    runtime::log::preview.notice("Ignored a new-window request that was not a link click");
    return page_bridge::LinkDecision::deny();
  }
  return decide_navigation(target, activation);
}

void PreviewCoordinator::content_process_terminated() {
  // Comes before the controller's verdict, so the content is already queued if a reload follows.
  // With stop, no load is started here and the content stays in pending_.
  reshow_last();
  // The controller gets the time of the crash along with the notice and answers with the action to
  // take.
  const CrashAction action = controller_.content_process_ended(main_.clock().now());
  runtime::log::preview.error("preview content process ended: {}", action_name(action));
  if (action != CrashAction::stop && surface_) surface_->load_page();
}

// Returns false for a message that cannot be accepted, and the controller then hears nothing of
// it.
bool PreviewCoordinator::receive_message(const std::string& json) {
  // Only the bridge calls this, and it runs only in top frames of the scheme's pages.
  const page_bridge::FrameFacts frame{true, std::string(page_bridge::page_limits::kScheme)};
  auto message = page_bridge::receive_page_message(json, frame);
  if (!message) return false;
  controller_.receive(*message);
  return true;
}

}  // namespace quarnel::app::webkit
