// The printed pages: a PDF the command line typeset, opened and drawn the way the print
// operation draws it, and the landscape decision on a page made wider than tall.

#include <gtest/gtest.h>

#include <cairo.h>
#include <poppler.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "quarnel/app/document_printer.hpp"

#include "drawn_pdf.hpp"

namespace fs = std::filesystem;
using quarnel::app::gtk::print_job_name;
using quarnel::app::gtk::PrintablePdf;
using quarnel::app::gtk::test_pdf::pdf_of;

namespace {

// A private folder in the runtime or cache folder, 0700, removed at the end.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path base =
        runtime && *runtime ? fs::path(runtime) : fs::path(std::getenv("HOME")) / ".cache";
    fs::create_directories(base);
    std::string pattern = (base / "qnv-print-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
  }
  ~PrivateFolder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_private(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ::chmod(p.c_str(), 0600);
}

// The fixture, typeset once per binary by the command line.
const std::string& exported_pdf() {
  static const std::string pdf = [] {
    if (std::string_view(QUARNEL_CLI).empty()) return std::string();
    PrivateFolder folder;
    std::string md = "# Printing Fixture\n\nThe quokka smiles at every visitor.\n\n";
    for (int i = 0; i < 120; ++i)
      md += "A line of text that fills the pages, number " + std::to_string(i) + ".\n\n";
    write_private(folder.root / "guide.md", md);
    const fs::path out = folder.root / "guide.pdf";
    const std::string cmd = std::string("'" QUARNEL_CLI "' export --format pdf '") +
                            (folder.root / "guide.md").string() + "' -o '" + out.string() +
                            "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return read(out);
  }();
  return pdf;
}

// The share of dark pixels where a page is drawn into an image of `w` × `h` points.
double ink(const PrintablePdf& pdf, int page, int w, int h) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  EXPECT_TRUE(pdf.draw(cr, page));
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  long dark = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xff) < 128) ++dark;
  cairo_surface_destroy(image);
  return static_cast<double>(dark) / (static_cast<double>(w) * h);
}

}  // namespace

TEST(PrintablePdf, OpensTheExportAndDrawsEachPageAtOneToOne) {
  const std::string& bytes = exported_pdf();
  if (bytes.empty()) GTEST_SKIP() << "the command line is not built";
  auto pdf = PrintablePdf::open(bytes);
  ASSERT_TRUE(pdf);
  // As many pages as poppler reads in the file itself.
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  PopplerDocument* direct = poppler_document_new_from_bytes(data, nullptr, nullptr);
  g_bytes_unref(data);
  ASSERT_TRUE(direct);
  EXPECT_EQ(pdf->pages(), poppler_document_get_n_pages(direct));
  g_object_unref(direct);
  EXPECT_GE(pdf->pages(), 2);
  for (int i = 0; i < pdf->pages(); ++i) {
    const auto [w, h] = pdf->page_size(i);
    EXPECT_GT(h, w) << "page " << i;
    EXPECT_FALSE(pdf->landscape(i));
  }
  // The first page has text on it, drawn in the page's own size.
  const auto [w, h] = pdf->page_size(0);
  EXPECT_GT(ink(*pdf, 0, static_cast<int>(w), static_cast<int>(h)), 0.001);
}

TEST(PrintablePdf, LandscapePagesAreTurned) {
  auto pdf = PrintablePdf::open(pdf_of({{595, 842}, {842, 595}, {300, 300}}));
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->pages(), 3);
  EXPECT_FALSE(pdf->landscape(0));
  EXPECT_TRUE(pdf->landscape(1));
  EXPECT_FALSE(pdf->landscape(2));  // square pages stay as they are
  EXPECT_EQ(pdf->page_size(1), (std::pair<double, double>{842, 595}));
  // Drawn at 1:1: the filled box covers the page but its 10-point border.
  const double covered = (842.0 - 20) * (595 - 20) / (842.0 * 595);
  EXPECT_NEAR(ink(*pdf, 1, 842, 595), covered, 0.01);
}

TEST(PrintablePdf, BytesThatAreNoPdfOpenNothing) {
  const std::string cases[] = {
      "",
      "not a pdf at all",
      "%PDF-1.7\n%%EOF\n",
      std::string("%PDF-1.7\n\0\0\0", 12),
  };
  for (const auto& bytes : cases) EXPECT_FALSE(PrintablePdf::open(bytes)) << bytes.size();
  const std::string whole = pdf_of({{595, 842}});
  EXPECT_FALSE(PrintablePdf::open(whole.substr(0, whole.size() / 3)));
}

TEST(PrintablePdf, PagesOutOfRangeDrawNothing) {
  auto pdf = PrintablePdf::open(pdf_of({{595, 842}}));
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->page_size(-1), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(pdf->page_size(1), (std::pair<double, double>{0, 0}));
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* cr = cairo_create(image);
  EXPECT_FALSE(pdf->draw(cr, 1));
  EXPECT_FALSE(pdf->draw(cr, -1));
  cairo_destroy(cr);
  cairo_surface_destroy(image);
}

TEST(PrintJobName, IsTheFileNameWithoutItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/docs/guide.md", "guide"},         {"/docs/archive.tar.md", "archive.tar"},
      {"/docs/README", "README"},          {"/docs/.hidden", ".hidden"},
      {"/docs/My Notes.adoc", "My Notes"},
  };
  for (auto [path, name] : cases) EXPECT_EQ(print_job_name(path), name) << path;
}
