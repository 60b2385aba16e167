#pragma once
// A page for tests: records every call, answers with scripted replies, delivers page
// messages through the same acceptance and decoding as the web view's bridge, and gives
// scripted PNG snapshots.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/page_message.hpp"
#include "quarnel/app/preview_page_view.hpp"

namespace quarnel::app::page_bridge {

class FakePage final : public PreviewPageView {
 public:
  void run(const PageCall& call, std::function<void(PageResult)> done) override;

  // Replies by method; a method without one answers undefined. `on_call` wins when set.
  std::map<PageMethod, PageResult> replies;
  std::function<PageResult(const PageCall&)> on_call;
  // When true, completions wait for finish_calls(), as a busy page would make them.
  bool hold_replies = false;
  std::size_t finish_calls();

  const std::vector<PageCall>& calls() const { return calls_; }
  // The method names of the calls, in order.
  std::vector<std::string> methods() const;
  // The calls of one method, in order.
  std::vector<PageCall> calls_of(PageMethod m) const;
  std::size_t count(PageMethod m) const;
  void clear_calls() { calls_.clear(); }

  // Receives what a delivered message decodes to.
  std::function<void(const PageMessage&)> on_message;
  // Posts a message body as JSON text from a frame; answers whether it was handed on.
  bool deliver(std::string_view json_text,
               const FrameFacts& frame = {true, std::string(page_limits::kScheme)});

  // The web view's side: zooms set, snapshots asked for (none: the whole view), reloads.
  void set_page_zoom(double zoom) override { zooms.push_back(zoom); }
  [[nodiscard]] runtime::Subscription observe_appearance(std::function<void(bool dark)> f) override;
  void snapshot(std::optional<PageRect> rect,
                std::function<void(std::optional<Snapshot>)> done) override;
  void load_index() override { ++index_loads; }
  // Tells the observer of the appearance, as a change of the desktop's style would.
  void set_dark(bool dark);

  std::vector<double> zooms;
  std::vector<std::optional<PageRect>> snapshots;
  // What a snapshot gives; none fails it.
  std::optional<Snapshot> snapshot_answer =
      Snapshot{std::string("\x89PNG\r\n\x1a\n", 8), {100, 50}};
  int index_loads = 0;
  bool dark = false;

 private:
  std::vector<PageCall> calls_;
  std::vector<std::function<void()>> held_;
  std::function<void(bool)> appearance_;
};

}  // namespace quarnel::app::page_bridge
