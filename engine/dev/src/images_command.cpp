/*
 * Finds the image elements among realized pairs, decodes them and prints one description or error
 * block for each. `image_within` unwraps the element, `describe` words the decoded result by its
 * kind, and `write_png` stores raster pixels when a dump directory is given. A failed decode is
 * listed and the loop goes on, so one bad image does not hide the rest.
 */
#include "images_command.hpp"

#include <png.h>

#include <cstdio>
#include <ostream>
#include <sstream>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/visualize/image/elem.hpp"

namespace morvane::dev {

namespace {

using library::image::Image;
using library::image::PdfImage;
using library::image::Pixels;
using library::image::PixelType;
using library::image::RasterImage;

std::string number(double v) { return library::format_float(v, 3, false, ""); }

int png_color(const Pixels& p) {
  switch (library::image::channels_of(p.type)) {
    case 1:
      return PNG_COLOR_TYPE_GRAY;
    case 2:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
      return PNG_COLOR_TYPE_RGB;
    default:
      return PNG_COLOR_TYPE_RGBA;
  }
}

// libpng leaves by longjmp: this frame holds plain data only.
bool write_rows(FILE* f, const Pixels& p, int color, int depth) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // The null test comes first, so the jump target is set only when `info` exists. A later libpng
  // error returns to this condition with a nonzero value, and the structs are freed here. Neither
  // pointer changes after `setjmp`, so both still hold their values then.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, p.width, p.height, depth, color, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // PNG stores 16-bit samples high byte first, and the swap produces that order from little-endian
  // samples in memory. It has to be set before the first row is written.
  if (depth == 16) png_set_swap(png);
  for (std::uint32_t y = 0; y < p.height; ++y)
    png_write_row(png, p.data.data() + static_cast<std::size_t>(y) * p.row_bytes());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes 8- and 16-bit pixels as PNG; float pixels are not written.
bool write_png(const std::filesystem::path& path, const Pixels& p) {
  // Bytes per channel become bits: 1 gives 8, 2 gives 16. Four-byte channels give 32 and are
  // refused before the file is created.
  const auto depth = static_cast<int>(library::image::channel_bytes(p.type) * 8);
  if (depth > 16) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = write_rows(f, p, png_color(p), depth);
  // `fclose` stands on the left so that it runs even when `write_rows` failed. Its own failure
  // counts too, since buffered data may reach the disk only now.
  return std::fclose(f) == 0 && ok;
}

std::string describe(const Image& image) {
  std::ostringstream s;
  if (const auto* r = std::get_if<RasterImage>(&image.kind().v)) {
    s << library::repr(library::Cast<library::image::RasterFormat>::into(r->format())) << ' '
      << library::image::name_of(r->dynamic().type) << ' ' << r->width() << "x" << r->height();
    s << " dpi " << (r->dpi() ? number(*r->dpi()) : std::string("none"));
    s << " rotation " << (r->exif_rotation() ? std::to_string(*r->exif_rotation()) : "none");
    s << " icc " << (r->icc() ? std::to_string(r->icc()->size()) : std::string("none"));
  } else if (const auto* svg = std::get_if<library::image::SvgImage>(&image.kind().v)) {
    s << "\"svg\" " << number(svg->width()) << "x" << number(svg->height()) << "px";
  } else {
    const auto& p = std::get<PdfImage>(image.kind().v);
    // The stored page index counts from zero, the printed one from one.
    s << "\"pdf\" pages " << p.document().page_count() << " page " << p.page() + 1 << ' '
      << number(p.width()) << "x" << number(p.height()) << "pt";
  }
  if (const auto alt = image.alt()) s << " alt " << library::repr_str(*alt);
  return s.str();
}

}  // namespace

namespace {

// Paged output shows an image as a block whose layout routine holds the image.
const library::Content* image_within(const library::Content& c) {
  // Accepts an image itself, or a block whose body is a single-layout callback that captured one.
  // Any other content gives null, and the caller skips it.
  if (c.is<library::ImageElem>()) return &c;
  if (!c.is<library::BlockElem>()) return nullptr;
  const auto& body = c.elem_data<library::BlockElem>().body;
  if (!body || !*body) return nullptr;
  const auto* single = std::get_if<library::BlockSingleCallback>(&(*body)->v);
  if (single == nullptr || !single->captured.is<library::ImageElem>()) return nullptr;
  return &single->captured;
}

}  // namespace

bool describe_images(std::ostream& out, library::Engine& engine,
                     const std::vector<library::RealizedPair>& pairs,
                     const std::function<std::string(library::Span)>& place,
                     const std::optional<std::filesystem::path>& dump) {
  bool all = true;
  std::size_t n = 0;
  for (const auto& pair : pairs) {
    const library::Content* image_elem = image_within(*pair.content);
    if (image_elem == nullptr) continue;
    const library::Content& c = *image_elem;
    // Counted before decoding, so failed and non-raster images use up a number as well: if the
    // second image fails, the third is still written as image-3.png.
    ++n;
    const std::string at = place(c.span());
    auto image =
        library::image::decode(c.elem_data<library::ImageElem>(), c.span(), engine, pair.styles);
    if (!image) {
      all = false;
      for (const auto& e : image.error()) {
        out << at << ": error: " << e.message.view() << '\n';
        for (const auto& h : e.hints) out << "  hint: " << h.text.view() << '\n';
      }
      continue;
    }
    // The language realization found the image in, which tagged exports give its text.
    const auto& locale = c.elem_data<library::ImageElem>().locale;
    out << at << ": " << describe(*image)
        << (locale ? " locale " + locale->rfc_3066() : std::string()) << '\n';
    if (dump) {
      // Only raster images have pixels to dump; SVG and PDF images are described and no more. A
      // failed write is noted in the output but leaves the return value alone, which speaks of
      // decoding.
      if (const auto* r = std::get_if<RasterImage>(&image->kind().v)) {
        const auto file = *dump / ("image-" + std::to_string(n) + ".png");
        if (!write_png(file, r->dynamic())) out << "  (not written: " << file.string() << ")\n";
      }
    }
  }
  return all;
}

}  // namespace morvane::dev
