/*
 * Tests the parts of a launch that need no window: reading the command line, telling what a path
 * names, wording the alert titles and choosing which actions the bus may call. Most checks are
 * tables walked by one loop, so a new case is usually a new row. The option and name tests work on
 * plain strings, while the OpenTargets fixture builds real files, links and a FIFO in a folder of
 * its own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/exported_actions.hpp"
#include "quarnel/app/open_target.hpp"
#include "quarnel/app/studio_options.hpp"

namespace fs = std::filesystem;

namespace quarnel::app::studio {
namespace {

TEST(StudioOptions, ReadsFilesAndTheKnownOptions) {
  // Rows fill these fields by position, and those from `version` on default to false, so a row
  // stops at the last flag it sets. A new flag belongs at the end, or the existing rows shift.
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> targets;
    bool help, perf, version = false, start_window = false, service = false;
  };
  const Case cases[] = {
      {{}, {}, false, false},
      {{"a.md", "b dir/"}, {"a.md", "b dir/"}, false, false},
      {{"--help"}, {}, true, false},
      {{"--perf-exit-after-first-paint", "x.md"}, {"x.md"}, false, true},
      // After "--" everything is a file, even what looks like an option.
      {{"--", "--help", "-x.md"}, {"--help", "-x.md"}, false, false},
      {{"-"}, {"-"}, false, false},
      {{"--version"}, {}, false, false, true},
      {{"--start-window"}, {}, false, false, false, true},
      {{"--gapplication-service"}, {}, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    auto options = parse_studio_options(c.args);
    // A failed ASSERT leaves the whole test, which keeps the lines below from dereferencing a
    // result that holds an error.
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->targets, c.targets);
    EXPECT_EQ(options->help, c.help);
    EXPECT_EQ(options->perf_exit_after_first_paint, c.perf);
    EXPECT_EQ(options->version, c.version);
    EXPECT_EQ(options->start_window, c.start_window);
    EXPECT_EQ(options->service, c.service);
  }
  EXPECT_EQ(studio_version(), "quarnel-studio " QUARNEL_VERSION "\n");
}

TEST(StudioOptions, TakesEverythingAfterAnActionAsItsOwn) {
  auto list = parse_studio_options({"--list-actions"});
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->list_actions);
  // "--help" after the action's name is that action's argument, so the help flag stays false
  // although the same word sets it when it stands alone.
  auto note = parse_studio_options({"--action", "add-note", "--help"});
  ASSERT_TRUE(note);
  EXPECT_EQ(note->action, "add-note");
  EXPECT_EQ(note->action_argument, "--help");
  EXPECT_FALSE(note->help);
  EXPECT_FALSE(note->action_extra);
  // A second argument isn't a parse error: the result has a value and only action_extra tells of
  // the surplus, so a caller has to look at that flag.
  auto extra = parse_studio_options({"--action", "mark", "a", "b"});
  ASSERT_TRUE(extra);
  EXPECT_TRUE(extra->action_extra);
  auto bare = parse_studio_options({"--action"});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), "quarnel-studio: --action needs NAME");
}

TEST(StudioOptions, RefusesAnUnknownOption) {
  // GApplication's other options stay refused: only the bus's start is handed on to it.
  for (std::string_view bad : {"--bogus", "-q", "--gapplication-app-id"}) {
    auto options = parse_studio_options({"a.md", bad});
    ASSERT_FALSE(options.has_value()) << bad;
    EXPECT_NE(options.error().find(bad), std::string::npos);
  }
  // An option's text is echoed, never its controls.
  auto hostile = parse_studio_options({"--x\x1b]0;title\x07"});
  ASSERT_FALSE(hostile.has_value());
  // The escape byte comes back as the four visible characters \x1b, so printing the message can't
  // retitle a terminal.
  EXPECT_EQ(hostile.error(), "quarnel-studio: unknown option --x\\x1b]0;title\\x07");
  EXPECT_NE(studio_usage().find("scripts/run render FILE"), std::string::npos);
}

class OpenTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs side by side apart; the removal that follows clears what an
    // aborted run with the same id may have left.
    root = fs::temp_directory_path() / ("quarnel-open-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    std::ofstream(root / "doc.md") << "# Hi\n";
    std::ofstream(root / "Notes.ZIP") << "not even an archive";
    // A folder with an archive's suffix: its type has to count for more than its name.
    fs::create_directories(root / "dir.zip");
    std::ofstream(root / "with space\nand newline.md") << "x";
    fs::create_symlink(root / "doc.md", root / "link.md");
    // The first link dangles until the second closes the ring, which works because a link's target
    // needn't exist when it is made.
    fs::create_symlink(root / "loop-a", root / "loop-b");
    fs::create_symlink(root / "loop-b", root / "loop-a");
    ::mkfifo((root / "pipe.md").c_str(), 0600);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(OpenTargets, ClassifiesWithoutOpeningAnything) {
  // The temporary folder may itself be reached through a link, so the expected path is made
  // canonical too.
  const std::string real_doc = fs::canonical(root / "doc.md").string();
  struct Case {
    fs::path path;
    OpenTargetKind kind;
    std::string canonical;  // empty: not checked
  };
  const Case cases[] = {
      {root / "doc.md", OpenTargetKind::document, real_doc},
      // A link to an open file names the same window.
      {root / "link.md", OpenTargetKind::document, real_doc},
      {root / "folder" / ".." / "doc.md", OpenTargetKind::document, real_doc},
      {root / "folder", OpenTargetKind::folder, fs::canonical(root / "folder").string()},
      // Known by the name alone: what it holds is the unpacker's to judge.
      {root / "Notes.ZIP", OpenTargetKind::archive, ""},
      {root / "dir.zip", OpenTargetKind::folder, ""},
      {root / "with space\nand newline.md", OpenTargetKind::document, ""},
      {root / "missing.md", OpenTargetKind::unavailable, ""},
      {root / "loop-a", OpenTargetKind::unavailable, ""},
      // A FIFO would block a read: refused from its type alone.
      {root / "pipe.md", OpenTargetKind::unavailable, ""},
      {"/dev/null", OpenTargetKind::unavailable, ""},
      {"", OpenTargetKind::unavailable, ""},
  };
  for (const auto& c : cases) {
    const OpenTarget target = classify_open_target(c.path.string());
    EXPECT_EQ(target.kind, c.kind) << c.path;
    if (!c.canonical.empty()) {
      EXPECT_EQ(target.path, c.canonical) << c.path;
    }
    if (c.kind == OpenTargetKind::unavailable) {
      EXPECT_FALSE(target.error.empty()) << c.path;
    }
  }
  EXPECT_EQ(classify_open_target((root / "missing.md").string()).error, "The file doesn't exist.");
  EXPECT_EQ(classify_open_target((root / "pipe.md").string()).error, "It is not a regular file.");
}

TEST(OpenTargetNames, TheAlertTitleShowsAReadableName) {
  // Each byte that isn't valid UTF-8 becomes its own U+FFFD, so \xC0\xAF gives two, while the
  // valid pair \xC3\xA9 passes unchanged. A trailing slash is dropped, but "/" alone keeps its
  // name.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/x/missing.md", "Couldn't open missing.md"},
      {"/tmp/x/folder/", "Couldn't open folder"},
      {"a b.md", "Couldn't open a b.md"},
      {"/tmp/two\nlines.md", "Couldn't open two lines.md"},
      {"/tmp/bad\xff\xfe.md", "Couldn't open bad\xEF\xBF\xBD\xEF\xBF\xBD.md"},
      {"/tmp/over\xC0\xAF.md", "Couldn't open over\xEF\xBF\xBD\xEF\xBF\xBD.md"},
      {"/tmp/caf\xC3\xA9.md", "Couldn't open caf\xC3\xA9.md"},
      {"/", "Couldn't open /"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(couldnt_open_title(path), title) << path;
  EXPECT_EQ(couldnt_open_quoted_title("/tmp/x/a\nb.zip"), "Couldn't open \u201ca b.zip\u201d");
  // A name of 10,000 characters is cut in the middle, and only its ends are read.
  const std::string name = std::string(5000, 'a') + "\x01" + std::string(4990, 'b') + "-end.md";
  const std::string title = couldnt_open_title("/tmp/" + name);
  // Of the name 80 characters remain: the first 40, the ellipsis and the last 39, which are 32
  // letters b and the 7 of "-end.md". The control character sits at index 5000, inside the cut,
  // and so leaves no trace.
  EXPECT_EQ(title,
            "Couldn't open " + std::string(40, 'a') + "\u2026" + std::string(32, 'b') + "-end.md");
}

TEST(ExportedActions, OnlyHarmlessActionsReachTheBus) {
  EXPECT_TRUE(is_exported_app_action("quit"));
  EXPECT_TRUE(is_exported_app_action("preferences"));
  for (auto name : {"start-window", "about", "open-folder"})
    EXPECT_TRUE(is_exported_app_action(name));
  // "open-folder" passes above while "open-file" doesn't, so a shared beginning isn't enough.
  for (auto name : {"copy-build-info", "open-file", "new-tab", "zoom-in"})
    EXPECT_FALSE(is_exported_app_action(name));
  for (auto name : {"close", "reload", "open", "delete-note", "send-report"})
    EXPECT_FALSE(is_exported_app_action(name));
}

}  // namespace
}  // namespace quarnel::app::studio
