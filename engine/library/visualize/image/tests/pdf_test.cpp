/*
 * Checks the loading of PDF documents, the sizes of their pages and the sharing of parsed
 * documents. The fixture writes two documents from the strings below and has Ghostscript and qpdf
 * make the others, so these tools and poppler's pdfinfo must be on the path. The files sit in one
 * folder that is made before the first test and removed after the last. Page sizes are compared
 * with what pdfinfo prints, and with fixed numbers where a rule of the loader's own applies.
 */
#include "morvane/library/visualize/image/pdf.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace morvane::library::image {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, so it shows up later as a
// document that does not load.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns standard output only. The exit status is dropped, and a command that cannot be started
// gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Written by hand, without cross-reference data: qpdf rebuilds it. The first page's box
// is empty, the second's crop box reaches past its media box and it is turned by -90°,
// and the catalog lists optional content.
constexpr const char* kHandWritten = R"(%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R] /D << >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >> endobj
4 0 obj << /Type /OCG /Name (Layer) >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /CropBox [100 100 800 300] /Rotate -90 >> endobj
trailer << /Root 1 0 R >>
%%EOF
)";

// A page tree whose node lists itself among its kids.
constexpr const char* kCyclic = R"(%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
trailer << /Root 1 0 R >>
%%EOF
)";

// A page that is its own parent and inherits its boxes and rotation from it.
constexpr const char* kOwnParent = R"(%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 3 0 R >> endobj
trailer << /Root 1 0 R >>
%%EOF
)";

