// File ids: one per distinct rooted path, stable, shared between threads.

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "morvane/syntax/rooted_path.hpp"

namespace morvane::syntax {
namespace {

RootedPath project(std::string_view path) {
  return RootedPath(std::nullopt, *VirtualPath().join(path));
}

TEST(FileId, OnePerDistinctPath) {
  const FileId a = *project("/main.mrv").intern();
  EXPECT_EQ(*project("main.mrv").intern(), a);
  EXPECT_EQ(a.get(), project("/main.mrv"));
  EXPECT_EQ(a.debug(), "\"/main.mrv\"");
  const RootedPath in_package(*PackageRef::from_str("@preview/thing:1.2.3"),
                              *VirtualPath().join("main.mrv"));
  const FileId b = *in_package.intern();
  EXPECT_NE(a, b);  // same virtual path, other root
  EXPECT_EQ(b.debug(), "@preview/thing:1.2.3\"/main.mrv\"");
  EXPECT_EQ(FileId::from_nonzero(0), std::nullopt);
  EXPECT_EQ(FileId::from_nonzero(a.into_raw()), a);
  // An id never handed out reads as the project root instead of ending the process.
  EXPECT_EQ(FileId::from_raw(0).find(), nullptr);
  EXPECT_EQ(FileId::from_raw(0).get(), RootedPath(std::nullopt, VirtualPath()));
}

TEST(FileId, ThreadsInterningEqualPathsAgree) {
  std::vector<std::thread> threads;
  std::vector<std::vector<FileId>> seen(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 200; ++i)
        seen[t].push_back(*project("/t/" + std::to_string(i) + ".mrv").intern());
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(std::set<FileId>(seen[0].begin(), seen[0].end()).size(), 200u);
}

// Last in this file: it fills the process-wide table.
TEST(FileId, RunsOutAfter65535Paths) {
  const FileId main = *project("/main.mrv").intern();
  std::expected<FileId, std::string> last = std::unexpected(std::string());
  for (int i = 0; i < 70'000; ++i) {
    last = project("/fill/" + std::to_string(i)).intern();
    if (!last) break;
  }
  ASSERT_FALSE(last.has_value());
  EXPECT_EQ(last.error(), "out of file ids");
  // Paths interned before still resolve, and so does the last id handed out.
  EXPECT_EQ(project("/main.mrv").intern(), main);
  EXPECT_EQ(FileId::from_raw(65535).get().vpath().get_with_slash().substr(0, 6), "/fill/");
}

}  // namespace
}  // namespace morvane::syntax
