// What outside readers make of the writer's files: qpdf, poppler, mupdf, ghostscript and
// fontTools, each asked about one sample document written once per test program.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "state.hpp"
#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using namespace pdfw_test;
namespace fs = std::filesystem;

// The source directory is a macro set by the build, so the tests find their data whatever
// directory they run in.
const fs::path kData = fs::path(QUARNEL_SOURCE_DIR) / "engine/pdfwriter/tests/data";

// The runs whose text and boxes are checked: DejaVu Serif (TrueType) shapes "office"
// with its fi ligature; Inter (CFF) has no ligature there but draws the literal U+FB01.
constexpr const char* kSerifLine = "office \xEF\xAC\x81nd AVATAR";
// Five words, the last being the single character U+FB01. The word box test counts on five.
constexpr const char* kInterLine = "The quick brown fox \xEF\xAC\x81";
constexpr float kTextSize = 12;
constexpr Point kSerifOrigin{20, 300};
constexpr Point kInterOrigin{20, 330};

// What the document was made from, kept so that the tests can compare a reader's answer with the
// input. `fonts` is false when either font is missing, and the text tests then skip.
struct Sample {
  fs::path compressed, readable, attachment;
  std::vector<std::uint8_t> attachment_bytes;
  std::vector<Glyph> serif, inter;
  bool fonts = false;
};

// 48 colour bytes are 4 by 4 pixels of three components, and 16 alpha bytes one for each pixel.
// The alpha is what brings a soft mask into the file.
Image raster_rgba() {
  RasterSource src{4,
                   4,
                   ImageColor::Rgb,
                   8,
                   std::make_shared<std::vector<std::uint8_t>>(48, 0x40),
                   std::make_shared<std::vector<std::uint8_t>>(16, 0x80)};
  src.identity = {1, 2};
  return *Image::raster(src);
}

Image raster_gray_icc() {
  const auto& profile = detail::gray_profile();
  RasterSource src{4, 4, ImageColor::Gray, 8,
                   std::make_shared<std::vector<std::uint8_t>>(16, 0x20)};
  src.icc = std::make_shared<std::vector<std::uint8_t>>(profile.begin(), profile.end());
  src.identity = {3, 4};
  return *Image::raster(src);
}

