// The received folder: where it is, the names things arrive under, the documents it lists
// and the other files of a folder unpacked into it.

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdlib>

#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/received_folder.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// The provider captures dir by reference, so the Scratch must outlive the returned folder. With
// sync false it offers no folder, which leaves the local one.
ReceivedFolder folder_in(const quarnel::testing::Scratch& dir, bool sync) {
  return ReceivedFolder(
      [&dir, sync]() -> std::optional<fs::path> {
        if (!sync) return std::nullopt;
        return dir / "sync" / "Documents" / "Received";
      },
      dir / "local" / "Received");
}

// Sets access and modification time to the same whole second. Explicit times give a known order,
// since files written in quick succession could otherwise tie. lutimes acts on a link itself, not
// on its target.
void set_time(const fs::path& p, long seconds) {
  const timeval t[2] = {{seconds, 0}, {seconds, 0}};
  ::lutimes(p.c_str(), t);
}

TEST(ReceivedFolder, TheSyncFolderIsUsedWhenItCanBeElseTheLocalOne) {
  quarnel::testing::Scratch dir;
  const auto local = folder_in(dir, false).destination();
  EXPECT_EQ(local.folder, dir / "local" / "Received");
  EXPECT_FALSE(local.in_sync_folder);
  // Asking for the destination also creates it, which other tests rely on when they write into it.
  EXPECT_TRUE(fs::is_directory(local.folder));

  const auto synced = folder_in(dir, true).destination();
  EXPECT_EQ(synced.folder, dir / "sync" / "Documents" / "Received");
  EXPECT_TRUE(synced.in_sync_folder);

  // The previous call left a real Documents directory, which has to go before a plain file can
  // take its name. That file then keeps Received from being created, and the local folder is used.
  fs::remove_all(dir / "sync");
  write_file(dir / "sync" / "Documents", "a file in the way");
  EXPECT_FALSE(folder_in(dir, true).destination().in_sync_folder);
}

TEST(ReceivedFolder, ClashingNamesGetTheNextNumber) {
  quarnel::testing::Scratch dir;
  for (const char* name : {"notes.md", "notes 2.md", "README", "archive.tar.gz", "Project"})
    write_file(dir / name, "");
  // A check that follows links would call this name free, as the target doesn't exist; the link
  // still occupies it.
  fs::create_symlink(dir / "nowhere", dir / "dangling.md");
  // An expected nullopt means the name is refused because it isn't a single usable file name. Only
  // the last extension is split off, so archive.tar.gz gets its number before .gz.
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"notes.md", "notes 3.md"},
      {"README", "README 2"},
      {"archive.tar.gz", "archive.tar 2.gz"},
      {"fresh.md", "fresh.md"},
      {"dangling.md", "dangling 2.md"},
      {"Project", "Project 2"},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"a/b", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ReceivedFolder::unique_path(c.name, dir.root());
    if (c.expected)
      EXPECT_EQ(got, dir / *c.expected) << c.name;
    else
      EXPECT_EQ(got, std::nullopt) << c.name;
  }
}

TEST(ReceivedFolder, AReceivedFileIsMovedInUnderAFreeName) {
  quarnel::testing::Scratch dir;
  const auto received = folder_in(dir, false);
  write_file(received.destination().folder / "notes.md", "old");
  write_file(received.destination().folder / "notes 2.md", "older");
  const fs::path source = dir / "incoming" / "notes.md";
  write_file(source, "new");
  // With "notes.md" and "notes 2.md" taken, the file lands as "notes 3.md". It is moved, so the
  // source is gone and the older files keep their names.
  auto moved = received.receive(source);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, dir / "local" / "Received" / "notes 3.md");
  EXPECT_EQ(testing::read_file(*moved), "new");
  EXPECT_FALSE(fs::exists(source));
  EXPECT_FALSE(received.receive(dir / "incoming" / "gone.md"));
}

TEST(ReceivedFolder, DocumentsAreListedNewestFirstWithoutSidecarsHiddenFilesOrFolders) {
  quarnel::testing::Scratch dir;
  const auto received = folder_in(dir, false);
  const fs::path in = received.destination().folder;
  const std::vector<std::string> extensions = {"md", "adoc"};
  // The entries that must be left out have the latest times, 4000 and up, so one let through would
  // head the list. The extension and the sidecar's ".Review" part are matched regardless of case.
  struct Entry {
    const char* name;
    long time;
  } entries[] = {{"old.md", 1000},          {"new.adoc", 3000},   {"middle.MD", 2000},
                 {"Notes.Review.MD", 4000}, {".hidden.md", 5000}, {"picture.png", 6000}};
  for (const auto& e : entries) {
    write_file(in / e.name, "#");
    // Set after writing, because the write updates the modification time.
    set_time(in / e.name, e.time);
  }
  // A folder whose name ends in a document extension is still no document.
  fs::create_directories(in / "Project.md");
  set_time(in / "Project.md", 7000);
  EXPECT_EQ(received.documents(extensions),
            (std::vector<fs::path>{in / "new.adoc", in / "middle.MD", in / "old.md"}));
}

