/*
 * Checks what an ExportWorld hands to the typesetting engine: images from one folder, the main
 * source and the converter's modules, span ranges, fonts and the date. The helpers turn a path
 * into a file id, build a world around the text "Hello", and flatten a result to a string, so that
 * a value and an error message can stand in one table of cases. The date test works through the
 * process environment and one options object that it changes as it goes, so its steps depend on
 * their order.
 */
#include "quarnel/pdf/world.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "morvane/compile/compile.hpp"
#include "morvane/library/foundations/datetime.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::pdf {
namespace {

namespace fs = std::filesystem;
namespace lib = morvane::library;

// Both results are dereferenced unchecked, so the path has to be one that join accepts; a path
// climbing above the root is tested on join itself.
morvane::syntax::FileId id_of(std::string_view path) {
  return *morvane::syntax::RootedPath(std::nullopt, *morvane::syntax::VirtualPath().join(path))
              .intern();
}

// The date is fixed at timestamp 0, so today() does not depend on the clock. A root of nullopt
// gives a world without a folder.
ExportWorld world_at(std::optional<fs::path> root) {
  return ExportWorld(morvane::compile::library_builder().build(),
                     morvane::syntax::Source(main_id(), "Hello"), std::move(root), datetime_of(0));
}

// Success is reduced to the byte count, so fixtures that must be told apart need different
// lengths, such as 3 for a.png and 4 for B.PNG.
std::string file_result(const ExportWorld& w, std::string_view path) {
  auto r = w.file(id_of(path));
  return r ? "bytes " + std::to_string(r->size()) : r.error().message();
}

// Needs a value with both a date and a time, as all six fields are dereferenced. The zero padding
// makes the strings of four-digit years sort in time order, which the "2025" comparisons of the
// date test rely on.
std::string shown(const std::optional<lib::Datetime>& d) {
  if (!d) return "none";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", *d->year, *d->month, *d->day,
                *d->hour, *d->minute, *d->second);
  return buf;
}

