/*
 * Checks that a bundled document is written under its fixed name with the shipped text, that a
 * second write replaces the first, and that a folder which cannot be made is reported as a
 * failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "quarnel/app/bundled_documents.hpp"

namespace fs = std::filesystem;
using namespace quarnel::app::shell;

namespace {

// Names a path without creating it. The process id and the clock reading keep runs side by side
// from sharing a folder.
fs::path scratch() {
  return fs::temp_directory_path() /
         ("quarnel-bundled-" + std::to_string(::getpid()) + "-" +
          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

std::string read(const fs::path& p) {
  // Binary mode keeps line ends as they are, so the comparison is byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(BundledDocuments, WrittenAgainTheyAreOneFileWithTheShippedText) {
  const fs::path root = scratch();
  const fs::path folder = root / "Welcome";  // made when missing
  const auto text = bundled_documents::agent_guide_text();
  auto first = bundled_documents::write(folder, bundled_documents::kAgentGuideName, text);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->filename(), "Connect an AI Agent.md");
  EXPECT_EQ(read(*first), text);
  // The reader's edits to the copy give way to the shipped text.
  std::ofstream(*first, std::ios::trunc) << "edited";
  auto second = bundled_documents::write(folder, bundled_documents::kAgentGuideName, text);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(read(*second), text);
  // Counting the entries catches a second write that adds a numbered copy or leaves a temporary
  // file behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(bundled_documents::acknowledgments_text().starts_with("# Acknowledgments\n"));
  EXPECT_TRUE(text.starts_with("# Connect an AI Agent\n"));
  fs::remove_all(root);
}

TEST(BundledDocuments, AFolderThatCannotBeMadeFails) {
  const fs::path root = scratch();
  fs::create_directories(root);
  std::ofstream(root / "file") << "x";
  // The parent is a regular file, so creating the folder fails whatever the user's permissions
  // are.
  auto written = bundled_documents::write(root / "file" / "Welcome",
                                          bundled_documents::kAcknowledgmentsName, "text");
  EXPECT_FALSE(written);
  fs::remove_all(root);
}
