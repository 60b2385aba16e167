#include <gtest/gtest.h>

#include <filesystem>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "temp_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using quarnel::app::files::testing::TempTree;
namespace key = quarnel::app::settings::defaults::key;

// Ten thousand foreign entries and a 10 MB one load without harm: kept as unresolved,
// like any bookmark that cannot be resolved now, while the real one still resolves.
TEST(FolderAccess, AHugeStoredListLoadsAndKeepsWhatItCannotResolve) {
  TempTree t;
  runtime::ManualExecutor ex;
  t.mkdir("a");
  const Url a = Url::directory(t.path("a"));
  std::vector<std::string> many(10000, "qnv-bookmark 1\n1 2 d\n/nowhere");
  many.push_back(std::string(10 << 20, 'x'));
  many.push_back(*Bookmark::make(a));
  {
    settings::DefaultsStore defaults(std::filesystem::path(t.path("defaults.json")), ex);
    defaults.set_data_list(key::granted_folder_bookmarks, many);
  }
  settings::DefaultsStore defaults(std::filesystem::path(t.path("defaults.json")), ex);
  FolderAccess access(defaults, ex);
  ASSERT_EQ(access.folders().peek().size(), 1u);
  EXPECT_EQ(access.folders().peek()[0], a);
  EXPECT_EQ(access.unresolved().size(), 10001u);
}
