// The document's answers and refusals, without outside readers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jpeg.hpp"
#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::bytes_of;
using pdfw_test::rect;
using pdfw_test::solid;

// PDF has no notation for an infinite number or for NaN. The tests feed both in as page sizes,
// coordinates, transforms and image sizes to see that neither gets into a file.
constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN compares false with every number, so a check of the form "w <= 0" lets it through. It needs
// cases of its own beside the zero and negative ones.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Keeps one character per byte, zero bytes included, so a position in the string is also an offset
// in the file. The cross-reference test relies on that.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Each side is raised to 3 on its own: 2.5 by 100 becomes 3 by 100. Zero, negative, infinite and
// NaN sides are refused, not raised.
TEST(PdfDocument, PageSizesAreRaisedOrRefused) {
  struct Case {
    float w, h;
    bool accepted;
    // Null for refused sizes. The loop moves on before searching for it in those cases.
    const char* media_box;
  };
  const Case cases[] = {
      {595, 842, true, "/MediaBox [0 0 595 842]"},
      {1, 1, true, "/MediaBox [0 0 3 3]"},
      {2.5f, 100, true, "/MediaBox [0 0 3 100]"},
      {kInf, 100, false, nullptr},
      {100, kNaN, false, nullptr},
      {0, 100, false, nullptr},
      {-5, 100, false, nullptr},
  };
  for (const auto& c : cases) {
    Document doc;
    auto started = doc.start_page({c.w, c.h});
    // Stops at a wrong answer, because the next lines read either the error or the finished page.
    ASSERT_EQ(started.has_value(), c.accepted) << c.w << 'x' << c.h;
    if (!c.accepted) {
      EXPECT_EQ(started.error().kind, ErrorKind::InvalidPageSize);
      EXPECT_EQ(started.error().message, "invalid page size");
      continue;
    }
    // The page is still open here. finish() is expected to cope without a call to end_page().
    auto bytes = std::move(doc).finish();
    ASSERT_TRUE(bytes);
    EXPECT_NE(text_of(*bytes).find(c.media_box), std::string::npos);
  }
}

TEST(PdfDocument, NotFiniteCoordinatesAreWrittenAsZero) {
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  auto& s = doc.surface();
  s.set_fill(solid(0, 0, 0));
  // Finite and non-finite points are mixed within one path, and the curve has a bad control point
  // between good ones, so each coordinate has to be handled by itself.
  Path p;
  p.move_to({kNaN, 10});
  p.line_to({kInf, -kInf});
  p.cubic_to({1, 2}, {kNaN, kNaN}, {3, 4});
  p.close();
  s.draw_path(p);
  // Pushed and popped at once: only the writing of the matrix matters, and the pair leaves the
  // surface balanced.
  s.push_transform({kNaN, 0, 0, 1, kInf, 0});
  s.pop_transform();
  // The link carries bad numbers in two places, the corners of its rectangle and the point it
  // leads to on page 0.
  doc.add_link({{kNaN, 0, 10, kInf}, {}, Link::Target::Xyz, {}, {0, {kNaN, kInf}}, std::nullopt});
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const auto text = text_of(*bytes);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
}

TEST(PdfDocument, ASecondDestinationNameAnswersFalseAndFinishRefuses) {
  Document doc;
  // Destinations may name page 0 before it has been started. The page is added further down, so
  // the duplicate name is the only thing left for finish() to refuse.
  EXPECT_TRUE(doc.add_destination("intro", {0, {0, 0}}));
  // Names are told apart by case, so this one is new.
  EXPECT_TRUE(doc.add_destination("Intro", {0, {0, 0}}));
  // The repeated name is refused even though its point differs. The false answer can be ignored by
  // a caller, but the document remembers it and finish() then fails.
  EXPECT_FALSE(doc.add_destination("intro", {0, {5, 5}}));
  ASSERT_TRUE(doc.start_page({100, 100}));
  auto bytes = std::move(doc).finish();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, ErrorKind::DuplicateDestination);
  EXPECT_EQ(bytes.error().message, "duplicate named destination");
}

