// Whole documents typeset by the engine and read back as a reader's tools read them: qpdf,
// poppler and mupdf.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/syntax/source.hpp"
#include "morvane/timing/timing.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/pdf/thumbnail.hpp"
#include "quarnel/pdf/world.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::pdf {
namespace {

namespace fs = std::filesystem;

struct Run {
  int status = -1;
  std::string out;
};

Run run(const std::string& command) {
  Run r;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;) r.out.append(chunk, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

// The compiles still running once they had up to `tries` × 10 ms to end.
std::size_t compile_threads_left(int tries) {
  for (int i = 0; i < tries && compile_threads_running() > 0; ++i) ::usleep(10000);
  return compile_threads_running();
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Words separated by single spaces, page numbers ("2/3") left out.
std::string words(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  static const std::regex page(R"(\s*\d+\s*/\s*\d+\s*)");
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, page)) continue;
    std::istringstream ws(line);
    for (std::string w; ws >> w;) out += (out.empty() ? "" : " ") + w;
  }
  return out;
}

class PdfDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (run("command -v qpdf pdfinfo pdftotext pdffonts pdfimages mutool").status != 0)
      skip_ = true;
  }
  void SetUp() override {
    if (skip_) GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools missing";
    ::setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  }
  void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }

  // The fixture exported from a copy in a scratch folder, written there as out.pdf.
  fs::path exported(const testing::Scratch& s) {
    for (const auto& f : fs::directory_iterator(QUARNEL_PDF_FIXTURES "/report"))
      fs::copy_file(f.path(), s / f.path().filename().string());
    exports::ExportOptions options = exports::ExportOptions::resolve(
        s / "doc.md", read(s / "doc.md"), std::nullopt, {}, std::nullopt);
    auto pdf = export_pdf(read(s / "doc.md"), options);
    EXPECT_TRUE(pdf) << pdf.error().display();
    if (!pdf) return {};
    s.write("out.pdf", std::string(pdf->begin(), pdf->end()));
    return s / "out.pdf";
  }
  static inline bool skip_ = false;
};

// First in the binary: the faces are built by whichever of the eight gets there first.
TEST_F(PdfDocument, EightExportsAtOnceShareOneFontTable) {
  std::vector<std::thread> threads;
  std::atomic<int> made = 0;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const std::string md =
          "# Export " + std::to_string(i) + "\n\nText `code` $x_" + std::to_string(i) + "$\n";
      if (auto pdf = export_pdf(md, exports::ExportOptions{})) made += pdf->size() > 1000;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(made, 8);
  EXPECT_EQ(font_table_builds(), 1u);
}

TEST_F(PdfDocument, AReaderFindsTheDocumentTextFontsImagesOutlineAndLinks) {
  testing::Scratch s;
  const fs::path out = exported(s);
  ASSERT_FALSE(out.empty());
  const std::string q = "'" + out.string() + "'";
  EXPECT_EQ(run("qpdf --check " + q).status, 0);

  const std::string info = words(run("pdfinfo " + q).out);
  for (const char* line : {"PDF version: 1.7", "Tagged: yes", "Creator: Morvane ",
                           "Title: Field report", "CreationDate: Sun Sep 9 01:46:40 2001 UTC"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;

  EXPECT_EQ(words(run("pdftotext -enc UTF-8 " + q + " -").out),
            words(read(QUARNEL_PDF_FIXTURES "/report/doc.txt")));
  const std::string text = run("pdftotext " + q + " -").out;
  EXPECT_EQ(text.find("\\pi"), std::string::npos);
  EXPECT_NE(run("pdfinfo -struct " + q).out.find("Formula"), std::string::npos);

  // Every font embedded, subset and with a Unicode map.
  std::istringstream fonts(run("pdffonts " + q).out);
  std::string line;
  int rows = 0;
  for (int i = 0; std::getline(fonts, line); ++i) {
    if (i < 2) continue;
    ++rows;
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
  }
  EXPECT_GE(rows, 2);
  // The PNG as an image at its own size; the SVG drawn as vectors.
  const std::string images = run("pdfimages -list " + q).out;
  EXPECT_NE(images.find(" 16    16 "), std::string::npos) << images;
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3) << images;

  const std::string outline = run("mutool show " + q + " outline").out;
  const std::size_t a = outline.find("\"Field report\""), b = outline.find("\"Sites\""),
                    c = outline.find("\"Results\"");
  ASSERT_NE(c, std::string::npos) << outline;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(run("pdfinfo -dests " + q).out.find("\"qnv-results\""), std::string::npos);
  const std::string urls = run("pdfinfo -url " + q).out;
  EXPECT_NE(urls.find("https://example.org/survey"), std::string::npos) << urls;
  EXPECT_EQ(urls.find("javascript:"), std::string::npos) << urls;
}

TEST_F(PdfDocument, TwoExportsAtOneMomentAreTheSameBytes) {
  testing::Scratch one, two;
  const fs::path a = exported(one), b = exported(two);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_TRUE(read(a) == read(b));
}

TEST_F(PdfDocument, BadInputGivesAPdfOrAClearErrorAndNoThreadIsLeft) {
  testing::Scratch s;
  fs::create_symlink("/etc/passwd", s / "x.png");
  const std::string cases[] = {
      "![pw](x.png)\n",
      "$\\ifmorvane #{ let n = 0; while true { n += 1 } } \\fi$\n",
      "$\\newcommand{\\a}{\\a}\\a$ and $\\def\\b{\\b\\b}\\b$\n",
      "#set page(width: 1pt)\n\n" + std::string(3000, '[') + "\n",
  };
  for (const std::string& md : cases) {
    exports::ExportOptions options =
        exports::ExportOptions::resolve(s / "doc.md", md, std::nullopt, {}, std::nullopt);
    const auto pdf = export_pdf(md, options);
    if (pdf)
      EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 5), "%PDF-") << md.substr(0, 40);
    else
      EXPECT_FALSE(pdf.error().display().empty());
  }
  EXPECT_EQ(compile_threads_left(500), 0u);
}

