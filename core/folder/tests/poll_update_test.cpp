/*
 * Checks that an open workspace can be kept in step with a folder that changes on disk. The usual
 * round is to change files, poll for the paths that differ, hand them to update and poll again,
 * which should then find nothing. The measure for a correct update is a workspace freshly opened
 * on the same folder, compared through seen(). Other tests cover the newest documents and a poll
 * that runs while another thread updates.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/folder/listing.hpp"
#include "quarnel/folder/update.hpp"
#include "quarnel/folder/workspace.hpp"
#include "scan_fixture.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::Folder;
using ::testing::IsEmpty;

// Lists the folder anew and compares the listing with what ws remembers. ws is not changed, so a
// difference is reported again on each poll until an update takes it in.
std::vector<fs::path> poll(const Workspace& ws) {
  return ws.changes_since(ws.list_request().list());
}

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.string());
  return out;
}

// Sets the access and the modification time, and on a symbolic link those of the link itself. The
// assertion needs a function that returns void, and it ends only this helper, not the test.
void set_time(const fs::path& p, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What a fresh open shows and what search and quick open find, to compare workspaces.
struct Seen {
  std::vector<std::string> docs;
  std::vector<fs::path> order;
  search::SearchResult found;
  std::size_t heads = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Reduces a workspace to values that can be compared. A document whose text is not kept adds no
// lines, so its string ends right after the title.
Seen seen(const Workspace& ws) {
  Seen s;
  for (const auto& [path, e] : ws.docs) {
    std::string lines;
    for (const TextLine l : e.lines) lines += std::string(l.text) + "\n";
    s.docs.push_back(path.string() + "|" + e.title + "|" + lines);
    s.heads += e.headings.size();
  }
  s.order = ws.order;
  s.found = *ws.search("e", false, false, false);
  return s;
}

// One round of catching up: what the poll reports is exactly what the update gets.
void apply(Workspace& ws) { ws.update(texts(poll(ws))); }

TEST(Poll, ReportsEachKindOfChangeAndUpdateCatchesUp) {
  Folder f;
  f.write("a.md", "# A\n\none line\n");
  f.write("b.md", "# B\n\nbee\n");
  f.write("sub/c.md", "# C\n\nsee\n");
  auto opened = Workspace::open(f.root());
  ASSERT_TRUE(opened);
  Workspace& ws = *opened;
  EXPECT_THAT(poll(ws), IsEmpty());

  // Touch: new time, same bytes; update keeps the entry and takes the new time.
  set_time(f / "a.md", 1000);
  EXPECT_THAT(poll(ws), ElementsAre(f / "a.md"));
  apply(ws);
  EXPECT_EQ(ws.docs.at(f / "a.md").modified.seconds, 1000);
  EXPECT_THAT(poll(ws), IsEmpty());

  // Replaced by a copy with the same size and time: only the inode tells.
  f.write("tmp", "# A\n\none line\n");
  set_time(f / "tmp", 1000);
  fs::rename(f / "tmp", f / "a.md");
  EXPECT_THAT(poll(ws), ElementsAre(f / "a.md"));
  apply(ws);

  // Removed before changed before new.
  fs::remove(f / "sub/c.md");
  // The longer text changes the size too, so the edit shows even if the file time has not moved
  // on.
  f.write("b.md", "# B\n\nbee grown\n");
  f.write("new.md", "# New\n\nfresh\n");
  EXPECT_THAT(poll(ws), ElementsAre(f / "sub/c.md", f / "b.md", f / "new.md"));
  apply(ws);
  EXPECT_EQ(seen(ws), seen(*Workspace::open(f.root())));

  // Site configuration: created, edited, deleted; one in a subfolder is nobody's.
  f.write("sub/mkdocs.yml", "site_name: Inner\n");
  EXPECT_THAT(poll(ws), IsEmpty());
  f.write("mkdocs.yml", "site_name: Here\ndocs_dir: .\n");
  EXPECT_THAT(poll(ws), ElementsAre(f / "mkdocs.yml"));
  apply(ws);
  EXPECT_THAT(poll(ws), IsEmpty());
  fs::remove(f / "mkdocs.yml");
  EXPECT_THAT(poll(ws), ElementsAre(f / "mkdocs.yml"));
  // The update must also forget a deleted configuration, or each later poll would report it again.
  apply(ws);
  EXPECT_THAT(poll(ws), IsEmpty());

  // Grown past the text limit: its lines are no longer kept.
  f.write("b.md", "# B\n\n" + std::string(3 * 1024 * 1024, 'e') + "\n");
  EXPECT_THAT(poll(ws), ElementsAre(f / "b.md"));
  apply(ws);
  // The document itself stays listed, since at() would throw if it were gone.
  EXPECT_TRUE(ws.docs.at(f / "b.md").lines.empty());
  EXPECT_EQ(seen(ws), seen(*Workspace::open(f.root())));
}

// Removals, edits and additions spread through the folder's order, with names whose path
// order differs from their byte order ("x/y.md" sorts before "x-y.md").
TEST(Poll, ChangesInterleavedThroughThePathOrder) {
  Folder f;
  for (const char* name : {"a.md", "c.md", "e.md", "g.md", "x-y.md", "x/y.md", "x/z.md"})
    f.write(name, "# T\n\nt\n");
  auto opened = Workspace::open(f.root());
  ASSERT_TRUE(opened);
  Workspace& ws = *opened;
  fs::remove(f / "a.md");
  fs::remove(f / "e.md");
  fs::remove(f / "x/y.md");
  f.write("g.md", "# T\n\ngrown\n");
  f.write("x-y.md", "# T\n\ngrown\n");
  // x.md shows the difference in order: by bytes "." sorts before "/", which would put it ahead of
  // x/a.md. Compared part by part, "x" is shorter than "x.md", so the whole folder x comes first.
  for (const char* name : {"b.md", "d.md", "h.md", "x.md", "x/a.md", "x/zz.md", "y.md"})
    f.write(name, "# N\n\nn\n");
  // Removed, then changed, then new; each group in the folder's order.
  EXPECT_THAT(poll(ws), ElementsAre(f / "a.md", f / "e.md", f / "x/y.md", f / "g.md", f / "x-y.md",
                                    f / "b.md", f / "d.md", f / "h.md", f / "x/a.md", f / "x/zz.md",
                                    f / "x.md", f / "y.md"));
  apply(ws);
  EXPECT_THAT(poll(ws), IsEmpty());
  EXPECT_EQ(seen(ws), seen(*Workspace::open(f.root())));
}

TEST(Poll, EnclosingConfigurationIsWatched) {
  Folder f;
  f.write("mkdocs.yml", "site_name: Outer\n");
  f.write("docs/a.md", "# A\n");
  // Only docs is opened, yet the configuration above it governs the folder. Its change is reported
  // although the file lies outside the root.
  auto ws = Workspace::open(f / "docs");
  ASSERT_TRUE(ws);
  EXPECT_THAT(poll(*ws), IsEmpty());
  f.write("mkdocs.yml", "site_name: Outer edited\n");
  EXPECT_THAT(poll(*ws), ElementsAre(f / "mkdocs.yml"));
}

TEST(Poll, NewDocumentsRespectTheCap) {
  Folder f;
  f.write("a.md", "a");
  f.write("b.md", "b");
  auto ws = Workspace::open_with(f.root(), 2, kMaxEntries, Placeholders::Skip, Walk::Deep);
  ASSERT_TRUE(ws);
  f.write("c.md", "c");
  f.write("d.md", "d");
  // With both places taken, new documents are not reported; otherwise they would come back on each
  // poll without ever being taken in.
  EXPECT_THAT(poll(*ws), IsEmpty());
  fs::remove(f / "a.md");
  // The removal frees one place, so just the first new document in order is reported with it.
  EXPECT_THAT(poll(*ws), ElementsAre(f / "a.md", f / "c.md"));
  // Update applies the removal and takes one new document; the other sets the flag.
  ws->update(texts({f / "a.md", f / "c.md", f / "d.md"}));
  EXPECT_EQ(ws->docs.size(), 2u);
  EXPECT_TRUE(ws->docs.contains(f / "c.md"));
  EXPECT_TRUE(ws->truncated);
}

TEST(Poll, DeletedDocumentWithPlaceholderIsChanged) {
  Folder f;
  f.write("guide.md", "# Guide\n");
  auto ws = Workspace::open_with_options(f.root(), Placeholders::Include);
  ASSERT_TRUE(ws);
  fs::remove(f / "guide.md");
  f.write(".guide.md.icloud", "placeholder");
  // The placeholder stands for guide.md, so this is one changed document and not a removal plus an
  // addition.
  EXPECT_THAT(poll(*ws), ElementsAre(f / "guide.md"));
  // The path handed in is that of the placeholder file; the update has to trace it back to the
  // entry for guide.md.
  const Updated u = ws->update(texts({f / ".guide.md.icloud"}));
  ASSERT_TRUE(ws->docs.contains(f / "guide.md"));
  EXPECT_FALSE(ws->docs.at(f / "guide.md").downloaded);
  EXPECT_THAT(poll(*ws), IsEmpty());
  (void)u;
}

// Each document is stamped as its own directory entry (a placeholder as the placeholder
// file), keyed by the path the folder's own name gives, however the root was written.
TEST(Poll, ListingStampsEachDirectoryEntry) {
  Folder f;
  f.write("a.md", "# A\n");
  f.write("sub/b.md", "# B\n");
  f.write("sub/.c.md.icloud", "placeholder");
  // Must not show up among the keys below: symbolic links are not listed.
  fs::create_symlink(f / "a.md", f / "link.md");
  for (const std::string& root : {f.root().native(), f.root().native() + "/"}) {
    SCOPED_TRACE(root);
    listing::ListRequest request;
    request.root = root;
    request.max_entries = kMaxEntries;
    request.include_placeholders = true;
    const listing::Listing found = request.list();
    std::vector<std::string> keys;
    for (const auto& [path, stamp] : found.docs) keys.push_back(path.native());
    // A root that ends in a slash must not lead to keys with a doubled one.
    const std::string lead = root.ends_with('/') ? root : root + "/";
    EXPECT_THAT(keys, ElementsAre(lead + "a.md", lead + "sub/b.md", lead + "sub/c.md"));
    EXPECT_EQ(found.docs.at(f / "a.md"), site::FileStamp::of(f / "a.md"));
    EXPECT_EQ(found.docs.at(f / "sub/c.md"), site::FileStamp::of(f / "sub/.c.md.icloud"));
  }
}

TEST(Update, PathsOutsideAndOddPaths) {
  Folder f;
  f.write("a.md", "# A\n");
  f.write("deep/1/2/3/4/5/6/7/8/9/x.md", "# X\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  const Seen before = seen(*ws);
  // An update without paths changes nothing but still names the newest document. That is a.md,
  // because x.md lies too deep to be listed.
  Updated u = ws->update({});
  EXPECT_EQ(seen(*ws), before);
  EXPECT_EQ(u.newest, f / "a.md");
  Folder other;
  other.write("o.md", "# O\n");
  // None of these may change the workspace: files and folders outside the root, those below the
  // depth limit, a name that is not UTF-8 and holds a NUL, and an empty path. The length passed to
  // the string keeps the NUL in it.
  ws->update(
      texts({other / "o.md", other.root(), f / "deep/1/2/3/4/5/6/7/8/9",
             f / "deep/1/2/3/4/5/6/7/8/9/x.md", fs::path(std::string("\xff\0", 2)), fs::path()}));
  EXPECT_EQ(seen(*ws), before);

  // A new folder below the root is walked at its true depth.
  f.write("deep/1/2/3/4/5/6/y.md", "# Y\n");
  f.write("deep/1/2/3/4/5/6/7/8/z.md", "# Z\n");
  // Seen from the root, y.md lies 7 folders down and is taken, while z.md lies 9 down and is not.
  // Counted from the folder handed in, z.md would be only 5 down and would slip through.
  ws->update(texts({f / "deep/1/2/3"}));
  EXPECT_TRUE(ws->docs.contains(f / "deep/1/2/3/4/5/6/y.md"));
  EXPECT_FALSE(ws->docs.contains(f / "deep/1/2/3/4/5/6/7/8/z.md"));
  EXPECT_EQ(seen(*ws), seen(*Workspace::open(f.root())));
}

TEST(Update, FoldersGoneMovedAndLinks) {
  Folder f;
  f.write("old/a.md", "# A\n");
  f.write("old/in/b.md", "# B\n");
  f.write("keep.md", "# Keep\n");
  f.write("node_modules/n.md", "# N\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  fs::rename(f / "old", f / "new");
  // "old" no longer exists, so its documents must be dropped by their leading path. Naming
  // node_modules directly does not let in what the scan leaves out.
  ws->update(texts({f / "old", f / "new", f / "node_modules"}));
  EXPECT_EQ(seen(*ws), seen(*Workspace::open(f.root())));
  EXPECT_TRUE(ws->docs.contains(f / "new/in/b.md"));

  fs::remove(f / "keep.md");
  // The name is back, but as a link, and a link does not count as a document even when its target
  // does.
  fs::create_symlink(f / "new/a.md", f / "keep.md");
  ws->update(texts({f / "keep.md"}));
  EXPECT_FALSE(ws->docs.contains(f / "keep.md"));
  fs::remove_all(f / "new");
  ws->update(texts({f / "new"}));
  EXPECT_TRUE(ws->docs.empty());
  EXPECT_FALSE(ws->newest());
}

TEST(Update, NewestTiesGoToTheGreaterPath) {
  Folder f;
  f.write("a.md", "a");
  f.write("b.md", "b");
  set_time(f / "a.md", 5000);
  set_time(f / "b.md", 5000);
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->newest(), f / "b.md");
  // Only the time changes here, and that alone must be enough to move a.md ahead of b.md.
  set_time(f / "a.md", 6000);
  EXPECT_EQ(ws->update(texts({f / "a.md"})).newest, f / "a.md");
}

TEST(NewestDocuments, NestedFoldersOnceAndLimits) {
  Folder f;
  f.write("x/one.md", "1");
  f.write("x/two.md", "2");
  f.write("three.md", "3");
  f.write("x/skip.txt", "no");
  set_time(f / "x/one.md", 3000);
  set_time(f / "x/two.md", 2000);
  set_time(f / "three.md", 1000);
  // x lies inside the root, so its two documents can be reached twice but are listed once. The
  // missing folder adds nothing, which leaves three, newest first.
  const std::vector<fs::path> folders = {f / "x", f.root(), f / "missing"};
  const auto list = scan::newest_documents(folders, 10);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, f / "x/one.md");
  EXPECT_EQ(list[0].root, f / "x");  // found in both; the first folder's root stays
  EXPECT_EQ(list[1].root, f / "x");
  EXPECT_EQ(list[2].root, f.root());
  EXPECT_EQ(list[0].modified.seconds, 3000);
  EXPECT_EQ(scan::newest_documents(folders, 1).size(), 1u);
  EXPECT_TRUE(scan::newest_documents(folders, 0).empty());
}

TEST(Poll, RacingWithUpdateFromAnotherThread) {
  Folder f;
  for (int k = 0; k < 40; ++k) f.write("d" + std::to_string(k) + ".md", "# D\n\ntext\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  std::mutex lock;
  std::thread writer([&] {
    for (int round = 0; round < 20; ++round) {
      const fs::path p = f / ("d" + std::to_string(round) + ".md");
      // Even rounds rewrite a file and odd rounds remove one, outside the lock, so a poll can meet
      // the disk and the workspace in different states.
      if (round % 2)
        fs::remove(p);
      else
        f.write("d" + std::to_string(round) + ".md", "# D\n\nchanged\n");
      const std::lock_guard guard(lock);
      ws->update(texts({p}));
    }
  });
  // What these polls find depends on timing, so the results are dropped; the point is that they
  // run alongside the updates.
  for (int k = 0; k < 20; ++k) (void)listing::poll(lock, *ws);
  writer.join();
  // Each path the writer touched has had its update by now, so an entry left stale by the race
  // would show up here.
  EXPECT_THAT(listing::poll(lock, *ws), IsEmpty());
}

}  // namespace
}  // namespace quarnel::folder