// Draws the one document that all the fixture's tests ask about; coordinates, colours and strings
// here are repeated in their expectations. It returns void because the fatal assertions need that.
void write_sample(Document& doc, Sample& s) {
  // Destinations are registered before the pages they point to exist. Pages count from zero, so
  // "second" lies on the page started further down.
  ASSERT_TRUE(doc.add_destination("first", {0, {10, 10}}));
  ASSERT_TRUE(doc.add_destination("second", {1, {10, 20}}));
  ASSERT_TRUE(doc.start_page(
      {400, 500, Rect{5, 5, 395, 495}, PageLabel{LabelStyle::Decimal, std::nullopt, 2}}));
  auto& p = doc.surface();
  p.set_fill(solid(255, 0, 0));
  p.draw_path(rect(10, 10, 50, 50));
  p.set_fill(solid(0, 0, 255, 0.5f));
  p.draw_path(rect(100, 10, 50, 50));
  Gradient g;
  g.stops = {{Color::rgb(255, 0, 0), 0, 1}, {Color::rgb(0, 0, 255), 1, 1}};
  // The matrix carries 0 to 1 onto x from 10 to 210, exactly the width of the rectangle, so the
  // end colours fall on its edges.
  g.transform = {200, 0, 0, 50, 10, 100};
  p.set_fill(Fill{Paint::of(g)});
  p.draw_path(rect(10, 100, 200, 50));
  // The clip spans 300 to 350 across and 10 to 60 down. Of the rectangle drawn under it, only 320
  // to 350 by 30 to 60 shows, and the pixel test looks on both sides of that corner.
  p.push_clip(rect(300, 10, 50, 50), FillRule::NonZero);
  p.set_fill(solid(0, 255, 0));
  p.draw_path(rect(320, 30, 80, 70));
  p.pop_clip();
  Gradient fading = g;
  // The second stop fades to nothing, so the page shows through at the right end.
  fading.stops[1].opacity = 0.0f;
  fading.transform = {100, 0, 0, 30, 220, 100};
  p.set_fill(Fill{Paint::of(fading)});
  p.draw_path(rect(220, 100, 100, 30));
  // With no fill set, the path below is stroked alone; the stroke is taken off again before the
  // images and text.
  p.set_fill(std::nullopt);
  p.set_stroke(Stroke{Paint::solid(Color::gray(0)), 2, 4, LineCap::Butt, LineJoin::Miter, 1,
                      Dash{{4, 2}, 0}});
  Path line;
  line.move_to({10, 170});
  line.line_to({390, 170});
  p.draw_path(line);
  p.set_stroke(std::nullopt);
  // Images: one raster drawn twice, a gray raster with its profile, two JPEG files.
  const auto rgba = raster_rgba();
  // The same raster at two places: the image listing must show it twice under one object number.
  for (float x : {10.0f, 60.0f}) {
    p.push_transform(Transform::translate(x, 200));
    p.draw_image(rgba, {40, 40});
    p.pop_transform();
  }
  p.push_transform(Transform::translate(110, 200));
  p.draw_image(raster_gray_icc(), {40, 40});
  p.pop_transform();
  const auto srgb = std::make_shared<std::vector<std::uint8_t>>(detail::srgb_profile().begin(),
                                                                detail::srgb_profile().end());
  auto jpeg = Image::jpeg(read_file(kData / "gradient.jpg"), srgb, false);
  ASSERT_TRUE(jpeg) << jpeg.error();
  p.push_transform(Transform::translate(160, 200));
  p.draw_image(*jpeg, {48, 32});
  p.pop_transform();
  auto gray_jpeg = Image::jpeg(read_file(kData / "gray.jpg"), nullptr, true);
  ASSERT_TRUE(gray_jpeg);
  p.push_transform(Transform::translate(220, 200));
  p.draw_image(*gray_jpeg, {32, 32});
  p.pop_transform();

  const auto serif = system_font(kDejaVuSerif);
  const auto inter = system_font(kInter);
  // Text is drawn only when both fonts are there, so one flag can stand for both lines in the
  // tests.
  s.fonts = serif && inter;
  if (s.fonts) {
    p.set_fill(solid(0, 0, 0));
    // The shaped glyphs are kept because later tests need their ids, advances and text ranges.
    s.serif = shape(kDejaVuSerif, kSerifLine, kTextSize);
    p.draw_glyphs(kSerifOrigin, s.serif, *serif, kSerifLine, kTextSize);
    s.inter = shape(kInter, kInterLine, kTextSize);
    p.draw_glyphs(kInterOrigin, s.inter, *inter, kInterLine, kTextSize);
  }
  doc.add_link(
      {{10, 10, 60, 60}, {}, Link::Target::Uri, "https://example.org/a", {}, "the red square"});
  // This link is given as a quadrilateral with an empty rectangle, and aims at a destination by
  // name. It has no description, unlike the first.
  doc.add_link({{},
                {{{{100, 10}, {150, 10}, {150, 60}, {100, 60}}}},
                Link::Target::Named,
                "second",
                {},
                std::nullopt});
  doc.end_page();

  ASSERT_TRUE(
      doc.start_page({300, 300, std::nullopt, PageLabel{LabelStyle::Decimal, std::nullopt, 4}}));
  doc.add_link({{10, 10, 50, 50}, {}, Link::Target::Xyz, {}, {0, {10, 10}}, std::nullopt});
  // The parentheses in the address must survive, although they are the delimiters of a PDF string.
  doc.add_link(
      {{60, 10, 90, 50}, {}, Link::Target::Uri, "https://example.org/b?x=(1)", {}, std::nullopt});
  doc.end_page();

  // Three levels deep with a second top item, which gives the outline test both nesting and a
  // sibling.
  doc.set_outline({{"Top", {0, {0, 0}}, {{"Middle", {0, {10, 100}}, {{"Leaf", {1, {0, 0}}, {}}}}}},
                   {"Second", {1, {0, 0}}, {}}});
  // This function runs twice on the same sample. Without clearing, the list would hold 10,000
  // bytes after the second run and no longer match the compressed file's attachment.
  s.attachment_bytes.clear();
  // A fixed spread of values from 0 to 250 (0, 138, 25, ...), including bytes that are not text.
  // It repeats after 251, so it also compresses.
  for (int i = 0; i < 5000; ++i)
    s.attachment_bytes.push_back(static_cast<std::uint8_t>((i * 7919) % 251));
  EmbeddedFile f;
  f.name = "data.bin";
  f.mime = "application/octet-stream";
  f.description = "Bytes to round-trip";
  f.relationship = AssociationKind::Data;
  f.data = std::make_shared<std::vector<std::uint8_t>>(s.attachment_bytes);
  f.modification_date = Date{2026, 12, 18, 8, 30, 0, 1, 0};
  ASSERT_EQ(doc.embed_file(f), EmbedResult::Added);
  Metadata m;
  m.title = "Sample title";
  m.authors = {"Ada Example", "Brook Sample"};
  m.description = "A description";
  m.keywords = {"alpha", "beta"};
  m.language = "de-CH";
  m.creator = "Writer tests";
  m.document_id = "sample-document";
  // The last two numbers are the offset from UTC in hours and minutes, which the metadata test
  // reads back as +01:00.
  m.creation_date = Date{2026, 12, 18, 8, 30, 15, 1, 0};
  doc.set_metadata(m);
}

