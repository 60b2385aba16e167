// Two real processes saving notes into one sidecar at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>

#include "quarnel/review/store.hpp"

namespace quarnel::review::store {
namespace {

namespace fs = std::filesystem;

constexpr int kSaves = 200;

// Everything `ls -a` shows in `dir`, dot files included.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Each writer records a note's text only once its save reported success, so the file lists
// exactly the saves that were acknowledged.
[[noreturn]] void write_notes(const fs::path& document, const fs::path& acknowledged,
                              const std::string& who) {
  std::ofstream out(acknowledged);
  for (int i = 0; i < kSaves; ++i) {
    const std::string text = who + "-" + std::to_string(i);
    auto saved = change_review(document, [&](Review& r) -> std::expected<void, ReviewError> {
      r.add(AnnotationKind::Text, Action::Fix, text,
            anchor::Anchor{"q " + text, "", "", {}, "", 1, 1});
      return {};
    });
    if (saved) out << text << '\n' << std::flush;
  }
  ::_exit(0);
}

TEST(StoreProcesses, EveryAcknowledgedNoteOfTwoWritersIsKept) {
  const fs::path dir =
      fs::temp_directory_path() / ("quarnel-review-two-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path document = dir / "guide.md";
  std::ofstream(document) << "# Guide\n";

  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_notes(document, dir / (std::string(who) + ".acked"), who);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::set<std::string> acknowledged;
  for (const char* who : {"a", "b"}) {
    std::ifstream in(dir / (std::string(who) + ".acked"));
    for (std::string line; std::getline(in, line);) acknowledged.insert(line);
  }
  // Writers that share the lock never wait each other out.
  EXPECT_EQ(acknowledged.size(), 2u * kSaves);

  auto review = load_review(document);
  ASSERT_TRUE(review) << review.error().message();
  std::set<std::string> on_disk;
  std::set<std::string> ids;
  for (const auto& note : review->notes) {
    on_disk.insert(note.note);
    ids.insert(note.id);
  }
  for (const auto& text : acknowledged) EXPECT_TRUE(on_disk.contains(text)) << text << " was lost";
  EXPECT_EQ(ids.size(), review->notes.size());
  // The lock guarded every save and left no file of its own behind.
  EXPECT_EQ(listing(dir),
            (std::set<std::string>{"guide.md", "guide.review.md", "a.acked", "b.acked"}));
  fs::remove_all(dir);
}

// A writer killed in the middle of its save leaves its lock file; the next writer takes the
// lock over at once and the folder ends as the document and its notes.
TEST(StoreProcesses, AWriterKilledHoldingTheLockLeavesNothingBehind) {
  const fs::path dir =
      fs::temp_directory_path() / ("quarnel-review-killed-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path document = dir / "guide.md";
  std::ofstream(document) << "# Guide\n";

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)change_review(document, [&](Review&) -> std::expected<void, ReviewError> {
      (void)!::write(ready[1], "x", 1);
      ::pause();
      return {};
    });
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_TRUE(fs::exists(dir / ".guide.review.md.lock"));
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);

  auto saved = change_review(document, [&](Review& r) -> std::expected<void, ReviewError> {
    r.add(AnnotationKind::Text, Action::Note, "after",
          anchor::Anchor{"Guide", "", "", {}, "", 1, 1});
    return {};
  });
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(listing(dir), (std::set<std::string>{"guide.md", "guide.review.md"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarnel::review::store
