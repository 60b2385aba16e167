// Snapshots: file names, the stored form, moving, and the housekeeping of the folder.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <sys/stat.h>
#include <utime.h>

#include "quarnel/history/reading_history.hpp"
#include "scratch_dir.hpp"

namespace quarnel::history {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

// A history whose clock stands still at `seconds` after the epoch, which makes `viewed_at`
// predictable. Two of them over one folder stand for visits at different times.
ReadingHistory at_time(const std::filesystem::path& dir, std::int64_t seconds) {
  return ReadingHistory(dir, [seconds] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  });
}

// Sets the access and the modification time alike. A failed ASSERT leaves only this helper, not
// the test that called it.
void set_mtime(const std::filesystem::path& p, std::int64_t seconds) {
  struct utimbuf t {
    static_cast<time_t>(seconds), static_cast<time_t>(seconds)
  };
  ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

TEST(Snapshots, FileNamesAreTheKeysFnv1aHash) {
  struct Case {
    const char* key;
    const char* stem;
  } cases[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dc4c8601ec8c"},
      {"foobar", "85944171f73967e8"},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot_stem(c.key), c.stem) << c.key;
  ReadingHistory h("/h");
  EXPECT_EQ(h.file("a"), std::filesystem::path("/h/af63dc4c8601ec8c.json"));
  // A hash with leading zero digits keeps them: find a key whose hash is below 2^60.
  for (int i = 0;; ++i) {
    // About one hash in sixteen starts with a zero digit, so the open-ended loop should stop after
    // a few keys. It relies on the padding: an unpadded stem would not start with '0'.
    const std::string key = "k" + std::to_string(i);
    const std::string stem = snapshot_stem(key);
    if (stem[0] == '0') {
      EXPECT_EQ(stem.size(), 16u);
      break;
    }
  }
}

// The sixteen hexadecimal digits may be in either case, but the extension must be lower case.
// Fifteen or seventeen digits, a "g" among them, or anything before or after the name rules a file
// out.
TEST(Snapshots, WhichFilesAreSnapshotFiles) {
  struct Case {
    const char* name;
    bool is;
  } cases[] = {
      {"0123456789abcdef.json", true},
      {"0123456789ABCDEF.json", true},
      {"0123456789abcdef.JSON", false},
      {"0123456789abcde.json", false},
      {"0123456789abcdef0.json", false},
      {"0123456789abcdeg.json", false},
      {"visits.json", false},
      {"reviews.json", false},
      {".0123456789abcdef.json.1-a-0.tmp", false},
      {"0123456789abcdef", false},
      {"0123456789abcdef.json.tmp", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_snapshot_file(std::filesystem::path("/d") / c.name), c.is) << c.name;
}

TEST(Snapshots, RecordWritesTheStoredFormAndLastReadsIt) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 42);
  const std::vector<render::Block> blocks = {{"aaaaaaaaaaaaaaaa", 1, 2},
                                             {"bbbbbbbbbbbbbbbb", 4, 4}};
  ASSERT_TRUE(h.record_with_commit("doc", "# T\n", blocks, std::nullopt));
  // The comparison is byte for byte, so member order and the absence of spaces are part of the
  // stored form. Without a commit there is no "commit" member at all. In the raw literal, \n is
  // the two-character JSON escape.
  EXPECT_EQ(
      read_file(h.file("doc")),
      R"({"version":1,"key":"doc","viewed_at":42,"blocks":[{"hash":"aaaaaaaaaaaaaaaa","start_line":1,"end_line":2},)"
      R"({"hash":"bbbbbbbbbbbbbbbb","start_line":4,"end_line":4}],"text":"# T\n"})");
  auto s = h.last("doc");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->blocks, blocks);
  EXPECT_EQ(s->commit, std::nullopt);

  // A second record replaces the whole snapshot and merges nothing: the two old blocks are gone.
  // It is written through another object, yet `h` must see it, so `h` may not answer from what it
  // read before.
  ASSERT_TRUE(at_time(dir.path(), 43).record_with_commit("doc", "new", {}, "abc"));
  s = h.last("doc");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text, "new");
  EXPECT_TRUE(s->blocks.empty());
  EXPECT_EQ(s->commit, "abc");
  EXPECT_EQ(s->viewed_at, 43u);
  EXPECT_EQ(h.last("other"), std::nullopt);
}

TEST(Snapshots, AnotherVersionOrKeyGivesNoneAndIsOverwritten) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 1);
  write_file(h.file("k"), R"({"version":2,"key":"k","viewed_at":1,"blocks":[],"text":"t"})");
  EXPECT_EQ(h.last("k"), std::nullopt);
  // The file name fits "k" but the key inside does not, as when two keys share a hash. The stored
  // key therefore has to be compared, not just the file name.
  write_file(h.file("k"), R"({"version":1,"key":"other","viewed_at":1,"blocks":[],"text":"t"})");
  EXPECT_EQ(h.last("k"), std::nullopt);
  ASSERT_TRUE(h.record_with_commit("k", "mine", {}, std::nullopt));
  EXPECT_EQ(h.last("k")->text, "mine");
}