class PdfReaders : public ::testing::Test {
 protected:
  // Runs once before the first test and writes the document in both forms, compressed and
  // readable. The tests share the result and must not change it.
  static void SetUpTestSuite() {
    sample_ = new Sample;
    const auto dir = temp_dir();
    for (bool readable : {false, true}) {
      Settings settings;
      settings.readable = readable;
      Document doc(settings);
      write_sample(doc, *sample_);
      auto bytes = std::move(doc).finish();
      ASSERT_TRUE(bytes) << bytes.error().message;
      const auto path = dir / (readable ? "readable.pdf" : "sample.pdf");
      // The stream is a temporary, so it is flushed and closed at the end of the statement, before
      // any reader opens the file.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size()));
      (readable ? sample_->readable : sample_->compressed) = path;
    }
  }
  static void TearDownTestSuite() { delete sample_; }
  static const Sample& sample() { return *sample_; }
  // The compressed form is the one most tests hand to a reader, with its path as a string for the
  // command line.
  static std::string pdf() { return sample_->compressed.string(); }

  static Sample* sample_;
};
Sample* PdfReaders::sample_ = nullptr;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// be the test body that returns.
#define NEED(program) \
  if (!have(program)) GTEST_SKIP() << program << " is not installed"

// The exit status alone is not enough: the success sentence must be there and no warning may be.
// Ghostscript is optional here, and its absence drops only its part.
TEST_F(PdfReaders, QpdfAndGhostscriptFindNothingWrong) {
  NEED("qpdf");
  for (const auto& file : {sample().compressed, sample().readable}) {
    const auto check = run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    if (have("gs")) {
      // With -q ghostscript prints nothing of its own, and the null device draws nothing, so any
      // output at all is a complaint about the file.
      const auto gs =
          run("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage -dPDFSTOPONERROR '" + file.string() + "'");
      EXPECT_EQ(gs.status, 0) << gs.output;
      EXPECT_EQ(gs.output, "");
    }
  }
  // Readable output is indented text: no Flate, binary as hex.
  const auto readable = read_file(sample().readable);
  const std::string text(readable->begin(), readable->end());
  EXPECT_EQ(text.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(text.find("/ASCIIHexDecode"), std::string::npos);
  EXPECT_NE(text.find("\n  /Type /Page"), std::string::npos);
}

TEST_F(PdfReaders, PdfinfoShowsMetadataDestinationsAndLinks) {
  NEED("pdfinfo");
  // Reads the XMP packet. Title and language are matched with their surrounding tags, because a
  // title must sit in a language alternative and a language in a bag.
  const auto meta = run("pdfinfo -meta '" + pdf() + "'").output;
  for (const char* want :
       {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Sample title</rdf:li>",
        "<rdf:li>Ada Example</rdf:li><rdf:li>Brook Sample</rdf:li>", "A description",
        "<rdf:li>alpha</rdf:li><rdf:li>beta</rdf:li>", "<dc:language><rdf:Bag><rdf:li>de-CH",
        "<xmp:CreatorTool>Writer tests</xmp:CreatorTool>",
        "<xmp:CreateDate>2026-12-18T08:30:15+01:00</xmp:CreateDate>",
        "<xmpMM:DocumentID>sample-document</xmpMM:DocumentID>"})
    EXPECT_NE(meta.find(want), std::string::npos) << want;
  // The plain listing shows authors and keywords each joined by a comma and a space into one line.
  const auto iso = run("pdfinfo -isodates '" + pdf() + "'").output;
  EXPECT_NE(iso.find("2026-12-18T08:30:15+01"), std::string::npos) << iso;
  EXPECT_NE(iso.find("Keywords:        alpha, beta"), std::string::npos) << iso;
  EXPECT_NE(iso.find("Author:          Ada Example, Brook Sample"), std::string::npos) << iso;
  const auto dests = run("pdfinfo -dests '" + pdf() + "'").output;
  // Destinations are given from the top of the page and stored from the bottom: "first" at 10 down
  // a page 500 high becomes 490.
  EXPECT_TRUE(std::regex_search(dests, std::regex("1 +\\[ XYZ +10 +490 null +\\] +\"first\"")))
      << dests;
  // The second page is 300 high, so 20 down becomes 280.
  EXPECT_TRUE(std::regex_search(dests, std::regex("2 +\\[ XYZ +10 +280 null +\\] +\"second\"")))
      << dests;
  const auto urls = run("pdfinfo -url '" + pdf() + "'").output;
  EXPECT_NE(urls.find("https://example.org/a"), std::string::npos) << urls;
  EXPECT_NE(urls.find("https://example.org/b?x=(1)"), std::string::npos) << urls;
}

TEST_F(PdfReaders, QpdfJsonShowsLabelsOutlineAndAnnotations) {
  NEED("qpdf");
  const auto json =
      run("qpdf --json --json-key=pagelabels --json-key=outlines --json-key=pages '" + pdf() + "'");
  ASSERT_EQ(json.status, 0) << json.output;
  const auto& j = json.output;
  // The label numbers are the ones given to start_page, 2 for the first page and 4 for the second.
  EXPECT_TRUE(std::regex_search(j, std::regex("\"/St\": 2"))) << j;
  EXPECT_TRUE(std::regex_search(j, std::regex("\"/St\": 4"))) << j;
  // Items with children are closed: a negative count.
  EXPECT_TRUE(std::regex_search(j, std::regex("\"open\": false"))) << j;
  // The first call shows what qpdf makes of the document; this one lists the raw objects, where
  // the stored entries themselves can be seen.
  const auto objects = run("qpdf --json --json-key=qpdf '" + pdf() + "'").output;
  EXPECT_TRUE(std::regex_search(objects, std::regex("\"/Count\": -1"))) << objects.substr(0, 2000);
  EXPECT_NE(objects.find("\"/QuadPoints\""), std::string::npos);
  // The "u:" is qpdf's mark for a text string in its JSON, not part of the description.
  EXPECT_NE(objects.find("\"/Contents\": \"u:the red square\""), std::string::npos);
}

TEST_F(PdfReaders, MutoolPrintsTheOutlineTree) {
  NEED("mutool");
  const auto out = run("mutool show '" + pdf() + "' outline").output;
  // mutool indents by tabs, one more for each level. The pattern also demands that the three items
  // stand on consecutive lines, which fixes their order along with their depth.
  EXPECT_TRUE(std::regex_search(
      out, std::regex("\"Top\"[^\n]*\n[^\n]*\t\t\"Middle\"[^\n]*\n[^\n]*\t\t\t\"Leaf\"")))
      << out;
  EXPECT_NE(out.find("\"Second\""), std::string::npos) << out;
}

TEST_F(PdfReaders, PdfdetachRoundTripsTheAttachment) {
  NEED("pdfdetach");
  const auto list = run("pdfdetach -list '" + pdf() + "'").output;
  EXPECT_NE(list.find("1: data.bin"), std::string::npos) << list;
  const auto out = temp_dir() / "saved.bin";
  // Attachments are numbered from 1, matching the "1: data.bin" of the list above.
  ASSERT_EQ(run("pdfdetach -save 1 -o '" + out.string() + "' '" + pdf() + "'").status, 0);
  EXPECT_EQ(*read_file(out), sample().attachment_bytes);
}

TEST_F(PdfReaders, FontsAreEmbeddedSubsetAndMapped) {
  NEED("pdffonts");
  if (!sample().fonts) GTEST_SKIP() << "fonts-inter or fonts-dejavu-core is not installed";
  const auto out = run("pdffonts '" + pdf() + "'").output;
  // Six capitals and a plus sign before the name mark a subset. The three "yes" columns say
  // embedded, subset and mapped to Unicode.
  EXPECT_TRUE(std::regex_search(
      out, std::regex("[A-Z]{6}\\+Inter-Regular +CID Type 0C \\(OT\\) +Identity-H +yes yes yes")))
      << out;
  EXPECT_TRUE(std::regex_search(
      out, std::regex("[A-Z]{6}\\+DejaVuSerif +CID TrueType +Identity-H +yes yes yes")))
      << out;
}

TEST_F(PdfReaders, PdftotextGivesTheTextBack) {
  NEED("pdftotext");
  if (!sample().fonts) GTEST_SKIP() << "fonts-inter or fonts-dejavu-core is not installed";
  // With -layout each drawn line comes back as one line, so it can be searched for whole,
  // including its U+FB01.
  const auto out = run("pdftotext -layout '" + pdf() + "' -").output;
  EXPECT_NE(out.find(kSerifLine), std::string::npos) << out;
  EXPECT_NE(out.find(kInterLine), std::string::npos) << out;
  // The ligature glyph stands for two characters.
  bool ligature = false;
  // Text ranges are byte offsets into the UTF-8 line. A glyph covering two bytes is the ligature
  // over "fi"; the literal U+FB01 takes three bytes and cannot be mistaken for it.
  for (const auto& g : sample().serif) ligature = ligature || g.text_end - g.text_start == 2;
  EXPECT_TRUE(ligature);
}

// Compares poppler's word boxes with positions added up from the glyphs that were drawn, which
// catches wrong widths in the font dictionary as well as wrong adjustments in the text.
TEST_F(PdfReaders, WordBoxesFollowTheAdvancesGiven) {
  NEED("pdftotext");
  if (!sample().fonts) GTEST_SKIP() << "fonts-inter or fonts-dejavu-core is not installed";
  const auto html = run("pdftotext -bbox -f 1 -l 1 '" + pdf() + "' -").output;
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  std::vector<std::tuple<float, float, std::string>> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it)
    words.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]), (*it)[3]);
  // Each word starts where the advances before it end, and ends at its last glyph's width.
  const auto font = *system_font(kInter);
  // `x` is the pen position before glyph i and `start` the position where the current word began;
  // both set out from the origin the line was drawn at.
  float x = kInterOrigin.x;
  std::string current;
  float start = x;
  std::size_t checked = 0;
  const std::string_view text = kInterLine;
  // Runs one step past the last glyph so that the final word is closed by the same code as the
  // others. The line must not begin with a space, since closing a word looks at the glyph before.
  for (std::size_t i = 0; i <= sample().inter.size(); ++i) {
    const bool space = i < sample().inter.size() && text[sample().inter[i].text_start] == ' ';
    if (i == sample().inter.size() || space) {
      const auto& last = sample().inter[i - 1];
      // The pen already includes the last glyph's shaped advance, which may carry kerning, while
      // the box ends at the font's own width. So the one is taken off and the other added, scaled
      // to points: 1000 units of 2000 at size 12 are 6.
      const float end =
          x - last.x_advance + font.advance(last.id) * kTextSize / font.units_per_em();
      for (const auto& [x0, x1, w] : words) {
        // The list holds the words of the whole page, those of the serif line too, so the others
        // are passed over.
        if (w != current) continue;
        EXPECT_NEAR(x0, start, 0.01) << w;
        EXPECT_NEAR(x1, end, 0.01) << w;
        ++checked;
      }
      if (i == sample().inter.size()) break;
      // The space belongs to no word, but its advance still moves the start of the next one.
      x += sample().inter[i].x_advance;
      start = x;
      current.clear();
      continue;
    }
    const auto& g = sample().inter[i];
    current += std::string(text.substr(g.text_start, g.text_end - g.text_start));
    x += g.x_advance;
  }
  // A word the reader did not find would simply go unchecked in the loop; the count turns that
  // into a failure.
  EXPECT_EQ(checked, 5u) << html;
}

