/*
 * Draws a demonstration document through the PDF writer: a page of vector shapes, a page of
 * images, and one text page for each font on the command line. The command parses its options,
 * then fills a single Document page by page, drawing on the surface it gets between start_page and
 * end_page. The helpers prepare what that surface takes: shape turns text into glyphs, load_image
 * turns file bytes into an image, rect and circle build paths. Destinations, links and outline
 * entries name pages by zero-based index, so the order in which pages are started must agree with
 * those numbers. The output file is opened only once finish has succeeded, so an earlier error
 * leaves an existing file as it was.
 */
#include "pdfw_sample_command.hpp"

#include <hb.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::dev {

namespace pdfw = morvane::pdfw;

namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A4 in whole points. The coordinates below are written for this size.
constexpr float kWidth = 595, kHeight = 842;
constexpr const char* kPangram = "The quick brown fox jumps over the lazy dog.";
constexpr const char* kLigature = "\xEF\xAC\x81";  // U+FB01 LATIN SMALL LIGATURE FI
// Holds ffi, fi and fj, sequences for which many fonts have ligatures.
constexpr const char* kShaped = "office financial fjord";
// Pairs such as AV, Wa, To and Ty are commonly kerned.
constexpr const char* kKerning = "AVATAR Wave To Ty";

// Null means the file could not be opened. An empty file gives a non-null, empty vector, and
// callers test only for null.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto data = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                          std::istreambuf_iterator<char>());
  return data;
}

// Shapes a line with HarfBuzz (ligatures and kerning on) into positioned glyphs in points.
struct Shaped {
  std::vector<pdfw::Glyph> glyphs;
  float width = 0;
};

// Expects a font still at HarfBuzz's default scale, the face's units per em, so positions come
// back in font units. Multiplying by size / upem gives points: with upem 1000 and size 18, an
// advance of 500 becomes 9.
Shaped shape(hb_font_t* font, unsigned upem, std::string_view text, float size) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  // Sets direction, script and language from the text, so it must come after the text is added and
  // before hb_shape, which needs a direction.
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  Shaped out;
  const float scale = size / static_cast<float>(upem);
  for (unsigned i = 0; i < n; ++i) {
    // A cluster runs to the next cluster's start.
    std::uint32_t end = static_cast<std::uint32_t>(text.size());
    // Glyphs of the same cluster are skipped, so they all get the same range, and the last cluster
    // keeps the end of the text. If "office" shapes to o, ffi, c, e, the clusters are 0, 1, 4, 5
    // and the ligature covers 1 to 4. This relies on cluster values rising, as they do in
    // left-to-right text.
    for (unsigned k = i + 1; k < n; ++k) {
      if (info[k].cluster != info[i].cluster) {
        end = info[k].cluster;
        break;
      }
    }
    pdfw::Glyph g;
    // After shaping, codepoint holds a glyph index, no longer a Unicode value.
    g.id = static_cast<std::uint16_t>(info[i].codepoint);
    // Clusters are byte offsets into the UTF-8 text, not character counts: the single character of
    // kLigature spans 0 to 3.
    g.text_start = static_cast<std::uint16_t>(info[i].cluster);
    g.text_end = static_cast<std::uint16_t>(end);
    g.x_advance = static_cast<float>(pos[i].x_advance) * scale;
    g.x_offset = static_cast<float>(pos[i].x_offset) * scale;
    g.y_offset = static_cast<float>(pos[i].y_offset) * scale;
    out.width += g.x_advance;
    out.glyphs.push_back(g);
  }
  // info and pos point into the buffer, so it can go only after the loop.
  hb_buffer_destroy(buf);
  return out;
}

