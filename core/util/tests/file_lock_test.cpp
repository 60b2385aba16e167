/*
 * Checks the exclusive file lock: where its file lies, that it shuts others out, and what becomes
 * of the file afterwards. lock_exclusive gives an error, an empty optional when the wait ran out,
 * or the held lock, so the tests look at two levels. Where a second process is needed, a forked
 * child takes the lock and, in the tests that must know when, reports it over a pipe. Children end
 * through _exit or a signal and so never run on into the parent's tests.
 */
#include "quarnel/util/file_lock.hpp"

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace fsutil = quarnel::util::fsutil;
using namespace std::chrono_literals;
using quarnel::testing::TempDir;

TEST(FileLock, LockFileSitsBesideTheGuardedFile) {
  EXPECT_EQ(fsutil::lock_path_for("/a/b/notes.review.md"), fs::path("/a/b/.notes.review.md.lock"));
  EXPECT_EQ(fsutil::lock_path_for("x.md"), fs::path(".x.md.lock"));
}

// flock locks belong to open files, so only another process shows whether the lock excludes.
TEST(FileLock, AnotherProcessHoldingTheLockMakesTheWaitGiveUp) {
  TempDir dir;
  const fs::path lock_file = dir / ".f.lock";
  // The child writes to ready once it has tried for the lock, and waits on release until the
  // parent lets it go.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = fsutil::lock_exclusive(lock_file);
    const char c = (held && *held) ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    char r;
    (void)!::read(release[0], &r, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // The child still waits on release here, so the 30 ms must run out, and that is an empty
  // optional and not an error.
  auto blocked = fsutil::lock_exclusive(lock_file, 30ms);
  ASSERT_TRUE(blocked) << blocked.error().message;
  EXPECT_FALSE(blocked->has_value());

  (void)!::write(release[1], "x", 1);
  int status = 0;
  // _exit runs no destructors, so the child's lock goes only when the kernel closes its
  // descriptors. Waiting for its end first means that the next attempt finds the lock free.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto taken = fsutil::lock_exclusive(lock_file, 10s);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->has_value());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST(FileLock, ReleasedWhenDestroyedAndMovable) {
  TempDir dir;
  const fs::path lock_file = dir / ".f.lock";
  {
    auto first = fsutil::lock_exclusive(lock_file);
    ASSERT_TRUE(first && *first);
    fsutil::FileLock moved = std::move(**first);
    // Destroys the value that was moved from, which must not release the lock it no longer owns.
    first->reset();
    // Still held through the moved-to value: a second open file cannot take it.
    auto second = fsutil::lock_exclusive(lock_file, 10ms);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->has_value());
  }
  auto again = fsutil::lock_exclusive(lock_file, 10ms);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->has_value());
}

TEST(FileLock, TheLockFileGoesWithTheLock) {
  TempDir dir;
  const fs::path lock_file = dir / ".f.lock";
  {
    auto held = fsutil::lock_exclusive(lock_file);
    ASSERT_TRUE(held && *held);
    EXPECT_TRUE(fs::exists(lock_file));
  }
  EXPECT_FALSE(fs::exists(lock_file));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A file someone else put in its place since is theirs: the holder leaves it.
  {
    auto held = fsutil::lock_exclusive(lock_file);
    ASSERT_TRUE(held && *held);
    // From here on the path names another file than the one that was locked, so removal by path
    // alone would delete the stranger's file.
    fs::remove(lock_file);
    std::ofstream(lock_file) << "other";
  }
  EXPECT_TRUE(fs::exists(lock_file));
}

// A killed holder cannot remove its file; the kernel drops its lock, so the next writer
// takes the file over at once and removes it when done.
TEST(FileLock, AKilledHoldersFileIsTakenOverAndRemoved) {
  TempDir dir;
  const fs::path lock_file = dir / ".f.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = fsutil::lock_exclusive(lock_file);
    const char c = (held && *held) ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    // Only SIGKILL ends this loop, so no destructor gets to remove the lock file.
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  // Once the child is reaped its lock is gone, so the short wait of 10 ms is enough below.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::exists(lock_file));
  {
    auto taken = fsutil::lock_exclusive(lock_file, 10ms);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->has_value());
  }
  EXPECT_FALSE(fs::exists(lock_file));
  for (int fd : {ready[0], ready[1]}) ::close(fd);
}

// Many processes taking and dropping the lock while its file comes and goes: a counter
// that each bumps only under the lock loses no increment.
TEST(FileLock, ExcludesWhileItsFileComesAndGoes) {
  TempDir dir;
  const fs::path lock_file = dir / ".f.lock";
  const fs::path counter = dir / "counter";
  std::ofstream(counter) << 0;
  constexpr int kProcesses = 4, kRounds = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kRounds; ++i) {
        auto held = fsutil::lock_exclusive(lock_file, 60s);
        // A child that gets no lock leaves with 1, so the parent sees a failed lock apart from a
        // wrong count.
        if (!held || !*held) ::_exit(1);
        int n = 0;
        std::ifstream(counter) >> n;
        // Reading and writing back are separate steps: two holders at once could both read 7 and
        // both write 8, and the sum would miss 4 * 150 = 600. Both streams are temporaries, closed
        // at the end of their statements, so the new value is in the file before held is
        // destroyed.
        std::ofstream(counter) << n + 1;
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int n = 0;
  std::ifstream(counter) >> n;
  EXPECT_EQ(n, kProcesses * kRounds);
  EXPECT_FALSE(fs::exists(lock_file));
}

TEST(FileLock, RefusesALinkAndANulByte) {
  TempDir dir;
  const fs::path target = dir / "elsewhere";
  // The target does not exist, so an open that followed the link could create it; the last check
  // on it rules that out.
  fs::create_symlink(target, dir / ".f.lock");
  auto linked = fsutil::lock_exclusive(dir / ".f.lock", 10ms);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().code, ELOOP);
  EXPECT_FALSE(fs::exists(target));

  // The explicit length 3 keeps the NUL and the "b" in the path; without it the string would end
  // after "a".
  auto nul = fsutil::lock_exclusive(fs::path(std::string("a\0b", 3)), 10ms);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, quarnel::util::IoErrorKind::InvalidInput);
}

}  // namespace