// Unlike a repeated destination, a refused attachment does not spoil the document: the caller
// learns of it from the answer, and finish() still succeeds.
TEST(PdfDocument, AttachmentsAnswerForTheirNameAndMime) {
  Document doc;
  auto file = [](const char* name, std::optional<std::string> mime) {
    EmbeddedFile f;
    f.name = name;
    f.mime = std::move(mime);
    f.data = bytes_of("a,b\n1,2\n");
    return f;
  };
  EXPECT_EQ(doc.embed_file(file("data.csv", "text/csv")), EmbedResult::Added);
  EXPECT_EQ(doc.embed_file(file("data.csv", "text/csv")), EmbedResult::DuplicateName);
  // A refusal for the type must not take up the name, or the next call with "other.csv" would be
  // answered as a duplicate. That call also shows that leaving the type out is allowed.
  EXPECT_EQ(doc.embed_file(file("other.csv", "text csv")), EmbedResult::InvalidMime);
  EXPECT_EQ(doc.embed_file(file("other.csv", std::nullopt)), EmbedResult::Added);
  EXPECT_TRUE(std::move(doc).finish());
}

TEST(PdfDocument, MimeTypesFollowTheirSyntax) {
  // Both halves around the slash must be there and free of spaces and parentheses. A semicolon
  // must be followed by a full name=value pair, and a space inside a value needs quotes.
  const std::pair<const char*, bool> cases[] = {
      {"text/plain", true},
      {"application/vnd.ms-cab-compressed", true},
      {"text/plain; charset=utf-8", true},
      {"text/plain;charset=\"utf 8\"", true},
      {"text", false},
      {"/plain", false},
      {"text/", false},
      {"text/pl ain", false},
      {"text/plain;", false},
      {"text/plain; charset", false},
      {"te(x)t/plain", false},
      {"", false},
  };
  for (const auto& [mime, ok] : cases) EXPECT_EQ(mime_valid(mime), ok) << mime;
}

// The version has to suit the PDF/A level and PDF/UA-1 at once. PDF 2.0 suits PDF/A-4f but not
// PDF/UA-1, so asking for the two together is refused.
TEST(PdfDocument, ConformanceBuilderTakesOnlyOverlappingVersions) {
  struct Case {
    PdfVersion version;
    std::optional<PdfALevel> pdfa;
    bool ua1;
    bool ok;
  };
  const Case cases[] = {
      {PdfVersion::Pdf17, std::nullopt, false, true},
      {PdfVersion::Pdf14, PdfALevel::A1b, false, true},
      {PdfVersion::Pdf15, PdfALevel::A1b, false, false},
      {PdfVersion::Pdf17, PdfALevel::A2b, true, true},
      {PdfVersion::Pdf20, PdfALevel::A3u, false, false},
      {PdfVersion::Pdf20, PdfALevel::A4, false, true},
      {PdfVersion::Pdf20, PdfALevel::A4f, true, false},
      {PdfVersion::Pdf20, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    auto built = PdfConformance::build(c.version, c.pdfa, c.ua1);
    EXPECT_EQ(built.has_value(), c.ok)
        << version_name(c.version) << ' ' << (c.pdfa ? pdfa_name(*c.pdfa) : "-");
  }
  EXPECT_EQ(PdfConformance().version(), PdfVersion::Pdf17);
  EXPECT_EQ(pdfa_name(PdfALevel::A4), "PDF/A-4");
}

std::vector<std::uint8_t> jpeg_with_frame(std::uint8_t components, std::uint16_t w, std::uint16_t h,
                                          std::uint8_t bits = 8) {
  // The start marker and a four-byte APP0 segment come first, so a reader has to step over one
  // segment to reach the frame header. There is no image data at all, which is enough where only
  // headers are read.
  std::vector<std::uint8_t> d{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  // A segment's length counts its own two bytes: 2 for the length, 1 for the bits, 2 each for
  // height and width and 1 for the component count make 8, plus 3 per component. Three components
  // give 17.
  const std::uint16_t len = static_cast<std::uint16_t>(8 + 3 * components);
  // Numbers are big-endian, and the height comes before the width, the reverse of this function's
  // parameters.
  d.insert(d.end(),
           {0xFF, 0xC0, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF),
            bits, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h & 0xFF),
            static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF), components});
  // Each component takes three bytes: its number counted from 1, its sampling factors, 1 by 1, and
  // its quantization table.
  for (std::uint8_t c = 0; c < components; ++c)
    d.insert(d.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
  d.insert(d.end(), {0xFF, 0xD9});
  return d;
}

