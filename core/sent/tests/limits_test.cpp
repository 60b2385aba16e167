// The limits of a send, at their boundaries: ten thousand files, a gibibyte, and ten
// thousand taken names. Thousands of files on disk: seconds.
#include <gtest/gtest.h>

#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/plan.hpp"
#include "quarnel/sent/send.hpp"
#include "quarnel/sent/sync.hpp"
#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The paths are taken from the two temporary folders, so the folders are declared first and
// outlive them. The destination starts empty, which lets a test tell from emptiness alone that a
// refused send left nothing.
struct LimitsFixture : ::testing::Test {
  TempDir origin_dir{testing::memory_base()}, dest_dir{testing::memory_base()};
  fs::path origin = origin_dir.path(), dest = dest_dir.path();

  // A send that unexpectedly succeeds comes back as "sent" and its path, so a comparison with the
  // expected message fails readably and error() is never called on a success.
  std::string send_error(const fs::path& what) {
    auto copy = send_copy(what, dest, "");
    return copy ? "sent " + copy->string() : copy.error().message();
  }
};

// A document referencing `images` small files spread over sub-folders.
void document_with_images(const fs::path& folder, int images) {
  std::string text;
  for (int i = 0; i < images; ++i) {
    // The folder comes from i % 100 and the name from i itself, so image 9998 is img98/9998.png
    // and no two references collapse into one file.
    const std::string rel = "img" + std::to_string(i % 100) + "/" + std::to_string(i) + ".png";
    testing::write(folder / rel, "p");
    text += "![](" + rel + ")\n";
  }
  testing::write(folder / "doc.md", text);
}

TEST_F(LimitsFixture, TenThousandFilesPassAndOneMoreFails) {
  // 9999 images and the document itself make exactly 10000 planned files.
  document_with_images(origin, 9999);
  auto source = Source::of(origin / "doc.md");
  ASSERT_TRUE(source);
  auto planned = plan(*source);
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(planned->size(), 10000u);
  TempDir copy{testing::memory_base()};
  // Called directly because send_copy would also have to write the manifest, whose own size limit
  // is reached long before this many entries.
  auto synced = sync_files(copy.path(), origin, false, *planned, {}, Notes::CopyOnce);
  ASSERT_TRUE(synced) << synced.error().message();
  EXPECT_EQ(synced->files.size(), 10000u);
  EXPECT_EQ(synced->updated.size(), 10000u);

  // Their list is far larger than a manifest may be: refused, and nothing left behind.
  EXPECT_EQ(send_error(origin / "doc.md"),
            "too many files to send (their list would be larger than 256 KB)");
  EXPECT_TRUE(fs::is_empty(dest));

  // A sidecar sent along counts as one more file.
  testing::write(origin / "doc.review.md", testing::sidecar_with("doc.md", {"n"}));
  TempDir second{testing::memory_base()};
  // The same 10000-entry plan is reused, so the one file too many can only be the sidecar that the
  // sync adds by itself.
  auto over = sync_files(second.path(), origin, false, *planned, {}, Notes::CopyOnce);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "too many files to send (more than 10000 files)");

  // Now the plan alone comes to 10001 files. The message changes from the size of the list to the
  // number of files, so the count is judged first.
  testing::write(origin / "img0/extra.png", "p");
  testing::write(origin / "doc.md", testing::read(origin / "doc.md") + "![](img0/extra.png)\n");
  EXPECT_EQ(send_error(origin / "doc.md"), "too many files to send (more than 10000 files)");
}

TEST_F(LimitsFixture, AGibibyteInAllPassesAndOneByteMoreFails) {
  // Sparse files: the plan counts sizes without reading them.
  const auto sized = [&](const std::string& name, std::uint64_t size) {
    testing::write(origin / name, "");
    fs::resize_file(origin / name, size);
  };
  std::string text;
  for (int i = 0; i <= 102; ++i) text += "![](big" + std::to_string(i) + ".png)";
  testing::write(origin / "doc.md", text);
  for (int i = 0; i < 102; ++i) sized("big" + std::to_string(i) + ".png", kReferencedLimit);
  // The document's own bytes count too. With a per-file limit of 10485760, 102 full images take
  // 1069547520 bytes and the text takes 1435, which leaves 4192869 for the last image.
  const std::uint64_t rest = kMaxBytes - text.size() - 102 * kReferencedLimit;
  // An image above the per-file limit would be left out of the plan, and the total would no longer
  // be what is tested.
  ASSERT_LE(rest, kReferencedLimit);
  sized("big102.png", rest);
  auto source = Source::of(origin / "doc.md");
  ASSERT_TRUE(source);
  auto exact = plan(*source);
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->size(), 104u);

  sized("big102.png", rest + 1);
  auto over = plan(*source);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "too much to send (more than 1073741824 bytes)");
}

TEST_F(LimitsFixture, WithEveryNameTakenNothingIsCreated) {
  testing::write(origin / "notes.md", "n");
  fs::create_directory(dest / "notes");
  // The first name has no number and the next is "notes 2", so the plain folder and 2 to 10000
  // make ten thousand taken names.
  for (int n = 2; n <= 10000; ++n) fs::create_directory(dest / ("notes " + std::to_string(n)));
  EXPECT_EQ(send_error(origin / "notes.md"), "no free name for \"notes\"");
  EXPECT_FALSE(fs::exists(dest / "notes 10001"));
  EXPECT_TRUE(fs::is_empty(dest / "notes"));
}

}  // namespace
}  // namespace quarnel::sent
