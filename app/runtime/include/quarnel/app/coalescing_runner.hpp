#pragma once
// Runs one piece of asynchronous work at a time and folds every request made while it runs
// into exactly one further run. Bound to the main executor; no lock is needed because the
// flags are tested and set there without a pause in between.

#include <functional>
#include <memory>

namespace quarnel::app::runtime {

class CoalescingRunner {
 public:
  // The work calls `done` once when it has finished, on the main executor (at once or later).
  using Work = std::function<void(std::function<void()> done)>;

  CoalescingRunner() : state_(std::make_shared<State>()) {}

  // Starts `work` unless a run is in progress; then it only marks that one more run is
  // wanted, and that run repeats the work of the call that started the current run.
  void run(Work work);

  bool is_running() const { return state_->running; }

 private:
  struct State {
    bool running = false;
    bool again = false;
  };
  static void start(std::shared_ptr<State> state, std::shared_ptr<Work> work);
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::app::runtime
