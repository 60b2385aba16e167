/*
 * Checks the file helpers on real files in temporary folders: atomic writes, reads with a size
 * limit, and the inspection of entries. After a write the tests look at the folder tree, where a
 * forgotten temporary file shows as an extra entry. Reads that must fail are checked for the kind
 * or text of their error, not just for failing. Forked children play the writer that gets killed
 * and the user without access; they end through _exit or a signal and so never run on into the
 * other tests.
 */
#include "quarnel/util/fsutil.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace fsutil = quarnel::util::fsutil;
using quarnel::testing::read_file;
using quarnel::testing::TempDir;
using quarnel::testing::tree;
using quarnel::testing::write_file;
using quarnel::util::IoErrorKind;

// The mask can only be read by setting it, so it is 0 for a moment and then put back. It belongs
// to the whole process: a file that another thread created in between would get too wide a mode.
mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Drops the file type and keeps the permission, set-id and sticky bits, so that the result
  // compares with plain values such as 0600.
  return st.st_mode & 07777;
}

// Must give the very names the writer tries, or the files placed in its way would block nothing.
// For "doc.md", process 42, nanos 0xabc123 and counter 7 the name is ".doc.md.42-abc123-7.tmp".
std::string temp_name(const std::string& file, std::uint64_t nanos, std::uint64_t counter) {
  return fmt::format(".{}.{}-{:x}-{}.tmp", file, ::getpid(), nanos, counter);
}

TEST(AtomicWrite, RefusesToWriteThroughALink) {
  struct Case {
    const char* what;
    bool target_exists;
  };
  for (const Case c : {Case{"link to a file", true}, Case{"dangling link", false}}) {
    TempDir dir;
    if (c.target_exists) write_file(dir / "target.md", "original");
    fs::create_symlink(dir / "target.md", dir / "link.md");
    const auto r = fsutil::atomic_write(dir / "link.md", "new");
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(r.error().message,
              (dir / "link.md").string() + " is a link; refusing to write through it");
    EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
    // For the dangling link this shows that the write did not create the missing target.
    EXPECT_EQ(fs::exists(dir / "target.md"), c.target_exists) << c.what;
    if (c.target_exists) {
      EXPECT_EQ(read_file(dir / "target.md"), "original");
    }
    // The link is one entry and an existing target the second; one more would be a temporary file
    // left behind.
    EXPECT_EQ(tree(dir.path()).size(), c.target_exists ? 2u : 1u) << c.what;
  }
}

TEST(AtomicWrite, NewFilesGetDefaultModeAndRewritesKeepTheirs) {
  TempDir dir;
  ASSERT_TRUE(fsutil::atomic_write(dir / "new.md", "one"));
  EXPECT_EQ(read_file(dir / "new.md"), "one");
  // With a umask of 022, for example, this is 0666 & ~022 = 0644.
  EXPECT_EQ(mode_of(dir / "new.md"), 0666 & ~current_umask());

  write_file(dir / "private.md", "old");
  fs::permissions(dir / "private.md", fs::perms(0600));
  // The bytes hold a NUL, so a write that took them for a C string would store only "a".
  ASSERT_TRUE(fsutil::atomic_write(dir / "private.md", std::string("a\0b", 3)));
  EXPECT_EQ(read_file(dir / "private.md"), std::string("a\0b", 3));
  // The rewrite puts a new file in the place of the old one, so the old mode has to be carried
  // over; otherwise a private file would become readable to others under a common umask.
  EXPECT_EQ(mode_of(dir / "private.md"), 0600u);

  ASSERT_TRUE(fsutil::atomic_write(dir / "private.md", ""));
  EXPECT_EQ(read_file(dir / "private.md"), "");
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"new.md", "private.md"}));
}

