// The watches of the origins' folders over a scripted watcher factory and access grants.

#include <gtest/gtest.h>

#include <set>

#include "quarnel/app/origin_watches.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;

// Watchers that say when they are made and released, and let a test fire their handlers.
struct Watchers {
  // Destruction is what counts as release: the destructor writes to the owner, so a Watchers must
  // outlive the watches made from it.
  struct Fake final : files::DirectoryWatching {
    Fake(Watchers& w, std::string d) : owner(w), dir(std::move(d)) {}
    ~Fake() override { owner.released.push_back(dir); }
    const std::string& directory() const override { return dir; }
    double latency() const override { return 0.1; }
    void set_latency(double) override {}
    Watchers& owner;
    std::string dir;
  };
  // The returned factory captures this, so the struct must stay in place while the factory is in
  // use. A refused folder yields null and isn't recorded in made. Handlers stay in the map after
  // their watch is gone, which allows a late event to be fired.
  files::WatcherFactory factory() {
    return [this](const std::string& dir,
                  files::WatchHandler h) -> std::unique_ptr<files::DirectoryWatching> {
      if (refuse.contains(dir)) return nullptr;
      made.push_back(dir);
      handlers[dir] = std::move(h);
      return std::make_unique<Fake>(*this, dir);
    };
  }
  std::vector<std::string> made, released;
  std::set<std::string> refuse;
  std::map<std::string, files::WatchHandler> handlers;
};

// Counts grants started and not yet stopped, whatever the URL; a balanced set ends at 0.
struct Grants final : files::AccessGrants {
  bool start(const files::Url&) override {
    ++open;
    return true;
  }
  void stop(const files::Url&) override { --open; }
  int open = 0;
};

TEST(OriginWatchSet, OriginsSharingAFolderShareOneWatch) {
  quarnel::testing::Scratch dir;
  for (const char* f : {"a/one.md", "a/two.md", "b/three.md", "c/four.md"})
    sent::testing::write_file(dir / f, "#");
  const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string();
  Watchers watchers;
  Grants grants;
  std::vector<std::string> changed;
  OriginWatchSet set(
      watchers.factory(),
      [&](const std::string& root, std::vector<std::string>) { changed.push_back(root); }, grants);
  watchers.refuse.insert(b);
  // The flag tells whether the path is itself the folder to watch. The file a/one.md and the
  // folder a therefore both lead to a watch on a.
  set.update({{"copy-1", {dir / "a" / "one.md", false}},
              {"copy-2", {dir / "a", true}},
              {"copy-3", {dir / "c" / "four.md", false}},
              {"copy-4", {dir / "b" / "three.md", false}}});
  EXPECT_EQ(watchers.made, (std::vector<std::string>{a, c}));
  // Grants are held per origin, not per watch: four are open over two watches, one of them for the
  // refused folder b.
  EXPECT_EQ(grants.open, 4);
  EXPECT_EQ(set.ids_watching(a), (std::vector<std::string>{"copy-1", "copy-2"}));
  EXPECT_EQ(set.path_of("copy-3"), dir / "c" / "four.md");
  EXPECT_EQ(set.path_of("copy-9"), std::nullopt);

  // The same origins again: no watch made or dropped; the refused folder is tried again.
  watchers.refuse.clear();
  watchers.made.clear();
  set.update({{"copy-1", {dir / "a" / "one.md", false}},
              {"copy-2", {dir / "a", true}},
              {"copy-3", {dir / "c" / "four.md", false}},
              {"copy-4", {dir / "b" / "three.md", false}}});
  EXPECT_EQ(watchers.made, (std::vector<std::string>{b}));
  EXPECT_TRUE(watchers.released.empty());
  EXPECT_EQ(grants.open, 4);

  // An origin moved from c to b: c's watch goes, b's stays.
  set.update(
      {{"copy-1", {dir / "a" / "one.md", false}}, {"copy-3", {dir / "b" / "four.md", false}}});
  // Folder a loses copy-2 but is still needed by copy-1, and b passes from copy-4 to copy-3. Only
  // c has no origin left. The file b/four.md is never created, so the update works from paths
  // alone.
  EXPECT_EQ(watchers.released, (std::vector<std::string>{c}));
  EXPECT_EQ(set.watch_count(), 2u);
  EXPECT_EQ(grants.open, 2);

  // The event names a file, but the callback receives the watched root.
  watchers.handlers[a]({a + "/one.md"});
  EXPECT_EQ(changed, (std::vector<std::string>{a}));

  set.update({});
  EXPECT_EQ(set.watch_count(), 0u);
  EXPECT_EQ(grants.open, 0);
}

TEST(OriginWatchSet, AnEventAfterTheSetWentIsDropped) {
  quarnel::testing::Scratch dir;
  sent::testing::write_file(dir / "a" / "one.md", "#");
  Watchers watchers;
  int changes = 0;
  files::WatchHandler kept;
  {
    OriginWatchSet set(watchers.factory(),
                       [&](const std::string&, std::vector<std::string>) { ++changes; });
    set.update({{"copy-1", {dir / "a" / "one.md", false}}});
    // A copy of the handler outlives both the watch and the set, like an event already on its way
    // when they go.
    kept = watchers.handlers.begin()->second;
    set.remove_all();
    EXPECT_EQ(set.watch_count(), 0u);
  }
  // The set is destroyed by now, so the handler must notice that without touching it.
  kept({"x"});
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace quarnel::app::sent
