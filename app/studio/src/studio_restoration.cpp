/*
 * Reads the last run's windows and saves this run's, numbering each write so that an older state
 * can't land on top of a newer one. Changes are gathered by a timer on the main executor and
 * written on the pool, while quitting writes directly on the calling thread.
 */
#include "studio_restoration.hpp"

#include <mutex>

#include "quarnel/app/log.hpp"

namespace quarnel::app::studio {

namespace {
constexpr runtime::log::Category kLog{"shell"};
}  // namespace

// Held through a shared pointer by the queued writes too, so a write still on the pool has its
// mutex even after the StudioRestoration is gone.
struct StudioRestoration::Written {
  std::mutex mutex;
  std::uint64_t sequence = 0;  // of the last state written
};

StudioRestoration::StudioRestoration(runtime::Executor& main, runtime::BackgroundPool& pool,
                                     std::filesystem::path file, std::function<Windows()> snapshot)
    : main_(main),
      pool_(pool),
      written_(std::make_shared<Written>()),
      file_(std::move(file)),
      snapshot_(std::move(snapshot)) {}

StudioRestoration::Windows StudioRestoration::last_run(
    const std::function<bool(const std::string& path, bool folder)>& exists,
    const std::function<std::string(const std::string& coded)>& folder_of) {
  namespace r = shell::restoration;
  r::Loaded loaded = r::load(file_);
  if (!loaded.set_aside.empty())
    kLog.notice("The last run's windows were set aside as {}: {}", r::kSetAsideName,
                loaded.set_aside);
  const std::size_t skipped = r::keep_existing(loaded.windows, exists, folder_of);
  if (skipped + loaded.dropped > 0)
    kLog.notice("Left out {} of the last run's windows and tabs: gone, or not readable",
                skipped + loaded.dropped);
  return std::move(loaded.windows);
}

void StudioRestoration::changed() {
  if (stopped_ || scheduled_) return;
  // A window dragged to a new size changes many times a second; one write covers them.
  scheduled_ = true;
  // The snapshot is taken and numbered when the timer fires, not at the first change. Ten changes
  // within the second therefore give one write, holding the state after the last of them.
  pending_ = main_.schedule_after(runtime::seconds(kWriteAfterSeconds), [this] {
    scheduled_ = false;
    if (stopped_ || !snapshot_) return;
    pool_.post(runtime::Priority::utility,
               [written = written_, file = file_, windows = snapshot_(), sequence = ++sequence_] {
                 write(*written, file, windows, sequence);
               });
  });
}

void StudioRestoration::quit() {
  if (stopped_) return;
  stopped_ = true;
  pending_ = {};
  // Here and now: a write still running on the pool is waited for, and an older one queued
  // there gives way to this.
  if (snapshot_) write(*written_, file_, snapshot_(), ++sequence_);
}

void StudioRestoration::write(Written& written, const std::filesystem::path& file,
                              const Windows& windows, std::uint64_t sequence) {
  std::lock_guard lock(written.mutex);
  // If a change's write numbered 4 is still queued when quit writes number 5, then 4 finds 5
  // recorded and returns. The number is recorded before saving, so a failed save also turns older
  // ones away.
  if (sequence <= written.sequence) return;
  written.sequence = sequence;
  if (auto saved = shell::restoration::save(file, windows); !saved)
    kLog.notice("The windows were not saved for the next launch: {}", saved.error());
}

}  // namespace quarnel::app::studio
