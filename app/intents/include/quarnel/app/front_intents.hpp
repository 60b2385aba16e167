#pragma once
// The actions on the document a reader has in front: what changed, jumping to a section,
// stepping through changes, comparing, the text size, find and marking it read. Each
// answers with one short reply that the caller prints or shows.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/intent_actions.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"

namespace quarnel::app::intents {

// A reply sent once: later sends are dropped, and a reply never sent goes out empty when
// the last copy is let go, so a caller is never left waiting on a document that closed.
class ReplyOnce {
 public:
  explicit ReplyOnce(std::function<void(std::string)> send);
  void operator()(std::string reply) const;

 private:
  struct State {
    std::function<void(std::string)> send;
    ~State();
  };
  std::shared_ptr<State> state_;
};

// The document in front and how its window comes forward.
struct FrontDocument {
  std::shared_ptr<model::PreviewController> controller;
  std::function<void()> bring_forward;
};

// The controller whose window was last made active, while a behaviour acts on it.
std::optional<FrontDocument> front_document(std::function<void()> bring_forward);

// The heading the core ranks first for a section name; none when none matches.
std::optional<core_api::OutlineEntry> heading(const std::string& name,
                                              const std::vector<core_api::OutlineEntry>& outline,
                                              core_api::CoreApi& core);
std::string compare_reply(bool was_comparing, const model::PreviewController& controller);
// The zoom factor as a whole percentage, halves away from zero.
std::string zoom_reply(double zoom);

// How long "compare-again" waits for the comparison to be counted before it answers with
// what stands.
inline constexpr std::chrono::seconds kCompareWait{30};

// Runs an action whose table entry is `front` other than "open-document". Without a front
// document every one answers "Open a document in Quarnel Studio first." and changes nothing.
void perform_front_action(const Invocation& invocation, const std::optional<FrontDocument>& front,
                          core_api::CoreApi& core, runtime::Executor& main, ReplyOnce reply);

}  // namespace quarnel::app::intents