TEST_F(PdfDocument, AnEndlessCompileIsStoppedAfterTheWait) {
  // Engine code the converter passes through, loops within the engine's own bound that
  // run for half a minute: the wait runs out, and the cancellation ends the abandoned
  // compile long before the loops would.
  const std::string md =
      "$\\ifmorvane #{ let n = 0; for i in range(9000) { for j in range(9000) { n += 1 } } } "
      "\\fi$\n";
  exports::ExportOptions options;
  const auto pdf =
      export_pdf(md, options, Compiler{engine_compiler().body, std::chrono::milliseconds(300)});
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().display(), "typesetting took longer than 60s and was stopped");
  EXPECT_EQ(compile_threads_left(1000), 0u);
}

// A compile stopped when its wait ran out leaves nothing behind that a later export of the
// same document would take for its own result.
TEST_F(PdfDocument, AnExportAfterAStoppedOneOfTheSameDocumentSucceeds) {
  std::string md;
  for (int i = 0; i < 6000; ++i)
    md += "Paragraph " + std::to_string(i) +
          " has words enough to fill a line or two of the "
          "page, and then some more words after them so that it breaks.\n\n";
  exports::ExportOptions options;
  const auto stopped =
      export_pdf(md, options, Compiler{engine_compiler().body, std::chrono::milliseconds(200)});
  ASSERT_FALSE(stopped);
  ASSERT_EQ(compile_threads_left(3000), 0u);
  const auto pdf = export_pdf(md, options);
  EXPECT_TRUE(pdf) << pdf.error().display();
}

// A thumbnail's PDF: page 1 of the start of the document, untagged, images of the folder
// beside it not read.
TEST_F(PdfDocument, AThumbnailIsTheFirstPageOfTheDocumentsStart) {
  testing::Scratch s;
  for (const auto& f : fs::directory_iterator(QUARNEL_PDF_FIXTURES "/report"))
    fs::copy_file(f.path(), s / f.path().filename().string());
  std::string md = "# Thumbnail title\n\n![a picture](" + (s / "dot.png").string() + ")\n\n";
  for (int i = 0; i < 400; ++i) md += "Paragraph number " + std::to_string(i) + " of the text.\n\n";
  md += "The very last line.\n";
  const auto format = util::format::Format::Markdown;
  const auto pdf = thumbnail_pdf(thumbnail_source(md, format), format);
  ASSERT_TRUE(pdf) << pdf.error().display();
  s.write("t.pdf", std::string(pdf->begin(), pdf->end()));
  const auto info = run("pdfinfo " + (s / "t.pdf").string());
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Tagged:          no\n"), std::string::npos) << info.out;
  const std::string text = words(run("pdftotext " + (s / "t.pdf").string() + " -").out);
  EXPECT_NE(text.find("Thumbnail title"), std::string::npos) << text;
  EXPECT_EQ(text.find("very last line"), std::string::npos);
  // The two heading lines of the list, and no image under them.
  const std::string images = run("pdfimages -list " + (s / "t.pdf").string()).out;
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
  EXPECT_EQ(compile_threads_running(), 0u);
}

