#include <gtest/gtest.h>
#include <glib.h>

#include <string>

#include "page_image_flow.hpp"

namespace quarnel::app::gtk {
namespace {

TEST(PageImageFolder, TheDialogStartsOnlyInTheReadersOwnFolders) {
  const std::string cache = g_get_user_cache_dir();
  const std::string data = g_get_user_data_dir();
  const std::string tmp = g_get_tmp_dir();
  struct Case {
    std::string folder;
    bool remote_copy;
    bool user;
  };
  const Case cases[] = {
      {"/srv/notes/book", false, true},
      {"/srv/notes/book", true, false},  // a copy of a remote repository
      {cache + "/quarnel-studio", false, false},
      {cache + "x/notes", false, false},  // merely begins like the cache folder
      {data + "/quarnel-studio/Downloads", false, false},
      {tmp + "/unpacked", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_user_folder(c.folder, c.remote_copy), c.user) << c.folder;
}

}  // namespace
}  // namespace quarnel::app::gtk
