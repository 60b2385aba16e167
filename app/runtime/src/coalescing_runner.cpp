#include "quarnel/app/coalescing_runner.hpp"

namespace quarnel::app::runtime {

void CoalescingRunner::run(Work work) {
  if (state_->running) {
    state_->again = true;
    return;
  }
  state_->running = true;
  start(state_, std::make_shared<Work>(std::move(work)));
}

void CoalescingRunner::start(std::shared_ptr<State> state, std::shared_ptr<Work> work) {
  // A loop, not recursion: work that finishes at once must not grow the stack per run.
  for (;;) {
    state->again = false;
    auto finished_now = std::make_shared<bool>(false);
    auto in_call = std::make_shared<bool>(true);
    (*work)([state, work, finished_now, in_call] {
      if (*finished_now) return;  // done called twice
      *finished_now = true;
      if (*in_call) return;  // the loop below goes on
      if (state->again) {
        start(state, work);
      } else {
        state->running = false;
      }
    });
    *in_call = false;
    if (!*finished_now) return;  // finishes later; its done continues the cycle
    if (!state->again) {
      state->running = false;
      return;
    }
  }
}

}  // namespace quarnel::app::runtime