// On failure returns nullopt and puts the reason in why. A JPEG, known by its first two bytes, is
// passed on still encoded; anything else must decode as a PNG and is split into colour and alpha
// planes.
std::optional<pdfw::Image> load_image(const Bytes& data, std::string& why) {
  if (data->size() >= 2 && (*data)[0] == 0xFF && (*data)[1] == 0xD8) {
    auto image = pdfw::Image::jpeg(data, nullptr, true);
    if (!image) why = image.error();
    return image ? std::optional(*image) : std::nullopt;
  }
  png_image png{};
  // libpng's simplified API wants a zeroed struct with the version filled in before the read
  // begins.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data->data(), data->size())) {
    why = "not a PNG or JPEG file";
    return std::nullopt;
  }
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool gray = (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  // Setting the format here asks libpng to convert to 8-bit samples, which also expands palettes.
  // PNG_IMAGE_SIZE depends on it, so the buffer must be sized afterwards.
  png.format =
      gray ? (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY) : (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means tightly packed rows, which lets the loop below walk the pixels without
  // skipping padding. No background is needed because an alpha channel is kept.
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    why = png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  const std::size_t channels = gray ? 1 : 3;
  pdfw::RasterSource src;
  src.width = png.width;
  src.height = png.height;
  src.color_space = gray ? pdfw::ImageColor::Gray : pdfw::ImageColor::Rgb;
  auto color = std::make_shared<std::vector<std::uint8_t>>();
  auto mask = std::make_shared<std::vector<std::uint8_t>>();
  // For RGBA, channels is 3 and stride 4: bytes p to p+2 go to color and p+3 to mask. For plain
  // gray both are 1.
  const std::size_t stride = channels + (alpha ? 1 : 0);
  for (std::size_t p = 0; p < pixels.size(); p += stride) {
    color->insert(color->end(), pixels.begin() + static_cast<std::ptrdiff_t>(p),
                  pixels.begin() + static_cast<std::ptrdiff_t>(p + channels));
    if (alpha) mask->push_back(pixels[p + channels]);
  }
  src.color = color;
  if (alpha) src.alpha = mask;
  // The identity comes from the encoded file's bytes, not its path, so two copies of one file get
  // the same one.
  morvane::utils::StableHasher h;
  h.write(data->data(), data->size());
  src.identity = h.finish128();
  auto image = pdfw::Image::raster(std::move(src));
  if (!image) why = image.error();
  return image ? std::optional(*image) : std::nullopt;
}

// A 64×64 RGBA raster: a hue ramp fading out to the right.
pdfw::Image sample_raster() {
  pdfw::RasterSource src;
  src.width = src.height = 64;
  auto color = std::make_shared<std::vector<std::uint8_t>>();
  auto alpha = std::make_shared<std::vector<std::uint8_t>>();
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      // With x and y at most 63, x * 4 and y * 4 end at 252 and fit a byte. Alpha runs from 255
      // down to 129, so the right edge is still about half opaque.
      color->insert(color->end(),
                    {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 160});
      alpha->push_back(static_cast<std::uint8_t>(255 - x * 2));
    }
  }
  src.color = color;
  src.alpha = alpha;
  // A constant will do because the pixels are the same on every run; change it if the ramp
  // changes.
  src.identity = {0x5a3b1e, 0x64};
  return *pdfw::Image::raster(std::move(src));
}

// Takes a corner and a size, while Path::rect takes two corners: 50, 50, 100, 50 becomes 50, 50,
// 150, 100.
pdfw::Path rect(float x, float y, float w, float h) {
  pdfw::Path p;
  p.rect({x, y, x + w, y + h});
  return p;
}

// Four cubic curves, one per quarter, each starting where the last ended. k is the length of a
// control handle as a fraction of the radius, about 27.6 for a radius of 50, and the handles lie
// along the tangents so that the quarters join smoothly.
pdfw::Path circle(float cx, float cy, float r) {
  constexpr float k = 0.5523f;
  pdfw::Path p;
  p.move_to({cx + r, cy});
  p.cubic_to({cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r});
  p.cubic_to({cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy});
  p.cubic_to({cx - r, cy - k * r}, {cx - k * r, cy - r}, {cx, cy - r});
  p.cubic_to({cx + k * r, cy - r}, {cx + r, cy - k * r}, {cx + r, cy});
  p.close();
  return p;
}

pdfw::Fill solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, float opacity = 1) {
  return {pdfw::Paint::solid(pdfw::Color::rgb(r, g, b)), opacity, pdfw::FillRule::NonZero};
}

