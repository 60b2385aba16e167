// Sent copies through the operation bodies on real folders: a send lists itself, a refresh
// of an unchanged origin changes nothing, and a copy's bookmark is kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
namespace sent = quarnel::ffi::sent;

TEST(SentBody, SendListRefreshAndBookmark) {
  quarnel::testing::Scratch dir;
  const fs::path doc = dir.write("origin/guide.md", "# Guide\n");
  // The destination is made beforehand, apart from the origin folder.
  fs::create_directories(dir.root() / "Sent");
  const std::string dest = (dir.root() / "Sent").string();

  const auto copy = sent::send_to_devices(doc.string(), dest, "mark-1");
  ASSERT_TRUE(copy) << copy.error().message;
  EXPECT_EQ(copy->originBookmark, "mark-1");
  // No folder is recorded when a single document is sent.
  EXPECT_FALSE(copy->folder);
  EXPECT_EQ(copy->document, "guide.md");
  // The copy's path is a directory that holds the document under its own name.
  EXPECT_TRUE(fs::exists(fs::path(copy->path) / "guide.md"));

  const auto listed = sent::sent_copies(dest);
  ASSERT_EQ(listed.size(), 1u);
  // The whole record is compared, so what the listing finds in the destination must match what the
  // send returned, bookmark included.
  EXPECT_EQ(listed[0], *copy);
  EXPECT_EQ(sent::sent_copies_needing_update(dest), 0u);

  // The origin was not touched since the send, so the refresh succeeds with an empty list of
  // updated files.
  const auto refreshed = sent::refresh_sent_copy(copy->path, doc.string());
  ASSERT_TRUE(refreshed) << refreshed.error().message;
  EXPECT_TRUE(refreshed->updated.empty());
  EXPECT_FALSE(refreshed->originMissing);

  ASSERT_TRUE(sent::update_sent_bookmark(copy->path, "mark-2"));
  // Listed again from the destination, which shows that the new bookmark was stored with the copy.
  EXPECT_EQ(sent::sent_copies(dest).at(0).originBookmark, "mark-2");
}

TEST(SentBody, FailuresAreErrorsAndAnEmptyPlaceListsNothing) {
  quarnel::testing::Scratch dir;
  EXPECT_FALSE(
      sent::send_to_devices((dir.root() / "missing.md").string(), dir.root().string(), ""));
  // Listing a place that doesn't exist gives an empty list, whereas sending a missing file or
  // marking a missing copy is an error.
  EXPECT_TRUE(sent::sent_copies((dir.root() / "nowhere").string()).empty());
  EXPECT_FALSE(sent::update_sent_bookmark((dir.root() / "nowhere").string(), "x"));
}

}  // namespace
