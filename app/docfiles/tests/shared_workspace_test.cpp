/*
 * Checks the workspace that all openers of one folder share. Opening only finds or makes the
 * instance; reload scans through the core. After that, watcher events, polled changes and changes
 * to an outside configuration file take one route: the paths settle for 250 ms, go to the core as
 * one update, and the returned tree is published under the next revision. In the rig, core calls
 * can wait as jobs and time is virtual, so a test chooses when each step happens; two cases near
 * the end use real threads or the real watcher. The FileNode cases check the nested form of the
 * tree by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "workspace_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
using namespace quarnel::app::docfiles::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array. The result
    // is resolved so that root equals the canonical paths the workspace reports.
    char tmpl[] = "/tmp/shared-workspace-XXXXXX";
    path = fs::canonical(::mkdtemp(tmpl));
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// dir is declared first because root is built from it, and so that the folder outlives the rig on
// destruction.
struct SharedWorkspaceTest : ::testing::Test {
  TempDir dir;
  WorkspaceRig rig;
  std::string root = dir.path.string();

  // Gives a workspace after its first scan: revision 1, a watcher in place, two pages, and b.md as
  // the newest. Revision numbers in the tests count on from there.
  std::shared_ptr<SharedWorkspace> opened() {
    rig.fake->current =
        tree_of(root, {page_item(root + "/a.md"), page_item(root + "/b.md")}, root + "/b.md");
    auto ws = SharedWorkspace::open(files::Url::directory(root), rig.services);
    ws->reload();
    rig.settle();
    return ws;
  }
};

TEST_F(SharedWorkspaceTest, ALinkAndItsTargetShareOneInstanceThatKeepsTheFirstUrl) {
  fs::create_symlink(dir.path, dir.path.string() + "-link");
  const std::string link = root + "-link";
  auto via_link = SharedWorkspace::open(files::Url::directory(link), rig.services);
  auto via_real = SharedWorkspace::open(files::Url::directory(root), rig.services);
  auto via_file_url = SharedWorkspace::open(files::Url::file(root), rig.services);
  // Instances are found by resolved path, so the link, its target and a file URL for the folder
  // meet in one. It keeps the URL of whoever opened it first, here the link.
  EXPECT_EQ(via_link, via_real);
  EXPECT_EQ(via_link, via_file_url);
  EXPECT_EQ(via_real->folder().path(), link + "/");
  EXPECT_EQ(SharedWorkspace::canonical_path(files::Url::directory(link)), root);
  EXPECT_TRUE(rig.jobs.empty());  // opening scans nothing
  fs::remove(link);
}

TEST_F(SharedWorkspaceTest, OneScanPerInstanceAndAFailedScanIsRetried) {
  rig.fake->current = tree_of(root, {page_item(root + "/a.md")});
  rig.fail_scan = true;
  auto ws = SharedWorkspace::open(files::Url::directory(root), rig.services);
  int finished = 0;
  ws->reload([&] { ++finished; });
  // Joins the scan already under way: both callbacks run, but the core is asked once.
  ws->reload([&] { ++finished; });
  rig.settle();
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(rig.core.count("Workspace.new"), 1u);
  EXPECT_EQ(ws->error().peek(), root + " is not a folder");
  EXPECT_FALSE(ws->tree().peek());
  // A failed scan leaves no tree and no watcher, and the next reload asks the core again. A reload
  // after a successful scan calls back before it returns.
  EXPECT_FALSE(ws->has_watcher());

  rig.fail_scan = false;
  ws->reload([&] { ++finished; });
  EXPECT_FALSE(ws->error().peek());  // cleared as the scan starts
  rig.settle();
  EXPECT_EQ(rig.core.count("Workspace.new"), 2u);
  EXPECT_EQ(ws->revision().peek(), 1);
  EXPECT_TRUE(ws->has_watcher());

  ws->reload([&] { ++finished; });  // at once, without the core
  EXPECT_EQ(finished, 4);
  EXPECT_TRUE(rig.jobs.empty());
  EXPECT_EQ(rig.core.count("Workspace.new"), 2u);
}

TEST_F(SharedWorkspaceTest, AReleasedFolderIsOpenedAndScannedAnew) {
  auto first = opened();
  std::weak_ptr<SharedWorkspace> weak = first;
  first.reset();
  EXPECT_TRUE(weak.expired());  // neither the registry nor the watcher holds it
  auto second = opened();
  EXPECT_EQ(rig.core.count("Workspace.new"), 2u);
  EXPECT_EQ(second->revision().peek(), 1);
}

TEST_F(SharedWorkspaceTest, ABurstOfEventsGivesOneUpdateWithEachPathOnce) {
  auto ws = opened();
  // Each event restarts the 250 ms wait. With events 200 ms apart it never runs out: the last
  // comes at 1800 ms, the loop ends at 2000 ms, and the extra 50 ms completes it. The ten reports
  // of a.md merge into one path.
  for (int i = 0; i < 10; ++i) {
    rig.fire(root, {root + "/a.md"});
    rig.advance(200ms);
  }
  EXPECT_EQ(rig.fake->calls("update"), 0u);
  rig.advance(50ms);
  ASSERT_EQ(rig.fake->updates().size(), 1u);
  EXPECT_EQ(rig.fake->updates()[0], std::vector<std::string>{root + "/a.md"});
  EXPECT_EQ(ws->revision().peek(), 2);
}

TEST_F(SharedWorkspaceTest, AChangeDuringAnUpdateIsAppliedByASecondUpdate) {
  auto ws = opened();
  // With jobs held, the first update stays unfinished while b.md arrives and its wait runs out.
  // Its update is queued only once the first is done, so the two don't overlap. The revision ends
  // at 3: one scan and two updates.
  rig.hold_jobs = true;
  rig.fire(root, {root + "/a.md"});
  rig.advance(250ms);
  ASSERT_EQ(rig.jobs.size(), 1u);
  rig.fire(root, {root + "/b.md"});
  rig.advance(250ms);
  EXPECT_EQ(rig.jobs.size(), 1u);  // the second waits for the first
  rig.run_one();
  ASSERT_EQ(rig.jobs.size(), 1u);
  rig.run_one();
  const auto updates = rig.fake->updates();
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0], std::vector<std::string>{root + "/a.md"});
  EXPECT_EQ(updates[1], std::vector<std::string>{root + "/b.md"});
  EXPECT_EQ(ws->revision().peek(), 3);
}

TEST_F(SharedWorkspaceTest, AnUpdateAnsweredWithAnEmptyRootChangesNothing) {
  auto ws = opened();
  const auto before = ws->tree().peek();
  // A tree without a root marks a failed read. Publishing it would replace a good tree with an
  // empty one, so the old tree and revision stay and subscribers hear nothing.
  rig.fake->on_update = [](const std::vector<std::string>&) {
    core_api::WorkspaceTree failed;
    failed.warnings = {"The folder could not be read."};
    return failed;
  };
  int notified = 0;
  auto sub = ws->tree().subscribe([&] { ++notified; });
  rig.fire(root, {root + "/a.md"});
  rig.advance(250ms);
  EXPECT_EQ(rig.fake->calls("update"), 1u);
  EXPECT_EQ(ws->tree().peek(), before);
  EXPECT_EQ(ws->revision().peek(), 1);
  EXPECT_EQ(notified, 0);
}

TEST_F(SharedWorkspaceTest, ThePollRunsWhileAnOwnerIsActive) {
  auto ws = opened();
  auto one = std::make_shared<int>(1);
  auto two = std::make_shared<int>(2);
  // One loop serves all owners. It polls at once and then every 5 s; the second owner joins
  // without an extra poll, and the loop goes on when one leaves and stops when the last does.
  ws->set_active(true, one);
  rig.settle();
  EXPECT_EQ(rig.fake->calls("pollChanges"), 1u);  // at once
  ws->set_active(true, two);
  rig.settle();
  EXPECT_EQ(rig.fake->calls("pollChanges"), 1u);  // not restarted
  rig.advance(5s);
  EXPECT_EQ(rig.fake->calls("pollChanges"), 2u);
  ws->set_active(false, one);
  rig.advance(5s);
  EXPECT_EQ(rig.fake->calls("pollChanges"), 3u);
  ws->set_active(false, two);
  EXPECT_FALSE(ws->is_polling());
  rig.advance(20s);
  EXPECT_EQ(rig.fake->calls("pollChanges"), 3u);
}

TEST_F(SharedWorkspaceTest, AnOwnerReleasedWithoutWithdrawingEndsTheLoopAfterItsNextSleep) {
  auto ws = opened();
  auto owner = std::make_shared<int>(1);
  ws->set_active(true, owner);
  rig.settle();
  // The workspace doesn't keep its owner alive. On waking after 5 s the loop finds no owner left,
  // so it ends without a second poll and leaves no timer.
  owner.reset();
  rig.advance(5s);
  EXPECT_FALSE(ws->is_polling());
  EXPECT_EQ(rig.fake->calls("pollChanges"), 1u);
  EXPECT_EQ(rig.main.pending_timers(), 0u);
}

TEST_F(SharedWorkspaceTest, PolledChangesAreUpdatedAndAPassWaitsForPendingWork) {
  auto ws = SharedWorkspace::open(files::Url::directory(root), rig.services);
  ws->fallback_pass();
  rig.settle();
  EXPECT_EQ(rig.fake->calls("pollChanges"), 0u);  // not scanned yet
  // ws still holds the instance here, so opened finds it again and gives it its first scan.
  ws = opened();
  rig.fake->on_poll = [&] { return std::vector<std::string>{root + "/c.md"}; };
  // Polled paths go through the same 250 ms wait as watcher events. Until that is over a further
  // pass does nothing, so the count stays at 1.
  ws->fallback_pass();
  rig.settle();
  EXPECT_EQ(rig.fake->calls("pollChanges"), 1u);
  ws->fallback_pass();  // the polled change is still settling
  rig.settle();
  EXPECT_EQ(rig.fake->calls("pollChanges"), 1u);
  rig.advance(250ms);
  ASSERT_EQ(rig.fake->updates().size(), 1u);
  EXPECT_EQ(rig.fake->updates()[0], std::vector<std::string>{root + "/c.md"});
}

TEST_F(SharedWorkspaceTest, OnlyAConfigurationOutsideTheFolderGetsItsOwnWatch) {
  rig.fake->current = tree_of(root, {page_item(root + "/a.md")});
  // site.yml sits in the parent folder, beyond the reach of a watcher on root, so it gets a watch
  // of its own. A change to it is sent as an update naming the configuration path.
  rig.fake->current.config = dir.path.parent_path().string() + "/site.yml";
  auto outside = SharedWorkspace::open(files::Url::directory(root), rig.services);
  outside->reload();
  rig.settle();
  EXPECT_TRUE(outside->watches_config_file());
  ASSERT_EQ(rig.watched_files.size(), 1u);
  rig.watched_files.begin()->second();
  rig.advance(250ms);
  ASSERT_EQ(rig.fake->updates().size(), 1u);
  EXPECT_EQ(rig.fake->updates()[0], std::vector<std::string>{*rig.fake->current.config});

  TempDir other;
  rig.fake->current.root = other.path.string();
  rig.fake->current.config = other.path.string() + "/site.yml";
  auto inside = SharedWorkspace::open(files::Url::directory(other.path.string()), rig.services);
  inside->reload();
  rig.settle();
  EXPECT_FALSE(inside->watches_config_file());
  EXPECT_EQ(rig.watched_files.size(), 1u);
}

TEST_F(SharedWorkspaceTest, TreeQueries) {
  auto ws = SharedWorkspace::open(files::Url::directory(root), rig.services);
  EXPECT_FALSE(ws->first_page());
  EXPECT_FALSE(ws->contains(files::Url::file(root + "/a.md")));
  core_api::TreeItem pathless = page_item("");
  pathless.path.reset();
  // Sections and missing pages are passed over, which makes the page without a path the first
  // candidate.
  rig.fake->current = tree_of(root,
                              {section_item("Guide"), page_item(root + "/gone.md", true), pathless,
                               page_item(root + "/a.md")},
                              root + "/a.md");
  ws->reload();
  rig.settle();
  EXPECT_FALSE(ws->first_page());  // the first usable page has no path; later ones are not tried
  EXPECT_TRUE(ws->contains(files::Url::file(root + "/gone.md")));  // missing items match too
  EXPECT_EQ(ws->item(files::Url::file(root + "/./a.md"))->title, "a");
  EXPECT_EQ(ws->newest(), files::Url::file(root + "/a.md"));
}

TEST(FileNode, BuildsLevelsByParentAndIgnoresBrokenParents) {
  auto at = [](core_api::TreeItem item, std::optional<std::uint32_t> parent) {
    item.parent = parent;
    return item;
  };
  const std::vector<core_api::TreeItem> items = {
      at(section_item("Guide"), std::nullopt),  // 0
      at(page_item("/d/a.md"), 0),              // 1
      at(section_item("Deep"), 0),              // 2
      at(page_item("/d/b.md"), 2),              // 3
      at(page_item("/d/c.md"), std::nullopt),   // 4
      at(page_item("/d/under-page.md"), 4),     // 5: a page has no children
      at(page_item("/d/lost.md"), 99),          // 6: no such parent
      at(section_item("Self"), 7),              // 7: its own parent
  };
  // Items 5, 6 and 7 are dropped, because their parents are a page, out of range and the item
  // itself. That leaves two roots: Guide, holding a.md and Deep with b.md, and c.md.
  const auto forest = FileNode::build(items);
  ASSERT_EQ(forest.size(), 2u);
  EXPECT_EQ(forest[0].item.title, "Guide");
  ASSERT_EQ(forest[0].children.size(), 2u);
  EXPECT_EQ(forest[0].children[1].children.at(0).item.path, "/d/b.md");
  EXPECT_EQ(forest[1].item.path, "/d/c.md");
  EXPECT_TRUE(forest[1].children.empty());

  // Each section is the child of the one before it, 10000 levels deep. The result is cut at
  // kMaxDepth levels; the loop counts steps down rather than nodes, hence the minus one.
  std::vector<core_api::TreeItem> chain;
  for (std::uint32_t i = 0; i < 10000; ++i)
    chain.push_back(
        at(section_item("s"), i == 0 ? std::nullopt : std::optional<std::uint32_t>(i - 1)));
  auto deep = FileNode::build(chain);
  std::size_t depth = 0;
  for (const FileNode* n = &deep.at(0); !n->children.empty(); n = &n->children[0]) ++depth;
  EXPECT_EQ(depth, FileNode::kMaxDepth - 1);
}

TEST(FileNode, EqualityComparesIdsOfTheNodeAndItsDirectChildren) {
  auto node = [](std::string id, std::vector<FileNode> children = {}) {
    FileNode n;
    n.item.id = std::move(id);
    n.item.title = "title";
    n.children = std::move(children);
    return n;
  };
  // Equality looks at ids one level down only. New titles, a changed missing flag and a lost
  // grandchild leave nodes equal; a lost child or a new id doesn't. Code that must notice deeper
  // changes can't rely on ==.
  const FileNode base =
      node("section:0", {node("/d/a.md"), node("section:0/1", {node("/d/b.md")})});
  FileNode retitled = base;
  retitled.item.title = "other";
  retitled.item.missing = true;
  retitled.children[0].item.title = "other";
  EXPECT_EQ(retitled, base);
  FileNode grandchild_moved = base;
  grandchild_moved.children[1].children.clear();
  EXPECT_EQ(grandchild_moved, base);
  FileNode child_moved = base;
  child_moved.children.pop_back();
  EXPECT_NE(child_moved, base);
  FileNode other_id = base;
  other_id.item.id = "section:1";
  EXPECT_NE(other_id, base);
}

TEST_F(SharedWorkspaceTest, FileNodesAreBuiltOncePerRevision) {
  auto ws = opened();
  const auto* first = &ws->file_nodes();
  EXPECT_EQ(first->size(), 2u);
  // The same address shows that the list is kept between calls; it is built again after an update
  // has raised the revision.
  EXPECT_EQ(&ws->file_nodes(), first);
  rig.fake->current.items.push_back(page_item(root + "/c.md"));
  rig.fire(root, {root + "/c.md"});
  rig.advance(250ms);
  EXPECT_EQ(ws->file_nodes().size(), 3u);
}

TEST_F(SharedWorkspaceTest, QueriesBeforeTheFirstScanAnswerEmpty) {
  auto ws = SharedWorkspace::open(files::Url::directory(root), rig.services);
  // Each callback adds 1 only for an empty answer or, for the book, an error, so 5 means that all
  // were answered. This happens within the calls, with no job queued.
  int answered = 0;
  ws->quick_open("a", std::nullopt, {},
                 [&](std::vector<core_api::QuickOpenHit> hits) { answered += hits.empty(); });
  ws->check_all([&](std::vector<core_api::FileIssues> issues) { answered += issues.empty(); });
  ws->book_diagram_sources([&](std::vector<core_api::DiagramSource> d) { answered += d.empty(); });
  ws->search("a", false, false, false, [&](core_api::CoreResult<core_api::SearchResults> r) {
    answered += r.has_value() && r->files.empty() && !r->truncated;
  });
  ws->export_epub_book(std::nullopt, {}, {},
                       [&](core_api::CoreResult<EpubBook> r) { answered += !r.has_value(); });
  EXPECT_EQ(answered, 5);
  EXPECT_TRUE(rig.jobs.empty());
}

TEST_F(SharedWorkspaceTest, QuickOpenPassesCanonicalPathsAndTheBookComesWithItsTitle) {
  auto ws = opened();
  std::optional<std::string> seen_current;
  std::vector<std::string> seen_recent;
  rig.fake->on_quick_open = [&](const std::string&, const std::optional<std::string>& current,
                                const std::vector<std::string>& recent) {
    seen_current = current;
    seen_recent = recent;
    return std::vector<core_api::QuickOpenHit>{{root + "/a.md", std::nullopt, "A", std::nullopt}};
  };
  std::vector<core_api::QuickOpenHit> hits;
  // Neither path is in plain form: x/../a.md must reach the core as a.md, and //b.md as /b.md.
  ws->quick_open("a", files::Url::file(root + "/x/../a.md"), {files::Url::file(root + "//b.md")},
                 [&](std::vector<core_api::QuickOpenHit> h) { hits = std::move(h); });
  std::optional<core_api::CoreResult<EpubBook>> book;
  ws->export_epub_book(std::nullopt, {}, {},
                       [&](core_api::CoreResult<EpubBook> r) { book = std::move(r); });
  rig.settle();
  EXPECT_EQ(seen_current, root + "/a.md");
  EXPECT_EQ(seen_recent, std::vector<std::string>{root + "/b.md"});
  EXPECT_EQ(hits.size(), 1u);
  ASSERT_TRUE(book && book->has_value());
  EXPECT_EQ(**book, (EpubBook{"epub", "Book"}));
}

// The benchmark tells a query that waited beside a poll pass from one that did not.
TEST_F(SharedWorkspaceTest, QuickOpenStampsTellWhetherAPollPassRanBesideIt) {
  auto ws = opened();
  ws->quick_open("a", std::nullopt, {}, [](std::vector<core_api::QuickOpenHit>) {});
  rig.settle();
  const QueryStamps alone = ws->last_quick_open();
  EXPECT_EQ(alone.query, "a");
  EXPECT_FALSE(alone.beside_poll);
  EXPECT_LE(alone.asked_at, alone.started_at);
  EXPECT_LE(alone.started_at, alone.ended_at);
  EXPECT_LE(alone.ended_at, alone.answered_at);

  // Holding the jobs puts the query and the poll pass in the queue together, so that they count as
  // overlapping when settle runs them.
  rig.hold_jobs = true;
  ws->quick_open("ab", std::nullopt, {}, [](std::vector<core_api::QuickOpenHit>) {});
  ws->fallback_pass();
  rig.hold_jobs = false;
  rig.settle();
  EXPECT_EQ(ws->last_quick_open().query, "ab");
  EXPECT_TRUE(ws->last_quick_open().beside_poll);
}

TEST_F(SharedWorkspaceTest, AFolderThatGoesAwayIsGoneUntilItReturns) {
  auto ws = opened();
  auto owner = std::make_shared<int>(1);
  fs::rename(dir.path, root + ".moved");
  // An event naming the root itself marks the workspace as gone at once, without the 250 ms wait.
  rig.fire(root, {root});
  EXPECT_TRUE(ws->is_gone().peek());
  rig.fire(root, {root + "/a.md"});  // ignored while gone
  rig.advance(1s);
  EXPECT_EQ(rig.fake->calls("update"), 0u);
  // A gone instance is not handed out again; the new one does not displace it on return.
  auto fresh = SharedWorkspace::open(files::Url::directory(root), rig.services);
  EXPECT_NE(fresh, ws);
  // This instance was never reloaded, so it adds nothing to the scan count of 2 below.
  fresh.reset();

  ws->set_active(true, owner);
  rig.settle();
  EXPECT_EQ(rig.fake->calls("pollChanges"), 0u);  // checks the folder instead
  EXPECT_TRUE(ws->is_gone().peek());
  fs::rename(root + ".moved", dir.path);
  rig.advance(5s);
  EXPECT_FALSE(ws->is_gone().peek());
  EXPECT_EQ(rig.core.count("Workspace.new"), 2u);  // scanned again on return
  EXPECT_EQ(SharedWorkspace::open(files::Url::directory(root), rig.services), ws);
}

TEST_F(SharedWorkspaceTest, AFolderReplacedByAFileIsFoundByThePoll) {
  auto ws = opened();
  auto owner = std::make_shared<int>(1);
  fs::remove_all(dir.path);
  // No event is fired, so it is left to the poll to find that a file now stands where the folder
  // was.
  write(dir.path, "not a folder");
  ws->set_active(true, owner);
  rig.settle();
  EXPECT_TRUE(ws->is_gone().peek());
  fs::remove(dir.path);
  fs::create_directory(dir.path);
  rig.fail_scan = true;  // it came back, but the core refuses it: gone again
  rig.advance(5s);
  EXPECT_TRUE(ws->is_gone().peek());
  EXPECT_TRUE(ws->error().peek());
}

TEST_F(SharedWorkspaceTest, AThousandRenamesInASecondGiveOneUpdateWithEachPathOnce) {
  auto ws = opened();
  // 100 steps of 10 ms make up the second, with ten renames of two paths in each. One or two
  // updates are accepted; a total and a unique count of 2000 show that no path was lost or sent
  // twice.
  for (int i = 0; i < 1000; ++i) {
    rig.watchers.at(root)(
        {root + "/old" + std::to_string(i) + ".md", root + "/new" + std::to_string(i) + ".md"});
    if (i % 10 == 9) rig.advance(10ms);
  }
  rig.advance(250ms);
  const auto updates = rig.fake->updates();
  ASSERT_GE(updates.size(), 1u);
  ASSERT_LE(updates.size(), 2u);
  std::size_t total = 0;
  std::set<std::string> unique;
  for (const auto& u : updates) {
    total += u.size();
    unique.insert(u.begin(), u.end());
  }
  EXPECT_EQ(total, 2000u);
  EXPECT_EQ(unique.size(), 2000u);
}

TEST_F(SharedWorkspaceTest, ALargeTreeIsPublishedAsTheCoreCutIt) {
  std::vector<core_api::TreeItem> items;
  for (int i = 0; i < 20000; ++i)
    items.push_back(page_item(root + "/d" + std::to_string(i) + ".md"));
  rig.fake->current = tree_of(root, std::move(items));
  rig.fake->current.truncated = true;
  auto ws = SharedWorkspace::open(files::Url::directory(root), rig.services);
  ws->reload();
  rig.settle();
  // The truncated flag is the core's and is passed on as it came, with the first and last of the
  // 20000 items still found.
  ASSERT_TRUE(ws->tree().peek());
  EXPECT_TRUE(ws->tree().peek()->truncated);
  EXPECT_EQ(ws->first_page(), files::Url::file(root + "/d0.md"));
  EXPECT_TRUE(ws->contains(files::Url::file(root + "/d19999.md")));
}

// Core calls on real worker threads: answers come back to the main executor only.
TEST_F(SharedWorkspaceTest, CoreCallsOnThePoolComeBackToTheMainExecutor) {
  WorkspaceServices threaded(rig.main, rig.pool, rig.core);
  threaded.registry = &rig.registry;
  threaded.make_watcher = rig.services.make_watcher;
  rig.fake->current = tree_of(root, {page_item(root + "/a.md")});
  rig.fake->on_poll = [&] { return std::vector<std::string>{root + "/a.md"}; };
  auto ws = SharedWorkspace::open(files::Url::directory(root), threaded);
  bool scanned = false;
  ws->reload([&] { scanned = true; });
  ASSERT_TRUE(rig.main.run_until([&] { return scanned; }, 10s));
  // A plain int is enough because the callbacks run on the main executor, which this thread
  // drives. 20 rounds of two calls give the 40 awaited below.
  int answers = 0;
  for (int i = 0; i < 20; ++i) {
    ws->check_all([&](std::vector<core_api::FileIssues>) { ++answers; });
    ws->quick_open("a", std::nullopt, {}, [&](std::vector<core_api::QuickOpenHit>) { ++answers; });
  }
  ws->fallback_pass();
  ASSERT_TRUE(
      rig.main.run_until([&] { return answers == 40 && rig.main.pending_timers() > 0; }, 10s));
  // The clock is virtual, so it may move only after the polled path has started its timer; that is
  // why the wait above also asks for a pending timer.
  rig.main.advance(250ms);
  ASSERT_TRUE(rig.main.run_until([&] { return ws->revision().peek() == 2; }, 10s));
  EXPECT_EQ(rig.fake->updates().size(), 1u);
}

// The real recursive watcher on a real folder, on virtual time.
TEST_F(SharedWorkspaceTest, RealWatcherReportsANewFileAndAnUnreadableSubfolderDoesNotStopIt) {
  rig.services.make_watcher =
      files::directory_watcher_factory(rig.main, SharedWorkspace::kWatcherLatency);
  fs::create_directories(dir.path / "locked");
  fs::permissions(dir.path / "locked", fs::perms::none);
  auto ws = opened();
  ASSERT_TRUE(ws->has_watcher());
  write(dir.path / "new.md", "# New\n");
  // The watcher works in real time and the settling wait in virtual time, so each round gives both
  // a turn: 50 ms for events to arrive, then a step of the clock. It gives up after 20 rounds,
  // about a second.
  for (int i = 0; i < 20 && rig.fake->calls("update") == 0; ++i) {
    rig.main.run_until([] { return false; }, 50ms);
    rig.advance(250ms);
  }
  ASSERT_GE(rig.fake->updates().size(), 1u);
  bool named = false;
  for (const auto& u : rig.fake->updates())
    for (const auto& p : u) named = named || p == root + "/new.md";
  EXPECT_TRUE(named);
  EXPECT_FALSE(ws->is_gone().peek());
}

}  // namespace
