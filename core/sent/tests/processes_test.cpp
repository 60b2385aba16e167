// Two real processes refreshing one copy while a third saves notes at home.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "quarnel/review/store.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/send.hpp"
#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr int kRefreshes = 15;
constexpr int kHomeNotes = 20;

// A refresh may give up on a side that keeps changing; it must never fail otherwise.
[[noreturn]] void refresh_repeatedly(const fs::path& copy, const fs::path& origin) {
  // A failed expectation in a child would not reach the parent's test, so the outcome travels as
  // the exit status. _exit ends the child without running exit handlers or flushing output buffers
  // inherited from the parent.
  int code = 0;
  for (int i = 0; i < kRefreshes; ++i) {
    auto r = refresh_copy(copy, origin);
    // SyncBusy is expected here, since the other processes keep changing the notes. Any other
    // error fails the test.
    if (!r && classify(r.error()) != util::failure::Failure::SyncBusy) code = 1;
    if (r && !r->note_errors.empty()) code = 1;
  }
  ::_exit(code);
}

// A set, because the order in which the processes merged their notes is not fixed.
std::set<std::string> notes_in(const fs::path& sidecar) {
  auto texts = testing::note_texts(testing::read(sidecar));
  return {texts.begin(), texts.end()};
}

TEST(SentProcesses, TwoRefreshesAtOnceLoseNoNoteAndKeepTheManifestWhole) {
  TempDir origin_dir, dest;
  const fs::path origin = origin_dir / "guide";
  testing::write(origin / "a.md", "# A\n");
  testing::write(origin / "b.md", "# B\n");
  testing::write(origin / "a.review.md", testing::sidecar_with("a.md", {"home 1", "home 2"}));
  auto copy = send_copy(origin, dest.path(), "");
  ASSERT_TRUE(copy) << copy.error().message();
  // Replaces the sidecar that was just sent, so "home 1" and "home 2" are missing from the copy
  // without a tombstone and must survive the merge.
  testing::write(*copy / "a.review.md",
                 testing::sidecar_with("a.md", {"away 1", "away 2"}, 1'700'000'900));
  testing::write(*copy / "b.review.md", testing::sidecar_with("b.md", {"away b"}));

  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The call never returns, so the child neither forks again nor goes on with the parent's part
    // of the test.
    if (pid == 0) refresh_repeatedly(*copy, origin);
    children.push_back(pid);
  }
  std::set<std::string> acknowledged;
  for (int i = 0; i < kHomeNotes; ++i) {
    const std::string text = "saved " + std::to_string(i);
    auto saved = review::store::change_review(
        origin / "a.md", [&](review::Review& r) -> std::expected<void, review::ReviewError> {
          r.add(review::AnnotationKind::Text, review::Action::Fix, text,
                review::anchor::Anchor{"A", "", "", {}, "", 1, 1});
          return {};
        });
    // Only a save that reported success counts as a promise that its note is kept.
    if (saved) acknowledged.insert(text);
  }
  // Both children must have ended before the last refresh, or they could still change what is
  // checked.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(acknowledged.size(), static_cast<std::size_t>(kHomeNotes));

  // Notes saved after the children's last round have not reached the copy yet. This refresh runs
  // alone, so it has to succeed.
  auto last = refresh_copy(*copy, origin);
  ASSERT_TRUE(last) << last.error().message();
  auto m = SentManifest::read(*copy);
  ASSERT_TRUE(m) << m.error().message();
  // Only a.md and b.md are listed: sidecars are not part of the manifest's files.
  EXPECT_EQ(m->files.size(), 2u);

  std::set<std::string> expected = acknowledged;
  expected.insert({"home 1", "home 2", "away 1", "away 2"});
  EXPECT_EQ(notes_in(origin / "a.review.md"), expected);
  EXPECT_EQ(notes_in(*copy / "a.review.md"), expected);
  EXPECT_EQ(notes_in(origin / "b.review.md"), std::set<std::string>{"away b"});
  EXPECT_EQ(testing::read(origin / "a.review.md"), testing::read(*copy / "a.review.md"));
}

}  // namespace
}  // namespace quarnel::sent
