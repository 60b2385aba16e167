#pragma once
// The last run's windows on the desktop: read once at launch, and the windows of this run
// written back a second after each change and at quit, so that a crash keeps what was
// written last. The windows are read on the main executor; a write after a change runs on
// the pool (it waits for the disk), the one at quit before the process ends, and a write
// never replaces a newer one.

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/window_restoration.hpp"

namespace quarnel::app::studio {

class StudioRestoration {
 public:
  using Windows = std::vector<shell::restoration::SavedWindow>;
  static constexpr double kWriteAfterSeconds = 1.0;

  StudioRestoration(runtime::Executor& main, runtime::BackgroundPool& pool,
                    std::filesystem::path file, std::function<Windows()> snapshot);

  // The windows of the last run whose documents and folders are still there, most recent
  // first; what was skipped or set aside is logged once, without its paths.
  Windows last_run(const std::function<bool(const std::string& path, bool folder)>& exists,
                   const std::function<std::string(const std::string& coded)>& folder_of);
  // A window came or went, changed its size or tabs, or shows another document.
  void changed();
  // Written now; nothing is written after, while the windows close with the process.
  void quit();

 private:
  struct Written;
  static void write(Written& written, const std::filesystem::path& file, const Windows& windows,
                    std::uint64_t sequence);

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  std::shared_ptr<Written> written_;
  std::uint64_t sequence_ = 0;
  std::filesystem::path file_;
  std::function<Windows()> snapshot_;
  runtime::Registration pending_;
  bool scheduled_ = false;
  bool stopped_ = false;
};

}  // namespace quarnel::app::studio