TEST_F(PdfReaders, EmbeddedProgramsKeepTheirGlyphIds) {
  NEED("qpdf");
  // The fixed interpreter path is used for both the probe here and the check below, so the module
  // found is the module used.
  if (!sample().fonts || run("/usr/bin/python3 -c 'import fontTools'").status != 0)
    GTEST_SKIP() << "fontTools or the fonts are missing";
  // Every font program in the file, saved for fontTools.
  const auto objects = run("qpdf --json --json-key=qpdf '" + pdf() + "'").output;
  // The first group is the object number. The third matches only an OpenType subtype, which marks
  // the CFF program; the TrueType one is recognised by its /Length1.
  const std::regex program(
      "\"obj:([0-9]+) 0 R\": \\{\\s*\"stream\": \\{\\s*\"dict\": \\{\\s*\"/Filter\": \"/FlateDecode\",\\s*\"/Length\": "
      "[0-9]+,\\s*(\"/Length1\": [0-9]+|(\"/Subtype\": \"/OpenType\"))\\s*\\}");
  const auto dir = temp_dir();
  std::string script =
      "from fontTools.ttLib import TTFont\nfrom fontTools.pens.recordingPen import RecordingPen\n";
  // Looks a glyph up by its position in the font's glyph order and records its drawing commands,
  // so two outlines are equal when their commands are, whatever the glyphs are called.
  script +=
      "def outline(f, gid):\n  gs = f.getGlyphSet(); pen = RecordingPen(); gs[f.getGlyphOrder()[gid]].draw(pen); return pen.value\n";
  int found = 0;
  for (auto it = std::sregex_iterator(objects.begin(), objects.end(), program);
       it != std::sregex_iterator(); ++it) {
    const auto out = dir / ("font" + (*it)[1].str() + ".bin");
    run("qpdf --show-object=" + (*it)[1].str() + " --filtered-stream-data '" + pdf() + "' > '" +
        out.string() + "'");
    const bool cff = (*it)[3].matched;
    const auto& glyphs = cff ? sample().inter : sample().serif;
    script += "sub = TTFont('" + out.string() + "'); orig = TTFont('" +
              (cff ? kInter : kDejaVuSerif) + "')\n";
    // One assertion for each glyph drawn: the same id must give the same outline in the subset and
    // in the installed font. A subset that renumbered its glyphs would fail here.
    for (const auto& g : glyphs)
      script += "assert outline(sub, " + std::to_string(g.id) + ") == outline(orig, " +
                std::to_string(g.id) + "), " + std::to_string(g.id) + "\n";
    ++found;
  }
  // Exactly the two fonts of the sample. With none found the script would hold no assertions and
  // pass for nothing.
  ASSERT_EQ(found, 2) << objects.substr(0, 3000);
  // The closing print is reached only when every assertion has held.
  std::ofstream(dir / "check.py") << script << "print('ok')\n";
  const auto checked = run("/usr/bin/python3 '" + (dir / "check.py").string() + "'");
  EXPECT_EQ(checked.output, "ok\n") << checked.output;
}

struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // Coordinates count from the top left, three bytes a pixel, and must lie inside the image.
  std::array<int, 3> at(int x, int y) const {
    const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Pixels render(const std::string& file) {
  const auto prefix = temp_dir() / "page";
  // At 72 dots per inch one point is one pixel, so page coordinates can be used as pixel
  // coordinates. Only the first page is drawn, to a name ending in -1.
  run("pdftoppm -r 72 -f 1 -l 1 '" + file + "' '" + prefix.string() + "'");
  std::ifstream in(prefix.string() + "-1.ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  Pixels p;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  return p;
}

// The size checks are fatal because the samples below index straight into the pixels.
TEST_F(PdfReaders, PdftoppmPaintsWhatWasDrawn) {
  NEED("pdftoppm");
  const auto p = render(pdf());
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 500);
  struct Case {
    int x, y;
    std::array<int, 3> rgb;
    const char* what;
  };
  // Points lie well inside flat areas, or two pixels from a gradient's end. At x = 12 the gradient
  // has covered about 1% of its 200 points, so the red has dropped by some 3 levels and the blue
  // risen as much.
  const Case cases[] = {
      {35, 35, {255, 0, 0}, "red square"},
      {125, 35, {127, 127, 255}, "blue at half opacity over white"},
      {12, 125, {250, 0, 5}, "gradient start"},
      {208, 125, {5, 0, 250}, "gradient end"},
      {330, 40, {0, 255, 0}, "green inside the clip"},
      {360, 80, {255, 255, 255}, "the clipped corner"},
      {222, 115, {250, 5, 10}, "fading gradient start"},
      {318, 115, {255, 255, 255}, "fading gradient end, transparent"},
  };
  for (const auto& c : cases) {
    const auto got = p.at(c.x, c.y);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.rgb[k], 6) << c.what << " channel " << k;
  }
  // Half opacity within two levels of the exact blend.
  EXPECT_NEAR(p.at(125, 35)[0], 127.5, 2);
}