TEST(PdfDocument, JpegFrameHeadersAreReadOrRefusedWithAReason) {
  struct Case {
    std::vector<std::uint8_t> data;
    bool ok;
    const char* reason;
  };
  auto truncated = jpeg_with_frame(3, 10, 10);
  // Ten bytes keep the eight of the start marker and APP0 plus the two of the frame marker, and
  // lose everything the frame header says.
  truncated.resize(10);
  auto bad_length = jpeg_with_frame(3, 10, 10);
  // Raises the high byte of APP0's length, turning 4 into 0xFF04, or 65284, in a file of 29 bytes.
  // The segment then claims to run far past the end.
  bad_length[4] = 0xFF;
  const Case cases[] = {
      {jpeg_with_frame(3, 640, 480), true, ""},
      {jpeg_with_frame(1, 1, 1), true, ""},
      // CMYK files are drawn in their own or the document's CMYK profile.
      {jpeg_with_frame(4, 8, 8), true, ""},
      {jpeg_with_frame(3, 0, 8), false, "the JPEG image has no pixels"},
      {jpeg_with_frame(3, 8, 8, 12), false, "only 8-bit JPEG images are supported"},
      {truncated, false, "the JPEG file ends before its frame header"},
      {bad_length, false, "the JPEG file has a broken segment"},
      {{0x89, 'P', 'N', 'G'}, false, "not a JPEG file"},
      {{}, false, "not a JPEG file"},
  };
  for (const auto& c : cases) {
    auto image = Image::jpeg(std::make_shared<std::vector<std::uint8_t>>(c.data), nullptr, false);
    EXPECT_EQ(image.has_value(), c.ok) << c.reason;
    // The reason is compared only for refused files. In the accepted cases it is an empty
    // placeholder.
    if (!image) {
      EXPECT_EQ(image.error(), c.reason);
    }
  }
  // Width and height differ, so reading them in the wrong order would show.
  auto info = detail::read_jpeg_header(jpeg_with_frame(3, 640, 480));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 640u);
  EXPECT_EQ(info->height, 480u);
}

