#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::runtime {
namespace {

struct Held {
  Job job;
};

gboolean run_once(gpointer data) {
  static_cast<Held*>(data)->job();
  return G_SOURCE_REMOVE;
}

gboolean run_fd(gint, GIOCondition, gpointer data) {
  static_cast<Held*>(data)->job();
  return G_SOURCE_CONTINUE;
}

void drop(gpointer data) { delete static_cast<Held*>(data); }

struct HeldTimer {
  Job job;
  int fd;
};

gboolean run_timer(gint fd, GIOCondition, gpointer data) {
  std::uint64_t expirations = 0;
  if (::read(fd, &expirations, sizeof expirations) != sizeof expirations)
    return G_SOURCE_CONTINUE;  // spurious
  static_cast<HeldTimer*>(data)->job();
  return G_SOURCE_REMOVE;
}

void drop_timer(gpointer data) {
  auto* held = static_cast<HeldTimer*>(data);
  ::close(held->fd);
  delete held;
}

// Destroying the source from the handle drops the job; g_source_destroy is thread-safe.
Registration handle_of(GSource* source) {
  return Registration([source] {
    g_source_destroy(source);
    g_source_unref(source);
  });
}

}  // namespace

MainLoopExecutor::MainLoopExecutor(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

MainLoopExecutor::~MainLoopExecutor() { g_main_context_unref(context_); }

void MainLoopExecutor::post(Job job) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new Held{std::move(job)}, drop);
  g_source_attach(source, context_);
  g_source_unref(source);
}

Registration MainLoopExecutor::schedule_after(Duration delay, Job job) {
  // GLib's timeouts run on a clock that stops while the machine sleeps. Waits of a second
  // or more (renewals, safety nets, start-up timers) use a CLOCK_BOOTTIME timer instead,
  // so they end on time after a suspend; shorter debounces do not care.
  if (delay >= std::chrono::seconds(1)) {
    int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(delay);
      itimerspec spec{};
      spec.it_value.tv_sec = static_cast<time_t>(secs.count());
      spec.it_value.tv_nsec = static_cast<long>((delay - secs).count());
      if (::timerfd_settime(fd, 0, &spec, nullptr) == 0) {
        GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
        g_source_set_callback(source, G_SOURCE_FUNC(run_timer), new HeldTimer{std::move(job), fd},
                              drop_timer);
        g_source_attach(source, context_);
        return handle_of(source);
      }
      ::close(fd);
    }
  }
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  if (ms < 0) ms = 0;
  GSource* source = g_timeout_source_new(static_cast<guint>(std::min<long long>(ms, G_MAXUINT)));
  auto* held = new Held{};
  // The handle still owns a reference after firing; a fired timer's release is harmless.
  held->job = std::move(job);
  g_source_set_callback(source, run_once, held, drop);
  g_source_attach(source, context_);
  return handle_of(source);
}

Registration MainLoopExecutor::watch_readable(int fd, Job on_ready) {
  GSource* source =
      g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(source, G_SOURCE_FUNC(run_fd), new Held{std::move(on_ready)}, drop);
  g_source_attach(source, context_);
  return handle_of(source);
}

bool MainLoopExecutor::run_until(const std::function<bool()>& done, Duration timeout) {
  const auto end = ContinuousClock::shared().now() + timeout;
  while (!done()) {
    if (ContinuousClock::shared().now() >= end) return done();
    // Never block for long so the deadline is honoured even on a quiet context.
    if (!g_main_context_iteration(context_, FALSE)) g_usleep(1000);
  }
  return true;
}

}  // namespace quarnel::app::runtime