TEST_F(PdfReaders, PdfimagesListsEachImageOnce) {
  NEED("pdfimages");
  const auto out = run("pdfimages -list '" + pdf() + "'").output;
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '-' && line.find("page") == std::string::npos)
      rows.push_back(line);
  // The raster drawn twice lists twice with one object number.
  const std::regex row(
      "^ +1 +[0-9]+ +(image|smask) +([0-9]+) +([0-9]+) +(rgb|gray|icc) +([0-9]) +([0-9]+) +(image|jpeg) +(yes|no) +([0-9]+) ");
  // Counts distinct object numbers of the images. In the row pattern, group 1 is the type, 4 the
  // colour, 6 the bits, 7 the encoding and 9 the object number.
  std::map<std::string, int> objects;
  int smask = 0, jpeg = 0, icc = 0;
  for (const auto& r : rows) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, row)) << r;
    EXPECT_EQ(m[6], "8") << r;
    if (m[1] == "smask") ++smask;
    if (m[7] == "jpeg") ++jpeg;
    if (m[4] == "icc") ++icc;
    if (m[1] == "image") ++objects[m[9]];
  }
  // Five images drawn, and the mask of the raster listed with each of its two drawings: 5 + 2 = 7.
  EXPECT_EQ(rows.size(), 7u) << out;
  EXPECT_EQ(smask, 2) << out;
  EXPECT_EQ(jpeg, 2) << out;
  EXPECT_EQ(icc, 5) << out;
  // Five drawings of four images, since the raster drawn twice counts once.
  EXPECT_EQ(objects.size(), 4u) << out;
}