// The samples must fill width x height x components x bytes exactly: 2 x 2 x 3 x 1 = 12 for 8-bit
// RGB, 2 x 2 x 1 x 2 = 8 for 16-bit gray. The second buffer needs one byte per pixel, here 4, even
// beside 16-bit samples.
TEST(PdfDocument, RasterSourcesAreChecked) {
  auto pixels = [](std::size_t n) { return std::make_shared<std::vector<std::uint8_t>>(n, 0x80); };
  struct Case {
    RasterSource src;
    bool ok;
  };
  // Some refusals are not about the length. An empty buffer fits a width of 0, and 6 bytes fit
  // four bits per component, yet both sources are turned down.
  const Case cases[] = {
      {{2, 2, ImageColor::Rgb, 8, pixels(12), nullptr, nullptr, false, {}}, true},
      {{2, 2, ImageColor::Gray, 16, pixels(8), pixels(4), nullptr, false, {}}, true},
      {{0, 2, ImageColor::Rgb, 8, pixels(0), nullptr, nullptr, false, {}}, false},
      {{2, 2, ImageColor::Rgb, 8, pixels(11), nullptr, nullptr, false, {}}, false},
      {{2, 2, ImageColor::Rgb, 8, pixels(12), pixels(3), nullptr, false, {}}, false},
      {{2, 2, ImageColor::Rgb, 4, pixels(6), nullptr, nullptr, false, {}}, false},
      {{2, 2, ImageColor::Rgb, 8, nullptr, nullptr, nullptr, false, {}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Image::raster(c.src).has_value(), c.ok)
        << c.src.width << ' ' << int(c.src.bits_per_component);
}

// 16 bits per component came with PDF 1.5: refused before, written after.
TEST(PdfDocument, SixteenBitImagesNeedPdf15) {
  // Two gray pixels of two bytes each make the 4 bytes given.
  RasterSource src{2, 1, ImageColor::Gray, 16,
                   std::make_shared<std::vector<std::uint8_t>>(4, 0xFF)};
  src.identity = {16, 16};
  // Made once and drawn in both documents, so the image returned in the error can be compared with
  // the very one that was drawn.
  const auto image = *Image::raster(src);
  for (auto version : {PdfVersion::Pdf14, PdfVersion::Pdf17}) {
    Settings settings;
    settings.conformance = *PdfConformance::build(version, std::nullopt, false);
    Document doc(settings);
    ASSERT_TRUE(doc.start_page({100, 100}));
    // Set before drawing so the refusal can say where the image was used. draw_image() itself
    // reports nothing here: the error waits for finish().
    doc.surface().set_location(42);
    doc.surface().draw_image(image, {10, 10});
    auto bytes = std::move(doc).finish();
    if (version == PdfVersion::Pdf14) {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error().kind, ErrorKind::Image16Bit);
      EXPECT_EQ(bytes.error().location, 42u);
      EXPECT_TRUE(bytes.error().image == image);
    } else {
      ASSERT_TRUE(bytes);
      EXPECT_NE(text_of(*bytes).find("/BitsPerComponent 16"), std::string::npos);
    }
  }
}

TEST(PdfDocument, UnreadableFontsAnswerNothing) {
  const auto dejavu = pdfw_test::read_file(pdfw_test::kDejaVuSerif);
  if (!dejavu) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Copies the first n bytes into a buffer of its own. n must not exceed the size of the font.
  auto cut = [&](std::size_t n) {
    return std::make_shared<std::vector<std::uint8_t>>(dejavu->begin(), dejavu->begin() + n);
  };
  EXPECT_FALSE(Font::from_data(nullptr, 0));
  EXPECT_FALSE(Font::from_data(bytes_of("not a font at all"), 0));
  // Twelve bytes are just the header of an sfnt file, with none of its table records.
  EXPECT_FALSE(Font::from_data(cut(12), 0));
  // The file holds a single face, so index 1 is out of range.
  EXPECT_FALSE(Font::from_data(dejavu, 1));
  EXPECT_TRUE(Font::from_data(dejavu, 0));
  // Cut in its glyph data, the face still opens; embedding it then refuses or succeeds, never
  // crashes.
  for (std::size_t n : {dejavu->size() / 2, dejavu->size() - 100}) {
    auto font = Font::from_data(cut(n), 0);
    // A cut face that does not open is an accepted outcome as well, and leaves nothing to embed.
    if (!font) continue;
    Document doc;
    ASSERT_TRUE(doc.start_page({100, 100}));
    const Glyph g[] = {{36, 0, 1, 7, 0, 0, 0}};
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_glyphs({10, 50}, g, *font, "A", 12);
    auto bytes = std::move(doc).finish();
    // Success passes and so does a refusal, provided it is blamed on the font and not on something
    // else.
    if (!bytes) {
      EXPECT_EQ(bytes.error().kind, ErrorKind::Font);
    }
  }
}

TEST(PdfDocument, ZeroSizedImagesDrawNothing) {
  RasterSource src{1, 1, ImageColor::Rgb, 8, std::make_shared<std::vector<std::uint8_t>>(3, 0)};
  const auto image = *Image::raster(src);
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  // Each of the five sizes has one bad side and one good one, so a single bad side must be enough
  // to drop the image.
  for (Size s : {Size{0, 10}, Size{10, 0}, Size{-1, 5}, Size{kNaN, 5}, Size{kInf, 5}})
    doc.surface().draw_image(image, s);
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  // The image must not be stored unused either: no image object may appear in the file, although
  // finish() succeeds.
  EXPECT_EQ(text_of(*bytes).find("/Subtype /Image"), std::string::npos);
}

// Its cell lives in the other file: the path is not drawn.
TEST(PdfDocument, ATilingOfAnotherDocumentDrawsNothing) {
  Document other;
  // start_tiling() hands out a surface for the cell, and end_tiling() takes it back by move and
  // gives the finished tiling, which belongs to this document.
  auto cell = other.start_tiling(10, 10);
  const Tiling foreign = other.end_tiling(std::move(cell));
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  doc.surface().set_fill(Fill{Paint::of(Pattern{foreign, {}})});
  doc.surface().draw_path(rect(0, 0, 10, 10));
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  // The foreign tiling is not an error: the file is written, only without a pattern in it.
  EXPECT_EQ(text_of(*bytes).find("/PatternType"), std::string::npos);
}

}  // namespace