TEST(AtomicWrite, TemporaryNamesInTheWayAreSkippedUpToSeventeenAttempts) {
  TempDir dir;
  constexpr std::uint64_t kNanos = 0xabc123;
  // One name in the way: the write takes the next counter value and leaves the stranger.
  std::uint64_t next = fsutil::detail::peek_temp_counter();
  write_file(dir / temp_name("doc.md", kNanos, next), "stranger");
  auto r = fsutil::detail::atomic_write_if_at(dir / "doc.md", "text", nullptr, kNanos);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(read_file(dir / "doc.md"), "text");
  // One value went to the name in the way and one to the name that worked.
  EXPECT_EQ(fsutil::detail::peek_temp_counter(), next + 2);
  EXPECT_EQ(tree(dir.path()).size(), 2u);

  // Seventeen names in the way: the already-exists error, and the target stays.
  next = fsutil::detail::peek_temp_counter();
  // Takes the values next to next + 16, one for each attempt, so none is left that could succeed.
  for (std::uint64_t k = 0; k < 17; ++k)
    write_file(dir / temp_name("doc.md", kNanos, next + k), "x");
  r = fsutil::detail::atomic_write_if_at(dir / "doc.md", "other", nullptr, kNanos);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoErrorKind::AlreadyExists);
  EXPECT_EQ(read_file(dir / "doc.md"), "text");
  // doc.md, the stranger from the first part and the seventeen names in the way: 1 + 1 + 17 = 19.
  EXPECT_EQ(tree(dir.path()).size(), 19u);
}

TEST(AtomicWrite, ConditionDecidesAndNeverLeavesTheTemporaryFile) {
  TempDir dir;
  write_file(dir / "notes.md", "old");
  const fs::path target = dir / "notes.md";

  // The condition runs once the temporary file is complete: the target is still old.
  auto r =
      fsutil::atomic_write_if(target, "new", [&]() -> std::expected<bool, quarnel::util::IoError> {
        EXPECT_EQ(read_file(target), "old");
        // The second entry is the temporary file beside the target.
        EXPECT_EQ(tree(dir.path()).size(), 2u);
        return false;
      });
  ASSERT_TRUE(r);
  // A condition that says no is not a failure: the result holds false. An error from the
  // condition, as in the next call, comes back unchanged.
  EXPECT_FALSE(*r);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"notes.md"});

  r = fsutil::atomic_write_if(target, "new", [] {
    return std::expected<bool, quarnel::util::IoError>(
        std::unexpected(quarnel::util::IoError::invalid_data("changed")));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "changed");
  EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"notes.md"});

  r = fsutil::atomic_write_if(target, "new",
                              [] { return std::expected<bool, quarnel::util::IoError>(true); });
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(read_file(target), "new");
}

TEST(AtomicWrite, FailedRenameRemovesTheTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  write_file(dir / "folder" / "inside", "x");
  // A file cannot be renamed onto a folder, so the write has to fail, and both the folder and what
  // it holds must stay.
  const auto r = fsutil::atomic_write(dir / "folder", "text");
  ASSERT_FALSE(r);
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"folder/", "folder/inside"}));
}

// A writer killed at any moment leaves the target whole: the old bytes or the new ones.
TEST(AtomicWrite, KilledWriterNeverLeavesATornFile) {
  TempDir dir;
  const fs::path target = dir / "big.bin";
  // Both are 3 << 20 = 3,145,728 bytes long, so the size alone would not reveal a mixture of the
  // two; that takes the full comparison below. The large size also gives the kill a better chance
  // to land inside a write.
  const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
  ASSERT_TRUE(fsutil::atomic_write(target, a));
  std::size_t leftovers = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writes b, a, b and so on until the kill; the loop ends by itself only when a write fails.
      for (int k = 0;; ++k)
        if (!fsutil::atomic_write(target, k % 2 ? a : b)) ::_exit(1);
    }
    // The waits grow from 15 to 15 + 23 * 7 = 176 ms, so that the rounds stop the writer at
    // different points of its work.
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + 23 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
    const std::string now = read_file(target);
    ASSERT_TRUE(now == a || now == b)
        << "torn file of " << now.size() << " bytes in round " << round;
    // Assigned and not added up, since the tree still holds what earlier rounds left; the 1 taken
    // off is the target.
    leftovers = tree(dir.path()).size() - 1;
  }
  // A killed writer cannot remove its own temporary file; later writes still work.
  ASSERT_TRUE(fsutil::atomic_write(target, "after"));
  EXPECT_EQ(read_file(target), "after");
  // The same number as before: the last write left no temporary file of its own and did not touch
  // the others.
  EXPECT_EQ(tree(dir.path()).size() - 1, leftovers);
  RecordProperty("killed_writers_temporary_files_left", static_cast<int>(leftovers));
}

TEST(ReadLimited, OnlyRegularFilesAndWithoutBlocking) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // Nobody opens the pipe for writing, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // /dev/zero opens without trouble but never ends, so it has to be refused by its type and not by
  // reading it.
  for (const fs::path& p : {dir / "folder", dir / "pipe", fs::path("/dev/zero")}) {
    const auto r = fsutil::read_limited(p, 1024);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(r.error().message, "not a regular file") << p;
  }
}

