/*
 * Checks how a World answers questions about spans, files, the date and the library, both asked
 * directly and through a recording handle. OneSourceWorld serves a single source and counts the
 * lookups, which lets the first test tell a range read through the source from one the span
 * carries itself. The plain World shows the answers a subclass inherits. The last test asks
 * through a tracked world, takes the recorded calls and replays them against the same world.
 */
#include "morvane/library/world.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/module.hpp"
#include "morvane/library/library.hpp"
#include "morvane/memo/recorder.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::library {
namespace {

// A world of one source, which counts what it is asked.
class OneSourceWorld final : public World {
 public:
  explicit OneSourceWorld(syntax::Source s) : source_(std::move(s)) {}
  syntax::FileId main() const override { return source_.id(); }
  FileResult<syntax::Source> source(syntax::FileId id) const override {
    // Counted before the id is compared, so a lookup that fails counts as well. The counter is
    // mutable because source is const.
    ++asked;
    if (id == source_.id()) return source_;
    return std::unexpected(FileError{FileError::NotFound{"/elsewhere.mrv"}});
  }
  mutable int asked = 0;

 private:
  syntax::Source source_;
};

syntax::FileId file_id(std::string_view path) {
  return syntax::RootedPath(std::nullopt, *syntax::VirtualPath().join(path)).intern().value();
}

TEST(World, RangesAreReadThroughTheSourceUnlessTheSpanIsARange) {
  const syntax::FileId id = file_id("/world-test/main.mrv");
  OneSourceWorld w(syntax::Source(id, "Hello *world*"));
  const auto& root = w.source(id)->root();
  const Span root_span = root.span();
  // Fetching the root above was itself a lookup, so the count starts again here.
  w.asked = 0;
  EXPECT_EQ(w.range(root_span), (ByteRange{0, 13}));
  EXPECT_EQ(w.asked, 1);
  // This span holds its own range, and a detached one belongs to no file, so neither asks for the
  // source and the count stays at 1.
  EXPECT_EQ(w.range(Span::from_range(id, 6, 13)), (ByteRange{6, 13}));
  EXPECT_EQ(w.range(Span::detached()), std::nullopt);
  EXPECT_EQ(w.asked, 1);
  // The number is valid in main.mrv, but the file is one this world lacks, so the failed lookup
  // must become an empty range.
  const Span elsewhere = Span::from_number(file_id("/world-test/other.mrv"), root_span.number());
  EXPECT_EQ(w.range(elsewhere), std::nullopt);
}

TEST(World, AWorldThatReadsNothingRefusesFilesAndHasNoDate) {
  const World w;
  const syntax::FileId id = file_id("/world-test/a.png");
  EXPECT_EQ(w.file(id).error().message(), "failed to load file (access denied)");
  EXPECT_EQ(w.source(id).error().message(), "failed to load file (access denied)");
  EXPECT_EQ(w.today(std::nullopt), std::nullopt);
  EXPECT_NE(module_scope(w.library().global).size(), 0u);
}

TEST(World, TrackedQuestionsAreRecordedAndReplayToTheSameAnswers) {
  const syntax::FileId id = file_id("/world-test/tracked.mrv");
  OneSourceWorld w(syntax::Source(id, "= Heading"));
  memo::ReadRecorder<World> recorder;
  const memo::Tracked<World> tracked(w, &recorder);
  EXPECT_EQ(world_main(tracked), id);
  EXPECT_TRUE(world_source(tracked, id).has_value());
  EXPECT_FALSE(world_source(tracked, file_id("/world-test/none.mrv")).has_value());
  EXPECT_FALSE(world_file(tracked, id).has_value());
  EXPECT_EQ(world_today(tracked, 3), std::nullopt);
  EXPECT_EQ(&world_library(tracked), &w.library());
  const auto records = recorder.take();
  // One record for each of the six world_ calls above, the failed lookups included, since a
  // failure is an answer that replay must reproduce too.
  EXPECT_EQ(records.size(), 6u);
  for (const auto& r : records)
    EXPECT_EQ(memo::Surface<World>::replay(w, r.call), r.answer) << r.call.kind;
}

}  // namespace
}  // namespace morvane::library
