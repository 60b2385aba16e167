// Listing the copies a destination holds, and counting those of a newer version.
#include "quarnel/sent/list.hpp"

#include <gtest/gtest.h>

#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Written as plain text and not through SentManifest, so a test can give any version number,
// including ones this code does not support.
std::string manifest_text(std::uint32_t version, std::uint64_t sent_at) {
  return "{\"version\": " + std::to_string(version) +
         R"(, "origin_path": "/o", "folder": true, "sent_at": )" + std::to_string(sent_at) +
         R"(, "refreshed_at": 0, "files": []})";
}

void copy_at(const fs::path& folder, std::uint32_t version, std::uint64_t sent_at) {
  testing::write(folder / ".qnv-sent.json", manifest_text(version, sent_at));
}

TEST(ListSent, NewestFirstThenByPathAndOnlyReadableCopies) {
  TempDir dest;
  copy_at(dest / "one", 1, 100);
  copy_at(dest / "three", 1, 300);
  copy_at(dest / "two b", 1, 200);
  copy_at(dest / "two a", 1, 200);
  fs::create_directory(dest / "plain folder");
  testing::write(dest / "damaged/.qnv-sent.json", "{");
  // Its time of 999 would put it first if it were listed. It appears in the newer count instead.
  copy_at(dest / "newer", 2, 999);
  testing::write(dest / "file", "x");
  // Followed, this link would list "three" a second time with the time 300.
  fs::create_directory_symlink(dest / "three", dest / "link to three");

  std::vector<std::string> names;
  std::vector<std::uint64_t> times;
  for (const auto& s : list_sent(dest.path())) {
    names.push_back(s.path.filename().string());
    times.push_back(s.manifest.sent_at);
  }
  // The two copies sent at 200 are ordered by path. "two b" was created before "two a", so
  // creation order would not give this result.
  EXPECT_EQ(names, (std::vector<std::string>{"three", "two a", "two b", "one"}));
  EXPECT_EQ(times, (std::vector<std::uint64_t>{300, 200, 200, 100}));
  EXPECT_EQ(count_newer_sent(dest.path()), 1u);
  EXPECT_EQ(list_sent(dest.path()).front().path, dest / "three");
}

TEST(ListSent, AMissingDestinationIsEmpty) {
  TempDir dir;
  EXPECT_TRUE(list_sent(dir / "missing").empty());
  EXPECT_EQ(count_newer_sent(dir / "missing"), 0u);
  // A destination that exists but holds no copies gives the same empty list as one that is
  // missing.
  EXPECT_TRUE(list_sent(dir.path()).empty());
}

TEST(ListSent, BothStopAtTheirLimit) {
  TempDir dest;
  for (int i = 0; i < 12; ++i)
    copy_at(dest / ("c" + std::to_string(i)), 1, static_cast<std::uint64_t>(i));
  // Twelve readable copies exist, so five is the limit at work, and a limit of zero means none,
  // not unlimited.
  EXPECT_EQ(list_sent_up_to(dest.path(), 5).size(), 5u);
  EXPECT_EQ(list_sent_up_to(dest.path(), 0).size(), 0u);
  EXPECT_EQ(list_sent(dest.path()).size(), 12u);

  TempDir newer(testing::memory_base());
  for (std::size_t i = 0; i < kMaxListed + 20; ++i)
    copy_at(newer / ("n" + std::to_string(i)), 3, 0);
  // There are 20 more newer copies than kMaxListed, and the count stops at the limit instead of
  // reporting them all.
  EXPECT_EQ(count_newer_sent(newer.path()), kMaxListed);
}

}  // namespace
}  // namespace quarnel::sent