TEST(Snapshots, ASnapshotPathThatIsNotAFileGivesNoneAndAnError) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 1);
  // Opening a FIFO for reading normally blocks until a writer comes, so last() must notice what
  // the path is without waiting on it; a mistake here shows as a hanging test.
  ASSERT_EQ(::mkfifo(h.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(h.last("fifo"), std::nullopt);
  std::filesystem::create_directory(h.file("folder"));
  EXPECT_EQ(h.last("folder"), std::nullopt);
  EXPECT_FALSE(h.record_with_commit("folder", "t", {}, std::nullopt));
  EXPECT_TRUE(std::filesystem::is_directory(h.file("folder")));
}

TEST(Snapshots, ForgetAndRename) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 7);
  // Forgetting or moving a key that has no snapshot counts as done, and the move must not create a
  // file for the new key.
  EXPECT_TRUE(h.forget("none"));
  EXPECT_TRUE(h.rename("none", "other"));
  EXPECT_FALSE(std::filesystem::exists(h.file("other")));

  ASSERT_TRUE(h.record_with_commit("a", "text", {{"h", 1, 1}}, "c1"));
  // Moved through a history whose clock says 99, so a move that stamped the snapshot anew would
  // show up in `viewed_at`.
  ASSERT_TRUE(at_time(dir.path(), 99).rename("a", "b"));
  EXPECT_EQ(h.last("a"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(h.file("a")));
  auto s = h.last("b");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->key, "b");
  EXPECT_EQ(s->viewed_at, 7u);  // the recorded time, not the time of the move
  EXPECT_EQ(s->commit, "c1");

  ASSERT_TRUE(h.rename("b", "b"));
  EXPECT_EQ(h.last("b")->text, "text");
  ASSERT_TRUE(h.forget("b"));
  EXPECT_EQ(h.last("b"), std::nullopt);

  ScratchDir gone;
  EXPECT_TRUE(ReadingHistory(gone / "absent").forget("x"));
  EXPECT_TRUE(ReadingHistory(gone / "absent").rename("x", "y"));
}

TEST(Snapshots, RenameOntoAKeyWithTheSameHashKeepsTheSnapshot) {
  // Two keys sharing a file are simulated by writing the file of "b" under the name of "a".
  ScratchDir dir;
  auto h = at_time(dir.path(), 7);
  ASSERT_TRUE(h.record_with_commit("a", "text", {}, std::nullopt));
  // Source and target are the same path, so a move that wrote the new file and then removed the
  // old one would lose the snapshot.
  ASSERT_TRUE(h.rename("a", "a"));
  EXPECT_TRUE(std::filesystem::exists(h.file("a")));
  EXPECT_EQ(h.last("a")->text, "text");
}

TEST(Snapshots, SizePruneAndClear) {
  ScratchDir dir;
  ReadingHistory h(dir.path());
  // size() includes these two files: 30 + 12 = 42 bytes. prune() leaves them alone even with a
  // limit of 0, since it removes snapshot files only.
  write_file(dir / "visits.json", std::string(30, 'v'));
  write_file(dir / "reviews.json", std::string(12, 'r'));
  EXPECT_EQ(h.size().value(), 42u);
  EXPECT_EQ(h.prune(0).value(), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir / "visits.json"));

  const char* names[] = {"00000000000000a1.json", "00000000000000A2.json", "00000000000000a3.json"};
  for (int i = 0; i < 3; ++i) {
    write_file(dir / names[i], std::string(100, 'x'));
    // Distinct times, 1000 to 1002, fix the order of age that prune() goes by; files written in
    // quick succession could otherwise tie.
    set_mtime(dir / names[i], 1000 + i);
  }
  write_file(dir / "00000000000000a4.JSON", std::string(100, 'y'));
  write_file(dir / "00000000000000a.json", std::string(100, 'y'));
  write_file(dir / ".00000000000000a1.json.1-2-3.tmp", "t");
  EXPECT_EQ(h.entries()->size(), 3u);
  // Three snapshots of 100 bytes plus the 42 from above. The three files with nearly fitting names
  // add nothing.
  EXPECT_EQ(h.size().value(), 342u);
  // The limit is held against the snapshots alone and may be reached exactly: 300 is within 300,
  // while 342 would not be. With 150, the oldest goes (200 left), then the next (100 left), hence
  // 2 removed.
  EXPECT_EQ(h.prune(300).value(), 0u);
  EXPECT_EQ(h.prune(150).value(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / names[0]));
  EXPECT_FALSE(std::filesystem::exists(dir / names[1]));
  EXPECT_TRUE(std::filesystem::exists(dir / names[2]));

  // clear() also takes the visits and reviews files, but leaves files whose names it does not
  // recognise.
  ASSERT_TRUE(h.clear());
  EXPECT_FALSE(std::filesystem::exists(dir / names[2]));
  EXPECT_FALSE(std::filesystem::exists(dir / "visits.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "reviews.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "00000000000000a4.JSON"));
  EXPECT_TRUE(std::filesystem::exists(dir / "00000000000000a.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".00000000000000a1.json.1-2-3.tmp"));
  ASSERT_TRUE(h.clear());  // nothing left to remove: still a success
}

TEST(Snapshots, AMissingFolderFailsTheHousekeeping) {
  ScratchDir dir;
  ReadingHistory h(dir / "absent");
  // Recording does not create the folder either. last() differs from these calls: it reports no
  // error, just no snapshot.
  for (auto failed : {!h.entries(), !h.size(), !h.prune(0), !h.clear(),
                      !h.record_with_commit("k", "t", {}, std::nullopt)})
    EXPECT_TRUE(failed);
  auto e = h.size();
  EXPECT_EQ(e.error().io.kind, util::IoErrorKind::NotFound);
  EXPECT_EQ(h.last("k"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::history
