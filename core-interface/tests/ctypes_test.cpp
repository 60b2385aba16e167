// The shared library from a foreign language: a Python ctypes client gets what the C++
// bodies give, also through a class handle.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "ffi_bodies.hpp"
#include "quarnel/ffi/reading_history.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

// Gives back only what the command writes to standard output. A pipe that can't be opened gives an
// empty string and the exit status is dropped, so the caller has to judge the run by its text.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    pclose(p);
  }
  return out;
}

TEST(ForeignCaller, PythonCtypesGetsWhatTheBodiesGive) {
#ifdef QUARNEL_FFI_SANITIZED
  GTEST_SKIP() << "the sanitized library needs its runtime loaded first";
#endif
  quarnel::testing::Scratch dir;
  // The heading appears twice so that the outline has a second entry to check, and the one link
  // and one image make up the two references counted below.
  const std::string text =
      "# Guide\n\nSee [other](other.md) and ![pic](p.png).\n\n## Guide\n\n| a |\n|---|\n| 1 |\n";
  const auto doc = dir.write("docs/guide.md", text);
  const std::string out =
      run("'" QUARNEL_PYTHON "' '" QUARNEL_SOURCE_DIR
          "/core-interface/tests/ctypes_client.py' '" QUARNEL_FFI_LIBRARY "' '" +
          doc.string() + "' '" + (dir / "history").string() + "'");
  // With exceptions turned off, output that is not JSON becomes a discarded value, so the next
  // check can fail and show what the client really printed.
  const auto got = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(got.is_discarded()) << out;

  EXPECT_EQ(got["text"], *quarnel::ffi::misc::read_document_text(doc.string()));
  const auto missing = quarnel::ffi::misc::read_document_text(doc.string() + ".missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(got["missing"][0], static_cast<int>(missing.error().kind));
  EXPECT_EQ(got["missing"][1], missing.error().message);
  EXPECT_EQ(got["title"], quarnel::ffi::misc::document_title(text, "guide.md"));

  const auto want = quarnel::ffi::render::render(text, doc.string());
  ASSERT_TRUE(want);
  const auto& r = got["render"];
  EXPECT_EQ(r["html"], want->html);
  // The sizes must agree before the loop, which indexes both lists by the length of the expected
  // one.
  ASSERT_EQ(r["blocks"].size(), want->blocks.size());
  for (std::size_t i = 0; i < want->blocks.size(); ++i) {
    EXPECT_EQ(r["blocks"][i][0], want->blocks[i].hash);
    EXPECT_EQ(r["blocks"][i][1], want->blocks[i].startLine);
    EXPECT_EQ(r["blocks"][i][2], want->blocks[i].endLine);
  }
  ASSERT_EQ(r["outline"].size(), want->outline.size());
  EXPECT_EQ(r["outline"][1][2], want->outline[1].id);
  EXPECT_EQ(r["warnings"].size(), want->warnings.size());
  EXPECT_EQ(r["references"].size(), 2u);
  EXPECT_EQ(r["words"], want->words);

  // Nothing in this test records a visit itself. The client was handed this folder as its last
  // argument and has ended by now, so the visit found here must have reached the disk through the
  // library.
  const auto visit =
      quarnel::ffi::render::ReadingHistory(quarnel::history::ReadingHistory(dir / "history"))
          .last_visit("/docs");
  ASSERT_TRUE(visit);
  EXPECT_EQ(got["history"]["visit"][0], visit->commit);
  EXPECT_EQ(got["history"]["visit"][1], visit->visitedAt);
  EXPECT_TRUE(got["history"]["never"].is_null());
}

}  // namespace