TEST(ExportWorldFile, ServesOnlyImagesInsideTheFolder) {
  testing::Scratch s;
  const fs::path doc = s.dir("doc");
  s.write("doc/a.png", "png");
  s.write("doc/B.PNG", "PNG!");
  s.write("doc/notes.txt", "text");
  s.write("doc/sub/c.svg", "<svg/>");
  s.write("outside.png", "out");
  // The size limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes are served, one byte more is
  // not.
  s.write("doc/limit.png", std::string(10485760, 'x'));
  s.write("doc/over.png", std::string(10485761, 'x'));
  // A link is judged by where it leads, not by its own name: the two leaving the folder are
  // refused, the one to a.png is served with its 3 bytes.
  fs::create_symlink(s / "outside.png", doc / "link-out.png");
  fs::create_symlink(doc / "a.png", doc / "link-in.png");
  fs::create_symlink("/etc/passwd", doc / "passwd.png");
  const ExportWorld w = world_at(doc);
  const std::string denied = "failed to load file (access denied)";
  const std::pair<std::string_view, std::string> cases[] = {
      {"/a.png", "bytes 3"},
      {"/B.PNG", "bytes 4"},  // the extension compared in lower case
      {"/sub/c.svg", "bytes 6"},
      {"/link-in.png", "bytes 3"},
      {"/limit.png", "bytes 10485760"},
      {"/notes.txt", denied},
      {"/main.mrv", denied},
      {"/qnv/kelvex/specs/mod.mrv", denied},
      {"/noextension", denied},
      {"/link-out.png", denied},
      {"/passwd.png", denied},
      {"/missing.png", "file not found (searched at " + (doc / "missing.png").string() + ")"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(file_result(w, path), expected) << path;
  // A path above the root never becomes a file id to ask for.
  EXPECT_FALSE(morvane::syntax::VirtualPath().join("/../outside.png"));
  // rfind from position 0 can match only at the start, so this asks that the result is not a size,
  // whatever the error message says.
  EXPECT_NE(file_result(w, "/over.png").rfind("bytes", 0), 0u);
  // Without a folder nothing is read.
  EXPECT_EQ(file_result(world_at(std::nullopt), "/a.png"), denied);
}

TEST(ExportWorldSource, ServesTheMainFileAndTheConverterFilesOnly) {
  const ExportWorld w = world_at(std::nullopt);
  ASSERT_TRUE(w.source(w.main()));
  EXPECT_EQ(w.source(w.main())->text(), "Hello");
  for (std::string_view p : {"/qnv/kelvex/specs/mod.mrv", "/qnv/kelvex/specs/prelude.mrv",
                             "/qnv/kelvex/specs/latex/standard.mrv"}) {
    // Kept in a local so that this tree is alive while its root's address is compared with that of
    // a second lookup.
    auto src = w.source(id_of(p));
    ASSERT_TRUE(src) << p;
    EXPECT_FALSE(src->text().empty());
    // Parsed once: every formula imports the handler module again.
    EXPECT_EQ(&w.source(id_of(p))->root(), &src->root()) << p;
  }
  // Module paths match exactly: another letter case or a missing directory is refused like an
  // unknown file.
  for (std::string_view p : {"/qnv/kelvex/specs/MOD.mrv", "/other.mrv", "/qnv/kelvex/mod.mrv"}) {
    auto src = w.source(id_of(p));
    ASSERT_FALSE(src) << p;
    EXPECT_EQ(src.error().message(), "failed to load file (access denied)");
  }
  // The offset is ignored for a fixed date; applied, five hours would show as 05:00:00.
  EXPECT_EQ(shown(w.today(5 * 3600)), shown(w.today(std::nullopt)));
  EXPECT_EQ(shown(w.today(std::nullopt)), "1970-01-01 00:00:00");
}

// Every node's span, depth first.
void spans_of(const morvane::syntax::SyntaxNode& node, std::vector<lib::Span>& out) {
  out.push_back(node.span());
  for (const auto& child : node.children()) spans_of(child, out);
}

// Without its tree the world answers as before: the main file (parsed again, the same
// source) and the range of every span, those asked before and those not.
TEST(ExportWorldSource, TheMainTreeLetGoAnswersAsBefore) {
  const std::string text = "= Title\nSome *strong* and _em_ text.\n\n- one\n- #emph[two]\n";
  const ExportWorld w(morvane::compile::library_builder().build(),
                      morvane::syntax::Source(main_id(), text), std::nullopt, datetime_of(0));
  std::vector<lib::Span> spans;
  std::vector<std::optional<lib::ByteRange>> ranges;
  morvane::utils::Hash128 hash;
  {
    // This handle ends with the scope, before the tree is let go, so the later answers cannot lean
    // on a copy held here. Only the spans, ranges and hash are kept.
    const auto before = w.source(w.main());
    ASSERT_TRUE(before);
    hash = before->hash128();
    spans_of(before->root(), spans);
    for (const lib::Span s : spans) {
      const auto r = before->span_range(s);
      // Rewritten as the type that w.range returns, so both compare directly; a span without a
      // range stays nullopt.
      ranges.push_back(r ? std::optional(lib::ByteRange{r->start, r->end}) : std::nullopt);
    }
  }
  ASSERT_GT(spans.size(), 10u);
  const std::size_t asked = spans.size() / 2;
  for (std::size_t i = 0; i < asked; ++i) EXPECT_EQ(w.range(spans[i]), ranges[i]) << i;
  w.release_main_tree();
  w.release_main_tree();  // once gone, nothing more to let go
  for (std::size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(w.range(spans[i]), ranges[i]) << i;
  const auto after = w.source(w.main());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->text(), text);
  EXPECT_EQ(after->hash128(), hash);
  EXPECT_EQ(w.main(), main_id());
  EXPECT_EQ(w.range(lib::Span::detached()), std::nullopt);
  // Made from offsets and not taken from a node, this span must still give 3 to 9 once the tree is
  // gone.
  const auto elsewhere = lib::Span::from_range(main_id(), 3, 9);
  EXPECT_EQ(w.range(elsewhere), (lib::ByteRange{3, 9}));
}

// The build count belongs to no single world, so it has to stay 1 even if another test has already
// asked for the table.
TEST(ExportWorldFonts, TwentyFourFacesBuiltOnceUnderConcurrentUse) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { (void)fonts(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(font_table_builds(), 1u);
  const ExportWorld w = world_at(std::nullopt);
  ASSERT_EQ(w.book().infos().size(), kFaceCount);
  // Book and fonts share one index: 23 is the last of the 24 faces, 24 is one past the end and
  // gives nothing.
  const auto last = w.font(23);
  ASSERT_TRUE(last);
  EXPECT_EQ(w.book().infos()[23].family, "DejaVu Sans Mono");
  EXPECT_EQ(w.book().infos()[23].variant.weight.value, 400);
  EXPECT_EQ(w.book().infos()[23].variant.style, lib::text::FontStyle::Normal);
  EXPECT_FALSE(w.font(24));
  // Fixed positions pin the order of the faces: one inserted before index 6 would shift Noto Emoji
  // and the families listed after it.
  const std::pair<std::size_t, std::string_view> families[] = {{0, "Inter"},
                                                               {6, "Noto Emoji"},
                                                               {7, "Libertinus Serif"},
                                                               {14, "New Computer Modern Math"},
                                                               {16, "New Computer Modern"},
                                                               {20, "DejaVu Sans Mono"}};
  for (const auto& [i, family] : families) EXPECT_EQ(w.book().infos()[i].family, family) << i;
  // The family is found by its lower-case name although the book spells it "Inter".
  EXPECT_TRUE(w.book().select("inter", {lib::text::FontStyle::Italic, {700}, {}}));
  EXPECT_EQ(fonts().fonts.size(), kFaceCount);
  EXPECT_EQ(font_table_builds(), 1u);
}

TEST(ExportDatetime, FromTimestampEpochVariableCommitTimeOrClock) {
  exports::ExportOptions options;
  // A sign is accepted, but an exponent, an empty value, a lone sign or a number too large for 64
  // bits falls back to the clock.
  const std::pair<const char*, std::string> env_cases[] = {
      {"0", "1970-01-01 00:00:00"},
      {"-1", "1969-12-31 23:59:59"},
      {"+5", "1970-01-01 00:00:05"},
      {"1000000000", "2001-09-09 01:46:40"},
      {"1e9", "clock"},
      {"", "clock"},
      {"+", "clock"},
      {"99999999999999999999", "clock"},
  };
  for (const auto& [env, expected] : env_cases) {
    ::setenv("SOURCE_DATE_EPOCH", env, 1);
    const std::string got = shown(datetime(options));
    if (expected == "clock")
      EXPECT_GE(got, "2025") << "SOURCE_DATE_EPOCH=" << env;
    else
      EXPECT_EQ(got, expected) << "SOURCE_DATE_EPOCH=" << env;
  }
  ::setenv("SOURCE_DATE_EPOCH", "0", 1);
  // One day plus 3661 seconds, which is 1 h 1 min 1 s. The variable is still set to 0 here, which
  // shows that the option comes first.
  options.timestamp = 86400 + 3661;
  EXPECT_EQ(shown(datetime(options)), "1970-01-02 01:01:01");  // the timestamp wins
  options.timestamp.reset();
  ::unsetenv("SOURCE_DATE_EPOCH");
  // Reached with both the option and the variable cleared, so the file time decides.
  options.settings.provenance.emplace();
  options.settings.provenance->file_time = 1234567890;
  EXPECT_EQ(shown(datetime(options)), "2009-02-13 23:31:30");
  // With the dirty flag set the file time no longer counts, and the clock is used.
  options.settings.provenance->file_dirty = true;
  EXPECT_GE(shown(datetime(options)), "2025");
  EXPECT_EQ(shown(datetime_of(std::numeric_limits<std::int64_t>::max())), "none");
  // Days must round down before the epoch: -86401 is day -2 with 86399 seconds left, hence
  // 23:59:59 on 30 December.
  EXPECT_EQ(shown(datetime_of(-86401)), "1969-12-30 23:59:59");
  EXPECT_EQ(shown(datetime_of(253402300799)), "9999-12-31 23:59:59");
}

}  // namespace
}  // namespace quarnel::pdf
