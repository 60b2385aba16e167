// The sidecar writer over the real core: two conflict copies made by real annotations are
// merged before the next annotation, and the sidecar then holds every note of both.

#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <filesystem>

#include "core_bindings.hpp"
#include "model_test_support.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/sidecar_writer.hpp"

namespace quarnel::app::model {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Sorting makes the result independent of the order in which notes are stored. If the notes cannot
// be read the list stays empty, so a comparison with expected texts fails there.
std::vector<std::string> note_texts(core_bindings::RealCore& core, const std::string& document) {
  auto notes = core.review_notes(document, read_file(document));
  std::vector<std::string> out;
  if (notes)
    for (const core_api::Note& n : notes->notes) out.push_back(n.note);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(model_SidecarWriterRealCore, ConflictCopiesOfRealNotesAreMergedBeforeTheNextNote) {
  // Without the review family there are no real notes to write or merge, so the test is skipped
  // and not failed.
  if (!bindings::family_review) GTEST_SKIP() << "the review family is off";
  core_bindings::RealCore core;
  const std::string dir = testing::fresh_folder("writer-real");
  const std::string document = dir + "/guide.md";
  const std::string sidecar = dir + "/guide.review.md";
  write_file(document, "# Guide\n\nFirst paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n");
  const std::string text = read_file(document);
  auto annotate = [&](const std::string& note, std::uint64_t line) {
    return core.annotate(document, text, core_api::NoteKind::block, core_api::NoteAction::fix, note,
                         "", line, line, std::nullopt);
  };

  ASSERT_TRUE(annotate("base note", 3));
  // Kept so that the sidecar can be put back to this state after each copy is made.
  const std::string base = read_file(sidecar);
  // Each copy is the base plus one note of its own, as two machines would have written it.
  const std::string copy_a = dir + "/guide.review.sync-conflict-20240517-101500-ABCDEF7.md";
  const std::string copy_b = dir + "/guide.review (conflicted copy 2024-05-18 101500).md";
  ASSERT_TRUE(annotate("note from a", 5));
  fs::rename(sidecar, copy_a);
  // Restoring the base here keeps the second copy from holding "note from a"; the two copies then
  // differ by one note each.
  write_file(sidecar, base);
  ASSERT_TRUE(annotate("note from b", 7));
  fs::rename(sidecar, copy_b);
  write_file(sidecar, base);
  // The copy from b gets the older modification time although its file name carries the later
  // date.
  const timeval older[2] = {{1000, 0}, {1000, 0}}, newer[2] = {{2000, 0}, {2000, 0}};
  ::lutimes(copy_b.c_str(), older);
  ::lutimes(copy_a.c_str(), newer);

  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  SidecarWriter writer(main, pool, core, {});
  // Stays empty until the callback has run, which is how the wait below tells "not finished" from
  // a failed write.
  std::optional<std::expected<SidecarWriter::Written<std::string>, SidecarFailure>> result;
  writer.write<std::string>(
      document, [&]() -> core_api::CoreResult<std::string> { return annotate("new note", 3); },
      [&](auto r) { result = std::move(r); });
  ASSERT_TRUE(main.run_until([&] { return result.has_value(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(result->has_value()) << result->error().message;
  EXPECT_EQ((*result)->kept_conflicts, 0);
  EXPECT_FALSE(fs::exists(copy_a));
  EXPECT_FALSE(fs::exists(copy_b));
  // "base note" stands in the sidecar and in both copies, yet is expected once: the merge must
  // join equal notes, not append them.
  EXPECT_EQ(note_texts(core, document),
            (std::vector<std::string>{"base note", "new note", "note from a", "note from b"}));
}

}  // namespace
}  // namespace quarnel::app::model
