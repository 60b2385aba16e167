#include "studio_restoration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::studio {
namespace {

using shell::restoration::SavedWindow;

SavedWindow document(const std::string& path) {
  return {SavedWindow::Kind::document, {path}, 0, 800, 600, false};
}

// Waits in real time for the pool's write to land.
bool file_shows(const std::filesystem::path& file, std::size_t windows) {
  for (int i = 0; i < 500; ++i) {
    if (shell::restoration::load(file).windows.size() == windows) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(StudioRestoration, ChangesAreWrittenOnceASecondAfterTheFirstAndAtQuitOnly) {
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  const auto file = scratch / "state/windows.json";
  std::vector<SavedWindow> now = {document("/a.md")};
  int snapshots = 0;
  StudioRestoration restoration(main, pool, file, [&] {
    ++snapshots;
    return now;
  });

  // A burst of changes: one read of the windows, a second after the first change.
  for (int i = 0; i < 5; ++i) restoration.changed();
  main.advance_seconds(0.9);
  EXPECT_EQ(snapshots, 0);
  main.advance_seconds(0.2);
  EXPECT_EQ(snapshots, 1);
  EXPECT_TRUE(file_shows(file, 1));

  // At quit the windows as they are then, at once; after it nothing more is written.
  now.push_back(document("/b.md"));
  restoration.changed();
  restoration.quit();
  EXPECT_EQ(shell::restoration::load(file).windows.size(), 2u);
  now.clear();
  restoration.changed();
  main.advance_seconds(5);
  main.run_until_idle();
  EXPECT_EQ(snapshots, 2);
  EXPECT_EQ(shell::restoration::load(file).windows.size(), 2u);
}

}  // namespace
}  // namespace quarnel::app::studio
