#include "studio_restoration.hpp"

#include "quarnel/app/log.hpp"

namespace quarnel::app::studio {

namespace {
constexpr runtime::log::Category kLog{"shell"};
}  // namespace

StudioRestoration::StudioRestoration(runtime::Executor& main, std::filesystem::path file,
                                     std::function<Windows()> snapshot)
    : main_(main), file_(std::move(file)), snapshot_(std::move(snapshot)) {}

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
  pending_ = main_.schedule_after(runtime::seconds(kWriteAfterSeconds), [this] {
    scheduled_ = false;
    write();
  });
}

void StudioRestoration::quit() {
  if (stopped_) return;
  write();
  stopped_ = true;
  pending_ = {};
}

void StudioRestoration::write() {
  if (stopped_ || !snapshot_) return;
  if (auto saved = shell::restoration::save(file_, snapshot_()); !saved)
    kLog.notice("The windows were not saved for the next launch: {}", saved.error());
}

}  // namespace quarnel::app::studio
