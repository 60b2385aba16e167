// The walk's limits at full size: 20 MiB documents, 100,000 entries, 5,000 documents.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "../scan_fixture.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/folder/workspace.hpp"

namespace quarnel::folder {
namespace {

namespace fs = std::filesystem;
using testing::Folder;

// An empty file, made without a stream: the budget test makes a hundred thousand.
void touch(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

TEST(ScanLimits, ReadLimitAtTheBoundaryAndOnePast) {
  Folder f;
  // One code line keeps the parse cheap; the limits are on bytes.
  auto doc = [](std::size_t size) {
    std::string s = "```\n";
    s.append(size - 8, 'x');
    s += "\n```\n";
    s.resize(size, '\n');
    return s;
  };
  f.write("fits.md", doc(scan::kReadLimit));
  f.write("over.md", doc(scan::kReadLimit + 1));
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  const DocEntry& fits = ws->docs.at(f / "fits.md");
  EXPECT_FALSE(fits.note);
  EXPECT_NE(fits.hash, 0u);
  const DocEntry& over = ws->docs.at(f / "over.md");
  EXPECT_EQ(over.note, "too large to index (over 20 MB)");
  EXPECT_EQ(over.hash, 0u);
  EXPECT_EQ(over.title, "over");
  EXPECT_TRUE(over.headings.empty());
  EXPECT_NE(over.modified, site::FileTime{});
}

TEST(ScanLimits, EntryBudgetStopsTheWalk) {
  Folder f;
  f.write("a.md", "");
  for (int k = 1; k < 100000; ++k) touch(f / ("z" + std::to_string(k)));
  std::uint64_t budget = kMaxEntries;
  int found = 0;
  const bool stopped =
      scan::visit(f.root(), 0, Placeholders::Skip, budget, [&](const scan::Found&) {
        ++found;
        return true;
      });
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(stopped);  // exactly the budget
  EXPECT_EQ(budget, 0u);

  f.write("zz.md", "");
  auto ws = Workspace::open(f.root());
  ASSERT_TRUE(ws);
  EXPECT_TRUE(ws->truncated);
  EXPECT_EQ(ws->docs.size(), 1u);  // zz.md was the 100,001st entry
}

TEST(ScanLimits, DocumentCapThenTruncated) {
  Folder f;
  for (int k = 0; k < 5000; ++k) f.write("d" + std::to_string(k) + ".md", "# T\n");
  auto full = Workspace::open(f.root());
  ASSERT_TRUE(full);
  EXPECT_EQ(full->docs.size(), 5000u);
  EXPECT_FALSE(full->truncated);

  f.write("zz.md", "");
  auto over = Workspace::open(f.root());
  ASSERT_TRUE(over);
  EXPECT_EQ(over->docs.size(), 5000u);
  EXPECT_TRUE(over->truncated);
  EXPECT_FALSE(over->docs.contains(f / "zz.md"));
  EXPECT_EQ(over->stamps.size(), 5000u);
}

}  // namespace
}  // namespace quarnel::folder
