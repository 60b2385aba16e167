/*
 * Checks which folders count as covered: granted ones kept as bookmarks in a defaults file, remote
 * mirrors, and a document's own folder. The fixture runs the real list over real folders, with a
 * recorder in place of the system's access calls and a counter on writes to the stored list. Cases
 * grant folders, change the disk or the store, call launch() where a restart matters, and compare
 * the list, the stored bookmarks and the answers about coverage. Time for the cache comes from the
 * manual executor.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "temp_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using namespace std::chrono_literals;
using quarnel::app::files::testing::TempTree;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;

namespace {

// Records starts and stops in call order and says yes to each start, so a grant that fails in
// these cases fails for another reason.
struct CountingGrants final : AccessGrants {
  std::vector<std::string> started, stopped;
  bool start(const Url& url) override {
    started.push_back(url.path());
    return true;
  }
  void stop(const Url& url) override { stopped.push_back(url.path()); }
};

// A granted-folder list over real folders and a real defaults file, restartable.
struct Granted {
  // Members are destroyed in reverse order: the subscription and the list go before the store they
  // use, and the folder with its defaults file goes last.
  TempTree t;
  runtime::ManualExecutor ex;
  CountingGrants grants;
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::unique_ptr<FolderAccess> access;
  int writes = 0;
  runtime::Subscription watch;

  Granted() { launch(); }
  void launch(const RemoteMirrorTrees& mirrors = RemoteMirrorTrees::none()) {
    // The list is built on the store, so it goes first; the old store goes before a new one opens
    // the same file, as it would in a restart.
    access.reset();
    defaults.reset();
    writes = 0;
    defaults = std::make_unique<settings::DefaultsStore>(fs::path(t.path("defaults.json")), ex);
    // Subscribed before the list is built, so a write made while loading is counted as well. The
    // grants recorder is not reset and keeps its entries across launches.
    watch = defaults->on_change([this](std::string_view k) {
      if (k == key::granted_folder_bookmarks) ++writes;
    });
    access =
        std::make_unique<FolderAccess>(*defaults, ex, FolderAccess::Resolver{}, mirrors, grants);
  }
  Url dir(const std::string& rel) {
    t.mkdir(rel);
    return Url::directory(t.path(rel));
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const Url& u : access->folders().peek()) out.push_back(u.path());
    return out;
  }
  std::vector<std::string> stored() const {
    // A missing key and an empty list look alike here; has() on the store tells them apart.
    return defaults->data_list(key::granted_folder_bookmarks).value_or(std::vector<std::string>{});
  }
};

}  // namespace

TEST(FolderAccess, AFreshInstallLoadsNothingAndWritesNothing) {
  Granted g;
  EXPECT_TRUE(g.paths().empty());
  EXPECT_FALSE(g.defaults->has(key::granted_folder_bookmarks));
  EXPECT_EQ(g.writes, 0);
}

TEST(FolderAccess, AParentAbsorbsItsGrantedChildrenAndTheListSurvivesARestart) {
  Granted g;
  const Url x = g.dir("a/x"), y = g.dir("a/y"), other = g.dir("b");
  ASSERT_TRUE(g.access->grant(x).has_value());
  ASSERT_TRUE(g.access->grant(other).has_value());
  ASSERT_TRUE(g.access->grant(y).has_value());
  const Url a = g.dir("a");
  ASSERT_TRUE(g.access->grant(a).has_value());
  // Granting a removes x and y, which lie below it, and adds a at the end, so [x, b, y] becomes
  // [b, a]; the accesses for x and y are ended in list order.
  EXPECT_EQ(g.paths(), (std::vector<std::string>{other.path(), a.path()}));
  EXPECT_EQ(g.grants.stopped, (std::vector<std::string>{x.path(), y.path()}));
  EXPECT_EQ(g.stored().size(), 2u);

  g.launch();
  EXPECT_EQ(g.paths(), (std::vector<std::string>{other.path(), a.path()}));
  EXPECT_EQ(g.writes, 0);  // nothing changed at load, nothing written
  EXPECT_EQ(g.access->folder_covering(Url::file(g.t.path("a/x/doc.md"))), a);
}

TEST(FolderAccess, GrantingACoveredFolderWritesNothingAndWakesNobody) {
  Granted g;
  const Url a = g.dir("a");
  ASSERT_TRUE(g.access->grant(a).has_value());
  const int writes = g.writes;
  int told = 0;
  auto s = g.access->folders().subscribe([&] { ++told; });
  const auto starts = g.grants.started.size();
  for (const Url& covered : {a, g.dir("a/inner"), Url::directory(g.t.path("a/inner/../inner/"))})
    ASSERT_TRUE(g.access->grant(covered).has_value());
  g.access->revoke(Url::directory(g.t.path("elsewhere")));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(g.writes, writes);
  EXPECT_EQ(g.grants.started.size(), starts);
}

TEST(FolderAccess, ADeletedFolderIsKeptForLaterAndARecreatedOneIsRenewed) {
  Granted g;
  const Url gone = g.dir("gone"), kept = g.dir("kept"), renewed = g.dir("renewed");
  for (const Url& u : {gone, kept, renewed}) ASSERT_TRUE(g.access->grant(u).has_value());
  // The stored order is gone, kept, renewed, at indexes 0, 1 and 2; the reload moves gone to the
  // end and gives kept, renewed, gone.
  const auto before = g.stored();
  fs::remove_all(g.t.path("gone"));
  // A new inode under the same name: the old folder still exists while the new one is
  // made, so the file system cannot hand its inode out again.
  fs::rename(g.t.path("renewed"), g.t.path("renewed-old"));
  g.dir("renewed");
  fs::remove_all(g.t.path("renewed-old"));

  g.launch();
  EXPECT_EQ(g.paths(), (std::vector<std::string>{kept.path(), renewed.path()}));
  ASSERT_EQ(g.access->unresolved().size(), 1u);
  const auto after = g.stored();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[1]);
  EXPECT_NE(after[1], before[2]);  // renewed data for the new folder
  EXPECT_EQ(after[2], before[0]);  // the unresolved one is written back last

  // Granting another folder keeps the unresolved bookmark after the granted ones; granting
  // the lost folder again replaces it.
  const Url more = g.dir("more");
  ASSERT_TRUE(g.access->grant(more).has_value());
  EXPECT_EQ(g.stored().back(), before[0]);
  g.dir("gone");
  // The new folder's bookmark takes the place of the one kept for the same path, so the list ends
  // as kept, renewed, more, gone: four entries, not five.
  ASSERT_TRUE(g.access->grant(gone).has_value());
  EXPECT_TRUE(g.access->unresolved().empty());
  EXPECT_EQ(g.stored().size(), 4u);
}

TEST(FolderAccess, TwoBookmarksOfOneFolderLoadAsOne) {
  Granted g;
  const Url a = g.dir("a");
  g.t.link(g.t.path("a"), "alias");
  const std::vector<std::string> two = {*Bookmark::make(a),
                                        *Bookmark::make(Url::directory(g.t.path("alias")))};
  // Put into the store directly, because granting a folder that is covered already stores nothing
  // and could not produce this list.
  g.defaults->set_data_list(key::granted_folder_bookmarks, two);
  g.launch();
  EXPECT_EQ(g.paths(), std::vector<std::string>{a.path()});
  EXPECT_EQ(g.stored(), std::vector<std::string>{two[0]});
  ASSERT_FALSE(g.grants.stopped.empty());
  // Access was started under the alias's own path and must be ended under that path, although the
  // folder it leads to is a.
  EXPECT_EQ(g.grants.stopped.back(), g.t.path("alias") + "/");
}

TEST(FolderAccess, CachedAnswersHoldThreeSecondsOrUntilTheListChanges) {
  Granted g;
  const Url a = g.dir("a");
  g.dir("b");
  ASSERT_TRUE(g.access->grant(a).has_value());
  g.t.link(g.t.path("a"), "alias");
  const Url asked = Url::file(g.t.path("alias/doc.md"));
  EXPECT_EQ(g.access->cached_folder(asked), a);
  fs::remove(g.t.path("alias"));
  g.t.link(g.t.path("b"), "alias");  // the same path now leads outside every grant
  // The answer was cached at 0 ms, so at 2999 ms it still names a although the link now leads to
  // b; at 3000 ms it has expired and the path is resolved anew.
  g.ex.advance(2999ms);
  EXPECT_EQ(g.access->cached_folder(asked), a);
  g.ex.advance(1ms);
  EXPECT_EQ(g.access->cached_folder(asked), std::nullopt);  // negative answers are cached too
  const Url b = Url::directory(g.t.path("b"));
  // The clock stands still here, so the negative answer stored a moment ago would still hold; the
  // grant has to drop it.
  ASSERT_TRUE(g.access->grant(b).has_value());
  EXPECT_EQ(g.access->cached_folder(asked), b);
}

TEST(FolderAccess, ALinkLeavingTheGrantedFolderIsNotCovered) {
  Granted g;
  const Url a = g.dir("a");
  g.dir("outside");
  ASSERT_TRUE(g.access->grant(a).has_value());
  g.t.link(g.t.path("outside"), "a/out");
  g.t.write("outside/doc.md", "x");
  // Coverage is judged by where the path really leads: a/out is a link to outside, and
  // a/../outside leaves by its dots. A line break in a name is an ordinary character.
  EXPECT_EQ(g.access->folder_covering(Url::file(g.t.path("a/out/doc.md"))), std::nullopt);
  EXPECT_EQ(g.access->folder_covering(Url::file(g.t.path("a/../outside/doc.md"))), std::nullopt);
  EXPECT_EQ(g.access->folder_covering(Url::file(g.t.path("a/new\nline.md"))), a);
}

TEST(FolderAccess, AMirrorCoversOnlyOnBehalfOfItsOwnDocumentsOrOfNobody) {
  struct TwoMirrors final : RemoteMirrorTrees {
    std::string root;
    std::optional<Url> tree_containing(const Url& url) const override {
      for (const char* id : {"A", "B"}) {
        // The closing slash keeps the prefix test to whole folder names, so a neighbour such as
        // A/tree2 does not match.
        const std::string tree = root + "/" + id + "/tree/";
        if (url.path().starts_with(tree)) return Url::directory(tree);
      }
      return std::nullopt;
    }
  } mirrors;
  Granted g;
  mirrors.root = g.t.path("Remote");
  g.dir("Remote/A/tree");
  g.dir("Remote/B/tree");
  // The fixture's constructor has launched without mirrors, so a second launch is needed to put
  // these in.
  g.launch(mirrors);
  const Url in_a = Url::file(g.t.path("Remote/A/tree/img.png"));
  const Url tree_a = Url::directory(g.t.path("Remote/A/tree"));
  EXPECT_EQ(g.access->folder_covering(in_a), tree_a);
  EXPECT_EQ(g.access->folder_covering(in_a, Url::file(g.t.path("Remote/A/tree/doc.md"))), tree_a);
  EXPECT_EQ(g.access->folder_covering(in_a, Url::file(g.t.path("Remote/B/tree/doc.md"))),
            std::nullopt);
  EXPECT_EQ(g.access->folder_covering(in_a, Url::file(g.t.path("doc.md"))), std::nullopt);
  // A folder inside a mirror is covered already: granting it changes nothing.
  ASSERT_TRUE(g.access->grant(Url::directory(g.t.path("Remote/A/tree"))).has_value());
  EXPECT_TRUE(g.paths().empty());
}

TEST(FolderAccess, ADocumentsOwnFolderCoversOnlyOnItsBehalfAndOnlyOutsideASandbox) {
  Granted g;
  g.dir("docs/sub");
  g.dir("elsewhere");
  g.dir("far");
  g.t.write("far/far.md", "x");
  g.t.link(g.t.path("far"), "docs/out");
  const Url docs = Url::directory(g.t.path("docs"));
  const Url document = Url::file(g.t.path("docs/doc.md"));
  const Url sibling = Url::file(g.t.path("docs/other.md"));
  const Url below = Url::file(g.t.path("docs/sub/pic.png"));
  const Url up = Url::file(g.t.path("elsewhere/pic.png"));
  const Url through_link = Url::file(g.t.path("docs/out/far.md"));
  const Url dotdot = Url::file(g.t.path("docs/../elsewhere/pic.png"));

  // The default is the sandbox's: the folder asks like any other.
  EXPECT_EQ(g.access->folder_covering(sibling, document), std::nullopt);
  EXPECT_EQ(g.access->folders_for(document), std::vector<Url>{});

  g.access->set_own_folder(FolderAccess::OwnFolder::covers);
  struct Case {
    Url target;
    std::optional<Url> from;
    std::optional<Url> covering;
  };
  for (const Case& c : std::vector<Case>{
           {sibling, document, docs},
           {below, document, docs},
           {docs, document, docs},
           {up, document, std::nullopt},
           {through_link, document, std::nullopt},  // a link out of the folder
           {dotdot, document, std::nullopt},
           {sibling, std::nullopt, std::nullopt},  // on behalf of nobody
           {sibling, Url::file(g.t.path("elsewhere/x.md")), std::nullopt},
           {sibling, Url::file("docs/doc.md"), std::nullopt},  // a relative path gives nothing
       })
    EXPECT_EQ(g.access->folder_covering(c.target, c.from), c.covering) << c.target.path();
  EXPECT_EQ(g.access->folders_for(document), std::vector<Url>{docs});
  // Nothing is granted by it: the list, the store and a question without a document stay.
  EXPECT_TRUE(g.paths().empty());
  EXPECT_EQ(g.writes, 0);
  // cached_folder takes no document here, so a document's own folder can't answer for it.
  EXPECT_EQ(g.access->cached_folder(sibling), std::nullopt);

  // A granted folder comes first; the own folder follows it.
  const Url far = g.dir("far");
  ASSERT_TRUE(g.access->grant(far).has_value());
  EXPECT_EQ(g.access->folders_for(document), (std::vector<Url>{far, docs}));
  EXPECT_EQ(g.access->folder_covering(sibling, document), docs);

  // Broad folders are never given unasked: the root is one.
  EXPECT_EQ(g.access->folder_covering(Url::file("/etc/hostname"), Url::file("/doc.md")),
            std::nullopt);
  if (auto home = BroadFolder::real_home()) {
    // The home folder is the own folder of notes.md but counts as broad, so the granted far stands
    // alone in the answer.
    EXPECT_EQ(g.access->folders_for(Url::file(home->path() + "notes.md")), std::vector<Url>{far});
  }

  g.access->set_own_folder(FolderAccess::OwnFolder::asks);
  EXPECT_EQ(g.access->folder_covering(sibling, document), std::nullopt);
}

TEST(FolderAccess, StoredValuesOfTheWrongKindLoadAsEmpty) {
  Granted g;
  const Url a = g.dir("a");
  struct Case {
    const char* json;
    std::size_t unresolved;
  };
  // The values are valid JSON, so set_json accepts them; the reload then finds no bookmarks in
  // them. Items of the wrong kind are dropped and not counted as unresolved, unlike a bookmark
  // string that cannot be resolved now.
  for (const Case& c :
       {Case{"\"text\"", 0}, Case{"[1, 2]", 0}, Case{"{\"a\": 1}", 0}, Case{"[]", 0}}) {
    ASSERT_TRUE(g.defaults->set_json(key::granted_folder_bookmarks, c.json).has_value()) << c.json;
    g.launch();
    EXPECT_TRUE(g.paths().empty()) << c.json;
    EXPECT_EQ(g.access->unresolved().size(), c.unresolved);
  }
}

TEST(FolderAccess, AFailedGrantChangesNothingAndEndsTheAccessItStarted) {
  Granted g;
  const Url missing = Url::directory(g.t.path("missing"));
  auto r = g.access->grant(missing);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_TRUE(g.paths().empty());
  // The failed grant had already started access to the folder, so it must balance that with one
  // stop for the same path.
  EXPECT_EQ(g.grants.stopped, std::vector<std::string>{missing.path()});
  EXPECT_EQ(g.writes, 0);
}
