/*
 * Tests the on-disk cache of rendered diagrams: finding the diagrams in a text, storing each
 * result as a JSON file named by format version and key, reading it back, and pruning the folder
 * to a byte budget. Reading and pruning meet in the modification time, which a read renews and
 * pruning uses to pick the oldest files. Each test works in its own scratch folder.
 */
#include "quarnel/export/diagram_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "quarnel/testing/scratch.hpp"

namespace quarnel::exports::diagrams {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = "0123456789abcdef";

// The assertion returns only from this helper, so a failure is recorded but the calling test goes
// on.
void set_mtime(const fs::path& p, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::int64_t mtime(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim.tv_sec;
}

// Extends the file without writing data, so large sizes cost little disk where the file system
// supports holes. Pruning must therefore count file length, not allocated blocks.
void sparse(const fs::path& p, std::uint64_t size) {
  std::ofstream(p).close();
  fs::resize_file(p, size);
}

// The repeated mermaid block is reported once, the python block is skipped, and the vega-lite
// block is found inside a quote. The hash has the 16 characters a cache key needs.
TEST(DiagramSources, EachDiagramOnceInDocumentOrder) {
  const std::string text =
      "```mermaid\ngraph TD; A-->B\n```\n\n```python\nprint(1)\n```\n\n> ```vega-lite\n> {\"mark\":\"bar\"}\n> ```\n\n"
      "```mermaid\ngraph TD; A-->B\n```\n";
  const auto sources = diagram_sources_with(text, util::format::Format::Markdown, std::nullopt, {});
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].kind, "mermaid");
  EXPECT_EQ(sources[0].source, "graph TD; A-->B\n");
  EXPECT_EQ(sources[0].hash.size(), 16u);
  EXPECT_EQ(sources[1].kind, "vega-lite");
}

TEST(DiagramCache, WritesCompactJsonAndReadsItBack) {
  testing::Scratch s;
  // Neither folder level exists yet, so the write has to create both.
  const fs::path folder = s / "cache/deeper";
  ASSERT_TRUE(write_cached(folder, kKey, {"<svg/>", std::nullopt, 12.5, 3}));
  std::ifstream in(folder / "v3-0123456789abcdef.json");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, R"({"svg":"<svg/>","png":null,"width":12.5,"height":3.0})");
  EXPECT_EQ(read_cached(folder, kKey), (RenderedDiagram{"<svg/>", std::nullopt, 12.5, 3}));
  // The explicit length of 6 keeps the NUL byte, which would otherwise end the string. 0.1 and
  // 1e300 must come back as exactly the same doubles.
  const RenderedDiagram with_png{"<svg/>", std::string("\x89PNG\0x", 6), 0.1, 1e300};
  ASSERT_TRUE(write_cached(folder, kKey, with_png));
  EXPECT_EQ(read_cached(folder, kKey), with_png);
}

// A key is exactly 16 lower-case hexadecimal digits. As it becomes part of a file name, anything
// else is refused before the folder is touched, which the final emptiness check confirms.
TEST(DiagramCache, BadKeysAreRefusedAndReadAsNone) {
  testing::Scratch s;
  for (const std::string_view key : {"", "../../etc/passwd", "0123456789ABCDEF", "0123456789abcde",
                                     "0123456789abcdef0", "0123456789abcde/"}) {
    EXPECT_FALSE(write_cached(s.root(), key, {}).has_value()) << key;
    EXPECT_EQ(read_cached(s.root(), key), std::nullopt) << key;
  }
  EXPECT_TRUE(fs::is_empty(s.root()));
}

