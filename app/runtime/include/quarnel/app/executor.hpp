#pragma once
// Where work runs. The main executor is the app's main actor: models live on it, and every
// timer, debounce and settle goes through it, so a test can swap in virtual time.

#include <functional>
#include <memory>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/registration.hpp"

struct _GMainContext;

namespace quarnel::app::runtime {

using Job = std::function<void()>;

class Executor {
 public:
  virtual ~Executor() = default;

  // Runs `job` later on this executor, in posting order; callable from any thread.
  virtual void post(Job job) = 0;

  // Runs `job` once `delay` has passed on clock(); releasing the handle first cancels it.
  // Call on the executor's own thread.
  [[nodiscard]] virtual Registration schedule_after(Duration delay, Job job) = 0;

  // Calls `on_ready` on this executor whenever `fd` is readable, until released.
  [[nodiscard]] virtual Registration watch_readable(int fd, Job on_ready) = 0;

  virtual const Clock& clock() const = 0;
};

// The GLib main context of the main thread (or any context given), on the continuous clock.
// Timers use GLib's own monotonic time; the clock is what models read as "now".
class MainLoopExecutor final : public Executor {
 public:
  explicit MainLoopExecutor(_GMainContext* context = nullptr);
  ~MainLoopExecutor() override;
  MainLoopExecutor(const MainLoopExecutor&) = delete;
  MainLoopExecutor& operator=(const MainLoopExecutor&) = delete;

  void post(Job job) override;
  [[nodiscard]] Registration schedule_after(Duration delay, Job job) override;
  [[nodiscard]] Registration watch_readable(int fd, Job on_ready) override;
  const Clock& clock() const override { return ContinuousClock::shared(); }

  // Iterates the context until `done` answers true or `timeout` passes in real time;
  // answers `done()`. For tools and tests that drive the loop themselves.
  bool run_until(const std::function<bool()>& done, Duration timeout);

 private:
  _GMainContext* context_;
};

}  // namespace quarnel::app::runtime