TEST(ReadLimited, LimitIsInclusive) {
  struct Case {
    std::size_t size;
    std::uint64_t limit;
    const char* error;
  };
  // A file of exactly the limit passes and one byte more fails. The message states the limit, not
  // the file's size, rounded up: 10 bytes become 1 KB, while 0 stays 0 KB.
  const Case cases[] = {
      {10, 10, nullptr},
      {11, 10, "larger than 1 KB"},
      {0, 0, nullptr},
      {1, 0, "larger than 0 KB"},
      {5000, fsutil::kThemeLimit, nullptr},
      {fsutil::kThemeLimit + 1, fsutil::kThemeLimit, "larger than 64 KB"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string bytes(c.size, 'x');
    write_file(dir / "f", bytes);
    const auto r = fsutil::read_limited(dir / "f", c.limit);
    if (c.error) {
      ASSERT_FALSE(r) << c.size;
      EXPECT_EQ(r.error().kind, IoErrorKind::InvalidData);
      EXPECT_EQ(r.error().message, c.error);
    } else {
      ASSERT_TRUE(r) << c.size << ": " << r.error().message;
      EXPECT_EQ(*r, bytes);
    }
  }
}

TEST(ReadStart, OnlyTheStartIsReadAndTheLimitHoldsBySize) {
  struct Case {
    std::size_t size;
    std::size_t count;
    bool whole;
    const char* error;
  };
  // The limit of 2000 bytes applies to the whole file and count to what is returned. whole is true
  // when nothing lies beyond count: 10 of 10 bytes are whole, 10 of 11 are not.
  const Case cases[] = {
      {10, 10, true, nullptr},
      {11, 10, false, nullptr},
      {0, 10, true, nullptr},
      {1500, 16, false, nullptr},
      // Refused by its size although only its start would be read.
      {2001, 16, false, "larger than 2 KB"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes;
    // Running letters instead of one repeated byte, so that a start taken a few bytes too late
    // would differ.
    for (std::size_t i = 0; i < c.size; ++i) bytes += static_cast<char>('a' + i % 26);
    write_file(dir / "f", bytes);
    const auto r = fsutil::read_start(dir / "f", 2000, c.count);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->whole, c.whole);
    EXPECT_EQ(r->bytes, bytes.substr(0, c.count));
  }
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const fs::path& p : {dir / "folder", dir / "pipe"}) {
    const auto r = fsutil::read_start(p, 1024, 16);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().message, "not a regular file") << p;
  }
  EXPECT_EQ(fsutil::read_start(dir / "missing", 1024, 16).error().kind, IoErrorKind::NotFound);
}

TEST(ReadLimited, FilesThatStateNoSizeAreReadToTheirEnd) {
  // The system's own files say they are empty and still hold text; the read grows its
  // buffer until the file ends.
  const auto r = fsutil::read_limited("/proc/self/status", fsutil::kSmallFileLimit);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->starts_with("Name:")) << *r;
  EXPECT_NE(r->find("\nPid:"), std::string::npos);
  // The text ends with a newline, so a read that stopped in the middle of a line would fail here.
  EXPECT_EQ(r->back(), '\n');
}

TEST(ReadLimited, TooLargeStatesTheLimitAsAHumanSize) {
  // Limits below 1,048,576 are stated in KB and the others in MB, both rounded up: 1,048,575 gives
  // 1024 KB and 1,048,577 gives 2 MB. The largest 64-bit value gives 2^64 / 2^20 = 2^44 MB;
  // rounding by adding 1,048,575 before the division would wrap around there.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {fsutil::kDocumentLimit, "larger than 20 MB"},
      {fsutil::kSmallFileLimit, "larger than 256 KB"},
      {1'048'576, "larger than 1 MB"},
      {1'048'577, "larger than 2 MB"},
      {1'048'575, "larger than 1024 KB"},
      {1000, "larger than 1 KB"},
      {0, "larger than 0 KB"},
      {UINT64_MAX, "larger than 17592186044416 MB"},
  };
  for (const auto& [limit, text] : cases) EXPECT_EQ(fsutil::too_large(limit).message, text);
}