namespace {

// A variable face at other coordinates is embedded as that instance, its widths the
// instance's; coordinates the face cannot be instanced at answer nothing.
TEST(PdfDocument, VariationCoordinatesAreEmbeddedAsTheirInstance) {
  const auto data = pdfw_test::read_file("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf");
  if (!data) GTEST_SKIP() << "fonts-inter-variable is not installed";
  const auto regular = Font::from_data(data, 0);
  const auto bold = Font::from_data(data, 0, {{{'w', 'g', 'h', 't'}, 700}});
  ASSERT_TRUE(regular);
  ASSERT_TRUE(bold);
  // The text is shaped from the file at its default coordinates. Glyph ids do not depend on the
  // coordinates, so the same id can be looked up in both instances.
  const auto glyphs =
      pdfw_test::shape("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", "W", 12);
  ASSERT_EQ(glyphs.size(), 1u);
  // The coordinate must reach the metrics too: a W at weight 700 is wider than at the default
  // weight.
  EXPECT_GT(bold->advance(glyphs[0].id), regular->advance(glyphs[0].id));
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  doc.surface().set_fill(solid(0, 0, 0));
  doc.surface().draw_glyphs({10, 50}, glyphs, *bold, "W", 12);
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  // This check runs only where the tool is installed. Its three answers in a row say that the font
  // is embedded, is a subset and has a map to Unicode.
  if (pdfw_test::have("pdffonts")) {
    const auto file = pdfw_test::write_temp("bold.pdf", *bytes);
    EXPECT_NE(pdfw_test::run("pdffonts '" + file.string() + "'").output.find("yes yes yes"),
              std::string::npos);
  }
  // CFF font programs came with PDF 1.6.
  if (const auto cff = pdfw_test::system_font(pdfw_test::kInter)) {
    // The last version before CFF programs are allowed, so the refusal is tested right at the
    // boundary.
    Settings settings;
    settings.conformance = *PdfConformance::build(PdfVersion::Pdf15, std::nullopt, false);
    Document old(settings);
    ASSERT_TRUE(old.start_page({100, 100}));
    old.surface().set_fill(solid(0, 0, 0));
    old.surface().draw_glyphs({10, 50}, pdfw_test::shape(pdfw_test::kInter, "W", 12), *cff, "W",
                              12);
    auto refused = std::move(old).finish();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Font);
    EXPECT_EQ(refused.error().message, "CFF fonts need PDF 1.6 or later");
    // The error returns the font itself, so a caller with several fonts can tell which one was
    // refused.
    EXPECT_TRUE(refused.error().font == *cff);
  }
  // A static CFF face has no axes to pin: the coordinate changes nothing.
  const auto inter = pdfw_test::read_file(pdfw_test::kInter);
  if (inter) {
    const auto same = Font::from_data(inter, 0, {{{'w', 'g', 'h', 't'}, 700}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->postscript_name(), "Inter-Regular");
  }
}

}  // namespace

