/*
 * Carries a reader from one document to a neighbouring one. The decision is made asynchronously
 * and ends in one of three ways: nothing to open, a move, or a step parked until access to a
 * folder is granted. A move leaves a pending entry that the newly opened document collects, while
 * a parked step is run again from the start after the grant. Pending entries expire with time,
 * parked ones with their preview.
 */
#include "quarnel/app/document_steps.hpp"

#include "quarnel/app/document_registry.hpp"
#include "quarnel/app/folder_window_model.hpp"

namespace quarnel::app::model {

DocumentSteps::DocumentSteps(Services services) : s_(std::move(services)) {}

DocumentSteps::~DocumentSteps() { *alive_ = false; }

void DocumentSteps::step(From from, std::int64_t count, std::optional<files::Url> document,
                         std::function<void(StepResult)> done) {
  if (!from.controller) return;
  StepRequest request;
  request.count = count;
  request.document = document;
  request.document_path = from.document_path;
  request.current_section = from.current_section;
  request.app_support = s_.app_support;
  request.is_in_mirror = s_.is_in_mirror;
  // Without an explicit document the step starts from the path shown, and the covering folder is
  // looked up on behalf of that file.
  std::optional<files::Url> start = document;
  if (!start && from.document_path) start = files::Url::file(*from.document_path);
  if (s_.covering_folder && start)
    request.covering_folder = [cover = s_.covering_folder, start = *start](
                                  const files::Url& folder) { return cover(folder, start); };
  request.neighbour = s_.neighbour;
  // Held weakly while the core is asked: a window closed meanwhile gets nothing opened for it.
  std::weak_ptr<DocumentPreview> weak = from.controller;
  std::weak_ptr<bool> alive = alive_;
  auto navigator = from.navigator.lock();
  // The strong reference must go before the callback captures the rest, or it would keep the
  // preview alive and defeat the weak one.
  from.controller.reset();
  decide_step(navigator, request,
              [this, alive, weak, from = std::move(from), count,
               done = std::move(done)](StepDecision decision) mutable {
                auto controller = weak.lock();
                // Here the callback is not run either, so a caller cannot count on hearing back
                // once the preview or this object is gone.
                if (alive.expired() || !controller) return;
                switch (decision.kind) {
                  case StepDecision::Kind::done:
                    forget(controller.get());
                    break;
                  case StepDecision::Kind::needs_access:
                    park(controller, count, decision.url);
                    decision.result = StepResult::of(StepResult::Kind::needs_access);
                    break;
                  case StepDecision::Kind::move:
                    // A successful step makes an earlier parked one for the same preview obsolete.
                    forget(controller.get());
                    from.controller = controller;
                    move(from, decision.url, decision.back);
                    // Reported also when the target was already open and its window merely came
                    // forward.
                    decision.result = StepResult::of(StepResult::Kind::moved);
                    break;
                }
                if (done) done(decision.result);
              });
}

void DocumentSteps::move(const From& from, const files::Url& target,
                         files::DocumentPlace way_back) {
  // Open elsewhere already: that window comes forward and this one stays.
  if (auto shown = s_.registry.controller_for(target)) {
    if (s_.bring_to_front) s_.bring_to_front(*shown);
    return;
  }
  drop_expired();
  if (way_back.replaces) s_.registry.remember_replaced(way_back.url, from.origin);
  // Recorded before the document is asked to open, because opening may collect the entry at once.
  // A second step to the same target replaces the first.
  pending_.insert_or_assign(DocumentRegistry::key(target),
                            Pending{std::move(way_back), from.window, s_.now()});
  if (s_.open_document) s_.open_document(target);
}

// Removes the entry as it hands it out, so opening the same document again later does not inherit
// the old way back.
std::optional<DocumentSteps::Pending> DocumentSteps::take_pending(const files::Url& document) {
  drop_expired();
  auto it = pending_.find(DocumentRegistry::key(document));
  if (it == pending_.end()) return std::nullopt;
  Pending pending = std::move(it->second);
  pending_.erase(it);
  return pending;
}

// A document that never opened leaves its entry behind. Without this, a much later opening by
// other means would be taken for the end of that step.
void DocumentSteps::drop_expired() {
  const auto now = s_.now();
  std::erase_if(pending_,
                [&](const auto& entry) { return now - entry.second.since > kPendingLife; });
}

void DocumentSteps::prune() {
  const auto before = waiting_.size();
  std::erase_if(waiting_, [](const auto& entry) { return entry.second.controller.expired(); });
  // The counter tells observers that the set changed, and its value means nothing else. Peeking
  // avoids subscribing the code that bumps it.
  if (waiting_.size() != before) waiting_changed_.set(waiting_changed_.peek() + 1);
}

void DocumentSteps::park(const std::shared_ptr<DocumentPreview>& controller, std::int64_t count,
                         files::Url document) {
  prune();
  // One step per preview: parking again replaces the earlier one.
  waiting_.insert_or_assign(controller.get(), Waiting{controller, count, std::move(document)});
  waiting_changed_.set(waiting_changed_.peek() + 1);
}

// The pointer serves as a map key and is not dereferenced. Observers are told only if something
// was removed.
void DocumentSteps::forget(const DocumentPreview* controller) {
  if (waiting_.erase(controller)) waiting_changed_.set(waiting_changed_.peek() + 1);
}

std::optional<std::int64_t> DocumentSteps::waiting_step(const DocumentPreview& controller) const {
  auto it = waiting_.find(&controller);
  if (it == waiting_.end()) return std::nullopt;
  // An address reused by a later preview is not the parked one.
  auto held = it->second.controller.lock();
  if (held.get() != &controller) return std::nullopt;
  return it->second.step;
}

std::optional<files::Url> DocumentSteps::waiting_document(const DocumentPreview& controller) const {
  if (!waiting_step(controller)) return std::nullopt;
  // The lookup cannot throw, since waiting_step has just found this entry.
  return waiting_.at(&controller).document;
}

void DocumentSteps::access_granted(From from, std::function<void(StepResult)> done) {
  if (!from.controller) return;
  auto it = waiting_.find(from.controller.get());
  if (it == waiting_.end()) return;
  // Taken out before the step runs again, since that step may park a new entry under the same key
  // if access is still lacking.
  Waiting entry = std::move(it->second);
  waiting_.erase(it);
  waiting_changed_.set(waiting_changed_.peek() + 1);
  // Guards against an entry left by an earlier preview at the same address. It has been removed by
  // now, and no step is run for it.
  if (entry.controller.lock() != from.controller) return;
  step(std::move(from), entry.step, std::move(entry.document), std::move(done));
}

void DocumentSteps::cancel(const DocumentPreview& controller) {
  forget(&controller);
  prune();
}

}  // namespace quarnel::app::model
