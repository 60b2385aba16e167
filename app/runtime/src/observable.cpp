#include "quarnel/app/observable.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace quarnel::app::runtime {
namespace {

thread_local std::vector<const Trackable*>* recorder = nullptr;

struct Tracking {
  std::vector<Subscription> subscriptions;
  std::function<void()> on_first_change;
  bool fired = false;
};

}  // namespace

void Trackable::record_read() const {
  if (recorder && std::find(recorder->begin(), recorder->end(), this) == recorder->end())
    recorder->push_back(this);
}

void track_reads(const std::function<void()>& read, std::function<void()> on_first_change) {
  std::vector<const Trackable*> seen;
  auto* outer = std::exchange(recorder, &seen);
  read();
  recorder = outer;
  if (seen.empty()) return;

  // The slots own the tracking; it dies with its first change or with the last object read.
  auto tracking = std::make_shared<Tracking>();
  tracking->on_first_change = std::move(on_first_change);
  for (const Trackable* t : seen) {
    tracking->subscriptions.push_back(t->on_change([tracking] {
      if (tracking->fired) return;
      tracking->fired = true;
      auto f = std::move(tracking->on_first_change);
      auto subscriptions = std::move(tracking->subscriptions);  // ends them all at once
      subscriptions.clear();
      f();
    }));
  }
}

}  // namespace quarnel::app::runtime