// A font keeps the programs of its last glyph sets for later documents: each document
// still embeds exactly its own glyphs, compressed or readable, as a fresh font would.
TEST(PdfDocument, AFontUsedAgainEmbedsEachDocumentsOwnGlyphs) {
  const auto data = pdfw_test::read_file(pdfw_test::kDejaVuSerif);
  if (!data) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto kept = Font::from_data(data, 0);
  ASSERT_TRUE(kept);
  // Writes one page showing the text in the given font. Two calls differ only in the font object
  // passed, so whole files can be compared byte for byte.
  const auto write = [&](const Font& font, std::string_view text, bool readable) {
    Settings settings;
    settings.readable = readable;
    // The two settings are always opposite, so a set of glyphs has two forms and a kept program of
    // one must not be used for the other.
    settings.compress = !readable;
    Document doc(settings);
    EXPECT_TRUE(doc.start_page({100, 100}));
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_glyphs({10, 50}, pdfw_test::shape(pdfw_test::kDejaVuSerif, text, 12), font,
                              text, 12);
    auto bytes = std::move(doc).finish();
    EXPECT_TRUE(bytes);
    // Gives an empty file on failure. Two failures would compare equal, but the expectation above
    // has already recorded them.
    return bytes ? *bytes : std::vector<std::uint8_t>{};
  };
  // More glyph sets than a font keeps, then the first again, in both forms.
  const struct {
    std::string_view text;
    bool readable;
  } runs[] = {{"Ab", false}, {"Cd", false}, {"Ab", true}, {"Ef", false}, {"Gh", false},
              {"Ij", false}, {"Ab", false}, {"Ab", true}, {"Cd", false}};
  // "Ab" returns straight after another set and again after three more, then at once in the other
  // form, and "Cd" returns last. That covers sets still kept and sets that may have been dropped.
  for (const auto& r : runs) {
    // Opened anew in every run, so it has nothing kept from earlier documents and serves as the
    // reference.
    const auto fresh = Font::from_data(data, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(write(*kept, r.text, r.readable), write(*fresh, r.text, r.readable))
        << r.text << (r.readable ? " readable" : " compressed");
  }
}

// The cross-reference table: an entry of twenty bytes for every object, each in use
// pointing at that object's first line, and the trailer's offset at the table itself.
TEST(PdfDocument, CrossReferenceEntriesPointAtTheirObjects) {
  struct Case {
    bool readable;
    int pages;
  };
  for (const Case c : {Case{false, 1}, Case{false, 40}, Case{true, 40}}) {
    Settings settings;
    settings.readable = c.readable;
    Document doc(settings);
    for (int i = 0; i < c.pages; ++i) {
      ASSERT_TRUE(doc.start_page({200, 300}));
      doc.surface().set_fill(solid(0, 0, 0));
      // The square grows by one unit per page, so no two pages have the same content.
      doc.surface().draw_path(rect(0, 0, 10.0f + i, 10));
      doc.end_page();
    }
    auto bytes = std::move(doc).finish();
    ASSERT_TRUE(bytes);
    const std::string text = text_of(*bytes);
    // Searched from the end, because readers take the last one in the file.
    const auto start = text.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    // Skips the ten characters of "startxref" and its line break. The number after them is the
    // offset of the table.
    const std::size_t xref = std::stoull(text.substr(start + 10));
    ASSERT_EQ(text.compare(xref, 7, "xref\n0 "), 0) << c.pages;
    // The seven characters just compared end before the object count, which is read next. After
    // that, the position moves to the first entry.
    std::size_t at = xref + 7;
    const std::size_t count = std::stoull(text.substr(at));
    at = text.find('\n', at) + 1;
    // Each page needs at least one object, and entry 0 belongs to none, so the count must exceed
    // the number of pages.
    ASSERT_GT(count, static_cast<std::size_t>(c.pages));
    // Entry 0 is the head of the list of free objects, with the highest generation number.
    EXPECT_EQ(text.substr(at, 20), "0000000000 65535 f\r\n");
    for (std::size_t n = 1; n < count; ++n) {
      // Ten digits of offset, a space, five of generation, a space, the letter and two line-end
      // bytes make 20, so entry n starts at 20 * n. A shorter line end would shift all later
      // entries.
      const std::string entry = text.substr(at + 20 * n, 20);
      ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << n;
      // Read as decimal despite the leading zeros, since that is the default base of stoull.
      const std::size_t offset = std::stoull(entry.substr(0, 10));
      const std::string head = std::to_string(n) + " 0 obj\n";
      EXPECT_EQ(text.compare(offset, head.size(), head), 0) << "object " << n;
    }
    // The trailer must follow the last entry directly, which also shows that the count matches the
    // entries written.
    EXPECT_EQ(text.compare(at + 20 * count, 7, "trailer"), 0);
  }
}

namespace {

// A page pushing `t` around a square, with the operator given or written by the surface.
std::string pushed_page(const Transform& t, const std::optional<std::string>& op,
                        PdfVersion version = PdfVersion::Pdf17) {
  Settings settings;
  // The operators stay readable in the returned file, so callers can search for them.
  settings.compress = false;
  settings.conformance = *PdfConformance::build(version, std::nullopt, false);
  Document doc(settings);
  EXPECT_TRUE(doc.start_page({100, 100}));
  auto& s = doc.surface();
  s.set_fill(solid(0, 0, 0));
  // With an operator given, the surface gets the transform and its text together. The two need not
  // agree, and one test passes a pair that does not.
  if (op) {
    s.push_transform(t, *op);
  } else {
    s.push_transform(t);
  }
  s.draw_path(rect(0, 0, 10, 10));
  s.pop_transform();
  doc.end_page();
  auto bytes = std::move(doc).finish();
  // A refusal is returned as text, so callers can compare two refusals the same way as two files.
  if (!bytes) return "refused: " + bytes.error().message;
  return text_of(*bytes);
}

// The codes of a page's text strings, read back: literal strings with their escapes, hex
// strings, the adjustments between them skipped.
std::vector<std::uint16_t> shown_codes(std::string_view content) {
  // Expects only the inside of a text object: a dictionary's "<<" would be taken for the start of
  // a hex string, and its contents would fail to parse as digits.
  std::vector<std::uint16_t> out;
  std::string bytes;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '(') {
      // Runs up to the first parenthesis that is not escaped. Nested pairs are not counted, so
      // parentheses within a string must be escaped.
      for (++i; i < content.size() && content[i] != ')'; ++i) {
        char c = content[i];
        // The condition moves on to the character after the backslash before either branch reads
        // it. "\r" becomes a carriage return, and anything else stands for itself, as in "\(" or
        // "\\".
        if (c == '\\' && i + 1 < content.size()) c = content[++i] == 'r' ? '\r' : content[i];
        bytes += c;
      }
    } else if (content[i] == '<') {
      // Takes two digits per byte, so 0D28 gives the bytes 0D and 28.
      for (++i; i + 1 < content.size() && content[i] != '>'; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(content.substr(i, 2)), nullptr, 16));
    }
  }
  // Paired only after all strings are joined, so it does not matter where a run was split. The
  // high byte comes first: 0D and 28 make 0x0D28.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 1])));
  return out;
}