TEST(ReadLimited, DocumentsAreReadAsLossyText) {
  TempDir dir;
  write_file(dir / "doc.md", "caf\xC3\xA9 \xFF\xFE end");
  const auto r = fsutil::read_document(dir / "doc.md");
  ASSERT_TRUE(r);
  // Neither FF nor FE can begin or continue a sequence, so each becomes a U+FFFD of its own, while
  // the valid C3 A9 stays.
  EXPECT_EQ(*r, "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST(ReadLimited, FailuresAreClassified) {
  TempDir dir;
  const auto missing = fsutil::read_limited(dir / "missing.md", 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
  EXPECT_EQ(quarnel::util::failure::classify(missing.error()), quarnel::util::failure::Failure::Io);

  // Root reads anything, so the denied read runs in a child that gave up root.
  write_file(dir / "secret.md", "x");
  fs::permissions(dir / "secret.md", fs::perms::none);
  // Opens the folder to the other user, so that the refusal comes from the file's own mode and not
  // from the way to it.
  fs::permissions(dir.path(), fs::perms(0755));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after giving up root the process may no longer change
    // it. Exit code 2 keeps a failed change of user apart from a wrong result, which is 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const auto r = fsutil::read_limited(dir / "secret.md", 10);
    ::_exit(!r && quarnel::util::failure::classify(r.error()) ==
                        quarnel::util::failure::Failure::NoAccess
                ? 0
                : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ReadLimited, RefusingLinksReadsFilesButNotLinks) {
  TempDir dir;
  write_file(dir / "real.md", "text");
  fs::create_symlink(dir / "real.md", dir / "link.md");
  EXPECT_EQ(fsutil::read_limited(dir / "link.md", 10), "text");
  EXPECT_EQ(fsutil::read_limited(dir / "real.md", 10, fsutil::Links::Refuse), "text");
  // The same link was read without trouble above, so only the added argument makes the difference.
  const auto refused = fsutil::read_limited(dir / "link.md", 10, fsutil::Links::Refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ELOOP);
}

TEST(Inspect, AnEntryOfAnOpenFolderReadsAsItsPath) {
  TempDir dir;
  write_file(dir / "real.md", "text");
  fs::create_symlink(dir / "real.md", dir / "link.md");
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const char* name : {"real.md", "link.md"}) {
    SCOPED_TRACE(name);
    // Both calls must treat a link alike: if one followed it and the other did not, the inodes
    // would differ.
    const auto by_path = fsutil::inspect(dir / name);
    const auto at = fsutil::inspect_at(folder, name);
    ASSERT_TRUE(by_path && at);
    EXPECT_EQ(at->inode, by_path->inode);
    EXPECT_EQ(at->size, by_path->size);
    EXPECT_EQ(at->modified_seconds, by_path->modified_seconds);
    EXPECT_EQ(at->modified_nanoseconds, by_path->modified_nanoseconds);
    EXPECT_EQ(at->regular, by_path->regular);
  }
  EXPECT_FALSE(fsutil::inspect_at(folder, "link.md")->regular);  // the link, not its target
  EXPECT_FALSE(fsutil::inspect_at(folder, "missing.md"));
  // No open folder has the descriptor -1, so this must come back as an error too.
  EXPECT_FALSE(fsutil::inspect_at(-1, "real.md"));
  ::close(folder);
}

TEST(FsutilInput, OddPathsGiveErrorsNotCrashes) {
  TempDir dir;
  // The length 4 keeps the NUL and the "b" after it. Cut at the NUL, the path would name "a", and
  // the write would create that file instead of being refused.
  const fs::path with_nul = dir.path().string() + std::string("/a\0b", 4);
  const fs::path too_long = dir / std::string(5000, 'n');
  // A name of 255 bytes is the longest that common Linux file systems take. The file itself could
  // exist, but the temporary name adds a process number, counter and ".tmp" and is too long, so
  // the write fails; the read fails because there is no such file.
  const fs::path long_name = dir / std::string(255, 'n');
  for (const fs::path& p : {with_nul, too_long, long_name}) {
    EXPECT_FALSE(fsutil::read_limited(p, 10));
    EXPECT_FALSE(fsutil::atomic_write(p, "x"));
  }
  // None of the refused writes may leave anything behind, neither under a shortened name nor as a
  // temporary file.
  EXPECT_EQ(tree(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(fsutil::atomic_write(with_nul, "x").error().kind, IoErrorKind::InvalidInput);
}

}  // namespace
