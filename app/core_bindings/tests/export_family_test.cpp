// The export family end to end through the bindings: the sheet's menus, presets, user
// configuration and diagram cache, and exports that equal the command line's byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core_bindings.hpp"
#include "quarnel/testing/scratch.hpp"

namespace b = quarnel::app::bindings;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExportFamily : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs, so it tests the switch
  // again before it calls a binding.
  void SetUp() override {
    if (!b::family_export) GTEST_SKIP() << "the export family is off";
  }
  // The user configuration lasts across calls in the process, so a preset set by one test would
  // otherwise be known to the next.
  void TearDown() override {
    if (b::family_export) b::set_user_config(std::nullopt);
  }
};

}  // namespace

TEST_F(ExportFamily, TheSheetsMenusAndPresets) {
  const auto menus = b::export_menus();
  EXPECT_EQ(menus.presets.size(), 3u);
  EXPECT_EQ(menus.themes.size(), 3u);
  EXPECT_EQ(menus.papers.size(), 2u);
  EXPECT_EQ(menus.papers.back(), (b::ExportChoice{"a4", "A4"}));
  EXPECT_TRUE(b::is_builtin_preset(" Draft "));
  EXPECT_EQ(b::preset_title("client"), "Client");
  EXPECT_EQ(b::diagram_render_version(), 3u);

  quarnel::testing::Scratch dir;
  const auto doc = dir.write("a.md", "# A\n");
  // With no configuration the preset "mine" is unknown: the preview still succeeds and reports it
  // as a warning. The order matters, as the second preview must differ only by the configuration
  // set in between.
  b::set_user_config(std::nullopt);
  const auto alone = b::export_preview(doc.string(), "# A\n", std::string("mine"), {});
  ASSERT_TRUE(alone) << b::failure_message(alone.error());
  EXPECT_FALSE(alone->warnings.empty());
  b::set_user_config(b::write_user_presets({{"mine", {{"paper", "a4"}}}}));
  const auto known = b::export_preview(doc.string(), "# A\n", std::string("mine"), {});
  ASSERT_TRUE(known) << b::failure_message(known.error());
  EXPECT_TRUE(known->warnings.empty());
  EXPECT_EQ(known->paper, "a4");
}

TEST_F(ExportFamily, CachedDiagramsComeBackAsWritten) {
  quarnel::testing::Scratch dir;
  // The image bytes start with 0x89, which is not valid UTF-8 on its own, so a path that treats
  // them as text would change them.
  const b::RenderedDiagram drawing{"00112233445566ff", "<svg viewBox='0 0 1 1'/>",
                                   b::Bytes{0x89, 'P', 'N', 'G'}, -0.0, 3.25};
  b::write_cached_diagram(dir.root().string(), drawing);
  EXPECT_EQ(b::read_cached_diagram(dir.root().string(), drawing.hash), drawing);
  EXPECT_EQ(b::read_cached_diagram(dir.root().string(), "../x"), std::nullopt);
  b::prune_diagram_cache(dir.root().string());
  const auto sources =
      b::export_diagram_sources("```mermaid\ngraph TD; a-->b\n```\n", std::nullopt);
  // Asserted, not expected: the lines below read through the result and then its first item.
  ASSERT_TRUE(sources) << b::failure_message(sources.error());
  ASSERT_EQ(sources->size(), 1u);
  EXPECT_EQ(sources->front().kind, "mermaid");
}

TEST_F(ExportFamily, HtmlEpubDocxAndPdfEqualTheCommandLinesOutput) {
  if (std::string_view(QUARNEL_CLI).empty())
    GTEST_SKIP() << "the command line is not in this build";
  // A book carries its export time; a fixed one keeps the two exports alike across a second.
  ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
  quarnel::testing::Scratch dir;
  const std::string md =
      "---\ntitle: Notes\ndate: 2026-01-01\n---\n# Notes\n\nSome *text* and a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
  const auto doc = dir.write("notes.md", md);
  // The exports return different types, so each row turns its result into one std::string: the
  // bytes on success, or the message after "failed: ". The lambdas capture nothing, which lets
  // them convert to a plain function pointer.
  struct Row {
    const char* format;
    std::string (*through_bindings)(const std::string& doc, const std::string& md);
  } const rows[] = {
      {"html",
       [](const std::string& d, const std::string& m) {
         auto page = b::export_html(d, m, std::nullopt, {}, {}, std::nullopt);
         return page ? *page : "failed: " + b::failure_message(page.error());
       }},
      {"epub",
       [](const std::string& d, const std::string& m) {
         auto book = b::export_epub(d, m, std::nullopt, {}, {});
         return book ? std::string(book->begin(), book->end())
                     : "failed: " + b::failure_message(book.error());
       }},
      {"docx",
       [](const std::string& d, const std::string& m) {
         auto package = b::export_docx(d, m, std::nullopt, {}, {});
         return package ? std::string(package->begin(), package->end())
                        : "failed: " + b::failure_message(package.error());
       }},
      {"pdf",
       [](const std::string& d, const std::string& m) {
         auto pdf = b::export_pdf(d, m, std::nullopt, {}, {}, std::nullopt);
         if (!pdf) return "failed: " + b::failure_message(pdf.error());
         std::string bytes(pdf->begin(), pdf->end());
         // The header is checked separately because two equal outputs could still both be
         // something other than a PDF.
         return bytes.starts_with("%PDF-1.7") ? bytes : "failed: not a PDF 1.7 file";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    const fs::path out = dir / (std::string("cli.") + row.format);
    const std::string cmd = std::string("'" QUARNEL_CLI "' export --format ") + row.format +
                            " -o '" + out.string() + "' '" + doc.string() + "'";
    // The command inherits the SOURCE_DATE_EPOCH set above, so both exports see the same time. A
    // failed run ends the test here, before a missing file is compared.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string got = row.through_bindings(doc.string(), md);
    ASSERT_FALSE(got.starts_with("failed: ")) << got;
    // Compared as a bool so that a mismatch prints the two sizes, not the binary content.
    EXPECT_TRUE(got == bytes_of(out))
        << "the two exports differ (" << got.size() << " and " << bytes_of(out).size() << " bytes)";
  }
}