// A page 200 by 100 whose left half is green, in the version asked for; it serves as the file to
// import.
std::vector<std::uint8_t> one_page(PdfVersion version) {
  Settings settings;
  settings.conformance = *PdfConformance::build(version, std::nullopt, false);
  Document doc(settings);
  (void)doc.start_page({200, 100});
  doc.surface().set_fill(solid(0, 128, 0));
  doc.surface().draw_path(rect(0, 0, 100, 100));
  return *std::move(doc).finish();
}

TEST(PdfImport, PagesComeInAsFormsUpToTheDocumentsVersion) {
  const auto v20 = std::make_shared<std::vector<std::uint8_t>>(one_page(PdfVersion::Pdf20));
  auto pdf = EmbeddedPdf::from_bytes(v20);
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(pdf->page_count(), 1u);
  EXPECT_EQ(pdf->version(), PdfVersion::Pdf20);
  struct Case {
    PdfVersion into;
    std::size_t page;
    std::optional<ErrorKind> refusal;
  };
  // A page from a 2.0 file is refused in a 1.7 document and taken in a 2.0 one. The last case asks
  // for index 1 in a file whose single page is 0.
  const Case cases[] = {{PdfVersion::Pdf17, 0, ErrorKind::EmbeddedPdfVersion},
                        {PdfVersion::Pdf20, 0, std::nullopt},
                        {PdfVersion::Pdf20, 1, ErrorKind::EmbeddedPdfInvalidPage}};
  for (const auto& c : cases) {
    Settings settings;
    settings.conformance = *PdfConformance::build(c.into, std::nullopt, false);
    Document doc(settings);
    ASSERT_TRUE(doc.start_page({300, 300}));
    // The location set before drawing must come back in the error, which is how a failure found at
    // the end is traced to its place in the source.
    doc.surface().set_location(7);
    doc.surface().draw_pdf_page(*pdf, c.page, {100, 50});
    doc.surface().draw_pdf_page(*pdf, c.page, {200, 100});
    auto bytes = std::move(doc).finish();
    ASSERT_EQ(bytes.has_value(), !c.refusal);
    // A refused document has no bytes, so the checks on the file are left out.
    if (c.refusal) {
      EXPECT_EQ(bytes.error().kind, *c.refusal);
      EXPECT_EQ(bytes.error().location, 7u);
      if (*c.refusal == ErrorKind::EmbeddedPdfVersion) {
        // The error names the version of the imported file, not that of the document.
        EXPECT_EQ(bytes.error().version, PdfVersion::Pdf20);
      }
      continue;
    }
    const auto file = write_temp("imported.pdf", *bytes);
    if (have("qpdf")) {
      EXPECT_EQ(run("qpdf --check '" + file.string() + "'").status, 0);
    }
    if (have("pdftoppm")) {
      const auto p = render(file.string());
      // Scaled to 100 by 50, the first copy is green up to x = 50; the second, at full size, up to
      // 100. The point lies in the green of both.
      const auto green = p.at(25, 25);
      EXPECT_NEAR(green[1], 128, 6);
      EXPECT_NEAR(green[0], 0, 6);
    }
    const std::string text(bytes->begin(), bytes->end());
    // Drawn twice, copied once.
    const std::regex form("/Subtype /Form");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(text.begin(), text.end(), form), std::sregex_iterator()),
        1);
  }
  // Data that merely starts like a PDF, and a null pointer, are both refused with an error.
  EXPECT_FALSE(EmbeddedPdf::from_bytes(bytes_of("%PDF-1.7\nnot really")));
  EXPECT_FALSE(EmbeddedPdf::from_bytes(nullptr));
}