// Nothing is created on disk here, so the answers can come only from comparing paths.
TEST(ReceivedFolder, RootsAndUnpackedFoldersArePathsOnly) {
  quarnel::testing::Scratch dir;
  const auto received = folder_in(dir, true);
  const fs::path local = dir / "local" / "Received";
  const fs::path synced = dir / "sync" / "Documents" / "Received";
  EXPECT_TRUE(received.is_received_root(local));
  EXPECT_TRUE(received.is_received_root(synced.string() + "/"));
  EXPECT_FALSE(received.is_received_root(dir / "local"));
  EXPECT_FALSE(received.is_received_root(synced / "Project"));
  EXPECT_FALSE(folder_in(dir, false).is_received_root(synced));

  // The result is the first folder below the received root, however deep the file lies. A file
  // directly in the root, or outside both roots, has none.
  EXPECT_EQ(received.unpacked_folder(synced / "Project" / "docs" / "a.md"), synced / "Project");
  EXPECT_EQ(received.unpacked_folder(local / "Project" / "a.md"), local / "Project");
  EXPECT_EQ(received.unpacked_folder(local / "a.md"), std::nullopt);
  EXPECT_EQ(received.unpacked_folder(dir / "elsewhere" / "a.md"), std::nullopt);
  EXPECT_EQ(received.unpacked_folder("/"), std::nullopt);
}

TEST(ReceivedListing, MockupsComeFirstThenTheOtherFilesByPath) {
  quarnel::testing::Scratch dir;
  const auto received = folder_in(dir, false);
  const fs::path project = received.destination().folder / "Project";
  write_file(project / "index.html", "<p>");
  write_file(project / "Screen.png", "png");
  write_file(project / "brief.pdf", "%PDF");
  write_file(project / "README.md", "#");
  write_file(project / ".DS_Store", "");
  write_file(project / "assets" / "logo.svg", "<svg/>");
  write_file(project / "assets" / "Page.HTM", "<p>");
  write_file(project / "data.qqqzz", "?");
  // The link must not appear beside its target. README.md, a document by the extensions given, and
  // the hidden file are left out too.
  fs::create_symlink(project / "brief.pdf", project / "link.pdf");
  ReceivedListing listing(received, {"md", "adoc"});

  const auto files = listing.list(files::Url::directory(project.string()), 500);
  ASSERT_TRUE(files);
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.relative_path);
  // Each group is sorted by relative path without regard to case: Screen.png follows data.qqqzz,
  // whereas byte order would put the capital S first. The .HTM file counts as a mockup.
  EXPECT_EQ(paths, (std::vector<std::string>{"assets/Page.HTM", "index.html", "assets/logo.svg",
                                             "brief.pdf", "data.qqqzz", "Screen.png"}));
  using Kind = files::ReceivedFile::Kind;
  EXPECT_EQ((*files)[0].kind, Kind::mockup);
  EXPECT_EQ((*files)[3].kind, Kind::pdf);
  // The size is in bytes, here the four characters of "%PDF".
  EXPECT_EQ((*files)[3].size, 4);
  EXPECT_EQ((*files)[4].kind, Kind::other);
  EXPECT_EQ((*files)[5].kind, Kind::image);

  // A limit of 0 gives an empty list, as does an empty folder. nullopt is kept for folders that
  // can't be listed this way: one nested inside an unpacked folder, or the received root itself.
  EXPECT_EQ(listing.list(files::Url::directory(project.string()), 0),
            std::vector<files::ReceivedFile>{});
  EXPECT_EQ(listing.list(files::Url::directory((project / "assets").string()), 500), std::nullopt);
  EXPECT_EQ(listing.list(files::Url::directory(received.destination().folder.string()), 500),
            std::nullopt);
  fs::create_directories(received.destination().folder / "Empty");
  EXPECT_EQ(
      listing.list(files::Url::directory((received.destination().folder / "Empty").string()), 500),
      std::vector<files::ReceivedFile>{});
}

TEST(UnpackZip, ArchivesUnpackIntoNumberedFoldersAndOtherFilesAreRefused) {
  quarnel::testing::Scratch dir;
  write_file(dir / "src" / "Project" / "README.md", "# Project\n");
  write_file(dir / "src" / "Project" / "index.html", "<p>");
  const std::string zip = (dir / "Project.zip").string();
  // Changing into src first makes the archive's entries start with Project/ instead of a longer
  // path. This needs the zip command on the machine.
  const std::string command = "cd '" + (dir / "src").string() + "' && zip -qr '" + zip +
                              "' Project/README.md Project/index.html";
  ASSERT_EQ(std::system(command.c_str()), 0);
  core_bindings::RealSentCore core;
  const auto received = folder_in(dir, false);
  std::vector<fs::path> folders;
  for (int i = 0; i < 2; ++i) {
    // The name is chosen anew in each round: the first unpacking creates "Project", so the second
    // gets "Project 2".
    auto into = ReceivedFolder::unique_path("Project", received.destination().folder);
    ASSERT_TRUE(into);
    auto unpacked = core.unpack_zip(zip, into->string());
    ASSERT_TRUE(unpacked) << unpacked.error().message;
    EXPECT_TRUE(unpacked->entry_document.has_value());
    folders.emplace_back(unpacked->folder);
  }
  EXPECT_EQ(folders[0].filename(), "Project");
  EXPECT_EQ(folders[1].filename(), "Project 2");

  // The extension is right but the content isn't, so the refusal must come from reading the file.
  write_file(dir / "fake.zip", "not an archive");
  auto refused = core.unpack_zip((dir / "fake.zip").string(), (dir / "fake").string());
  // Stops here on an unexpected success, since there would be no error to read below.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, core_api::CoreErrorKind::refused);
  EXPECT_EQ(refused.error().message, "This file isn't a zip archive.");
}

}  // namespace
}  // namespace quarnel::app::sent
