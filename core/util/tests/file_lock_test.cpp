#include "quarnel/util/file_lock.hpp"

#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

  auto blocked = fsutil::lock_exclusive(lock_file, 30ms);
  ASSERT_TRUE(blocked) << blocked.error().message;
  EXPECT_FALSE(blocked->has_value());

  (void)!::write(release[1], "x", 1);
  int status = 0;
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

TEST(FileLock, RefusesALinkAndANulByte) {
  TempDir dir;
  const fs::path target = dir / "elsewhere";
  fs::create_symlink(target, dir / ".f.lock");
  auto linked = fsutil::lock_exclusive(dir / ".f.lock", 10ms);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().code, ELOOP);
  EXPECT_FALSE(fs::exists(target));

  auto nul = fsutil::lock_exclusive(fs::path(std::string("a\0b", 3)), 10ms);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, quarnel::util::IoErrorKind::InvalidInput);
}

}  // namespace