// A glyph drawn for two texts (a font's one glyph for two characters, say) maps to the
// first through ToUnicode; the run with the other text carries it as ActualText.
TEST(PdfText, AGlyphSeenWithTwoTextsKeepsBoth) {
  if (!have("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const auto font = system_font(kDejaVuSerif);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Shaped once and drawn twice, so both runs use the very same glyph id and differ only in the
  // text given with it.
  auto glyphs = shape(kDejaVuSerif, "A", 20);
  ASSERT_EQ(glyphs.size(), 1u);
  Document doc;
  ASSERT_TRUE(doc.start_page({200, 100}));
  auto& s = doc.surface();
  s.set_fill(solid(0, 0, 0));
  s.draw_glyphs({10, 30}, glyphs, *font, "A", 20);
  s.draw_glyphs({10, 70}, glyphs, *font, "\xCE\x91", 20);  // GREEK CAPITAL ALPHA
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const auto file = write_temp("two-texts.pdf", *bytes);
  // Five bytes cover both lines: "A", a newline, the two bytes of the alpha and a newline. What
  // pdftotext adds after them is cut off.
  EXPECT_EQ(run("pdftotext '" + file.string() + "' -").output.substr(0, 5), "A\n\xCE\x91\n");
}

// A CID-keyed CFF program names its glyphs by CID (here 501 and 502 for glyph ids 1 and 2):
// the text comes out, and the page looks as with the same outlines keyed by name.
TEST(PdfText, CidKeyedFontsAreDrawnByTheirCids) {
  if (!have("pdftoppm") || !have("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const auto cid_path = kData / "cid-keyed.otf";
  const auto named_path =
      fs::path(QUARNEL_SOURCE_DIR) / "engine/pdfwriter/fuzz/font_embed_corpus/inter-ab.otf";
  std::vector<std::string> files;
  for (const auto& path : {cid_path, named_path}) {
    auto font = Font::from_data(read_file(path), 0);
    ASSERT_TRUE(font) << path;
    const auto glyphs = shape(path.c_str(), "ab", 40);
    ASSERT_EQ(glyphs.size(), 2u);
    // Glyph id 1 in both fonts, while the CID-keyed one calls it 501. A writer that mixed up the
    // two numbers would draw the wrong glyph or none.
    EXPECT_EQ(glyphs[0].id, 1);
    Document doc;
    ASSERT_TRUE(doc.start_page({120, 60}));
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_glyphs({10, 45}, glyphs, *font, "ab", 40);
    auto bytes = std::move(doc).finish();
    ASSERT_TRUE(bytes) << bytes.error().message;
    files.push_back(write_temp("font.pdf", *bytes).string());
    EXPECT_EQ(run("pdftotext '" + files.back() + "' -").output.substr(0, 3), "ab\n");
  }
  // The two programs take different rasteriser paths: the same ink within a few levels.
  const auto cid = render(files[0]), named = render(files[1]);
  ASSERT_EQ(cid.rgb.size(), named.rgb.size());
  // Ink is the sum of how far each channel is from white: a white pixel adds 0 and a black one
  // 765.
  long long ink_cid = 0, ink_named = 0;
  for (std::size_t i = 0; i < cid.rgb.size(); ++i) {
    ink_cid += 255 - cid.rgb[i];
    ink_named += 255 - named.rgb[i];
  }
  // Without this, two blank pages would agree perfectly and pass the comparison below.
  EXPECT_GT(ink_named, 0);
  EXPECT_NEAR(static_cast<double>(ink_cid), static_cast<double>(ink_named),
              0.03 * static_cast<double>(ink_named));
}

}  // namespace
