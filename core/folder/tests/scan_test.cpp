/*
 * Runs the folder scan over scratch folders and checks which files count as documents, in what
 * order they are listed, and what is recorded for each. Most tests write a small tree, open it as
 * a workspace and compare the entries with fixed values or with a direct call to the scan
 * functions. The walk, the path checks and the reader are tested apart as well, because they have
 * to agree: a path that the walk leaves out must also be reported as excluded. Later tests cover
 * odd bytes, links, FIFOs and missing permissions, where opening must still succeed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quarnel/folder/scan.hpp"
#include "quarnel/folder/workspace.hpp"
#include "scan_fixture.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::Folder;

// The documents a walk visits, relative to `root`, in the order visited.
std::vector<std::string> visited(const fs::path& root,
                                 Placeholders placeholders = Placeholders::Skip,
                                 std::uint64_t budget = kMaxEntries, bool* stopped = nullptr) {
  std::vector<std::string> out;
  // Returning true lets the walk go on; the tests that expect several names depend on it.
  const bool s = scan::visit(root, 0, placeholders, budget, [&](const scan::Found& f) {
    out.push_back(scan::rel_path(root, f.path) + (f.placeholder ? " (placeholder)" : ""));
    return true;
  });
  if (stopped) *stopped = s;
  return out;
}

// Lists the entries in the index's own order, which can then be compared with the order of the
// walk.
std::vector<std::string> keys(const Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : ws.docs) out.push_back(entry.rel);
  return out;
}

TEST(ScanOrder, NamesInByteOrderAndPathsComponentWise) {
  Folder f;
  f.write("b.md", "b");
  f.write("a.md", "a");
  f.write("B.md", "B");
  f.write("a-b.md", "");
  f.write("a/b.md", "");
  // Sorted as whole strings, "a-b.md" would come before "a/b.md", since '-' is a lower byte than
  // '/'. Names are compared folder by folder instead, and "a" sorts before "a-b.md" because it is
  // a prefix of it. Capital B is a lower byte than small a.
  EXPECT_THAT(visited(f.root()), ElementsAre("B.md", "a/b.md", "a-b.md", "a.md", "b.md"));
  // The index sorts by components: the folder a comes before the file a-b.md.
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  EXPECT_THAT(keys(*ws), ElementsAre("B.md", "a/b.md", "a-b.md", "a.md", "b.md"));
}

TEST(ScanOrder, IndexingOnSeveralThreadsGivesTheEntriesOfOneByOne) {
  Folder f;
  for (int k = 0; k < 200; ++k) {
    std::string text = "# Doc " + std::to_string(k) + "\n\n";
    // Documents get one to seven sections, so entries differ in size and a mix-up between threads
    // would show in the headings or lines.
    for (int s = 0; s <= k % 7; ++s)
      text += "## Part " + std::to_string(s) + "\n\nline " + std::to_string(k * s) + "\n\n";
    f.write("d" + std::to_string(k % 5) + "/n" + std::to_string(k) + ".md", text);
  }
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  ASSERT_EQ(ws->docs.size(), 200u);
  for (const auto& [path, entry] : ws->docs) {
    // Reading the same file alone gives the reference entry; the index has to match it field by
    // field.
    const DocEntry one = scan::read(f.root(), path, {});
    EXPECT_EQ(ws->stamps.at(path), site::FileStamp::of(path));
    EXPECT_EQ(entry.modified, one.modified);
    EXPECT_EQ(entry.rel, one.rel);
    EXPECT_EQ(entry.title, one.title);
    EXPECT_EQ(entry.hash, one.hash);
    EXPECT_EQ(entry.lines, one.lines);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(entry.headings.size(), one.headings.size());
    for (std::size_t h = 0; h < one.headings.size(); ++h) {
      EXPECT_EQ(entry.headings[h].text, one.headings[h].text);
      EXPECT_EQ(entry.headings[h].id, one.headings[h].id);
      EXPECT_EQ(entry.headings[h].line, one.headings[h].line);
    }
  }
}

TEST(ScanNames, DocumentsAndSkippedFolders) {
  // Extensions match in any letter case. A leading dot or a ".review.md" ending rules a name out,
  // and only the last extension counts, so "a.md.bak" is no document.
  struct Case {
    const char* name;
    bool document;
  } cases[] = {
      {"x.MD", true},
      {"y.Markdown", true},
      {"a.adoc", true},
      {"a.b.mkdn", true},
      {"c.mdown", true},
      {"d.asciidoc", true},
      {".hidden.md", false},
      {"notes.review.md", false},
      {"Guide.REVIEW.MD", false},
      {"md", false},
      {".md", false},
      {"a.txt", false},
      {"README", false},
      {"a.md.bak", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(scan::is_document(c.name), c.document) << c.name;

  for (const char* skipped :
       {".git", ".x", "dist", "site", "build", "target", "vendor", "node_modules", "__pycache__"})
    EXPECT_TRUE(scan::skip_dir(skipped)) << skipped;
  // Folder names are compared whole and with their case, so "Build" and "dist2" are kept although
  // "build" and "dist" are skipped.
  for (const char* kept : {"", "Build", "docs", "sites", "dist2"})
    EXPECT_FALSE(scan::skip_dir(kept)) << kept;
}

TEST(ScanPlaceholders, StandForMissingDocumentsOnly) {
  Folder f;
  f.write("notes.md", "# Notes\n");
  // notes.md itself is present, so this placeholder must not add a second entry for it.
  f.write(".notes.md.icloud", "");
  f.write(".other.md.icloud", "");
  f.write(".md.icloud", "");  // the name inside, "md", has no extension
  // The placeholder comes first although "other.md" sorts after "notes.md": its name on disk
  // begins with a dot, which is a lower byte than 'n'.
  EXPECT_THAT(visited(f.root(), Placeholders::Include),
              ElementsAre("other.md (placeholder)", "notes.md"));
  EXPECT_THAT(visited(f.root(), Placeholders::Skip), ElementsAre("notes.md"));

  auto ws = Workspace::open_with_options(f.root(), Placeholders::Include);
  ASSERT_TRUE(ws);
  ASSERT_EQ(ws->docs.size(), 2u);
  const DocEntry& real = ws->docs.at(f / "notes.md");
  EXPECT_TRUE(real.downloaded);
  EXPECT_EQ(real.title, "Notes");
  const DocEntry& other = ws->docs.at(f / "other.md");
  EXPECT_FALSE(other.downloaded);
  // With no contents to read, the hash stays 0 and the title falls back to the file name without
  // its extension.
  EXPECT_EQ(other.hash, 0u);
  EXPECT_EQ(other.title, "other");
  EXPECT_EQ(other.rel, "other.md");
  EXPECT_FALSE(other.note);
  // The placeholder file's stamp is kept under the document's path.
  EXPECT_TRUE(ws->stamps.contains(f / "other.md"));

  EXPECT_EQ(scan::placeholder_of("/d/notes.md"), fs::path("/d/.notes.md.icloud"));
  // A name that is no document, or that is not valid UTF-8, has no placeholder path.
  EXPECT_FALSE(scan::placeholder_of("/d/notes.txt"));
  EXPECT_FALSE(scan::placeholder_of("/d/\xff.md"));
}

TEST(ScanLimits, SearchableLinesDroppedAboveTwoMebibytesHeadingsKept) {
  Folder f;
  auto doc = [](std::size_t size) {
    std::string s = "# Big\n\nword\n\n```\n";
    // The 5 bytes are the closing "\n```\n" added next, so the text comes out at exactly the
    // requested size. The size must be at least the opening text plus those 5, or the unsigned
    // subtraction wraps.
    s.append(size - s.size() - 5, 'y');
    s += "\n```\n";
    return s;
  };
  f.write("at.md", doc(scan::kTextLimit));
  f.write("past.md", doc(scan::kTextLimit + 1));
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  // A file of exactly the limit keeps its lines; one byte more drops them all.
  EXPECT_EQ(ws->docs.at(f / "at.md").lines.size(), 3u);
  const DocEntry& past = ws->docs.at(f / "past.md");
  EXPECT_TRUE(past.lines.empty());
  ASSERT_EQ(past.headings.size(), 1u);
  EXPECT_EQ(past.title, "Big");
}

TEST(ScanLimits, EightFoldersDeepListedNineNot) {
  Folder f;
  const std::string eight = "1/2/3/4/5/6/7/8/";
  f.write(eight + "deep.md", "");
  f.write(eight + "9/deeper.md", "");
  EXPECT_THAT(visited(f.root()), ElementsAre(eight + "deep.md"));
  // The path checks must draw the same line as the walk: eight folders below the root is in, nine
  // is out.
  EXPECT_FALSE(scan::excluded(f.root(), f / (eight + "deep.md")));
  EXPECT_TRUE(scan::excluded(f.root(), f / (eight + "9/deeper.md")));
  EXPECT_TRUE(scan::is_scanned_document(f.root(), f / (eight + "deep.md")));
  EXPECT_FALSE(scan::is_scanned_document(f.root(), f / (eight + "9/deeper.md")));
}

TEST(ScanLimits, ExcludedPaths) {
  // "/r/x/../a.md" is excluded even though it leads back to "/r/a.md": a ".." in the path is
  // enough. Folder names keep their case here too, so "Build" passes and "build" does not.
  struct Case {
    const char* path;
    bool excluded;
  } cases[] = {
      {"/r/a.md", false},        {"/r/x/y/a.md", false},
      {"/elsewhere/a.md", true}, {"/r/node_modules/a.md", true},
      {"/r/.git/a.md", true},    {"/r/x/../a.md", true},
      {"/r/Build/a.md", false},  {"/r/build/a.md", true},
  };
  for (const Case& c : cases) EXPECT_EQ(scan::excluded("/r", c.path), c.excluded) << c.path;
}

TEST(ScanIndex, TitleFromFrontMatterHeadingOrStem) {
  Folder f;
  f.write("fm.md", "---\ntitle:  Front  \n---\n# Heading\n");
  f.write("blank.md", "---\ntitle:   \n---\n## Two\n# One\n");
  f.write("plain.md", "text only\n");
  f.write("doc.adoc", "---\ntitle: Ignored\n---\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  // The spaces around the front matter title are trimmed.
  EXPECT_EQ(ws->docs.at(f / "fm.md").title, "Front");
  // A blank title counts as none, and the level 1 heading wins over the level 2 heading that comes
  // before it.
  EXPECT_EQ(ws->docs.at(f / "blank.md").title, "One");
  EXPECT_EQ(ws->docs.at(f / "plain.md").title, "plain");
  // Front matter is not read in an AsciiDoc file, so the title comes from the file name.
  EXPECT_EQ(ws->docs.at(f / "doc.adoc").title, "doc");
}

TEST(ScanIndex, ContentHashIsSipHashOfLengthAndBytes) {
  // Reference values from an independent implementation of SipHash-1-3, keys zero.
  EXPECT_EQ(scan::hash_bytes(""), 0xbd60acb658c79e45u);
  EXPECT_EQ(scan::hash_bytes("# Hello\n"), 0x411d8116f61bdeeau);
  Folder f;
  f.write("empty.md", "");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  // An empty file still has a nonzero hash, which keeps it apart from a placeholder's 0.
  EXPECT_EQ(ws->docs.at(f / "empty.md").hash, 0xbd60acb658c79e45u);
}

TEST(ScanIndex, RelativePaths) {
  EXPECT_EQ(scan::rel_path("/r", "/r/a/b.md"), "a/b.md");
  EXPECT_EQ(scan::rel_path("/r/", "/r//a/./b.md"), "a/b.md");
  // A path outside the root is returned whole.
  EXPECT_EQ(scan::rel_path("/r", "/s/b.md"), "/s/b.md");
}

TEST(ScanIndex, CandidatesInListOrderEachOnce) {
  Folder f;
  f.write("a.md", "# A\n");
  f.write("b/c.md", "# C\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  // Path comparison ignores the doubled slash but not the ".", so this entry is found only if the
  // path is normalized before the lookup.
  const std::vector<fs::path> recent = {f.root().string() + "//b/./c.md", f / "gone.md",
                                        f / "a.md"};
  const std::vector<fs::path> rest = {f / "a.md", f / "b/c.md"};
  // gone.md is dropped, and the second list adds nothing because both of its documents were
  // already taken from the first.
  const auto found = scan::candidates(ws->docs, {recent, rest});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->title, "C");
  EXPECT_EQ(found[1]->title, "A");
}

TEST(ScanBadInput, InvalidUtf8NamesAndContents) {
  Folder f;
  f.write("\xff\xfe.md", "# Caf\xe9\n");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  ASSERT_EQ(ws->docs.size(), 1u);
  const DocEntry& e = ws->docs.begin()->second;
  EXPECT_EQ(e.path, f / "\xff\xfe.md");  // the key keeps the real bytes
  // Each bad byte becomes one U+FFFD, so the relative path is for display and cannot be used to
  // open the file.
  EXPECT_EQ(e.rel, "\uFFFD\uFFFD.md");
  EXPECT_EQ(e.note, "not valid UTF-8; shown with replacement characters");
  EXPECT_EQ(e.title, "Caf\uFFFD");
  EXPECT_NE(e.hash, 0u);
}

TEST(ScanBadInput, FifosLinksAndLoopsAreNotFollowed) {
  Folder f;
  Folder outside;
  outside.write("secret.md", "# Secret\n");
  f.write("real.md", "# Real\n");
  // The FIFO has a document's name, so only its file type can keep it out of the index.
  ASSERT_EQ(::mkfifo((f / "x.md").c_str(), 0644), 0);
  fs::create_directory_symlink(outside.root(), f / "out");
  fs::create_symlink(outside / "secret.md", f / "link.md");
  fs::create_directory_symlink(f.root(), f / "loop");
  // This link points at itself and can never be resolved.
  fs::create_symlink(f / "self", f / "self");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  EXPECT_THAT(keys(*ws), ElementsAre("real.md"));
  // Skipped links and FIFOs do not count as a walk cut short.
  EXPECT_FALSE(ws->truncated);

  // A link found where the walk saw a file is refused, not read.
  const DocEntry swapped = scan::read(f.root(), f / "link.md", {});
  ASSERT_TRUE(swapped.note);
  EXPECT_THAT(*swapped.note, ::testing::StartsWith("can't read: "));
  EXPECT_TRUE(swapped.headings.empty());
  // A FIFO handed to the reader does not block it.
  const DocEntry fifo = scan::read(f.root(), f / "x.md", {});
  EXPECT_EQ(fifo.note, "can't read: not a regular file");
  // Stamping from the read's own look at the file gives what stamping the path gives: a
  // link is stamped as the link, and the entry dated by what it leads to.
  for (const char* name : {"real.md", "link.md", "x.md", "self"}) {
    // The stamp is filled in by the read itself, without a second look at the path.
    std::optional<site::FileStamp> stamp;
    const DocEntry read = scan::read(f.root(), f / name, {}, stamp);
    EXPECT_EQ(stamp, site::FileStamp::of(f / name)) << name;
    EXPECT_EQ(read.modified, scan::read(f.root(), f / name, {}).modified) << name;
    EXPECT_EQ(read.note, scan::read(f.root(), f / name, {}).note) << name;
  }
  struct stat target {};
  // stat follows links, so this is the time of the file outside the folder, which the refused
  // entry still carries.
  ASSERT_EQ(::stat((outside / "secret.md").c_str(), &target), 0);
  EXPECT_EQ(swapped.modified.seconds, target.st_mtim.tv_sec);
  EXPECT_EQ(swapped.modified.nanoseconds, target.st_mtim.tv_nsec);
}

TEST(ScanBadInput, UnreadableFoldersAndFilesAreSkippedOrNoted) {
  Folder f;
  f.write("closed/hidden.md", "");
  f.write("locked.md", "# L\n");
  f.write("open.md", "# O\n");
  ::chmod(f.root().c_str(), 0755);
  ::chmod((f / "open.md").c_str(), 0644);
  ::chmod((f / "closed").c_str(), 0);
  ::chmod((f / "locked.md").c_str(), 0);
  // Root reads anything, so the walk runs in a child that gave up root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to be given up first, because a process that is no longer root may not change
    // it. The exit codes 2 to 5 tell which step failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto ws = Workspace::open(f.root());
    // _exit ends the child without running destructors, so it neither removes the scratch folder
    // nor reports test results a second time. Two entries are expected: locked.md, with a note,
    // and open.md; the closed folder adds nothing.
    if (!ws || ws->docs.size() != 2) ::_exit(3);
    // "locked.md" sorts before "open.md", so the first entry is the locked one.
    const DocEntry& locked = ws->docs.begin()->second;
    if (locked.rel != "locked.md" || locked.note != "can't read: Permission denied") ::_exit(4);
    if (ws->docs.rbegin()->second.title != "O") ::_exit(5);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace quarnel::folder