TEST(PdfText, LongRunsKeepEveryCode) {
  // Runs longer than a string is gathered in, of codes that need escaping in a literal
  // string, read back as drawn in both encodings.
  const auto font = pdfw_test::system_font(pdfw_test::kDejaVuSerif);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  std::vector<std::uint16_t> ids;
  // 300 rounds of up to seven ids give as many as 2100 codes, or 4200 bytes. As bytes, 13, 40, 41
  // and 92 are a carriage return, the two parentheses and the backslash, and the last two ids hold
  // such a byte in each half. Ids the font does not have are left out.
  for (int k = 0; k < 300; ++k)
    for (std::uint16_t id : {13, 40, 41, 92, 68, 0x0D28, 0x0D5C})
      if (id < font->glyph_count()) ids.push_back(id);
  for (const bool readable : {false, true}) {
    SCOPED_TRACE(readable);
    std::vector<Glyph> run;
    // Advancing by the glyphs' own widths: one string, no adjustments between.
    for (const auto id : ids)
      run.push_back({id, 0, 1, font->advance(id) * 10.0f / font->units_per_em(), 0, 0, 0});
    Settings settings;
    settings.readable = readable;
    settings.compress = false;
    Document doc(settings);
    ASSERT_TRUE(doc.start_page({600, 100}));
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_glyphs({10, 50}, run, *font, "x", 10);
    const auto bytes = std::move(doc).finish();
    ASSERT_TRUE(bytes);
    const std::string file(bytes->begin(), bytes->end());
    // Cuts out the first text object, which is all shown_codes() can read.
    const auto begin = file.find("BT\n"), end = file.find("ET\n", begin);
    ASSERT_NE(begin, std::string::npos);
    // The codes must be the glyph ids as drawn, in the same order. Embedding only part of the font
    // must not renumber them.
    EXPECT_EQ(shown_codes(std::string_view(file).substr(begin, end - begin)), ids);
  }
}

}  // namespace

TEST(PdfDocument, TransformOperatorsMadeAheadDrawAsPushed) {
  // The identity, a plain shift, a rotation by 45 degrees with one tiny and one large offset,
  // values that are not finite, and values near the largest float: the places where two ways of
  // formatting numbers would most easily part.
  const Transform cases[] = {
      {},
      Transform::translate(12.5f, -3.25f),
      {0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, 1e-7f, 123456.79f},
      {kNaN, 0, kInf, 1, -kInf, 2},
      {3e38f, -3e38f, 1, 1, 0, 0},
  };
  for (const auto& t : cases) {
    // Starts empty because the operator is appended to whatever the string holds.
    std::string op;
    append_transform_operator(op, t);
    EXPECT_EQ(pushed_page(t, op), pushed_page(t, std::nullopt)) << op;
  }
}

