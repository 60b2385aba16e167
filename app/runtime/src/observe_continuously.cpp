#include "quarnel/app/observe_continuously.hpp"

#include "quarnel/app/observable.hpp"

namespace quarnel::app::runtime {

void observe_continuously(Executor& main, std::function<bool()> condition,
                          std::function<void()> read, std::function<void()> on_change) {
  if (!condition()) return;
  auto rearm = [&main, condition, read, on_change] {
    // The change handler only queues the pass; the pass itself runs on the main executor.
    main.post([&main, condition, read, on_change] {
      if (!condition()) return;
      observe_continuously(main, condition, read, on_change);
      on_change();
    });
  };
  track_reads(read, rearm);
}

}  // namespace quarnel::app::runtime