// Draws on the page that is open, so start_page must have succeeded first. Fill and stroke stay
// set on the surface until replaced, which is why they are cleared between groups.
void draw_shapes(pdfw::Document& doc) {
  auto& s = doc.surface();
  // A red rectangle, a 50% blue one over white, and a green circle clipped to a square.
  s.set_fill(solid(255, 0, 0));
  s.draw_path(rect(50, 50, 100, 50));
  s.set_fill(solid(0, 0, 255, 0.5f));
  s.draw_path(rect(200, 50, 100, 50));
  // The clip's far corner is (410, 110), the centre of the circle, so only the quarter towards
  // smaller x and y shows.
  s.push_clip(rect(350, 50, 60, 60), pdfw::FillRule::NonZero);
  s.set_fill(solid(0, 160, 0));
  s.draw_path(circle(410, 110, 50));
  s.pop_clip();
  // Strokes: dashed, round caps, a thick bevelled zigzag.
  s.set_fill(std::nullopt);
  pdfw::Stroke dashed{pdfw::Paint::solid(pdfw::Color::gray(0)),
                      2,
                      4,
                      pdfw::LineCap::Butt,
                      pdfw::LineJoin::Miter,
                      1,
                      pdfw::Dash{{6, 3}, 1}};
  s.set_stroke(dashed);
  pdfw::Path line;
  line.move_to({50, 140});
  line.line_to({545, 140});
  s.draw_path(line);
  // Dashes of 0.1 with round caps come out as dots.
  pdfw::Stroke round{pdfw::Paint::solid(pdfw::Color::rgb(200, 100, 0)),
                     8,
                     4,
                     pdfw::LineCap::Round,
                     pdfw::LineJoin::Bevel,
                     0.8f,
                     pdfw::Dash{{0.1f, 14}, 0}};
  s.set_stroke(round);
  pdfw::Path zig;
  zig.move_to({50, 170});
  // Ten steps of 49.5 lead from x = 50 to 545, where the dashed line also ends. Odd steps go to y
  // = 190, even ones back to 170.
  for (int i = 1; i <= 10; ++i)
    zig.line_to({50.0f + 49.5f * static_cast<float>(i), i % 2 ? 190.0f : 170.0f});
  s.draw_path(zig);
  s.set_stroke(std::nullopt);

  // Gradients: linear red to blue, radial with a fading stop, a sweep.
  pdfw::Gradient linear;
  linear.stops = {{pdfw::Color::rgb(255, 0, 0), 0, 1}, {pdfw::Color::rgb(0, 0, 255), 1, 1}};
  linear.transform = {150, 0, 0, 80, 50, 230};  // the unit square onto the box
  s.set_fill(pdfw::Fill{pdfw::Paint::of(linear), 1, pdfw::FillRule::NonZero});
  s.draw_path(rect(50, 230, 150, 80));
  pdfw::Gradient radial;
  radial.kind = pdfw::Gradient::Kind::Radial;
  // The circle fills the unit square, and the transform below stretches it to an ellipse that
  // touches the edges of the 150 by 80 box, centred at (295, 270).
  radial.focal = radial.end = {0.5f, 0.5f};
  radial.radius = 0.5f;
  radial.stops = {{pdfw::Color::rgb(255, 220, 0), 0, 1}, {pdfw::Color::rgb(0, 120, 0), 1, 0.2f}};
  radial.transform = {150, 0, 0, 80, 220, 230};
  s.set_fill(pdfw::Fill{pdfw::Paint::of(radial), 1, pdfw::FillRule::NonZero});
  s.draw_path(rect(220, 230, 150, 80));
  pdfw::Gradient sweep;
  sweep.kind = pdfw::Gradient::Kind::Sweep;
  // This is the centre of the circle filled below, given in page coordinates. The first and last
  // stops are both red, so no seam shows where the sweep closes.
  sweep.start = {460, 270};
  sweep.stops = {{pdfw::Color::rgb(255, 0, 0), 0, 1},
                 {pdfw::Color::rgb(0, 255, 0), 0.33f, 1},
                 {pdfw::Color::rgb(0, 0, 255), 0.66f, 1},
                 {pdfw::Color::rgb(255, 0, 0), 1, 1}};
  s.set_fill(pdfw::Fill{pdfw::Paint::of(sweep), 1, pdfw::FillRule::NonZero});
  s.draw_path(circle(460, 270, 40));

  // A tiling of small checks.
  auto cell = doc.start_tiling(20, 20);
  // Two 10 by 10 squares on the diagonal of a 20 by 20 cell leave the other two unpainted, which
  // repeats as a checkerboard.
  cell.set_fill(solid(30, 30, 120));
  cell.draw_path(rect(0, 0, 10, 10));
  cell.draw_path(rect(10, 10, 10, 10));
  auto tiling = doc.end_tiling(std::move(cell));
  auto& page = doc.surface();
  // The translation puts a cell's origin on the rectangle's corner, so the 200 by 100 area shows
  // 10 by 5 whole cells.
  page.set_fill(
      pdfw::Fill{pdfw::Paint::of(pdfw::Pattern{tiling, pdfw::Transform::translate(50, 340)}), 1,
                 pdfw::FillRule::NonZero});
  page.draw_path(rect(50, 340, 200, 100));
}

}  // namespace

