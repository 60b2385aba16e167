// Visits and reviews: the exact file written, replacement, eviction, the version rule, the
// files that count as empty and the errors of a recording.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quarnel/history/reading_history.hpp"
#include "scratch_dir.hpp"

namespace quarnel::history {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;
using namespace std::chrono;

ReadingHistory at_time(const std::filesystem::path& dir, std::int64_t seconds) {
  return ReadingHistory(
      dir, [seconds] { return system_clock::time_point(std::chrono::seconds(seconds)); });
}

TEST(ReadingLists, FirstRecordingWritesTheExactFileAndARecordingReplacesItsKey) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 1700000000);
  ASSERT_TRUE(h.record_visit("k", "c"));
  EXPECT_EQ(read_file(dir / "visits.json"),
            R"({"version":1,"visits":{"k":{"commit":"c","visited_at":1700000000,"order":0}}})");
  ASSERT_TRUE(at_time(dir.path(), 1700000100).record_visit("k", "d"));
  EXPECT_EQ(read_file(dir / "visits.json"),
            R"({"version":1,"visits":{"k":{"commit":"d","visited_at":1700000100,"order":1}}})");
  EXPECT_EQ(h.last_visit("k"), (FolderVisit{"d", 1700000100, 1}));
  EXPECT_EQ(h.last_visit("K"), std::nullopt);  // keys differ by case

  ASSERT_TRUE(h.record_review("review:h|p|1", "e"));
  EXPECT_EQ(
      read_file(dir / "reviews.json"),
      R"({"version":1,"reviews":{"review:h|p|1":{"commit":"e","reviewed_at":1700000000,"order":0}}})");
  EXPECT_EQ(h.last_review("review:h|p|1"), (ReviewedHead{"e", 1700000000, 0}));
  EXPECT_EQ(h.last_visit("review:h|p|1"), std::nullopt);
}

TEST(ReadingLists, ClockBefore1970RecordsZero) {
  ScratchDir dir;
  ASSERT_TRUE(at_time(dir.path(), -86400).record_visit("k", "c"));
  EXPECT_EQ(at_time(dir.path(), 0).last_visit("k")->visited_at, 0u);
}

std::string list_file(const char* name, const char* at, std::size_t n, bool with_order) {
  std::string s = std::string("{\"version\":1,\"") + name + "\":{";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    // Keys in reverse of their order, so that key order and sequence order disagree.
    s += "\"k" + std::to_string(100000 + n - i) + "\":{\"commit\":\"c\",\"" + at + "\":1";
    if (with_order) s += ",\"order\":" + std::to_string(i + 10);
    s += "}";
  }
  return s + "}}";
}

TEST(ReadingLists, EvictionRemovesTheSmallestOrderFirst) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  write_file(dir / "visits.json", list_file("visits", "visited_at", 500, true));
  ASSERT_TRUE(h.record_visit("new", "c"));
  auto v = h.read_visits();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->visits.size(), 500u);
  EXPECT_FALSE(v->visits.contains("k100500"));  // order 10, the smallest
  EXPECT_TRUE(v->visits.contains("k100499"));
  EXPECT_EQ(v->visits.at("new").order, 510u);

  write_file(dir / "reviews.json", list_file("reviews", "reviewed_at", 1000, true));
  ASSERT_TRUE(h.record_review("new", "c"));
  auto r = h.read_reviews();
  EXPECT_EQ(r->reviews.size(), 1000u);
  EXPECT_FALSE(r->reviews.contains("k101000"));
  EXPECT_EQ(r->reviews.at("new").order, 1010u);
}

TEST(ReadingLists, EntriesWithoutOrderGoFirstInKeyOrder) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  std::string s = list_file("visits", "visited_at", 498, true);
  s.replace(s.size() - 2, 2,
            R"(,"b":{"commit":"c","visited_at":1},"a":{"commit":"c","visited_at":1}}})");
  write_file(dir / "visits.json", s);
  ASSERT_TRUE(h.record_visit("n1", "c"));  // 501 entries: "a" goes
  EXPECT_FALSE(h.last_visit("a"));
  EXPECT_TRUE(h.last_visit("b"));
  ASSERT_TRUE(h.record_visit("n2", "c"));  // then "b"
  EXPECT_FALSE(h.last_visit("b"));
  EXPECT_EQ(h.read_visits()->visits.size(), 500u);
}

TEST(ReadingLists, ANewerFormatIsNeverRewritten) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  const std::string v2 =
      R"({"version":2,"visits":{"k":{"commit":"c","visited_at":1,"order":0}},"extra":[1]})";
  write_file(dir / "visits.json", v2);
  ASSERT_TRUE(h.record_visit("k", "d"));
  ASSERT_TRUE(h.record_visit("x", "d"));
  EXPECT_EQ(read_file(dir / "visits.json"), v2);
  EXPECT_EQ(h.last_visit("k"), std::nullopt);
  EXPECT_FALSE(h.read_visits());
}

