#include "quarnel/app/default_viewer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace quarnel::app::settings {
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

void desktop_file(const fs::path& dir, const std::string& id, const std::string& name,
                  const std::string& types, const std::string& exec = "true %f") {
  std::ofstream(dir / id) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                          << "\nMimeType=" << types << "\n";
}

// A program that writes its arguments, one a line, to "<itself>.out".
std::string recorder(const fs::path& dir, const std::string& name) {
  const auto path = dir / name;
  std::ofstream(path)
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n";
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// What a launched recorder wrote; it runs on its own, so the test waits for the file.
std::string recorded(const std::string& program) {
  for (int i = 0; i < 400 && !fs::exists(program + ".out"); ++i) ::usleep(25'000);
  std::ifstream in(program + ".out");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::error_code ec;
  fs::remove(program + ".out", ec);
  return text;
}

TEST(EditorLines, EditorsWithAnAddressOpenAtTheLine) {
  struct Case {
    const char* id;
    const char* path;
    std::int64_t line;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"code.desktop", "/home/a/my notes.md", 42, "vscode://file/home/a/my%20notes.md:42"},
      {"code-insiders.desktop", "/d.md", 1, "vscode-insiders://file/d.md:1"},
      {"cursor.desktop", "/d.md", 7, "cursor://file/d.md:7"},
      {"dev.zed.Zed.desktop", "/d.md", 3, "zed://file/d.md:3"},
      {"sublime_text.desktop", "/home/a/my notes.md", 42,
       "subl://open?url=file:///home/a/my%20notes.md&line=42"},
      // Characters that would start a query or a fragment of their own stay in the path.
      {"sublime_text.desktop", "/a&line=1?#.md", 5,
       "subl://open?url=file:///a%26line%3D1%3F%23.md&line=5"},
      {"code.desktop", "/caf\u00e9.md", 2, "vscode://file/caf%C3%A9.md:2"},
      {"org.gnome.TextEditor.desktop", "/d.md", 3, std::nullopt},
      {"code.desktop", "relative.md", 3, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(editor_choice::line_address(c.id, c.path, c.line), c.address) << c.id;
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
  const auto code = recorder(root, "code");
  const auto handler = recorder(root, "handler");
  const auto plain = recorder(root, "plain");
  const auto subl = recorder(root, "subl");
  desktop_file(apps, "sublime_text.desktop", "Sublime Text", "text/plain;", subl + " %F");
  desktop_file(apps, "code.desktop", "Visual Studio Code", "text/plain;", code + " %F");
  desktop_file(apps, "plain.desktop", "Plain", "text/plain;", plain + " %F");
  desktop_file(apps, "code-url-handler.desktop", "Code Handler", "x-scheme-handler/vscode;",
               handler + " %u");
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
  // The same list as the desktop's own tool prints, without this app.
  if (std::system("command -v gio >/dev/null 2>&1") == 0) {
    std::istringstream lines(run("gio mime text/markdown"));
    std::vector<std::string> listed;
    bool registered = false;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("\t")) {
        registered = line.starts_with("Registered applications");
        continue;
      }
      if (registered && line.substr(1) != "studio.quarnel.Studio.desktop")
        listed.push_back(line.substr(1));
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(ids, listed);
  }
  // This app is the default Markdown viewer: the automatic editor is the next application.
  const auto automatic = editor_choice::automatic("studio.quarnel.Studio");
  ASSERT_TRUE(automatic);
  EXPECT_EQ(automatic->id, editor_choice::candidates("studio.quarnel.Studio").front().id);
  EXPECT_EQ(editor_choice::current("", "studio.quarnel.Studio"), automatic);
  EXPECT_EQ(editor_choice::current("zed.desktop", "studio.quarnel.Studio")->id, "zed.desktop");
  EXPECT_EQ(editor_choice::current("code.desktop", "studio.quarnel.Studio")->id, "code.desktop");
  EXPECT_EQ(editor_choice::current("gone.desktop", "studio.quarnel.Studio"), automatic)
      << "an editor removed";

  // An editor with an address of its own opens at the line; any other gets the file alone.
  const auto doc = (root / "my notes.md").string();
  std::ofstream(doc) << "# Notes\n";
  ASSERT_TRUE(editor_choice::open({"code.desktop", "Visual Studio Code"}, doc, 42));
  EXPECT_EQ(recorded(handler), "vscode://file" + (root / "my%20notes.md").string() + ":42\n");
  EXPECT_FALSE(fs::exists(code + ".out"));
  ASSERT_TRUE(editor_choice::open({"plain.desktop", "Plain"}, doc, 42));
  EXPECT_EQ(recorded(plain), doc + "\n");
  // Nothing handles Sublime Text's address here: the editor itself gets the file.
  ASSERT_TRUE(editor_choice::open({"sublime_text.desktop", "Sublime Text"}, doc, 42));
  EXPECT_EQ(recorded(subl), doc + "\n");
  EXPECT_FALSE(editor_choice::open({"missing.desktop", "Missing"}, doc, 1));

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
}  // namespace quarnel::app::settings
