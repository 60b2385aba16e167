/*
 * Stands in for the web view in tests: it records page calls and answers them from on_call, else
 * from the replies table, else with a default PageReply. With hold_replies set, answers queue in
 * held_ until finish_calls() runs them, so a test decides when callbacks arrive.
 */
#include "quarnel/app/fake_page.hpp"

#include <algorithm>

namespace quarnel::app::page_bridge {

void FakePage::run(const PageCall& call, std::function<void(PageResult)> done) {
  calls_.push_back(call);
  PageResult result = PageReply{};
  if (on_call)
    result = on_call(call);
  else if (auto it = replies.find(call.method()); it != replies.end())
    result = it->second;
  if (!done) return;
  // The result is settled before this point, so changing replies later does not alter an answer
  // already held.
  if (hold_replies)
    held_.push_back([done = std::move(done), result = std::move(result)] { done(result); });
  else
    done(std::move(result));
}

std::size_t FakePage::finish_calls() {
  std::size_t n = 0;
  while (!held_.empty()) {
    // Moved out first because a callback may call run() and append to held_ during the loop. The
    // outer loop then picks up the newcomers: two held answers, one of which triggers another held
    // call, return 3.
    auto batch = std::move(held_);
    held_.clear();
    for (auto& f : batch) {
      f();
      ++n;
    }
  }
  return n;
}

std::vector<std::string> FakePage::methods() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const auto& c : calls_) names.emplace_back(name(c.method()));
  return names;
}

std::vector<PageCall> FakePage::calls_of(PageMethod m) const {
  std::vector<PageCall> out;
  for (const auto& c : calls_)
    if (c.method() == m) out.push_back(c);
  return out;
}

std::size_t FakePage::count(PageMethod m) const {
  return static_cast<std::size_t>(std::count_if(
      calls_.begin(), calls_.end(), [m](const PageCall& c) { return c.method() == m; }));
}

runtime::Subscription FakePage::observe_appearance(std::function<void(bool dark)> f) {
  appearance_ = std::move(f);
  appearance_(dark);
  // The lambda captures this, so the page must outlive the subscription.
  return runtime::Subscription([this] { appearance_ = nullptr; });
}

void FakePage::set_dark(bool value) {
  dark = value;
  if (appearance_) appearance_(value);
}

void FakePage::snapshot(std::optional<PageRect> rect,
                        std::function<void(std::optional<Snapshot>)> done) {
  snapshots.push_back(rect);
  if (done) done(snapshot_answer);
}

bool FakePage::deliver(std::string_view json_text, const FrameFacts& frame) {
  auto message = receive_page_message(json_text, frame);
  if (!message) return false;
  // A message that decodes counts as delivered even with no on_message handler set.
  if (on_message) on_message(*message);
  return true;
}

}  // namespace quarnel::app::page_bridge
