/*
 * Checks what surrounds a typesetting run: the thread it runs on, the wording of its errors, the
 * policy check that may refuse it, and the filling in of title, note count and date. The filling
 * tests reuse one options object and change it step by step, so the order of their statements
 * matters.
 */
#include "quarnel/export/job.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "quarnel/export/error.hpp"

namespace quarnel::exports {
namespace {

// The call returns after the work has finished, which is why the lambda may capture a local
// counter by reference and the result can be read at once.
TEST(ExportStack, RunsOnceOnANamedBigThreadAndRaisesFailuresInTheCaller) {
  int runs = 0;
  const auto name = on_export_stack([&] {
    ++runs;
    char buf[32] = {};
    ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
    // A few megabytes of stack, more than a default thread of some systems gives.
    volatile char big[4 * 1024 * 1024];
    // Touching both ends makes the whole array count: a stack that is too small would crash here.
    // The volatile qualifier keeps the writes from being optimised away.
    big[0] = 1;
    big[sizeof big - 1] = big[0];
    return std::string(buf);
  });
  EXPECT_EQ(name, "qnv-export");
  EXPECT_EQ(runs, 1);
  // The explicit return type is needed because a body that only throws would be deduced as void.
  EXPECT_THROW(on_export_stack([]() -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
}

TEST(ExportErrorText, ReadsAsTheUserSeesIt) {
  EXPECT_EQ(ExportError::failed("x").display(), "typesetting failed: x");
  EXPECT_EQ(ExportError::refused("dirty").display(), "not exported: dirty");
  EXPECT_EQ(ExportError::timed_out(std::chrono::seconds(60)).display(),
            "typesetting took longer than 60s and was stopped");
}

TEST(JobFill, TitleFallsBackFromSettingToHeadingToStemToDocument) {
  ExportOptions options;
  EXPECT_EQ(fill(options, std::nullopt, false, 0).title, "Document");
  options.document = "/nowhere/plan.md";
  EXPECT_EQ(fill(options, std::nullopt, false, 0).title, "plan");
  EXPECT_EQ(fill(options, "Heading", false, 0).title, "Heading");
  // An empty title counts as unset, so the heading still wins over it.
  options.settings.values["title"] = "";
  EXPECT_EQ(fill(options, "Heading", false, 0).title, "Heading");
  options.settings.values["title"] = "Set";
  options.settings.values["notes"] = "9";
  const FilledJob filled = fill(options, "Heading", true, 0);
  EXPECT_EQ(filled.title, "Set");
  // The count passed to fill replaces the "9" from the settings: zero removes the key, and 3 below
  // is stored as "3".
  EXPECT_FALSE(filled.settings.values.contains("notes"));
  EXPECT_EQ(fill(options, std::nullopt, true, 3).settings.values.at("notes"), "3");
}

TEST(JobChecked, RefusesOnlyADirtyRepositoryUnderTheRefusePolicy) {
  ExportOptions options;
  options.settings.values["dirty"] = "refuse";
  EXPECT_TRUE(Job::checked(options).has_value());
  // Provenance alone does not refuse the job; it must also be marked dirty while the policy is
  // "refuse".
  options.settings.provenance.emplace();
  EXPECT_TRUE(Job::checked(options).has_value());
  options.settings.provenance->dirty = true;
  const auto refused = Job::checked(options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ExportError::refused(std::string(settings::kRefusal)));
  options.settings.values["dirty"] = "warn";
  EXPECT_TRUE(Job::checked(options).has_value());
}

}  // namespace
}  // namespace quarnel::exports

namespace quarnel::exports {
namespace {

TEST(JobFill, ExportDateFromSourceDateEpoch) {
  const char* saved = std::getenv("SOURCE_DATE_EPOCH");
  // The value is copied because the pointer from getenv may become invalid once setenv changes the
  // variable.
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  const std::pair<const char*, ExportDate> cases[] = {
      {"0", {1970, 1, 1}}, {"-1", {1969, 12, 31}}, {"1000000000", {2001, 9, 9}}};
  ExportOptions options;
  for (const auto& [epoch, date] : cases) {
    ::setenv("SOURCE_DATE_EPOCH", epoch, 1);
    EXPECT_EQ(fill(options, std::nullopt, false, 0).date, date) << epoch;
  }
  // Unset and empty are different states, so an absent variable is removed again instead of being
  // set to an empty string.
  if (before)
    ::setenv("SOURCE_DATE_EPOCH", before->c_str(), 1);
  else
    ::unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace quarnel::exports

namespace quarnel::exports {
namespace {

TEST(ExportOptionsResolve, CarriesNoNotes) {
  EXPECT_FALSE(ExportOptions::resolve(std::nullopt, "# T\n", std::nullopt, {}, std::nullopt).notes);
}

}  // namespace
}  // namespace quarnel::exports
