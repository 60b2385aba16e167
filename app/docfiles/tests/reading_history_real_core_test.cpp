// The reading-history store over the real core: a history grown past its budget is
// trimmed, oldest first, as the store opens, and the folder measures within the budget
// as `du -sb` counts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core_bindings.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/reading_history_store.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
namespace fs = std::filesystem;

namespace {

struct Home {
  fs::path root;
  Home() {
    root = fs::temp_directory_path() / ("qnv-history-real-" + std::to_string(getpid()));
    fs::create_directories(root);
    root = fs::canonical(root);
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Returns the number at the start of the du line; stoull stops at the tab before the path. If du
// prints nothing, stoull throws and the test fails.
std::uint64_t du_bytes(const fs::path& dir) {
  std::string out;
  if (FILE* p = ::popen(("du -sb '" + dir.string() + "'").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return std::stoull(out);
}

}  // namespace

TEST(ReadingHistoryRealCore, AHistoryPastItsBudgetIsTrimmedOldestFirstWhenTheStoreOpens) {
  if (!bindings::family_git) GTEST_SKIP() << "the Git family is off";
  Home home;
  core_bindings::RealCore core;
  const fs::path dir = home.root / "ReadingHistory";
  fs::create_directories(dir);
  {
    // The history lives only in this block, so this handle is released before the store opens the
    // same folder.
    auto history = core.open_reading_history(dir.string());
    ASSERT_TRUE(history && *history);
    // 21 records of 10 MiB make 210 MiB of text. The two size checks that follow stop the test if
    // that no longer exceeds the budget, as there would be nothing to trim.
    const std::string text(10u << 20, 'a');
    for (int i = 0; i < 21; ++i)
      ASSERT_TRUE((*history)->record("/docs/" + std::to_string(i) + ".md", text, {}, std::nullopt));
    ASSERT_GT(*(*history)->size(), ReadingHistoryStore::kMaxBytes);
  }
  ASSERT_GT(du_bytes(dir), ReadingHistoryStore::kMaxBytes);

  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  // The defaults file lies beside the history folder, not in it, so du doesn't count it.
  settings::DefaultsStore defaults{home.root / "defaults.json", main};
  ReadingHistoryStore store(core, dir, defaults, pool);
  ASSERT_TRUE(store.is_open());
  EXPECT_LE(store.size(), ReadingHistoryStore::kMaxBytes);
  EXPECT_LE(du_bytes(dir), ReadingHistoryStore::kMaxBytes);
  // 0.md was recorded first and is the first to go; 20.md is the newest and must survive with its
  // full text.
  EXPECT_EQ(store.last(files::Url::file("/docs/0.md")), std::nullopt);
  ASSERT_TRUE(store.last(files::Url::file("/docs/20.md")));
  EXPECT_EQ(store.last(files::Url::file("/docs/20.md"))->text.size(), 10u << 20);
}
