#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "export.hpp"

namespace quarnel::pdf {
namespace {

using namespace std::chrono_literals;

// Linux lists each thread of the process as a folder here, and its comm file holds the thread's
// name. Only threads alive at the time of the call are found.
std::set<std::string> thread_names() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    std::getline(in, name);
    names.insert(name);
  }
  return names;
}

// Abandoned compiles end once they see their flag; bounded, so a stuck one fails the test.
bool compiles_end() {
  // At most 500 waits of 10 ms, so about 5 s. The count is read once more afterwards, so a compile
  // that ends during the last wait still passes.
  for (int i = 0; i < 500 && compile_threads_running() > 0; ++i) std::this_thread::sleep_for(10ms);
  return compile_threads_running() == 0;
}

// The mutex is needed because add() is called from the compile's thread while the test may be
// reading calls() on its own.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> mains;
  void add(const CompileInput& in) {
    std::lock_guard lock(mutex);
    mains.push_back(in.source.main);
  }
  std::size_t calls() {
    std::lock_guard lock(mutex);
    return mains.size();
  }
};

TEST(PdfJob, RefusalBuildsNothing) {
  exports::ExportOptions options;
  // The refusal takes both this policy and provenance marked dirty. The loop below changes just
  // the policy and keeps the dirty provenance, so it shows that the policy alone decides.
  options.settings.values["dirty"] = "refuse";
  options.settings.provenance.emplace();
  options.settings.provenance->dirty = true;
  Recorder rec;
  const auto result = export_pdf("# A", options, Compiler{[&](const CompileInput& in) {
                                   rec.add(in);
                                   return std::expected<Bytes, std::string>(Bytes{});
                                 }});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, exports::ExportError::Kind::Refused);
  EXPECT_EQ(result.error().text.size(), 117u);
  EXPECT_EQ(rec.calls(), 0u);
  // Warn and mark export.
  for (const char* policy : {"warn", "mark"}) {
    options.settings.values["dirty"] = policy;
    EXPECT_TRUE(export_pdf("# A", options, Compiler{[&](const CompileInput&) {
                             return std::expected<Bytes, std::string>(Bytes{'%'});
                           }}))
        << policy;
  }
}

struct RetryCase {
  const char* name;
  const char* source;
  std::vector<std::string> answers;  // per attempt: "" succeeds, else the failure
  std::size_t attempts;
  std::string result;  // "ok" or the display
};

// What counts is a dollar sign in the text, not a parsed formula: the code block with $x holds no
// math and is still tried twice. When both attempts fail, the second failure is the one reported.
TEST(PdfJob, RetriesOnceWithoutMathOnlyAfterAFailureWithADollar) {
  const RetryCase cases[] = {
      {"no dollar", "plain", {"bad"}, 1, "typesetting failed: bad"},
      {"dollar in code only", "```\n$x\n```\n", {"bad", ""}, 2, "ok"},
      {"both fail: the second's text", "$x$", {"first", "second"}, 2, "typesetting failed: second"},
      {"success is not retried", "$x$", {""}, 1, "ok"},
  };
  for (const RetryCase& c : cases) {
    Recorder rec;
    const auto result =
        export_pdf(c.source, exports::ExportOptions{}, Compiler{[&](const CompileInput& in) {
                     rec.add(in);
                     // add() has already run, so the first attempt reads answer 0 and the second
                     // answer 1. An attempt beyond the list makes at() throw, which shows up as a
                     // failure and not as "ok".
                     const std::string& a = c.answers.at(rec.calls() - 1);
                     if (a.empty()) return std::expected<Bytes, std::string>(Bytes{'%'});
                     return std::expected<Bytes, std::string>(std::unexpected(a));
                   }});
    EXPECT_EQ(rec.calls(), c.attempts) << c.name;
    EXPECT_EQ(result ? "ok" : result.error().display(), c.result) << c.name;
  }
}

