#include "quarnel/app/default_viewer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    while (auto n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

void desktop_file(const fs::path& dir, const std::string& id, const std::string& name, const std::string& types) {
    std::ofstream(dir / id) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true %f\nMimeType=" << types
                            << "\n";
}

// One test: GIO reads the XDG folders once per process.
TEST(DefaultViewer, MakesThisAppTheDefaultAndListsEditors) {
    char tmpl[] = "/tmp/default-viewer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "config");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
    const auto apps = root / "data/applications";
    desktop_file(apps, "studio.quarnel.Studio.desktop", "Quarnel Studio", "text/markdown;");
    desktop_file(apps, "ed.desktop", "Ed", "text/markdown;text/plain;");
    desktop_file(apps, "zed.desktop", "Zed", "text/markdown;");
    // GIO finds the types a folder's applications open in its mimeinfo.cache, as installed.
    if (std::system(("update-desktop-database '" + apps.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "update-desktop-database (desktop-file-utils) is missing";

    EXPECT_FALSE(default_viewer::is_this_app(default_viewer::current(), "studio.quarnel.Studio"));
    const auto made = default_viewer::make_default("studio.quarnel.Studio");
    ASSERT_TRUE(made) << made.error();
    const auto now = default_viewer::current();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->id, "studio.quarnel.Studio.desktop");
    EXPECT_TRUE(default_viewer::is_this_app(now, "studio.quarnel.Studio"));
    std::ifstream list(root / "config/mimeapps.list");
    std::string text((std::istreambuf_iterator<char>(list)), {});
    EXPECT_NE(text.find("text/markdown=studio.quarnel.Studio.desktop"), std::string::npos) << text;
    if (std::system("command -v xdg-mime >/dev/null 2>&1") == 0) {
        EXPECT_EQ(run("xdg-mime query default text/markdown"), "studio.quarnel.Studio.desktop\n");
    }

    std::vector<std::string> ids;
    for (const auto& a : editor_choice::candidates("studio.quarnel.Studio")) ids.push_back(a.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"ed.desktop", "zed.desktop"}));
    const auto automatic = editor_choice::automatic("studio.quarnel.Studio");
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->id, "ed.desktop") << "the plain-text default";

    // A config folder that cannot hold mimeapps.list: the system's error, nothing thrown.
    fs::remove_all(root / "config");
    std::ofstream(root / "config") << "a file";
    const auto refused = default_viewer::make_default("studio.quarnel.Studio");
    EXPECT_FALSE(refused);
    if (!refused) {
        EXPECT_FALSE(refused.error().empty());
    }
    EXPECT_FALSE(default_viewer::make_default("not.installed.App"));

    // A mimeapps.list that cannot be read is no default, not a fault.
    fs::remove(root / "config");
    fs::create_directories(root / "config/mimeapps.list");
    (void)default_viewer::current();
    (void)editor_choice::candidates("studio.quarnel.Studio");

    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace quarnel::app
