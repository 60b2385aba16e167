#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// The runtime and model layers must build and run without a display: no toolkit, web view
// or D-Bus code may creep into them.
TEST(Layering, NoToolkitWebViewOrDbusCodeInTheHeadlessLibraries) {
  const char* forbidden[] = {"<gtk",       "<gtkmm", "<gdk",    "<webkit", "<adwaita",
                             "<libportal", "<dbus",  "g_dbus_", "GDBus"};
  std::size_t files = 0;
  for (const char* lib : {"runtime", "docfiles", "files", "settings", "core_api", "core_bindings",
                          "model", "page_bridge", "net"}) {
    const fs::path root = fs::path(QUARNEL_SOURCE_DIR) / "app" / lib;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const auto ext = e.path().extension();
      if (ext != ".hpp" && ext != ".cpp") continue;
      if (e.path().filename() == "layer_test.cpp") continue;
      ++files;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      for (const char* f : forbidden)
        EXPECT_EQ(text.str().find(f), std::string::npos) << e.path().filename() << " uses " << f;
    }
  }
  EXPECT_GT(files, 20u);
}
