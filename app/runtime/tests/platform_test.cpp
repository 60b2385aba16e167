/*
 * Checks the folder lookup, the content type queries and the log against fixed expectations. The
 * folder tests change the process environment, so they go through EnvGuard, which puts the old
 * values back when its scope ends. The log test swaps in a sink that collects records and removes
 * it before its local data goes away.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quarnel/app/content_type.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/xdg.hpp"

using namespace quarnel::app;
using namespace quarnel::app::runtime;
namespace fs = std::filesystem;

namespace {
// Remembers each variable's value before changing it and restores it on destruction. An unset
// variable is saved as nullopt, which differs from an empty string, so it is unset again and not
// left empty.
struct EnvGuard {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    // Restoring backwards makes repeated sets of one name work: for A changed to B and then to C,
    // the saved values are A and B, and going in reverse ends on A.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
};
}  // namespace

TEST(Xdg, AbsoluteValuesWinRelativeOnesAreIgnored) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"/cfg", "/cfg/quarnel-studio"},
      {"relative/cfg", "/home/tester/.config/quarnel-studio"},
      {nullptr, "/home/tester/.config/quarnel-studio"},
      {"", "/home/tester/.config/quarnel-studio"},
  };
  for (const auto& c : cases) {
    // A fresh guard for each case undoes the previous case before the next one is set up.
    EnvGuard env;
    env.set("HOME", "/home/tester");
    env.set("XDG_CONFIG_HOME", c.value);
    EXPECT_EQ(xdg::app_config_dir(), fs::path(c.expected)) << (c.value ? c.value : "(unset)");
  }
  EnvGuard env;
  env.set("HOME", "/home/tester");
  env.set("XDG_CACHE_HOME", nullptr);
  // A relative value: it is treated as unset, and as the runtime folder has no fallback in the
  // home folder, the result is nullopt.
  env.set("XDG_RUNTIME_DIR", "run");
  EXPECT_EQ(xdg::cache_home(), fs::path("/home/tester/.cache"));
  EXPECT_EQ(xdg::runtime_dir(), std::nullopt);
}

TEST(Xdg, PrivateTempDirIsOnlyForThisUser) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  auto root = fs::temp_directory_path() / ("qnv-xdg-" + std::to_string(getpid()));
  fs::create_directories(root);
  EnvGuard env;
  env.set("XDG_RUNTIME_DIR", root.c_str());
  auto dir = xdg::private_temp_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  struct stat st {};
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The parent is the application's folder under root; removing it clears the real tmp folder so
  // that a link can take its name.
  fs::remove_all(dir->parent_path());
  fs::create_directories(dir->parent_path());
  // mkdir reports EEXIST for the link, and lstat then sees a link and not a folder, so the call
  // fails although /tmp itself is a folder.
  fs::create_directory_symlink("/tmp", *dir);  // a planted link is refused, not followed
  EXPECT_FALSE(xdg::private_temp_dir().has_value());
  fs::remove_all(root);
}

TEST(ContentType, TypesAndConformanceFollowTheMimeDatabase) {
  struct Case {
    const char* name;
    const char* super;
    bool conforms;
  };
  const Case cases[] = {
      {"notes.md", "text/plain", true},
      {"picture.PNG", "image/png", true},
      {"doc.pdf", "application/pdf", true},
      {"run.sh", "text/plain", true},  // scripts are plain text here, which link policy must know
      {"run.sh", "application/x-shellscript", true},
      {"photo.jpg", "text/plain", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(content_type::conforms_to(content_type::for_file_name(c.name), c.super), c.conforms)
        << c.name;
  EXPECT_EQ(content_type::for_extension("png"), "image/png");
  // The name has no extension, a byte that is not valid UTF-8 and a newline; it must come back as
  // unknown.
  EXPECT_TRUE(content_type::is_unknown(content_type::for_file_name("no-extension-\xff\n")));
  EXPECT_EQ(content_type::mime_type("image/png"), std::optional<std::string>("image/png"));
}

TEST(Log, RecordsCarryTheCategoryAndPathsStayPrivate) {
  std::vector<std::string> lines;
  log::set_sink([&](const log::Record& r) {
    lines.push_back(std::string(r.category) + ": " + std::string(r.message));
  });
  log::live_reload.error("can't read {}: {}", log::Private{"/home/ann/secret.md"},
                         "Permission denied");
  // An empty sink ends the capture, so the record written next must not reach lines; the size of 1
  // below depends on it.
  log::set_sink({});
  log::runtime.info("written to the journal or standard error, not captured");
  ASSERT_EQ(lines.size(), 1u);
  // The argument wrapped in log::Private is replaced by a marker, while the plain string passes
  // through unchanged.
  EXPECT_EQ(lines[0], "live-reload: can't read <private>: Permission denied");
}
