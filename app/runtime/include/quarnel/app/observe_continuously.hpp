#pragma once
// Keeps an observation of observable properties armed while a condition holds, and runs an
// action after each change. The chain has no handle: it ends at the first change after the
// condition turns false, so owners pass closures that hold them weakly.

#include <functional>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::runtime {

// Call on `main`, which must outlive the chain. `on_change` starts whatever asynchronous
// work it wants; the observation is re-armed before it runs, so a change made meanwhile
// starts a further pass.
void observe_continuously(Executor& main, std::function<bool()> condition,
                          std::function<void()> read, std::function<void()> on_change);

}  // namespace quarnel::app::runtime