class Pdf : public ::testing::Test {
 protected:
  static fs::path dir;
  static void SetUpTestSuite() {
    // The process id keeps runs that go on at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("morvane-pdf-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the script runs.
    std::ofstream(dir / "hand.pdf") << kHandWritten;
    std::ofstream(dir / "cyclic.pdf") << kCyclic;
    // The steps are joined by &&, so the first failure stops the script and fails the assertion.
    // two.pdf has pages of 200 × 300 and 612 × 792, one.pdf keeps the first of them and zero.pdf
    // has none. enc.pdf needs a user password and open.pdf has an empty one. rot.pdf has its first
    // page turned by 90°.
    const std::string script =
        "cd " + dir.string() +
        " && gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o two.pdf -c '<</PageSize [200 300]>>"
        " setpagedevice showpage <</PageSize [612 792]>> setpagedevice showpage'" +
        " && qpdf --empty --pages two.pdf 1 -- one.pdf && qpdf --empty zero.pdf" +
        " && qpdf --encrypt u o 256 -- two.pdf enc.pdf && qpdf --encrypt '' o 256 -- two.pdf open.pdf" +
        " && qpdf --rotate=+90:1 two.pdf rot.pdf";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
  }
  static void TearDownTestSuite() {
    // With an error code, remove_all reports a failed removal there and does not throw.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static Bytes file(const char* name) { return Bytes::from(read_file(dir / name)); }

  // poppler's sizes: (width, height) of each page, turned as its rotation says.
  static std::vector<PdfPageSize> pdfinfo_sizes(const char* name) {
    // The page range makes pdfinfo print numbered lines for each page, which is the form both
    // patterns expect.
    const std::string out = run("pdfinfo -f 1 -l 1000 " + (dir / name).string());
    std::vector<PdfPageSize> sizes;
    const std::regex size(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
    const std::regex rot(R"(Page +\d+ rot: +(\d+))");
    std::smatch m;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (std::regex_search(line, m, size)) sizes.push_back({std::stof(m[1]), std::stof(m[2])});
      // The rotation of a page is printed after its size, so the last entry is still the same
      // page. A half turn keeps the sides, so only 90 and 270 exchange them.
      if (std::regex_search(line, m, rot) && (m[1] == "90" || m[1] == "270"))
        std::swap(sizes.back().width, sizes.back().height);
    }
    return sizes;
  }
};
fs::path Pdf::dir;

std::string outcome(const std::expected<PdfDocument, PdfLoadError>& d) {
  if (d) return "pages " + std::to_string(d->page_count());
  return d.error().kind == PdfLoadError::Kind::Encrypted ? "encrypted" : "invalid";
}

TEST_F(Pdf, LoadOutcomes) {
  // A document without pages loads, and an encrypted one is refused even when its user password is
  // empty.
  const std::pair<const char*, const char*> cases[] = {
      {"two.pdf", "pages 2"},    {"one.pdf", "pages 1"},    {"zero.pdf", "pages 0"},
      {"enc.pdf", "encrypted"},  {"open.pdf", "encrypted"}, {"hand.pdf", "pages 2"},
      {"cyclic.pdf", "invalid"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome(PdfDocument::make(file(name))), expected);
  }
  EXPECT_EQ(outcome(PdfDocument::make(Bytes::from("%PDF-1.7 nothing else"))), "invalid");
  // Inheritance up a loop of parents ends: with a document or an error.
  const auto own = PdfDocument::make(Bytes::from(kOwnParent));
  // Either outcome is accepted. If the document loads, no box can be found along the loop, and the
  // page gets the A4 size.
  if (own) {
    EXPECT_EQ(own->page_size(0), (PdfPageSize{595.2756F, 841.8898F}));
  }
  EXPECT_EQ(outcome(PdfDocument::make(Bytes::from(""))), "invalid");
}

TEST_F(Pdf, PageSizesAreThoseOfPoppler) {
  for (const char* name : {"two.pdf", "rot.pdf", "one.pdf"}) {
    SCOPED_TRACE(name);
    auto doc = PdfDocument::make(file(name));
    ASSERT_TRUE(doc);
    const auto expected = pdfinfo_sizes(name);
    ASSERT_EQ(expected.size(), doc->page_count());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(doc->page_size(i), expected[i]) << i;
  }
  auto rot = PdfDocument::make(file("rot.pdf"));
  // The sides are also fixed by number: the page is 200 × 300 before its quarter turn.
  EXPECT_EQ(rot->page_size(0), (PdfPageSize{300, 200}));
}

TEST_F(Pdf, EmptyBoxesAreA4AndCropsAreClipped) {
  auto doc = PdfDocument::make(file("hand.pdf"));
  ASSERT_TRUE(doc) << doc.error().detail;
  // A4 is 210 × 297 mm, and 210 × 72 / 25.4 = 595.2756 points.
  EXPECT_EQ(doc->page_size(0), (PdfPageSize{595.2756F, 841.8898F}));
  // The crop box clipped to the media box is 300 × 200; -90° exchanges the sides.
  EXPECT_EQ(doc->page_size(1), (PdfPageSize{200, 300}));
  EXPECT_TRUE(doc->has_optional_content());
  EXPECT_FALSE(PdfDocument::make(file("two.pdf"))->has_optional_content());
}

TEST_F(Pdf, DocumentsAndPagesAreShared) {
  const std::uint64_t before = pdf_parses();
  auto a = PdfDocument::make(file("two.pdf"));
  auto b = PdfDocument::make(file("two.pdf"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->ptr(), b->ptr());
  // The other tests of this fixture load two.pdf as well, so it may already be parsed and the
  // count may not move at all.
  EXPECT_LE(pdf_parses(), before + 1);
  auto one = PdfDocument::make(file("one.pdf"));
  // The only page has index 0, so index 1 gives no image.
  EXPECT_FALSE(PdfImage::make(*one, 1));
  auto first = PdfImage::make(*one, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->page(), 0u);
  EXPECT_EQ(first->width(), 200);
  auto p0 = PdfImage::make(*a, 0);
  auto p1 = PdfImage::make(*a, 1);
  ASSERT_TRUE(p0 && p1);
  EXPECT_NE(p0->page(), p1->page());
  // Page handles are shared too: the same page reached through the other document handle is the
  // same object.
  EXPECT_EQ(PdfImage::make(*b, 1)->ptr(), p1->ptr());
  EXPECT_EQ(p1->height(), 792);
}

}  // namespace
}  // namespace morvane::library::image