TEST(PdfDocument, CountedNumbersIgnoreAnOperatorMadeAhead) {
  // PDF 1.4 counts every number against its readers' limits as it is written: a pushed
  // operator is written again, here one past the limits refused as drawing it would be.
  const Transform t = Transform::translate(40000, 0);
  // Deliberately not the operator of t, so the output shows which of the two was used.
  const std::string wrong = "q 1 0 0 1 0 0 cm\n";
  const std::string drawn = pushed_page(t, std::nullopt, PdfVersion::Pdf14);
  // Compares whole results: the outcome must be what drawing t without a ready operator gives,
  // whether that is a file or a refusal.
  EXPECT_EQ(pushed_page(t, wrong, PdfVersion::Pdf14), drawn);
  // PDF 1.7 takes the text as given, so the shift by 40000 must not turn up.
  EXPECT_EQ(pushed_page(t, wrong, PdfVersion::Pdf17).find("q 1 0 0 1 40000 0 cm"),
            std::string::npos);
}

TEST(PdfDocument, EveryStreamListsTheFontsItsRunsShow) {
  const auto serif = pdfw_test::system_font(pdfw_test::kDejaVuSerif);
  const auto sans = pdfw_test::system_font(pdfw_test::kInter);
  if (!serif || !sans) GTEST_SKIP() << "fixture fonts not installed";
  Settings settings;
  settings.compress = false;
  Document doc(settings);
  ASSERT_TRUE(doc.start_page({100, 100}));
  // The mask is built as a group before anything is drawn on the page. White in its left half and
  // nothing in the right lets a luminosity mask show only the left.
  auto mask = doc.start_group({{0, 0, 100, 100}, false, false});
  mask.set_fill(solid(255, 255, 255));
  mask.draw_path(rect(0, 0, 50, 100));
  const Group m = doc.end_group(std::move(mask));
  auto& s = doc.surface();
  s.set_fill(solid(0, 0, 0));
  // All runs go through the same surface, so a font is still the current one when the next run
  // begins, even across a mask.
  const auto run = [&](const Font& font, const char* path) {
    s.draw_glyphs({10, 20}, pdfw_test::shape(path, "Ab", 12), font, "Ab", 12);
  };
  // Runs going on in one font, around a masked part whose group has resources of its own.
  run(*serif, pdfw_test::kDejaVuSerif);
  // From here to pop_mask() the runs go into a group with its own list of resources. The font was
  // already in use on the page, yet the group has to list it again.
  s.push_mask(m, MaskKind::Luminosity);
  run(*serif, pdfw_test::kDejaVuSerif);
  run(*serif, pdfw_test::kDejaVuSerif);
  s.pop_mask();
  run(*sans, pdfw_test::kInter);
  // Goes back to the first font after the other one, so the page must list both.
  run(*serif, pdfw_test::kDejaVuSerif);
  doc.end_page();
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const std::string pdf = text_of(*bytes);
  // The masked runs' group, then the page: each lists what it shows.
  const auto form = pdf.find("/Resources <</Font <</F0 ");
  ASSERT_NE(form, std::string::npos);
  // Looks backwards for the form these resources belong to. With no "endobj" in between, both are
  // in the same object.
  const auto form_start = pdf.rfind("/Subtype /Form", form);
  ASSERT_NE(form_start, std::string::npos);
  EXPECT_EQ(pdf.substr(form_start, form - form_start).find("endobj"), std::string::npos);
  // The slash directly after "Page" keeps the search from stopping at the "/Pages" node.
  const auto page = pdf.find("/Type /Page/");
  ASSERT_NE(page, std::string::npos);
  const auto fonts = pdf.find("/Font <<", page);
  ASSERT_NE(fonts, std::string::npos);
  // The font list holds only names and references, so the first ">>" closes it. The serif is
  // expected as F0 and the sans as F2.
  const std::string listed = pdf.substr(fonts, pdf.find(">>", fonts) - fonts);
  EXPECT_NE(listed.find("/F0 "), std::string::npos) << listed;
  EXPECT_NE(listed.find("/F2 "), std::string::npos) << listed;
}