TEST(PdfJob, TheRetryWritesFormulasAsTheirSource) {
  Recorder rec;
  (void)export_pdf("Some $x^2$ here", exports::ExportOptions{},
                   Compiler{[&](const CompileInput& in) {
                     rec.add(in);
                     return std::expected<Bytes, std::string>(std::unexpected("no"));
                   }});
  ASSERT_EQ(rec.mains.size(), 2u);
  // The search text includes the opening parenthesis and quote, so it does not match
  // "#qnv-math-source(". That lets the same search prove the converted form absent from the second
  // attempt.
  EXPECT_NE(rec.mains[0].find("#qnv-math(\""), std::string::npos);
  EXPECT_EQ(rec.mains[1].find("#qnv-math(\""), std::string::npos);
  EXPECT_NE(rec.mains[1].find("#qnv-math-source(\"x^2\")"), std::string::npos);
}

TEST(PdfJob, ATimeOutIsNotRetriedAndStopsTheAbandonedCompile) {
  Recorder rec;
  std::atomic<bool> saw_flag = false;
  const auto result =
      export_pdf("$x$ and $y$", exports::ExportOptions{},
                 Compiler{[&](const CompileInput& in) {
                            rec.add(in);
                            // A compile that runs until it is told to stop (bounded for the test).
                            for (int i = 0; i < 1000 && !in.cancel->load(); ++i)
                              std::this_thread::sleep_for(10ms);
                            // Tells the two ways out of the loop apart: true means the flag was
                            // raised, false that the 1000 rounds ran out.
                            saw_flag = in.cancel->load();
                            return std::expected<Bytes, std::string>(std::unexpected("late"));
                          },
                          100ms});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "typesetting took longer than 60s and was stopped");
  // The source has dollar signs, so an ordinary failure would have led to a second call. One call
  // shows that a time-out is exempt from the retry.
  EXPECT_EQ(rec.calls(), 1u);
  // This has to come before saw_flag is read, and before rec and saw_flag are destroyed, because
  // the abandoned callback still refers to both.
  EXPECT_TRUE(compiles_end());
  EXPECT_TRUE(saw_flag);
}

TEST(PdfJob, AnExceptionInTheCompileIsAFailureNotATimeOut) {
  const auto result =
      export_pdf("plain", exports::ExportOptions{},
                 Compiler{[](const CompileInput&) -> std::expected<Bytes, std::string> {
                   // An exception leaving a thread's function would end the whole process, so it
                   // has to be caught on the way and turned into an error text. The source has no
                   // dollar sign, so no retry follows.
                   throw std::runtime_error("boom");
                 }});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "typesetting failed: internal error: boom");
  EXPECT_TRUE(compiles_end());
}

TEST(PdfJob, RunsOnNamedThreadsAndHandsTheCompileItsOwnCopies) {
  std::set<std::string> names;
  std::optional<std::filesystem::path> root;
  std::optional<morvane::library::Datetime> today;
  exports::ExportOptions options;
  options.document = "/nowhere/doc.md";
  options.timestamp = 1000000000;
  const auto result = export_pdf("# Title\n", options, Compiler{[&](const CompileInput& in) {
                                   // Taken inside the callback, while both the export thread and
                                   // the compile thread are sure to be alive.
                                   names = thread_names();
                                   root = in.root;
                                   today = in.today;
                                   return std::expected<Bytes, std::string>(Bytes{'%'});
                                 }});
  ASSERT_TRUE(result);
  EXPECT_TRUE(names.contains("qnv-export"));
  EXPECT_TRUE(names.contains("qnv-morvane"));
  // The root is the folder of the document's path, and the export succeeds although nothing is
  // read from it. The timestamp 1000000000 is 2001-09-09 01:46:40 UTC, hence the year and the hour
  // expected below.
  EXPECT_EQ(root, std::filesystem::path("/nowhere"));
  ASSERT_TRUE(today);
  EXPECT_EQ(*today->year, 2001);
  EXPECT_EQ(*today->hour, 1);
}

}  // namespace
}  // namespace quarnel::pdf
