/*
 * Checks file stamps, coordinated access, bookmarks and scoped access grants. The stamp and
 * bookmark tests work on real files in a TempTree and compare what is reported before and after an
 * item is replaced, renamed or removed. The others can pass in a ScriptedCoordinator or
 * CountingGrants, to choose failures and count calls without any file at the named paths.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/coordinated.hpp"
#include "quarnel/app/file_stamp.hpp"
#include "temp_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using quarnel::app::files::testing::TempTree;
using quarnel::util::IoError;

// Both texts are five bytes long and the new file is given the old one's times, so neither size
// nor date can tell them apart. The last check therefore needs a stamp that holds more than these
// two.
TEST(FileStamp, AtomicReplaceWithTheSameSizeAndDateIsANewStamp) {
  TempTree t;
  t.write("doc.md", "hello");
  auto before = FileStamp::of(t.path("doc.md"));
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(FileStamp::of(t.path("doc.md")), before);
  t.write(".doc.md.tmp", "HELLO");
  struct stat st {};
  ASSERT_EQ(stat(t.path("doc.md").c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, t.path(".doc.md.tmp").c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(t.path(".doc.md.tmp").c_str(), t.path("doc.md").c_str()), 0);
  auto after = FileStamp::of(t.path("doc.md"));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size, before->size);
  EXPECT_EQ(after->modified, before->modified);
  EXPECT_NE(after, before);
}

TEST(FileStamp, MissingFilesHaveNoneAndLinksAreStampedThemselves) {
  TempTree t;
  EXPECT_EQ(FileStamp::of(t.path("later.md")), std::nullopt);
  EXPECT_EQ(FileStamp::of(""), std::nullopt);
  t.write("later.md", "a much longer text than the link's target name");
  EXPECT_TRUE(FileStamp::of(t.path("later.md")).has_value());
  t.link("later.md", "link.md");
  auto link = FileStamp::of(t.path("link.md"));
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->size, 8);  // the length of "later.md", not of the file
  // A link whose target is missing still has a stamp, which shows that the target is not followed.
  t.link("gone.md", "dangling.md");
  EXPECT_TRUE(FileStamp::of(t.path("dangling.md")).has_value());
}

namespace {
// A coordinator that behaves as told, to reach the paths the immediate one never takes.
struct ScriptedCoordinator : FileCoordinator {
  // When false, the coordinator returns without running the accessor, with or without an error of
  // its own.
  bool call_accessor = true;
  int error_code = 0;  // the errno of the coordinator's own failure, 0 for none
  std::optional<Url> moved_to;
  std::optional<IoError> error() const {
    if (error_code == 0) return std::nullopt;
    return IoError::from_errno(error_code);
  }
  std::optional<IoError> read(const Url& u, ReadingOptions, const One& a) override {
    if (call_accessor) a(moved_to.value_or(u));
    return error();
  }
  std::optional<IoError> write(const Url& u, WritingOptions, const One& a) override {
    if (call_accessor) a(moved_to.value_or(u));
    return error();
  }
  std::optional<IoError> write(const Url& x, WritingOptions, const Url& y, WritingOptions,
                               const Two& a) override {
    // The calls with two URLs pass them on as given; moved_to changes only the calls with one.
    if (call_accessor) a(x, y);
    return error();
  }
  std::optional<IoError> read_writing(const Url& x, ReadingOptions, const Url& y, WritingOptions,
                                      const Two& a) override {
    if (call_accessor) a(x, y);
    return error();
  }
};
}  // namespace

TEST(Coordinated, ResultsErrorsAndGrantedUrlsReachTheCaller) {
  const Url doc = Url::file("/docs/a.md");
  auto ok = Coordinated::read(
      doc, {}, [](const Url& u) -> std::expected<std::string, IoError> { return u.path(); });
  EXPECT_EQ(ok.value(), "/docs/a.md");

  auto thrown = Coordinated::write(doc, {}, [](const Url&) -> std::expected<void, IoError> {
    return std::unexpected(IoError::invalid_data("bad"));
  });
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error().message, "bad");

  ScriptedCoordinator c;
  c.moved_to = Url::file("/elsewhere/a.md");
  auto moved = Coordinated::read(
      doc, {}, [](const Url& u) -> std::expected<std::string, IoError> { return u.path(); }, c);
  EXPECT_EQ(moved.value(), "/elsewhere/a.md");

  c.error_code = EACCES;  // a platform error wins over a stored result
  // The accessor runs and yields 1, so a result is there and still gives way to EACCES.
  auto refused = Coordinated::read(
      doc, {}, [](const Url&) -> std::expected<int, IoError> { return 1; }, c);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, EACCES);

  // With no accessor run and no error, there is neither a value nor a reason to return; these
  // calls must then report an error with code 256.
  c.error_code = 0;
  c.call_accessor = false;
  auto r1 = Coordinated::write(
      doc, {}, [](const Url&) -> std::expected<int, IoError> { return 1; }, c);
  auto r2 = Coordinated::write(
      doc, {WritingOptions::for_moving}, doc, {WritingOptions::for_replacing},
      [](const Url&, const Url&) -> std::expected<int, IoError> { return 1; }, c);
  auto r3 = Coordinated::read(
      doc, {}, doc, {}, [](const Url&, const Url&) -> std::expected<int, IoError> { return 1; }, c);
  for (const auto* r : {&r1, &r2, &r3}) {
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error().code, 256);
  }
}

TEST(Bookmark, RoundTripsAndTurnsStaleWhenAnotherItemTakesThePath) {
  TempTree t;
  t.mkdir("granted");
  // The name holds a line break and a byte that is not valid UTF-8. Bookmark data is made of
  // lines, so the path must survive both to compare equal.
  const std::string odd = t.path("line\nbreak \xff.md");
  std::FILE* f = std::fopen(odd.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  for (const Url& url : {Url::directory(t.path("granted")), Url::file(odd)}) {
    auto data = Bookmark::make(url);
    ASSERT_TRUE(data.has_value());
    auto r = Bookmark::resolve(*data, Bookmark::quiet_resolve_options);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->url, url);
    EXPECT_FALSE(r->is_stale);
  }
  auto data = Bookmark::make(Url::directory(t.path("granted")));
  // The old folder is moved, not removed, so it and the new one exist together and cannot be the
  // same item. The path still resolves, but as stale.
  std::filesystem::rename(t.path("granted"), t.path("moved"));
  t.mkdir("granted");
  auto r = Bookmark::resolve(*data, Bookmark::resolve_options);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->is_stale);
  std::filesystem::remove(t.path("granted"));
  // With nothing at the path the result is empty, though the first folder still exists as "moved".
  EXPECT_EQ(Bookmark::resolve(*data, Bookmark::resolve_options), std::nullopt);
  EXPECT_FALSE(Bookmark::make(Url::file(t.path("missing"))).has_value());
}

TEST(Bookmark, AnItemRenamedInItsFolderIsFoundThere) {
  TempTree t;
  t.mkdir("docs");
  t.mkdir("elsewhere");
  for (const char* name : {"docs/plan.md", "docs/other.md"}) {
    std::FILE* f = std::fopen(t.path(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  auto data = Bookmark::make(Url::file(t.path("docs/plan.md")));
  ASSERT_TRUE(data.has_value());
  // Still at its path: nothing to find.
  EXPECT_EQ(Bookmark::find_renamed(*data, 100), std::nullopt);
  std::filesystem::rename(t.path("docs/plan.md"), t.path("docs/plan renamed.md"));
  // This link in the same folder leads to the file too; the search must return the file itself.
  std::filesystem::create_symlink(t.path("docs/plan renamed.md"), t.path("docs/a link"));
  auto found = Bookmark::find_renamed(*data, 100);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->url, Url::file(t.path("docs/plan renamed.md")));
  EXPECT_TRUE(found->is_stale);
  // The search is bounded, and an item moved to another folder is not followed.
  EXPECT_EQ(Bookmark::find_renamed(*data, 0), std::nullopt);
  std::filesystem::rename(t.path("docs/plan renamed.md"), t.path("elsewhere/plan.md"));
  EXPECT_EQ(Bookmark::find_renamed(*data, 100), std::nullopt);
  EXPECT_EQ(Bookmark::find_renamed("garbage", 100), std::nullopt);
}

TEST(Bookmark, GarbageResolvesToNothing) {
  // A fixed seed gives the same junk on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string junk(static_cast<std::size_t>(rng() % 64), '\0');
    for (auto& ch : junk) ch = static_cast<char>(rng());
    // Odd rounds start with a valid first line, so that the junk reaches the parsing after it.
    if (i % 2) junk = "qnv-bookmark 1\n" + junk;
    EXPECT_EQ(Bookmark::resolve(junk, Bookmark::resolve_options), std::nullopt);
  }
  EXPECT_EQ(Bookmark::resolve("", 0), std::nullopt);
  // The first lines have the right form, but the path is relative and is refused.
  EXPECT_EQ(Bookmark::resolve("qnv-bookmark 1\n1 2 d\nrelative/path", 0), std::nullopt);
}

namespace {
// start counts only what it grants, while stop counts each call, so a stop after a refused start
// would show up as an extra one.
struct CountingGrants : AccessGrants {
  bool allow = true;
  int starts = 0, stops = 0;
  bool start(const Url&) override {
    if (allow) ++starts;
    return allow;
  }
  void stop(const Url&) override { ++stops; }
};
}  // namespace

TEST(ScopedAccess, StartsAndStopsComeInPairs) {
  CountingGrants grants;
  {
    ScopedAccess a(Url::directory("/docs"), grants);
    // The same URL is granted twice and has to be stopped twice: accesses are not merged.
    ScopedAccess b(Url::directory("/docs"), grants);
    EXPECT_TRUE(a.started() && b.started());
    EXPECT_EQ(grants.starts, 2);
  }
  EXPECT_EQ(grants.stops, 2);
  // A refusal shows as a null pointer from the factory and as started() false on an object;
  // neither may call stop, so the count stays at 2.
  grants.allow = false;
  EXPECT_EQ(ScopedAccess::start(Url::directory("/docs"), grants), nullptr);
  {
    ScopedAccess refused(Url::directory("/docs"), grants);
    EXPECT_FALSE(refused.started());
  }
  EXPECT_EQ(grants.stops, 2);
  EXPECT_NE(ScopedAccess::start(Url::directory("/docs")), nullptr);  // unsandboxed: always granted
}
