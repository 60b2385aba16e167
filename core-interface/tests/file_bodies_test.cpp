// Unpacking a received zip and the scan's document test, on real files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/util/unzip.hpp"

namespace {

namespace fs = std::filesystem;
namespace misc = quarnel::ffi::misc;
using Case = quarnel::ffi::QuarnelStudioError::Case;

// Unpacks one archive twice, through the ffi body into out1 and through the util unpacker into
// out2, and holds the first result against the second. Two target folders keep the second run from
// meeting files the first one wrote.
TEST(FileBody, UnpackZipIsTheUnpackersResult) {
  quarnel::testing::Scratch dir;
  dir.write("src/notes/index.md", "# Notes\n");
  dir.write("src/notes/img/a.png", "png");
  const std::string zip = (dir / "notes.zip").string();
  // The zip command runs inside src, so entry names start at notes/ instead of carrying the
  // scratch path. Without an archive nothing below means anything, hence the ASSERT.
  ASSERT_EQ(
      std::system(("cd '" + (dir / "src").string() + "' && zip -qr '" + zip + "' notes").c_str()),
      0);

  const auto got = misc::unpack_zip(zip, (dir / "out1").string());
  ASSERT_TRUE(got) << got.error().message;
  const auto want = quarnel::util::unzip::unpack_zip(zip, dir / "out2");
  ASSERT_TRUE(want);
  EXPECT_EQ(got->files, want->files);
  EXPECT_EQ(got->skipped, want->skipped);
  EXPECT_EQ(got->folder, (dir / "out1").string());
  // Both optionals must hold a value before the next line dereferences them.
  ASSERT_TRUE(got->entryDocument && want->entry_document);
  // The absolute paths differ by out1 and out2, so only the parts below each target can be equal.
  EXPECT_EQ(fs::relative(fs::path(*got->entryDocument), dir / "out1"),
            fs::relative(*want->entry_document, dir / "out2"));
}

TEST(FileBody, UnpackZipFailuresByClass) {
  quarnel::testing::Scratch dir;
  const auto not_zip = dir.write("x.zip", "this is plain text, not an archive\n");
  const auto r = misc::unpack_zip(not_zip.string(), (dir / "out").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            (quarnel::ffi::QuarnelStudioError{Case::Refused, "This file isn't a zip archive."}));
  // A refused archive must not leave even an empty target folder behind.
  EXPECT_FALSE(fs::exists(dir / "out"));

  const auto missing = misc::unpack_zip((dir / "none.zip").string(), (dir / "out").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Case::Io);
  // rfind with position 0 matches only at the very start, so this is a prefix test; the rest of
  // the message is left open.
  EXPECT_EQ(missing.error().message.rfind("The zip couldn't be unpacked: ", 0), 0u)
      << missing.error().message;
}

TEST(FileBody, IsScannedDocument) {
  quarnel::testing::Scratch dir;
  const auto root = dir.dir("f");
  struct Row {
    const char* rel;
    bool want;
  } const rows[] = {
      {"guide.md", true},           {"sub/page.adoc", true}, {".hidden.md", false},
      {"node_modules/x.md", false}, {"notes.txt", false},    {"guide.review.md", false},
  };
  for (const auto& r : rows) {
    // Each file is really written before the question is asked, so a false answer comes from its
    // name or folder and not from a missing file.
    const auto p = dir.write(std::string("f/") + r.rel, "x\n");
    EXPECT_EQ(misc::is_scanned_document(root.string(), p.string()), r.want) << r.rel;
  }
}

}  // namespace
