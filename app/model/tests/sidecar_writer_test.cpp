/*
 * Drives the sidecar writer against a scripted core, with real files in a fresh folder. A write
 * first folds conflict copies into the sidecar, then runs the caller's action, and reports the
 * action's value with the number of copies kept, or a failure. The fixtures start a write and pump
 * the main executor until the callback has delivered the result. The cloud tests replace the
 * status and download hooks, and move a virtual clock forward whenever the writer waits on a
 * timer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "model_test_support.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/sidecar_writer.hpp"
#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::model {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Limit for each wait on the executor, so that a write that never reports ends as a failed test
// and not as a hang.
constexpr auto kWait = std::chrono::seconds(20);
const std::string kMerged2Kept0 =
    "notes: merged 2 conflict versions of a notes file; kept 0 that could not be read";

// Member order matters: the document and sidecar paths are built from dir, so dir must be declared
// before them. The executor, pool and core outlive the writers, which are local to a test or to
// one write.
struct WriterFixture : ::testing::Test {
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  core_api::FakeCore core;
  testing::LogCapture log;
  std::string dir = testing::fresh_folder("writer");
  std::string document = dir + "/guide.md";
  std::string sidecar = dir + "/guide.review.md";

  WriterFixture() {
    // The scripted merge joins the two texts, unless they are equal.
    core.on_merge_review_text = [](const std::string& a,
                                   const std::string& b) -> core_api::CoreResult<std::string> {
      // A copy with exactly this text stands for one that can be read but not merged.
      if (b == "refuse")
        return std::unexpected(
            core_api::CoreError{core_api::CoreErrorKind::review, "cannot merge"});
      // Text already contained in the first adds nothing: "base\nsame\n" with "same\n" gives back
      // the first text unchanged, while "base\n" with "more\n" gives "base\nmore\n".
      return a.find(b) != std::string::npos ? a : a + b;
    };
  }

  using Result = std::expected<SidecarWriter::Written<std::string>, SidecarFailure>;

  // Turns the asynchronous write into a blocking call. If no result arrives in time, the
  // expectation fails and a cancelled failure with the text "hung" is returned, so the caller
  // still has a value to inspect.
  Result write(SidecarWriter& writer, std::function<core_api::CoreResult<std::string>()> action) {
    std::optional<Result> result;
    writer.write<std::string>(document, std::move(action),
                              [&](Result r) { result = std::move(r); });
    EXPECT_TRUE(main.run_until([&] { return result.has_value(); }, kWait));
    return result.value_or(
        std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::cancelled, "hung")));
  }

  // Makes a new writer for each call, so whatever carries over from one call to the next is not
  // held in the writer object.
  Result write(std::function<core_api::CoreResult<std::string>()> action) {
    SidecarWriter writer(main, pool, core, {});
    return write(writer, std::move(action));
  }

  // An action that appends a line to the sidecar and answers what it found there.
  std::function<core_api::CoreResult<std::string>()> append(std::string line) {
    // The answer is the sidecar as it was when the action began, which lets a test see whether the
    // merge came earlier. The line is captured by value because the action runs after append has
    // returned.
    return [this, line]() -> core_api::CoreResult<std::string> {
      std::string before = fs::exists(sidecar) ? read_file(sidecar) : std::string("<none>");
      write_file(sidecar, (before == "<none>" ? std::string() : before) + line);
      return before;
    };
  }
};

using model_WriterFixture = WriterFixture;

TEST_F(model_WriterFixture, WithoutASidecarTheActionCreatesIt) {
  auto r = write(append("note\n"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, "<none>");
  EXPECT_EQ(r->kept_conflicts, 0);
  EXPECT_EQ(read_file(sidecar), "note\n");
  // With no copies present the merge must not be called at all, and nothing is logged.
  EXPECT_EQ(core.count("mergeReviewText"), 0u);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(model_WriterFixture, TwoCopiesAreMergedOldestFirstWrittenOnceAndTrashed) {
  write_file(sidecar, "base\n");
  const std::string a = dir + "/guide.review.sync-conflict-20240517-101500-ABCDEF7.md";
  const std::string b = dir + "/guide.review (conflicted copy 2024-05-18 101500).md";
  write_file(a, "from-a\n");
  write_file(b, "from-b\n");
  // The modification times run against the dates in the names: b is named a day later but is older
  // on disk. The expected order, b before a, therefore comes from the file times.
  const timeval older[2] = {{1000, 0}, {1000, 0}}, newer[2] = {{2000, 0}, {2000, 0}};
  ::lutimes(b.c_str(), older);
  ::lutimes(a.c_str(), newer);
  auto r = write(append("new\n"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, "base\nfrom-b\nfrom-a\n");  // merged before the action ran
  EXPECT_EQ(r->kept_conflicts, 0);
  // The merge gives "base\nfrom-b\n", then "base\nfrom-b\nfrom-a\n", and the action appends
  // "new\n" to that.
  EXPECT_EQ(read_file(sidecar), "base\nfrom-b\nfrom-a\nnew\n");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(testing::trash_files() / fs::path(a).filename()));
  EXPECT_EQ(log.count(kMerged2Kept0), 1u);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(model_WriterFixture, ASaveLandingDuringTheMergeIsKeptAndTheCopyWaits) {
  write_file(sidecar, "base\n");
  const std::string copy = dir + "/guide.review (conflicted copy 2024-05-18 101500).md";
  write_file(copy, "from-copy\n");
  // An editor that takes no lock saves the sidecar while the copies are being merged.
  core.on_merge_review_text = [this](const std::string& a,
                                     const std::string& b) -> core_api::CoreResult<std::string> {
    // Changes the sidecar after the writer has read it and before the merged text could be
    // written.
    write_file(sidecar, "outside\n");
    return a + b;
  };
  auto r = write(append("new\n"));
  ASSERT_TRUE(r.has_value());
  // The merged text "base\nfrom-copy\n" is dropped because it was built on outdated content; the
  // action then runs on the outside save.
  EXPECT_EQ(read_file(sidecar), "outside\nnew\n");
  EXPECT_TRUE(fs::exists(copy));  // its notes are not in the sidecar yet
}

TEST_F(model_WriterFixture, CopiesThatAddNothingAreResolvedWithoutRewritingTheSidecar) {
  write_file(sidecar, "base\nsame\n");
  const std::string copy = dir + "/guide.review (Ann's conflicted copy 2024-05-18).md";
  write_file(copy, "same\n");
  struct stat before {};
  ::stat(sidecar.c_str(), &before);
  // This action leaves the files alone, so a changed inode could come only from the merge step.
  auto r = write([]() -> core_api::CoreResult<std::string> { return std::string("ok"); });
  ASSERT_TRUE(r.has_value());
  struct stat after {};
  ::stat(sidecar.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // an atomic rewrite would give a new inode
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(model_WriterFixture, CopiesThatCannotBeReadAreKeptAndCountedOncePerProcess) {
  write_file(sidecar, "base\n");
  // Lies outside the document's folder and is reached through a link named like a conflict copy.
  // Following the link would pull its text into the sidecar.
  const std::string outside = testing::fresh_folder("outside") + "/secret.md";
  write_file(outside, "secret\n");
  const std::string link = dir + "/guide.review.sync-conflict-20240517-101500-AAAAAAA.md";
  fs::create_symlink(outside, link);
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain open here would
  // hang the write.
  const std::string fifo = dir + "/guide.review.sync-conflict-20240517-101500-BBBBBBB.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir + "/guide.review.sync-conflict-20240517-101500-CCCCCCC.md";
  write_file(huge, "");
  fs::resize_file(huge, 100u * 1024 * 1024);  // sparse: 100 MB that are never read
  const std::string binary = dir + "/guide.review.sync-conflict-20240517-101500-DDDDDDD.md";
  // The explicit length takes in all six bytes; 0xff never occurs in valid UTF-8, so this is not
  // text.
  write_file(binary, std::string("\xff\xfe bad", 6));
  const std::string refused = dir + "/guide.review.sync-conflict-20240517-101500-EEEEEEE.md";
  write_file(refused, "refuse");

  // Appending an empty line leaves the sidecar's content as it is and still reports what the
  // action found.
  auto first = write(append(""));
  ASSERT_TRUE(first.has_value());
  // Link, FIFO, oversized file, invalid text and refused merge count one each, and none of them
  // makes the write fail.
  EXPECT_EQ(first->kept_conflicts, 5);
  EXPECT_EQ(first->value, "base\n");  // nothing of the outside file came in
  EXPECT_EQ(
      log.count("notes: merged 0 conflict versions of a notes file; kept 5 that could not be read"),
      1u);
  // Looks at the entry itself without following it, so the link counts as present by its own
  // existence and not by its target's.
  for (const auto& p : {link, fifo, huge, binary, refused})
    EXPECT_TRUE(fs::symlink_status(p).type() != fs::file_type::not_found) << p;
  EXPECT_EQ(read_file(outside), "secret\n");

  auto second = write(append(""));
  ASSERT_TRUE(second.has_value());
  // The five copies are still there, but they were counted by the first write. The second uses a
  // new writer, so the memory of them outlives a single writer.
  EXPECT_EQ(second->kept_conflicts, 0);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(model_WriterFixture, AFailingActionGivesItsErrorAfterTheMerge) {
  write_file(sidecar, "base\n");
  const std::string copy = dir + "/guide.review (conflicted copy 2024-05-18 101500).md";
  write_file(copy, "more\n");
  auto r = write([]() -> core_api::CoreResult<std::string> {
    return std::unexpected(
        core_api::CoreError{core_api::CoreErrorKind::needs_update, "newer format"});
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, SidecarFailure::Kind::core);
  // The core's error is passed on whole besides its message, so a caller can still tell
  // needs_update from other core errors.
  ASSERT_TRUE(r.error().core);
  EXPECT_EQ(r.error().core->kind, core_api::CoreErrorKind::needs_update);
  EXPECT_EQ(r.error().message, "newer format");
  // The merge is not undone when the action fails: the copy's notes are already in the sidecar and
  // the copy is gone.
  EXPECT_EQ(read_file(sidecar), "base\nmore\n");
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(model_WriterFixture, ACopyThatCannotGoToTheTrashStaysAndIsCounted) {
  write_file(sidecar, "base\n");
  const std::string copy = dir + "/guide.review (conflicted copy 2024-05-19 101500).md";
  write_file(copy, "more\n");
  SidecarWriter::Options options;
  options.versions = [](const files::Url& url) {
    // The real search finds the copy; only the step that would remove it is replaced by one that
    // fails.
    auto versions = SidecarWriter::system_conflict_versions(url);
    for (auto& v : versions)
      v.resolve = [] {
        return std::expected<void, util::IoError>(std::unexpect,
                                                  util::IoError::invalid_input("no trash"));
      };
    return versions;
  };
  SidecarWriter writer(main, pool, core, options);
  auto r = write(writer, append(""));
  ASSERT_TRUE(r.has_value());
  // Counted as kept although its text was merged, since the file itself could not be removed.
  EXPECT_EQ(r->kept_conflicts, 1);
  EXPECT_EQ(r->value, "base\nmore\n");
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(model_WriterFixture, AnUnreadableSidecarFailsTheWriteBeforeAnythingIsWritten) {
  fs::create_directory(sidecar);  // not a file
  write_file(dir + "/guide.review (conflicted copy 2024-05-18 101500).md", "more\n");
  // Shows that the action was not even started; the returned failure alone would not prove that.
  bool ran = false;
  auto r = write([&]() -> core_api::CoreResult<std::string> {
    ran = true;
    return std::string();
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, SidecarFailure::Kind::io);
  EXPECT_FALSE(ran);
}

// The cloud side, on virtual time.
struct CloudFixture : WriterFixture {
  std::vector<CloudStatus> states;  // answered in turn; the last one repeats
  std::size_t asked = 0;
  int downloads = 0;
  std::vector<CloudStatus> inside;  // answered in turn inside the write; then local
  std::size_t asked_inside = 0;

  // Builds a writer whose cloud answers come from the fixture's fields. The hooks refer to the
  // fixture and not to copies, so a test can change the lists between two writes of the same
  // writer.
  SidecarWriter make() {
    SidecarWriter::Options o;
    // The index stops at the last entry while asked goes on counting. With four states, the fifth
    // question reads index 3 again. A test must fill states before it writes, as an empty list has
    // no last entry.
    o.status = [this](const files::Url&) { return states[std::min(asked++, states.size() - 1)]; };
    o.start_download = [this](const files::Url&) -> std::expected<void, std::string> {
      ++downloads;
      return {};
    };
    o.status_inside_write = [this](const files::Url&) {
      return asked_inside < inside.size() ? inside[asked_inside++] : CloudStatus::local();
    };
    // No conflict copies, so these tests see the cloud steps alone.
    o.versions = [](const files::Url&) { return std::vector<ConflictVersion>{}; };
    return SidecarWriter(main, pool, core, o);
  }

  // Starts a write and drives virtual time in 0.5 s steps until it ends.
  Result drive(SidecarWriter& writer, int max_steps = 200) {
    std::optional<Result> result;
    writer.write<std::string>(document, append("x\n"), [&](Result r) { result = std::move(r); });
    for (int i = 0; i < max_steps && !result; ++i) {
      // Background work runs on real threads, so virtual time may move only once the writer has
      // finished or waits on a timer. Advancing earlier would add time that the writer never
      // waited for.
      main.run_until([&] { return result.has_value() || main.pending_timers() > 0; }, kWait);
      // Skipped once a result is there, so now() afterwards is the exact time at which the write
      // ended.
      if (!result) main.advance(std::chrono::milliseconds(500));
    }
    return result.value_or(
        std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::cancelled, "hung")));
  }
};

const CloudStatus kPlaceholder{CloudStatus::State::not_downloaded, {}};

using model_CloudFixture = CloudFixture;

TEST_F(model_CloudFixture, APlaceholderIsDownloadedOnceThenPolledUntilLocal) {
  states = {kPlaceholder, kPlaceholder, kPlaceholder, CloudStatus::local()};
  auto writer = make();
  auto r = drive(writer);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(asked, 4u);
  // Four questions with three waits of 500 ms between them: 0, 500, 1000 and 1500 ms.
  EXPECT_EQ(main.now(), std::chrono::milliseconds(1500));
}

TEST_F(model_CloudFixture, ADownloadThatNeverEndsGivesUpAtTheFirstCheckAfterSixtySeconds) {
  states = {kPlaceholder};
  auto writer = make();
  // 500 steps of half a second allow 250 s, well past the expected end, so the writer's own limit
  // is what stops the write.
  auto r = drive(writer, 500);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, SidecarWriter::kStillDownloading);
  EXPECT_EQ(main.now(), std::chrono::seconds(60));
  EXPECT_EQ(downloads, 1);
  // The action would have created the sidecar, so its absence shows that it never ran.
  EXPECT_FALSE(fs::exists(sidecar));
}

TEST_F(model_CloudFixture, ADownloadErrorFailsAtOnceWithTheDrivesMessage) {
  states = {CloudStatus{CloudStatus::State::failed, "The server is unreachable."}};
  auto writer = make();
  auto r = drive(writer);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, SidecarFailure::Kind::download);
  EXPECT_EQ(r.error().message, "The server is unreachable.");
  // The failure is reported without a single timer wait.
  EXPECT_EQ(main.now(), runtime::Duration(0));
}

TEST_F(model_CloudFixture, AnEvictionIsDownloadedAgainOnceAndASecondOneFails) {
  // The check before the write says local while the one inside it says placeholder, as when the
  // file is evicted between the two.
  states = {CloudStatus::local()};
  inside = {kPlaceholder};
  auto writer = make();
  auto r = drive(writer);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(
      log.count("notes: the notes file was evicted before it was written; downloading it again"),
      1u);

  asked_inside = 0;
  // The retry meets a placeholder as well, and this time the write gives up instead of starting
  // another download.
  inside = {kPlaceholder, kPlaceholder};
  auto again = drive(writer);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message, SidecarWriter::kStillDownloading);
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace quarnel::app::model
