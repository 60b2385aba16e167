// The document status body is the core's status, field for field.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/settings/status.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

TEST(StatusBody, DocumentStatusIsTheCoreStatus) {
  quarnel::testing::Scratch dir;
  // The project file says 1.2.3 and the front matter below says 1.0.0, so the two versions
  // disagree for guide.md. loose.md lies outside proj and covers a document without that project
  // file above it.
  dir.write("proj/package.json", R"({"name": "demo", "version": "1.2.3"})");
  const std::string text = "---\nversion: 1.0.0\n---\n# Guide\n";
  const auto doc = dir.write("proj/docs/guide.md", text);
  const auto loose = dir.write("loose.md", "# Loose\n");
  // Both paths are asked with the same text, so loose.md is judged by the text passed in and not
  // by its own content. The expected values come from the core call, which keeps this test free of
  // the rules behind them.
  for (const auto& path : {doc, loose}) {
    const auto want = quarnel::settings::document_status(path.string(), text);
    const auto got = quarnel::ffi::misc::document_status(path.string(), text);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(got->projectName, want.project_name);
    EXPECT_EQ(got->projectVersion, want.project_version);
    EXPECT_EQ(got->versionSource, want.version_source);
    EXPECT_EQ(got->sources, want.sources);
    EXPECT_EQ(got->branch, want.branch);
    EXPECT_EQ(got->dirty, want.dirty);
    EXPECT_EQ(got->fileDirty, want.file_dirty);
    EXPECT_EQ(got->frontMatterVersion, want.front_matter_version);
    EXPECT_EQ(got->drift, want.drift);
    EXPECT_EQ(got->warnings, want.warnings);
  }
  // Asks once more for the same document, outside the loop, and the answer must still agree with
  // the core.
  EXPECT_EQ(quarnel::ffi::misc::document_status(doc.string(), text)->projectVersion,
            quarnel::settings::document_status(doc.string(), text).project_version);
}

}  // namespace