// A record is an object or a four-element array in the order svg, png, width, height. Unknown
// members are skipped whole, so the nested "svg":3 does not count as a second svg, whereas a
// repeated known field, trailing text or invalid UTF-8 rejects the record.
TEST(CacheRecord, StrictAboutFieldsLenientAboutOrderAndExtras) {
  struct Case {
    std::string_view json;
    bool reads;
  } const cases[] = {
      {R"({"svg":"s","png":null,"width":1,"height":2})", true},
      {R"( {"height":2,"extra":{"a":[1,{"svg":3}]},"width":1,"png":null,"svg":"s"} )", true},
      {R"(["s",null,1,2])", true},
      {R"({"svg":"s","png":"!!notbase64","width":1,"height":2})", true},
      {R"({"svg":"s","png":null,"width":1})", false},
      {R"({"svg":"s","png":null,"width":1,"height":2,"height":2})", false},
      {R"({"svg":"s","png":null,"width":1,"height":2} x)", false},
      {R"({"svg":"s","png":null,"width":null,"height":2})", false},
      {R"({"svg":1,"png":null,"width":1,"height":2})", false},
      {R"({"svg":"s","png":5,"width":1,"height":2})", false},
      {R"({"svg":"s","png":null,"width":"1","height":2})", false},
      {R"(["s",null,1])", false},
      {R"(["s",null,1,2,3])", false},
      {R"(["s",null,[1],2])", false},
      {R"("s")", false},
      {"", false},
      {"{\"svg\":\"\xff\",\"png\":null,\"width\":1,\"height\":2}", false},
      {std::string_view("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cache_json(c.json).has_value(), c.reads) << c.json;
  // An undecodable picture costs only the picture; the rest of the record still reads.
  EXPECT_EQ(parse_cache_json(R"({"svg":"s","png":"!!","width":1,"height":2})")->png, std::nullopt);
  // This could not be a record at any depth; the point is that the parser returns instead of
  // exhausting the stack.
  EXPECT_EQ(parse_cache_json(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
}

// JSON has no NaN or infinity. The write succeeds with null in their place, and reading then
// refuses null as a size, so such an entry acts as a miss.
TEST(DiagramCache, NonFiniteSizesAreWrittenNullAndReadAsNone) {
  testing::Scratch s;
  ASSERT_TRUE(write_cached(
      s.root(), kKey,
      {"<svg/>", std::nullopt, std::nan(""), std::numeric_limits<double>::infinity()}));
  std::ifstream in(s / "v3-0123456789abcdef.json");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, R"({"svg":"<svg/>","png":null,"width":null,"height":null})");
  EXPECT_EQ(read_cached(s.root(), kKey), std::nullopt);
}

TEST(DiagramCache, ReadingMarksTheFileAsUsed) {
  testing::Scratch s;
  ASSERT_TRUE(write_cached(s.root(), kKey, {"<svg/>", std::nullopt, 1, 1}));
  const fs::path file = s / "v3-0123456789abcdef.json";
  // Set far in the past, so that any renewal by the read shows even at whole-second resolution.
  set_mtime(file, 1000);
  ASSERT_TRUE(read_cached(s.root(), kKey));
  EXPECT_GT(mtime(file), 1000);
}

TEST(PruneCache, OtherFormatsFirstThenLeastRecentlyUsedToTheBudget) {
  testing::Scratch s;
  constexpr std::uint64_t MiB = 1024 * 1024;
  s.write("v2-aaaa.json", "old");
  sparse(s / "v3-b.json", 60 * MiB);
  sparse(s / "v3-c.json", 60 * MiB);
  set_mtime(s / "v3-b.json", 100);
  set_mtime(s / "v3-c.json", 200);
  s.write("notes.txt", "keep");
  s.write("vx-d.json", "keep");
  // The v2 file goes whatever the budget. The v3 files total 120 MiB against 100, so the older one
  // goes too, leaving 60. Files whose names do not fit the pattern are left alone.
  EXPECT_EQ(prune_render_cache(s.root(), 100 * MiB), 2u);
  EXPECT_FALSE(fs::exists(s / "v2-aaaa.json"));
  EXPECT_FALSE(fs::exists(s / "v3-b.json"));
  for (const char* kept : {"v3-c.json", "notes.txt", "vx-d.json"})
    EXPECT_TRUE(fs::exists(s / kept)) << kept;
}

TEST(PruneCache, EqualTimesEvictSmallerFirstThenByPath) {
  testing::Scratch s;
  s.write("v3-big.json", std::string(30, 'x'));
  s.write("v3-small.json", std::string(10, 'x'));
  s.write("v3-b-same.json", std::string(20, 'x'));
  s.write("v3-a-same.json", std::string(20, 'x'));
  for (const char* f : {"v3-big.json", "v3-small.json", "v3-a-same.json", "v3-b-same.json"})
    set_mtime(s / f, 50);
  // The four files total 80 bytes. Dropping the 10-byte one leaves 70, then "v3-a-same.json"
  // leaves 50, which meets the budget exactly and stops the pruning.
  EXPECT_EQ(prune_render_cache(s.root(), 50), 2u);
  EXPECT_FALSE(fs::exists(s / "v3-small.json"));
  EXPECT_FALSE(fs::exists(s / "v3-a-same.json"));
  EXPECT_TRUE(fs::exists(s / "v3-b-same.json"));
  EXPECT_TRUE(fs::exists(s / "v3-big.json"));
}

// A version needs digits that fit the number type, directly followed by "-", and the extension
// must be lower-case ".json".
TEST(PruneCache, NamesThatTakePart) {
  testing::Scratch s;
  for (const char* f : {"v+2-x.json", "v4.json", "v-x.json", "v+-x.json", "v99999999999-x.json",
                        "v2x-y.json", ".json", "v1-a.JSON"})
    s.write(f, "x");
  // Only "v+2-x.json" is of another format; "v4.json" names no version before a "-".
  EXPECT_EQ(prune_render_cache(s.root(), 1000), 1u);
  EXPECT_FALSE(fs::exists(s / "v+2-x.json"));
  EXPECT_TRUE(fs::exists(s / "v4.json"));
  // Even a budget of 0 removes nothing, since the remaining names are not cache files. A missing
  // folder, by contrast, is an error and not a count of 0.
  EXPECT_EQ(prune_render_cache(s.root(), 0), 0u);
  EXPECT_FALSE(prune_render_cache(s / "missing", 0).has_value());
}

// Both processes replace the same file while the parent reads it. The two contents differ in
// length and last byte, so a mixed or cut-off file matches neither.
TEST(DiagramCache, TwoProcessesWritingAndReadingLeaveCompleteFiles) {
  testing::Scratch s;
  const std::string big(64 * 1024, 'a');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs neither the scratch folder's destructor nor the
  // rest of the test program.
  if (child == 0) {
    for (int i = 0; i < 60; ++i) (void)write_cached(s.root(), kKey, {big, std::nullopt, 1, 1});
    ::_exit(0);
  }
  int bad = 0;
  for (int i = 0; i < 60; ++i) {
    (void)write_cached(s.root(), kKey, {big + "b", std::nullopt, 2, 2});
    // The parent has already written once, so finding no record here counts as a failure as well.
    const auto got = read_cached(s.root(), kKey);
    if (!got || (got->svg != big && got->svg != big + "b")) ++bad;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(bad, 0);
  // Counted only after the child has ended, so a file it was still writing cannot be mistaken for
  // a leftover. One entry means no temporary files remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.root()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quarnel::exports::diagrams