// A window exporting ever new documents: what none of the last few exports used goes, so
// the engine's caches stop growing by a document's worth each time (the PDF writer's own
// caches, bounded by their sizes, still fill).
TEST_F(PdfDocument, ExportsInOneProcessLetGoOfWhatOnlyOlderOnesUsed) {
  testing::Scratch s;
  std::vector<std::size_t> held;
  for (int n = 0; n < 40; ++n) {
    const std::string md = "# Part " + std::to_string(n) + "\n\nThe words of document number " +
                           std::to_string(n) + " and of no other.\n";
    exports::ExportOptions options =
        exports::ExportOptions::resolve(s / "doc.md", md, std::nullopt, {}, std::nullopt);
    const auto pdf = export_pdf(md, options);
    EXPECT_TRUE(pdf) << pdf.error().display();
    held.push_back(morvane::memo::cached_entries());
  }
  const std::size_t one_document = held[2] - held[1];
  ASSERT_GT(one_document, 0u);
  EXPECT_LT(held[39] - held[19], 20 * one_document / 2)
      << "a document adds " << one_document << "; the last twenty added " << held[39] - held[19];
}

// A document exported again after an edit is parsed again only where it changed, and the
// PDF is the one a first export of the edited text gives.
TEST_F(PdfDocument, AnEditedDocumentExportedAgainIsTheSamePdfAsAFreshExport) {
  testing::Scratch again, fresh;
  ASSERT_FALSE(exported(again).empty());
  const auto export_edited = [&](const testing::Scratch& s) {
    std::string md = read(s / "doc.md");
    md.replace(md.find("River camp"), 10, "River **camp** site");
    exports::ExportOptions options =
        exports::ExportOptions::resolve(s / "doc.md", md, std::nullopt, {}, std::nullopt);
    auto pdf = export_pdf(md, options);
    EXPECT_TRUE(pdf) << pdf.error().display();
    return pdf ? std::string(pdf->begin(), pdf->end()) : std::string();
  };
  const std::size_t before = morvane::syntax::incremental_parses();
  const std::string edited = export_edited(again);
  EXPECT_EQ(morvane::syntax::incremental_parses(), before + 1);
  for (const auto& f : fs::directory_iterator(QUARNEL_PDF_FIXTURES "/report"))
    fs::copy_file(f.path(), fresh / f.path().filename().string());
  const std::string first = export_edited(fresh);
  EXPECT_EQ(morvane::syntax::incremental_parses(), before + 1);
  ASSERT_FALSE(edited.empty());
  EXPECT_TRUE(edited == first);
  EXPECT_NE(edited.find("/Type /Page"), std::string::npos);
}

// Last in the binary: from here on every export drops what its last layout attempt did not
// use. The fixture's outline and links take a second attempt.
TEST_F(PdfDocument, DroppingWhatOnlyEarlierAttemptsUsedChangesNoByte) {
  testing::Scratch kept, dropped;
  const fs::path a = exported(kept);
  ASSERT_FALSE(a.empty());
  morvane::memo::evict(0);
  export_once_per_process();
  morvane::timing::ENABLED.store(true);
  const fs::path b = exported(dropped);
  morvane::timing::ENABLED.store(false);
  ASSERT_FALSE(b.empty());
  const auto events = morvane::timing::EVENTS.take();
  EXPECT_TRUE(std::ranges::any_of(events, [](const morvane::timing::Event& e) {
    return std::string_view(e.name) == "iter (2)";
  }));
  EXPECT_TRUE(read(a) == read(b));
}

// Once typeset, an export of a program that exports once keeps no memoised result: the same
// document exported again lays out every page run again.
TEST_F(PdfDocument, AProgramThatExportsOnceKeepsNoResultOnceTypeset) {
  export_once_per_process();
  testing::Scratch one, two;
  const std::size_t before = morvane::layout::page_runs_laid_out();
  ASSERT_FALSE(exported(one).empty());
  const std::size_t first = morvane::layout::page_runs_laid_out() - before;
  ASSERT_FALSE(exported(two).empty());
  EXPECT_GT(first, 0u);
  EXPECT_EQ(morvane::layout::page_runs_laid_out() - before, 2 * first);
  EXPECT_TRUE(read(one / "out.pdf") == read(two / "out.pdf"));
}

}  // namespace
}  // namespace quarnel::pdf
