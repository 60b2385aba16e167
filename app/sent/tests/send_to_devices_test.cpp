// Sending to other devices over the real core on virtual time: a new copy, the same
// document again, a stopped copy resumed, the menu item's states, and removing copies.

#include <gtest/gtest.h>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/send_to_devices.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

// Sends documents through SendToDevices over the real core, then checks both the outcome handed
// back and what lies on disk. The fixture ties a SentSync and a SendToDevices to one executor, one
// pool and one sent core, so a send shows up in the synchroniser's copies and stop list. Results
// arrive by callback: a test starts an operation, runs the executor until the callback has filled
// an optional, and then looks at the files. The tests outside the fixture check the plain
// functions for the menu item, path comparison and the removal question, with no core involved.
class SendTest : public ::testing::Test {
 protected:
  SendTest() {
    write_file(dir / "docs" / "plan.md", "# Plan\n\nFirst.\n");
    SentSync::Options o;
    // The path is named here but not made, and the container's callback holds its own copy of it
    // because it outlives this local.
    const fs::path folder = dir / "sync" / "Documents" / "Sent";
    o.container = SentContainer([folder] { return std::optional(folder); });
    o.resolve_origin = resolve;
    sync = std::make_unique<SentSync>(main, pool, core, sent_core, std::move(o));
    send = std::make_unique<SendToDevices>(main, pool, sent_core, *sync, resolve, BookmarkMaker{});
  }
  // Passing an error_code keeps exists() from throwing, so a path that can't be examined counts as
  // a missing origin.
  static std::optional<SentOrigin> resolve(const SentCopyInfo& c) {
    std::error_code e;
    if (!fs::exists(c.copy.origin_path, e)) return std::nullopt;
    return SentOrigin{c.copy.origin_path, false};
  }
  // Waits for the callback and also for the synchroniser to fall idle, so the caller can read the
  // copies and files straight away. A timeout is recorded as a failure and gives a default outcome
  // instead of reading an empty optional.
  SendOutcome sent_of(const fs::path& source) {
    std::optional<SendOutcome> out;
    send->send(source, [&](SendOutcome o) { out = std::move(o); });
    EXPECT_TRUE(main.run_until([&] { return out.has_value() && !sync->busy(); }, 30s));
    return out.value_or(SendOutcome{});
  }

  // Members are destroyed in reverse order, so send and sync go before the executor, pool and
  // cores they were built with, and the scratch folder goes last.
  quarnel::testing::Scratch dir;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  core_bindings::RealCore core;
  core_bindings::RealSentCore sent_core;
  std::unique_ptr<SentSync> sync;
  std::unique_ptr<SendToDevices> send;
};

TEST_F(SendTest, SendingTwiceUpdatesTheOneCopy) {
  const SendOutcome first = sent_of(dir / "docs" / "plan.md");
  ASSERT_EQ(first.kind, SendOutcome::Kind::sent) << first.text;
  EXPECT_EQ(first.title(), "Sent to Other Devices.");
  ASSERT_TRUE(first.copy);
  EXPECT_EQ(first.copy->copy.origin_path, (dir / "docs" / "plan.md").string());

  write_file(dir / "docs" / "plan.md", "# Plan\n\nSecond.\n");
  // By a path through a linked folder: the same file.
  fs::create_directory_symlink(dir / "docs", dir / "linked");
  const SendOutcome again = sent_of(dir / "linked" / "plan.md");
  ASSERT_EQ(again.kind, SendOutcome::Kind::updated) << again.text;
  EXPECT_EQ(again.title(), "Already sent \u2014 updated");
  // A single entry shows that the linked path was matched to the first copy; comparing the paths
  // as text would have made a second one.
  EXPECT_EQ(sync->copies().peek().size(), 1u);
  EXPECT_EQ(read_file(fs::path(first.copy->copy.path) / "plan.md"), "# Plan\n\nSecond.\n");

  // Sending a stopped copy's original again resumes it.
  sync->set_stopped({first.copy->id()});
  EXPECT_EQ(sent_of(dir / "docs" / "plan.md").kind, SendOutcome::Kind::updated);
  EXPECT_TRUE(sync->stopped().peek().empty());
}

TEST_F(SendTest, WithoutASyncFolderNothingIsSent) {
  SentSync::Options options;
  options.container = SentContainer([] { return std::optional<fs::path>(); });
  SentSync none(main, pool, core, sent_core, std::move(options));
  SendToDevices nowhere(main, pool, sent_core, none, resolve, BookmarkMaker{});
  std::optional<SendOutcome> out;
  // sent_of can't be used here, because it goes through the fixture's own sender and synchroniser,
  // which do have a folder.
  nowhere.send(dir / "docs" / "plan.md", [&](SendOutcome o) { out = std::move(o); });
  ASSERT_TRUE(main.run_until([&] { return out.has_value(); }, 30s));
  EXPECT_EQ(out->kind, SendOutcome::Kind::unavailable);
  EXPECT_EQ(out->title(), "Not sent to Other Devices");
  EXPECT_EQ(out->detail(), "No sync folder is chosen, so documents can't be sent.");
}