// Returns 2 for a bad command line, 1 when reading, building or writing fails, and 0 on success.
// argv[2] is the output path and options start at argv[3].
int pdfw_sample_command(std::ostream& out, std::ostream& err, int argc, char** argv) {
  const char* usage =
      "usage: morvane-dev pdfw-sample OUT.pdf [--font FILE]... [--image FILE]... [--pdf FILE PAGE] [--attach FILE]\n"
      "                                [--readable] [--version 1.4|1.5|1.6|1.7|2.0]\n";
  if (argc < 3) {
    err << usage;
    return 2;
  }
  const std::string output = argv[2];
  std::vector<std::string> fonts, images;
  std::optional<std::pair<std::string, std::size_t>> pdf;
  std::optional<std::string> attach;
  pdfw::Settings settings;
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Each option checks that its values are there; one without them falls through to the last
    // branch and prints the usage.
    if (a == "--font" && i + 1 < argc) {
      fonts.emplace_back(argv[++i]);
    } else if (a == "--image" && i + 1 < argc) {
      images.emplace_back(argv[++i]);
    } else if (a == "--pdf" && i + 2 < argc) {
      const std::string file = argv[++i];
      char* end = nullptr;
      const unsigned long page = std::strtoul(argv[++i], &end, 10);
      // The number must reach the end of the argument, so "3x" is refused; an empty argument
      // parses as 0 and is refused too. The page is stored from zero: 3 becomes 2.
      if (!end || *end != '\0' || page == 0) {
        err << "morvane-dev: the page number counts from 1\n";
        return 2;
      }
      pdf = std::pair{file, static_cast<std::size_t>(page - 1)};
    } else if (a == "--attach" && i + 1 < argc) {
      attach = argv[++i];
    } else if (a == "--readable") {
      settings.readable = true;
    } else if (a == "--version" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const pdfw::PdfVersion versions[] = {pdfw::PdfVersion::Pdf14, pdfw::PdfVersion::Pdf15,
                                           pdfw::PdfVersion::Pdf16, pdfw::PdfVersion::Pdf17,
                                           pdfw::PdfVersion::Pdf20};
      bool found = false;
      for (auto version : versions) {
        // Drops the first four characters of the version's name and compares the rest with the
        // argument.
        if (pdfw::version_name(version).substr(4) == v) {
          settings.conformance = *pdfw::PdfConformance::build(version, std::nullopt, false);
          found = true;
        }
      }
      if (!found) {
        err << usage;
        return 2;
      }
    } else {
      err << usage;
      return 2;
    }
  }

  // The settings are passed at construction, so all options must be parsed by now.
  pdfw::Document doc(settings);
  // These names are registered before their pages are started; the indexes 0 and 1 are the two
  // fixed pages below.
  doc.add_destination("drawing", {0, {50, 40}});
  doc.add_destination("images", {1, {50, 40}});
  // Page i: drawing.
  auto label = [](pdfw::LabelStyle style, std::uint32_t start) {
    return pdfw::PageLabel{style, std::nullopt, start};
  };
  if (auto started =
          doc.start_page({kWidth, kHeight, std::nullopt, label(pdfw::LabelStyle::LowerRoman, 1)});
      !started) {
    err << "morvane-dev: " << started.error().message << '\n';
    return 1;
  }
  draw_shapes(doc);
  // Each link fills the field that its target kind uses, a URI, a name or a page position, and
  // leaves the others empty.
  doc.add_link({{50, 460, 250, 480},
                {},
                pdfw::Link::Target::Uri,
                "https://example.org/morvane",
                {},
                "the project"});
  // The name must match a destination registered with add_destination.
  doc.add_link({{300, 460, 500, 480}, {}, pdfw::Link::Target::Named, "images", {}, std::nullopt});
  doc.end_page();

  // Page ii: images, each raster drawn twice to show it is stored once.
  (void)doc.start_page({kWidth, kHeight, std::nullopt, label(pdfw::LabelStyle::LowerRoman, 2)});
  {
    auto& s = doc.surface();
    const auto raster = sample_raster();
    for (float x : {50.0f, 200.0f}) {
      // The image is drawn at the origin, so the transform places it. Every push needs its pop, or
      // later drawing on the page would shift too.
      s.push_transform(pdfw::Transform::translate(x, 50));
      s.draw_image(raster, {128, 128});
      s.pop_transform();
    }
    float y = 220;
    for (const auto& path : images) {
      const auto data = read_file(path);
      if (!data) {
        err << "morvane-dev: cannot read " << path << '\n';
        return 1;
      }
      std::string why;
      auto image = load_image(data, why);
      if (!image) {
        err << "morvane-dev: " << path << ": " << why << '\n';
        return 1;
      }
      // Width is fixed at 200 and height follows the aspect ratio: a 400 by 300 image is drawn 150
      // high, and y moves from 220 to 390 for the next one.
      const float w = 200, h = 200.0f * static_cast<float>(image->height()) /
                               static_cast<float>(image->width());
      for (float x : {50.0f, 300.0f}) {
        s.push_transform(pdfw::Transform::translate(x, y));
        s.draw_image(*image, {w, h});
        s.pop_transform();
      }
      y += h + 20;
    }
    if (pdf) {
      const auto data = read_file(pdf->first);
      if (!data) {
        err << "morvane-dev: cannot read " << pdf->first << '\n';
        return 1;
      }
      auto embedded = pdfw::EmbeddedPdf::from_bytes(data);
      if (!embedded) {
        err << "morvane-dev: " << pdf->first << ": " << embedded.error() << '\n';
        return 1;
      }
      // The page is drawn 220 high, so capping y at 600 ends it at 820, inside the 842 of the
      // sheet, even if it then overlaps the images.
      s.push_transform(pdfw::Transform::translate(50, std::min(y, 600.0f)));
      s.draw_pdf_page(*embedded, pdf->second, {180, 220});
      s.pop_transform();
    }
    // The area is given as a quadrilateral and the rectangle stays empty. Its corners are those of
    // the first raster, 50 to 50 + 128 = 178, in page coordinates.
    doc.add_link({{},
                  {{{{50, 50}, {178, 50}, {178, 178}, {50, 178}}}},
                  pdfw::Link::Target::Xyz,
                  {},
                  {0, {50, 40}},
                  "back to the drawing"});
  }
  doc.end_page();

  // Pages 1, 2, ...: a text page per font.
  std::vector<pdfw::OutlineItem> text_items;
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    const auto data = read_file(fonts[f]);
    if (!data) {
      err << "morvane-dev: cannot read " << fonts[f] << '\n';
      return 1;
    }
    auto font = pdfw::Font::from_data(data, 0);
    if (!font) {
      err << "morvane-dev: " << fonts[f] << " cannot be read as a font\n";
      return 1;
    }
    // HarfBuzz reads these bytes in place and gets no destroy callback, so data must outlive the
    // blob; it lives to the end of this iteration.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->data()),
                                     static_cast<unsigned>(data->size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hb = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    (void)doc.start_page({kWidth, kHeight, std::nullopt,
                          label(pdfw::LabelStyle::Decimal, static_cast<std::uint32_t>(f + 1))});
    auto& s = doc.surface();
    s.set_fill(pdfw::Fill{pdfw::Paint::solid(pdfw::Color::gray(0)), 1, pdfw::FillRule::NonZero});
    float y = 80;
    for (const char* line : {kPangram, kLigature, kShaped, kKerning}) {
      const auto shaped = shape(hb, upem, line, 18);
      // The glyphs' text ranges index into the string that was shaped, so the same line and the
      // same size must be passed here.
      s.draw_glyphs({50, y}, shaped.glyphs, *font, line, 18);
      y += 30;
    }
    // A stroked outline run and a translucent one.
    s.set_stroke(pdfw::Stroke{pdfw::Paint::solid(pdfw::Color::rgb(180, 0, 0)), 0.6f});
    // Four lines of 30 have moved y from 80 to 200, so both runs sit at 240. The first still has
    // the black fill from above and gains a red outline.
    const auto big = shape(hb, upem, "Outline", 48);
    s.draw_glyphs({50, y + 40}, big.glyphs, *font, "Outline", 48);
    s.set_stroke(std::nullopt);
    s.set_fill(solid(0, 0, 200, 0.5f));
    s.draw_glyphs({300, y + 40}, big.glyphs, *font, "Outline", 48);
    // Releases this loop's own references; the font holds one on the face, and the face one on the
    // blob.
    hb_font_destroy(hb);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    const std::string dest = "font-" + std::to_string(f + 1);
    // Two fixed pages come first, so font f is at index 2 + f but labelled f + 1: the second font
    // has index 3, label 2 and destination "font-2".
    doc.add_destination(dest, {2 + f, {50, 40}});
    text_items.push_back({std::string(font->postscript_name()), {2 + f, {50, 40}}, {}});
    doc.end_page();
  }

  std::vector<pdfw::OutlineItem> outline;
  // Each entry is a title, a target and its children.
  outline.push_back({"Drawing",
                     {0, {50, 40}},
                     {{"Shapes",
                       {0, {50, 40}},
                       {{"Rectangles", {0, {50, 40}}, {}}, {"Strokes", {0, {50, 130}}, {}}}},
                      {"Gradients", {0, {50, 220}}, {}}}});
  outline.push_back({"Images", {1, {50, 40}}, {}});
  // Page index 2 exists only if a font was given, so without fonts this entry is left out.
  if (!text_items.empty()) outline.push_back({"Text", {2, {50, 40}}, std::move(text_items)});
  doc.set_outline(std::move(outline));

  pdfw::EmbeddedFile file;
  if (attach) {
    file.data = read_file(*attach);
    if (!file.data) {
      err << "morvane-dev: cannot read " << *attach << '\n';
      return 1;
    }
    const auto slash = attach->find_last_of('/');
    // Keeps only the last part of the path: "dir/a.txt" is attached as "a.txt". The MIME type is
    // set only for the built-in notes.
    file.name = slash == std::string::npos ? *attach : attach->substr(slash + 1);
  } else {
    const std::string notes = "Notes attached to the sample.\n";
    file.data = std::make_shared<std::vector<std::uint8_t>>(notes.begin(), notes.end());
    file.name = "notes.txt";
    file.mime = "text/plain";
  }
  file.description = "An attached file";
  file.relationship = pdfw::AssociationKind::Supplement;
  file.modification_date = pdfw::Date{2026, 12, 18, 8, 30, 0, 1, 0};
  (void)doc.embed_file(std::move(file));

  pdfw::Metadata meta;
  meta.title = "Morvane PDF writer sample";
  meta.authors = {"Ada Example", "Brook Sample"};
  meta.description = "What the PDF writer draws";
  meta.keywords = {"pdf", "sample"};
  meta.language = "en";
  meta.creator = "morvane-dev pdfw-sample";
  meta.document_id = "pdfw-sample";
  // The dates and the document id are constants, so they do not differ from run to run.
  meta.creation_date = pdfw::Date{2026, 12, 18, 8, 30, 0, 1, 0};
  doc.set_metadata(std::move(meta));

  // finish consumes the document, so pages, outline, attachment and metadata must all be in place
  // before it.
  auto bytes = std::move(doc).finish();
  if (!bytes) {
    err << "morvane-dev: the writer refused: " << bytes.error().message << '\n';
    return 1;
  }
  std::ofstream o(output, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes->data()),
          static_cast<std::streamsize>(bytes->size()));
  // A stream that could not be opened is still in a failed state here, so this test covers that
  // case as well.
  if (!o) {
    err << "morvane-dev: cannot write " << output << '\n';
    return 1;
  }
  out << output << ": " << bytes->size() << " bytes, " << 2 + fonts.size() << " pages\n";
  return 0;
}

}  // namespace morvane::dev
