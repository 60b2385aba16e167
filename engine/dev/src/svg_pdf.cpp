/*
 * Draws the tree on a one-page PDF built in memory, then writes the bytes out. The page must be
 * started before its surface is drawn on and ended before the document is finished. The output is
 * opened only after that, so a refusal by the writer leaves an existing file as it was.
 */
#include "svg_pdf.hpp"

#include <fstream>
#include <ostream>

#include "morvane/pdf/nested_raster.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"
#include "morvane/svgpdf/svgpdf.hpp"

namespace morvane::dev {

int write_svg_pdf(const svg::Tree& tree, const std::string& output, std::ostream& err) {
  // A CSS pixel is three quarters of a point.
  const auto width = static_cast<float>(tree.width * 0.75);
  // A height of 400 pixels becomes 300 points.
  const auto height = static_cast<float>(tree.height * 0.75);
  pdfw::Document doc;
  if (auto started = doc.start_page({width, height}); !started) {
    err << "morvane-dev: the writer refused the page: " << started.error().message << '\n';
    return 1;
  }
  svgpdf::Options options;
  options.document = &doc;
  options.image = pdf::nested_raster;
  options.pixels = pdf::nested_pixels;
  (void)svgpdf::draw(tree, doc.surface(), {width, height}, options);
  doc.end_page();
  // Finishing consumes the document, so it cannot be used below.
  auto bytes = std::move(doc).finish();
  if (!bytes) {
    err << "morvane-dev: the writer refused: " << bytes.error().message << '\n';
    return 1;
  }
  std::ofstream o(output, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes->data()),
          static_cast<std::streamsize>(bytes->size()));
  // This also catches a file that could not be opened, since writing to such a stream leaves it
  // failed.
  if (!o) {
    err << "morvane-dev: cannot write " << output << '\n';
    return 1;
  }
  return 0;
}

}  // namespace morvane::dev