TEST_F(SendTest, AFailedSendSaysWhy) {
  const SendOutcome out = sent_of(dir / "docs" / "missing.md");
  EXPECT_EQ(out.kind, SendOutcome::Kind::failed);
  EXPECT_FALSE(out.text.empty());
  // A failed send shows its own text as the detail, while an unavailable one shows the fixed
  // sentence checked in the test above.
  EXPECT_EQ(out.detail(), out.text);
}

TEST(SendAvailability, TheMenuItemTellsWhyItIsOff) {
  const auto available = ContainerState::available_at("/sync/Documents/Sent");
  const auto unavailable = ContainerState::unavailable(std::string(kUnavailableReason));
  const std::string title = "Send to Other Devices\u2026";
  // A running send is reported even with the folder available and a source present. An empty state
  // means the folder hasn't been checked yet. With no source the item is off but keeps the
  // ordinary help text, so that text alone doesn't tell whether it is enabled.
  struct Case {
    std::optional<ContainerState> state;
    bool has_source, sending;
    SendAvailability expected;
  } cases[] = {
      {available, true, true, {false, "Sending to Other Devices\u2026", "A copy is being sent."}},
      {std::nullopt, true, false, {false, title, "Checking the sync folder\u2026"}},
      {unavailable, true, false, {false, title, std::string(kUnavailableReason)}},
      {available,
       true,
       false,
       {true, title,
        "Send a copy to Quarnel on your other devices; review notes made there come back here."}},
      {available,
       false,
       false,
       {false, title,
        "Send a copy to Quarnel on your other devices; review notes made there come back here."}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(send_availability(c.state, c.has_source, c.sending), c.expected);
}

TEST(SamePath, FinalSlashesAndLinksNameTheSameFile) {
  quarnel::testing::Scratch dir;
  fs::create_directories(dir / "a");
  fs::create_directory_symlink(dir / "a", dir / "b");
  EXPECT_TRUE(same_path(dir / "a", dir.root().string() + "/a/"));
  // The names differ here, so the two are equal only if the link is followed.
  EXPECT_TRUE(same_path(dir / "b", dir / "a"));
  EXPECT_TRUE(same_path("/", "/"));
  EXPECT_FALSE(same_path(dir / "a", dir / "A"));
  // Neither path exists, so the final slash has to be dropped without help from the file system.
  EXPECT_TRUE(same_path(dir / "gone/", dir / "gone"));
}

TEST_F(SendTest, RemovingACopyWhoseOriginWentAsksFirst) {
  const SendOutcome first = sent_of(dir / "docs" / "plan.md");
  ASSERT_TRUE(first.copy);
  fs::remove(dir / "docs" / "plan.md");
  std::vector<std::string> asked;
  std::optional<std::expected<bool, std::string>> result;
  // Builds a question handler that notes the question and replies at once. The answer is captured
  // by value because the handler is used after this call has returned.
  auto confirm = [&](bool answer) {
    return [&, answer](const std::string& q, std::function<void(bool)> reply) {
      asked.push_back(q);
      reply(answer);
    };
  };
  send->remove(*first.copy, confirm(false), [&](auto r) { result = r; });
  ASSERT_TRUE(main.run_until([&] { return result.has_value(); }, 30s));
  // Declining is a normal result holding false, not an error, and the copy stays on disk.
  EXPECT_EQ(*result, false);
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "The original can't be found, so notes made on your other devices will "
                       "be lost. Remove Anyway?"}));
  EXPECT_TRUE(fs::exists(first.copy->folder()));

  // Without the reset the next wait would end at once on the first removal's result.
  result.reset();
  send->remove(*first.copy, confirm(true), [&](auto r) { result = r; });
  ASSERT_TRUE(main.run_until([&] { return result.has_value(); }, 30s));
  EXPECT_EQ(*result, true);
  EXPECT_FALSE(fs::exists(first.copy->folder()));
  EXPECT_TRUE(sync->copies().peek().empty());
}

TEST_F(SendTest, OnlyCopiesDirectlyInSentCanBeRemoved) {
  const SendOutcome first = sent_of(dir / "docs" / "plan.md");
  ASSERT_TRUE(first.copy);
  SentCopyInfo nested = *first.copy;
  // One level too deep: the parent of this path is the copy's folder, not Sent.
  nested.copy.path = (first.copy->folder() / "inner").string();
  std::optional<std::expected<bool, std::string>> result;
  // No question handler is given and the executor isn't run, so the refusal has to arrive before
  // remove returns.
  send->remove(nested, {}, [&](auto r) { result = r; });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            std::unexpected(std::string("Only copies in the Sent folder can be removed.")));
  EXPECT_TRUE(fs::exists(first.copy->folder()));
}

TEST(RemovalQuestion, OnlyASavedRefreshRemovesWithoutAsking) {
  EXPECT_EQ(removal_question({RemovalRefresh::Kind::saved, ""}), std::nullopt);
  // The failure's reason goes into the question in brackets, so the user sees what would be lost
  // and why.
  EXPECT_EQ(removal_question({RemovalRefresh::Kind::failed, "disk full"}),
            "The notes on this copy couldn't be saved to the original (disk full). Remove Anyway?");
}

}  // namespace
}  // namespace quarnel::app::sent
