// A watched file on a real folder, followed through each way editors and tools save it.
// Runs on the GLib main loop in real time: settling and inotify both need it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/live_file.hpp"
#include "quarnel/app/log.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct RealFolder {
  fs::path root;
  GMainContext* context = g_main_context_new();
  std::unique_ptr<runtime::MainLoopExecutor> ex =
      std::make_unique<runtime::MainLoopExecutor>(context);
  runtime::BackgroundPool pool{2};
  std::shared_ptr<LiveFile> file;
  int changes = 0;

  RealFolder() {
    static int n = 0;
    root = fs::temp_directory_path() /
           ("qnv-live-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    root = fs::canonical(root);
  }
  ~RealFolder() {
    file.reset();
    ex.reset();
    g_main_context_unref(context);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string path(const std::string& rel) const { return (root / rel).string(); }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(root / rel, std::ios::binary) << bytes;
  }

  void follow(const std::string& rel, const std::string& initial, bool with_watcher = true) {
    LiveFile::Options o;
    o.poll_interval = 30s;  // the watcher alone must find every save here
    if (!with_watcher)
      o.make_watcher = [](const std::string&, files::WatchHandler) { return nullptr; };
    file = LiveFile::create(*ex, pool, files::Url::file(path(rel)), initial, o);
    file->on_change = [this] { ++changes; };
    file->start();
    settle();
  }
  // Runs the loop until `done` holds (true) or the time is up (false).
  bool until(const std::function<bool()>& done, runtime::Duration limit = 5s) {
    return ex->run_until(done, limit);
  }
  // Lets every check that is due run out: two settles and a read.
  void settle() {
    until([] { return false; }, 1200ms);
  }
  // After a save: it publishes, and nothing more follows.
  void expect_one_publish(const std::string& bytes, const char* how) {
    const int before = changes;
    EXPECT_TRUE(until([&] { return changes > before; })) << how;
    settle();
    EXPECT_EQ(changes, before + 1) << how;
    EXPECT_EQ(file->text().peek(), bytes) << how;
  }
};

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

TEST(LiveFileOnDisk, EachWayOfSavingPublishesExactlyOnce) {
  RealFolder f;
  f.write("doc.md", "one\n");
  f.follow("doc.md", "one\n");
  ASSERT_EQ(f.file->revision().peek(), 0);

  f.write("doc.md", "two\n");
  f.expect_one_publish("two\n", "write in place");

  // A temporary file renamed over it: a new inode with the same size and time.
  struct stat st {};
  ASSERT_EQ(stat(f.path("doc.md").c_str(), &st), 0);
  f.write(".doc.md.swp", "TWO\n");
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, f.path(".doc.md.swp").c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(f.path(".doc.md.swp").c_str(), f.path("doc.md").c_str()), 0);
  f.expect_one_publish("TWO\n", "rename over");

  f.write("other.md", "three\n");
  ASSERT_EQ(run("cp '" + f.path("other.md") + "' '" + f.path("doc.md") + "'"), 0);
  f.expect_one_publish("three\n", "cp over");

  fs::remove(f.path("doc.md"));
  f.settle();
  EXPECT_TRUE(f.file->is_missing().peek());
  f.write("doc.md", "four\n");
  f.expect_one_publish("four\n", "delete and re-create");
  EXPECT_FALSE(f.file->is_missing().peek());

  // touch with equal bytes: a new stamp, nothing to publish.
  const int before = f.changes;
  ASSERT_EQ(run("touch '" + f.path("doc.md") + "'"), 0);
  f.settle();
  EXPECT_EQ(f.changes, before);
  EXPECT_EQ(f.file->revision().peek(), 4);
}

TEST(LiveFileOnDisk, CheckingOutAnotherBranchPublishesOnce) {
  RealFolder f;
  const std::string git = "git -C '" + f.root.string() +
                          "' -c user.name=t -c user.email=t@t -c init.defaultBranch=main ";
  f.write("doc.md", "main\n");
  ASSERT_EQ(run(git + "init -q && " + git + "add doc.md && " + git + "commit -qm one && " + git +
                "checkout -qb other && echo other > '" + f.path("doc.md") + "' && " + git +
                "commit -qam two && " + git + "checkout -q main"),
            0);
  f.follow("doc.md", "main\n");
  ASSERT_EQ(run(git + "checkout -q other"), 0);
  f.expect_one_publish("other\n", "git checkout");
}

TEST(LiveFileOnDisk, EventsThroughALinkedFolderOrAnotherFormOfTheNameMatch) {
  RealFolder f;
  fs::create_directories(f.root / "real");
  fs::create_directory_symlink(f.root / "real", f.root / "link");
  const std::string name = "Caf\xC3\xA9.md";
  f.write("real/" + name, "a");
  // Followed through the linked folder: its canonical path is the real one.
  f.follow("link/" + name, "a");
  EXPECT_EQ(f.file->watched_path(), f.path("real/" + name));
  f.write("real/" + name, "b");
  f.expect_one_publish("b", "through a link");
}

TEST(LiveFileOnDisk, AFolderOrAPipeInItsPlaceIsMissingAndNeverBlocks) {
  RealFolder f;
  f.write("doc.md", "kept");
  f.follow("doc.md", "kept");
  std::vector<std::string> lines;
  runtime::log::set_sink([&](const runtime::log::Record& r) {
    if (r.category == "live-reload") lines.emplace_back(r.message);
  });
  fs::remove(f.path("doc.md"));
  ASSERT_EQ(mkfifo(f.path("doc.md").c_str(), 0600), 0);
  EXPECT_TRUE(f.until([&] { return f.file->is_missing().peek(); }));
  fs::remove(f.path("doc.md"));
  fs::create_directories(f.path("doc.md"));
  f.settle();
  EXPECT_TRUE(f.file->is_missing().peek());
  EXPECT_EQ(f.file->text().peek(), "kept");
  runtime::log::set_sink({});
  ASSERT_EQ(lines.size(), 1u);  // one line per change to missing, and never the path
  EXPECT_EQ(lines[0].find(f.root.string()), std::string::npos);
}