TEST(ReadingLists, FilesThatCountAsEmptyAreReplacedByOneEntry) {
  const std::string one = R"({"version":1,"visits":{"n":{"commit":"c","visited_at":5,"order":0}}})";
  const std::string cases[] = {
      R"({"version":0,"visits":{"k":{"commit":"c","visited_at":1}}})",
      R"({"visits":{"k":{"commit":"c","visited_at":1}}})",
      R"({"version":1,"visits":{"k":{"commit":"c","visited_at":1}}}garbage)",
      R"({"version":1,"visits":{"k":{"commit":"c","commit":"d","visited_at":1}}})",
      R"({"version":1,"visits":{"k":{"commit":"c","visited_at":NaN}}})",
      R"({"version":1,"visits":{"k":{"commit":"c"}}})",
      "",
      "\xff\xfe",
  };
  for (const auto& text : cases) {
    ScratchDir dir;
    auto h = at_time(dir.path(), 5);
    write_file(dir / "visits.json", text);
    EXPECT_EQ(h.last_visit("k"), std::nullopt) << text;
    ASSERT_TRUE(h.record_visit("n", "c")) << text;
    EXPECT_EQ(read_file(dir / "visits.json"), one) << text;
  }
}

TEST(ReadingLists, UnknownMembersAreReadPastAndDroppedOnRewrite) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  write_file(
      dir / "visits.json",
      R"({"version":1,"visits":{"k":{"commit":"c","note":"x","visited_at":1,"order":4}},"x":1})");
  EXPECT_EQ(h.last_visit("k"), (FolderVisit{"c", 1, 4}));
  ASSERT_TRUE(h.record_visit("m", "d"));
  EXPECT_EQ(
      read_file(dir / "visits.json"),
      R"({"version":1,"visits":{"k":{"commit":"c","visited_at":1,"order":4},"m":{"commit":"d","visited_at":5,"order":5}}})");
}

TEST(ReadingLists, ALinkedListFileIsReadButNeverWrittenThrough) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  write_file(dir / "real.json", R"({"version":1,"visits":{"k":["c",1]}})");
  std::filesystem::create_symlink(dir / "real.json", dir / "visits.json");
  EXPECT_EQ(h.last_visit("k"), (FolderVisit{"c", 1, 0}));
  auto r = h.record_visit("k", "d");
  ASSERT_FALSE(r);
  EXPECT_EQ(classify(r.error()), util::failure::Failure::Io);
  EXPECT_TRUE(r.error().message().starts_with("reading history I/O: "));
  EXPECT_TRUE(r.error().message().ends_with((dir / "visits.json").string() +
                                            " is a link; refusing to write through it"));
  EXPECT_EQ(read_file(dir / "real.json"), R"({"version":1,"visits":{"k":["c",1]}})");
}

TEST(ReadingLists, AMissingFolderFailsWithNotFound) {
  ScratchDir dir;
  auto h = at_time(dir / "absent", 5);
  auto r = h.record_visit("k", "c");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io.kind, util::IoErrorKind::NotFound);
  EXPECT_EQ(classify(r.error()), util::failure::Failure::Io);
  EXPECT_EQ(h.last_visit("k"), std::nullopt);
}

TEST(ReadingLists, AListFileThatIsNotAFileIsKeptAndTheRecordingFails) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  ASSERT_EQ(::mkfifo((dir / "visits.json").c_str(), 0600), 0);
  EXPECT_FALSE(h.record_visit("k", "c"));
  EXPECT_EQ(h.last_visit("k"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "visits.json"));

  std::filesystem::create_directory(dir / "reviews.json");
  EXPECT_FALSE(h.record_review("k", "c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "reviews.json"));
}

TEST(ReadingLists, CreateMakesTheFolderWithItsParents) {
  ScratchDir dir;
  auto h = ReadingHistory::create(dir / "a" / "b" / "ReadingHistory");
  ASSERT_TRUE(h);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "ReadingHistory"));
  EXPECT_TRUE(h->record_visit("k", "c"));
  write_file(dir / "file", "x");
  auto bad = ReadingHistory::create(dir / "file" / "ReadingHistory");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("reading history I/O: "));
}

TEST(ReadingLists, TextThatIsNotUtf8IsAFormatError) {
  ScratchDir dir;
  auto h = at_time(dir.path(), 5);
  ASSERT_TRUE(h.record_visit("k", "c"));
  auto r = h.record_visit("k", "\xc3(");
  ASSERT_FALSE(r);
  EXPECT_EQ(classify(r.error()), util::failure::Failure::Format);
  EXPECT_TRUE(r.error().message().starts_with("reading history format: "));
  EXPECT_EQ(h.last_visit("k")->commit, "c");
}

// Run as the unprivileged user by the test below: root passes every permission check.
void check_no_access(const std::filesystem::path& readonly_dir) {
  ReadingHistory h(readonly_dir);
  // The folder cannot be written: a recording fails as no access.
  auto r = h.record_review("k", "c");
  if (r || classify(r.error()) != util::failure::Failure::NoAccess) std::_Exit(10);
  // A list file that cannot be read is kept, and the recording says why.
  auto v = h.record_visit("k", "c");
  if (v || classify(v.error()) != util::failure::Failure::NoAccess) std::_Exit(11);
  if (h.last_visit("old")) std::_Exit(12);
  std::_Exit(0);
}

TEST(ReadingLists, NoWritePermissionIsTheNoAccessClass) {
  ScratchDir dir;
  const auto ro = dir / "ro";
  std::filesystem::create_directory(ro);
  const std::string kept = R"({"version":1,"visits":{"old":["c",1]}})";
  write_file(ro / "visits.json", kept);
  ::chmod((ro / "visits.json").c_str(), 0);
  ::chmod(ro.c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0) {
      // CI runs as root: drop to nobody first.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(20);
    }
    check_no_access(ro);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::chmod(ro.c_str(), 0755);
  ::chmod((ro / "visits.json").c_str(), 0644);
  EXPECT_EQ(read_file(ro / "visits.json"), kept);
}

}  // namespace
}  // namespace quarnel::history
