/*
 * Carries out one named action on the document in front and answers through a ReplyOnce, whose
 * copies share a single slot for the send function. perform_front_action first needs a controller
 * that has a behaviour, then brings the window forward for actions other than what-changed and
 * mark-as-read, and then picks a branch by name. The branches reply before returning, except
 * compare-again, which hands copies of the reply to a timer and a callback.
 */
#include "quarnel/app/front_intents.hpp"

#include <cmath>
#include <string_view>
#include <utility>

namespace quarnel::app::intents {

ReplyOnce::ReplyOnce(std::function<void(std::string)> send) : state_(std::make_shared<State>()) {
  state_->send = std::move(send);
}

void ReplyOnce::operator()(std::string reply) const {
  // The slot is emptied before the call, so a second reply from this or another copy, even one
  // made while send is running, does nothing.
  if (auto send = std::exchange(state_->send, nullptr)) send(std::move(reply));
}

ReplyOnce::State::~State() {
  // Runs when the last copy goes: if no copy has replied, the caller still gets one answer, an
  // empty string.
  if (auto s = std::exchange(send, nullptr)) s(std::string());
}

std::optional<FrontDocument> front_document(std::function<void()> bring_forward) {
  auto controller = model::PreviewController::front();
  if (!controller || !model::PreviewBehaviour::of(*controller)) return std::nullopt;
  return FrontDocument{std::move(controller), std::move(bring_forward)};
}

std::optional<core_api::OutlineEntry> heading(const std::string& name,
                                              const std::vector<core_api::OutlineEntry>& outline,
                                              core_api::CoreApi& core) {
  std::vector<std::string> titles;
  titles.reserve(outline.size());
  for (const auto& entry : outline) titles.push_back(entry.text);
  const auto ranked = core.rank_headings(titles, name);
  // ranked holds positions in titles, which was filled in outline order, so the first one indexes
  // outline directly once it is known to be in range.
  if (ranked.empty() || ranked.front() >= outline.size()) return std::nullopt;
  return outline[ranked.front()];
}

std::string compare_reply(bool was_comparing, const model::PreviewController& controller) {
  if (controller.comparison) return controller.spoken_change_summary();
  if (was_comparing) return "Not comparing.";
  return "Nothing to compare with yet.";
}

std::string zoom_reply(double zoom) {
  // Rounds because 1.15 * 100 comes out just under 115 in a double, and a plain cast would give
  // 114%.
  return std::to_string(static_cast<long long>(std::llround(zoom * 100))) + "%";
}

void perform_front_action(const Invocation& invocation, const std::optional<FrontDocument>& front,
                          core_api::CoreApi& core, runtime::Executor& main, ReplyOnce reply) {
  const std::string_view name = invocation.action->name;
  model::PreviewBehaviour* behaviour =
      front ? model::PreviewBehaviour::of(*front->controller) : nullptr;
  if (!behaviour) {
    reply(std::string(kOpenDocumentFirst));
    return;
  }
  model::PreviewController& c = *front->controller;
  // The actions a reader watches happen bring the window forward; the ones that only
  // answer leave the desktop as it is.
  if (name != "what-changed" && name != "mark-as-read" && front->bring_forward)
    front->bring_forward();

  if (name == "what-changed") {
    reply(c.spoken_change_summary());
  } else if (name == "go-to-section") {
    if (auto found = heading(invocation.argument, c.outline(), core)) {
      behaviour->jump_to(found->id, true);
      reply(found->text);
    } else {
      reply("There's no section like “" + invocation.argument + "” here.");
    }
  } else if (name == "next-change" || name == "previous-change") {
    behaviour->step_change(name == "next-change" ? 1 : -1, 1, false);
    reply("");
  } else if (name == "compare-again") {
    // Read before toggle_compare can change it: compare_reply needs the earlier state to tell a
    // comparison that was stopped from one that never began.
    const bool was_comparing = behaviour->comparison.peek().has_value();
    // The weak pointer keeps a waiting answer from holding a closed document alive; if the
    // document has gone, the reply is empty.
    std::weak_ptr<model::PreviewController> weak = front->controller;
    auto answer = [weak, was_comparing, reply] {
      if (auto live = weak.lock())
        reply(compare_reply(was_comparing, *live));
      else
        reply("");
    };
    // A comparison whose rendering never reports still gets an answer; the first one wins.
    auto timer = std::make_shared<runtime::Registration>(main.schedule_after(kCompareWait, answer));
    behaviour->toggle_compare([answer, timer] {
      timer->reset();
      answer();
    });
  } else if (name == "change-text-size") {
    if (invocation.argument == "smaller") {
      if (c.can_zoom_out()) c.zoom_out();
    } else if (invocation.argument == "actual") {
      c.reset_zoom();
    } else if (c.can_zoom_in()) {
      c.zoom_in();
    }
    // At a zoom limit nothing changes, yet the reply still gives the current size.
    reply(zoom_reply(c.zoom.peek()));
  } else if (name == "find") {
    behaviour->show_find(invocation.argument, {});
    reply("");
  } else if (name == "mark-as-read") {
    reply(behaviour->mark_as_read() ? "Marked as read." : "Nothing new to mark as read.");
  } else {
    reply(std::string(name) + " can't be run in this version of Quarnel Studio.");
  }
}

}  // namespace quarnel::app::intents
