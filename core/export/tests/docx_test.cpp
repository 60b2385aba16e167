/*
 * Checks the Word export both whole and stage by stage. The fixture's run() writes a text to the
 * scratch folder and exports it with a fixed time, and read() splits the package into parts by
 * name; tests then search those parts for literal XML. Cases that Markdown or the settings would
 * not let through go to build_xml() as a hand-made tree or raw settings, and the style, bookmark
 * and picture code is called directly. Pictures must be in the scratch folder before run(),
 * because the export reads them from there.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "docx_image.hpp"
#include "docx_package.hpp"
#include "docx_styles.hpp"
#include "docx_writer.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/export/docx.hpp"
#include "quarnel/testing/scratch.hpp"
#include "zip_read.hpp"

namespace quarnel::exports::docx {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(QUARNEL_SOURCE_DIR) / "core/export/tests/fixtures/docx" / name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A PNG of one colour, written with the codec's own encoder through a tiny GIF-free path:
// the bytes come from libpng via a decoded fixture scaled by repetition is not needed here,
// so a handmade file does.
std::string png_of(std::uint32_t width, std::uint32_t height) {
  // Stored (uncompressed) deflate blocks keep this free of zlib.
  std::string raw;
  // A row is a filter byte of 0 and three bytes per pixel, so png_of(10, 5) has 5 × 31 = 155 raw
  // bytes.
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(static_cast<std::size_t>(width) * 3, '\x40');
  }
  std::string z = "\x78\x01";
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  // The second condition lets empty data through once, to write the empty final block a deflate
  // stream needs; the break then ends the loop, as at stays 0. A 3000 × 300 picture has 2700300
  // bytes and takes 42 blocks.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    z += static_cast<char>(n & 0xff);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xff);
    z += static_cast<char>((~n >> 8) & 0xff);
    z.append(raw, at, n);
    at += n;
    if (n == 0) break;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int i = 3; i >= 0; --i) z += static_cast<char>(adler >> (8 * i));
  const auto be = [](std::uint32_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  const auto chunk = [&](std::string type, const std::string& data) {
    // The CRC covers the type and the data but not the length in front.
    const std::string body = type + data;
    std::uint32_t crc = 0xffffffffu;
    for (const char c : body) {
      crc ^= static_cast<unsigned char>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return be(static_cast<std::uint32_t>(data.size())) + body + be(~crc);
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be(width) + be(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT", z) + chunk("IEND", "");
}

// names keeps the archive order, folders included, while parts is for lookup. Tests read it with
// at(), so a missing part throws and fails the test.
struct Package {
  std::string bytes;
  std::vector<std::string> names;
  std::map<std::string, std::string> parts;
  std::vector<zip::Entry> entries;
};

Package read(std::string bytes) {
  Package p;
  p.entries = zip::local_entries(bytes);
  for (const auto& e : p.entries) {
    p.names.push_back(e.name);
    p.parts[e.name] = zip::content(e);
  }
  p.bytes = std::move(bytes);
  return p;
}

class DocxExport : public ::testing::Test {
 protected:
  // Each call overwrites doc.md. A failed export is only noted here, as a function with a result
  // cannot use ASSERT; the test goes on with empty bytes.
  Package run(const std::string& text, std::vector<settings::Override> overrides = {}) {
    const fs::path doc = scratch_.write("doc.md", text);
    auto options = ExportOptions::resolve(doc, text, std::nullopt, overrides, std::nullopt);
    options.timestamp = 1741305600;  // 2025-03-07
    auto bytes = docx(text, options);
    EXPECT_TRUE(bytes.has_value());
    return read(bytes.value_or(""));
  }
  testing::Scratch scratch_;
};

// Matches do not overlap, since the search resumes after each one. what must not be empty, or the
// search would never move on.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

TEST(DocxCleanText, DropsWhatXmlCannotCarry) {
  // The third input has length 9: eight characters and the literal's own terminator, so a NUL is
  // tested inside and at the end. The noncharacters U+FFFE and U+FFFF go, the controls U+0080 to
  // U+009F stay, and a byte that is not UTF-8 becomes U+FFFD. The literal is split because c after
  // \x7f would be read as a further hex digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"tab\tand\nline", "tab\tand\nline"},
      {std::string("a\0b\x01\x1f\x7f"
                   "c\r",
                   9),
       "abc"},
      {"\xEF\xBF\xBEx\xEF\xBF\xBF", "x"},
      {"\xC2\x80\xC2\x9F kept", "\xC2\x80\xC2\x9F kept"},
      {"caf\xC3\xA9 \xEF\xBC\xA1", "caf\xC3\xA9 \xEF\xBC\xA1"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_text(in), out) << in;
}

TEST(DocxStyles, LookByThemeAndAccent) {
  struct Case {
    std::map<std::string, std::string> values;
    style::Look look;
  };
  // Theme names ignore case, and the unknown one gives the default look. An accent of #FF0000
  // replaces both colours, while red and the four digits of #ff00 change nothing. Sizes are in
  // half-points, so 21 is 10.5 points.
  const std::vector<Case> cases = {
      {{}, {"0a66d8", "0a66d8", "Calibri", "Calibri", 21, false}},
      {{{"theme", "REPORT"}}, {"1d1d1f", "0a66d8", "Cambria", "Calibri", 22, true}},
      {{{"theme", "minimal"}}, {"1d1d1f", "1d1d1f", "Calibri", "Calibri", 21, false}},
      {{{"theme", "fancy"}, {"accent", "#FF0000"}},
       {"FF0000", "FF0000", "Calibri", "Calibri", 21, false}},
      {{{"accent", "red"}}, {"0a66d8", "0a66d8", "Calibri", "Calibri", 21, false}},
      {{{"accent", "#ff00"}}, {"0a66d8", "0a66d8", "Calibri", "Calibri", 21, false}},
  };
  for (const auto& c : cases) {
    settings::Settings settings;
    settings.values = {c.values.begin(), c.values.end()};
    const auto l = style::look(settings);
    EXPECT_EQ(std::tie(l.heading_color, l.link_color, l.body_font, l.heading_font, l.body_size,
                       l.justify),
              std::tie(c.look.heading_color, c.look.link_color, c.look.body_font,
                       c.look.heading_font, c.look.body_size, c.look.justify));
  }
  EXPECT_EQ(style::hex("##ab"), "ab");
}

TEST(DocxStyles, RightSlotAloneStandsAfterTwoTabs) {
  settings::Settings settings;
  settings.values = {{"header.right", "{page}"}};
  // The tab stops stand at the middle and the end of the text width: 12240 - 2 × 1303 = 9634
  // twips, half of it 4817. With nothing on the left or in the centre, two tabs carry the text to
  // the right stop.
  const auto p = style::area(settings, "header", std::nullopt, kLetterTextWidth);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->children.size(), 3u);
  EXPECT_EQ(std::get<wml::Run>(p->children[0]).items, std::vector<wml::RunItem>{wml::Tab{}});
  EXPECT_EQ(std::get<wml::Run>(p->children[1]).items, std::vector<wml::RunItem>{wml::Tab{}});
  EXPECT_EQ(std::get<wml::Run>(p->children[2]).items,
            std::vector<wml::RunItem>{wml::Field{wml::Field::Kind::Page}});
  EXPECT_EQ(p->props.tabs, (std::vector<std::pair<bool, unsigned>>{{false, 4817}, {true, 9634}}));
  // No slot set means no paragraph, not an empty one.
  settings.values = {};
  EXPECT_FALSE(style::area(settings, "footer", std::nullopt, kLetterTextWidth));
}

TEST(DocxWriter, BookmarkNames) {
  wml::Document out;
  const std::map<std::string, doc::Blocks> notes;
  const DiagramMap diagrams;
  Writer w(notes, std::nullopt, {}, diagrams, 100, out);
  // A name is qnv, the bookmark's number, an underscore and the anchor, here with ü and the hyphen
  // turned into underscores. The ü is two bytes in UTF-8 but gives one underscore.
  EXPECT_EQ(w.bookmark("\xC3\xBC"
                       "ber-uns")
                .name,
            "qnv0__ber_uns");
  EXPECT_EQ(w.bookmark("").name, "qnv1_");
  // Asking again for a known anchor returns its first number and uses up none, so the next new one
  // is 2.
  EXPECT_EQ(w.bookmark("\xC3\xBC"
                       "ber-uns")
                .id,
            0u);
  // Word allows 40 characters in a bookmark name; the anchor's share is cut to 30, which leaves
  // room for the prefix and number.
  EXPECT_EQ(w.bookmark(std::string(40, 'a')).name, "qnv2_" + std::string(30, 'a'));
}

TEST_F(DocxExport, EmptyDocumentHasTheFixedParts) {
  const Package p = run("");
  const std::vector<std::string> expected = {
      "word/",
      "word/_rels/",
      "_rels/",
      "docProps/",
      "[Content_Types].xml",
      "_rels/.rels",
      "docProps/app.xml",
      "docProps/core.xml",
      "docProps/custom.xml",
      "word/_rels/document.xml.rels",
      "word/document.xml",
      "word/styles.xml",
      "word/settings.xml",
      "word/fontTable.xml",
      "word/comments.xml",
      "word/numbering.xml",
      "word/commentsExtended.xml",
      "word/footnotes.xml",
  };
  // The default preset's page numbers give a footer part after these.
  ASSERT_GE(p.names.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(p.names.begin(), p.names.begin() + 18), expected);
  for (const auto& name : p.names) EXPECT_FALSE(name.starts_with("word/media")) << name;
  for (const auto& e : p.entries) {
    // 0 means stored without compression. The date packs years since 1980, month and day as 0 << 9
    // | 1 << 5 | 1 = 0x0021, which is 1 January 1980.
    EXPECT_EQ(e.method, 0u) << e.name;
    EXPECT_EQ(e.date, 0x0021u) << e.name;
    EXPECT_EQ(e.time, 0u) << e.name;
    EXPECT_EQ(e.extra, 0u) << e.name;
  }
  EXPECT_NE(p.parts.at("word/document.xml").find("<w:body><w:sectPr>"), std::string::npos);
  EXPECT_NE(p.parts.at("docProps/core.xml").find("2025-03-07T00:00:00Z"), std::string::npos);
}

TEST_F(DocxExport, TwoRunsAreByteIdentical) {
  // A link, a note and a list each bring generated ids, which must come out alike in both runs;
  // the fixed time in run() is needed for this too.
  const std::string text = "# T\n\nA [x](https://e.org) and[^a].\n\n[^a]: n\n\n1. a\n2. b\n";
  EXPECT_EQ(run(text).bytes, run(text).bytes);
}

TEST_F(DocxExport, PaperSizes) {
  // Sizes are in twips, 1440 to the inch: Letter is 8.5 × 1440 = 12240 wide. The empty entry means
  // no override at all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "<w:pgSz w:w=\"12240\" w:h=\"15840\" />"},
      {"letter", "<w:pgSz w:w=\"12240\" w:h=\"15840\" />"},
      {"A4", "<w:pgSz w:w=\"11906\" w:h=\"16838\" />"},
      {"a4", "<w:pgSz w:w=\"11906\" w:h=\"16838\" />"},
  };
  for (const auto& [paper, size] : cases) {
    std::vector<settings::Override> o;
    if (!paper.empty()) o.push_back({"paper", paper});
    // The text is copied out, as the package is a temporary that ends with this statement.
    const auto doc = run("x", o).parts.at("word/document.xml");
    EXPECT_NE(doc.find(size), std::string::npos) << paper;
    EXPECT_NE(
        doc.find(
            "<w:pgMar w:top=\"1360\" w:right=\"1303\" w:bottom=\"1474\" w:left=\"1303\" w:header=\"680\" "
            "w:footer=\"680\" w:gutter=\"0\" />"),
        std::string::npos);
  }
  // A value the settings refuse leaves Letter too.
  settings::Settings settings;
  settings.values = {{"paper", "folio"}};
  const auto parts = build_xml({}, std::nullopt, settings, "t", std::nullopt, {}, {});
  for (const auto& part : parts)
    if (part.name == "word/document.xml") {
      EXPECT_NE(part.bytes.find("w:w=\"12240\""), std::string::npos);
    }
}

TEST_F(DocxExport, CorePropertiesAndCustomProperties) {
  // The title's length of 10 takes in the control character, which must vanish while the markup
  // characters are escaped.
  const Package p = run("text", {{"title", std::string("A <b> & c\x01", 10)}, {"preset", "x"}});
  const auto& core = p.parts.at("docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>A &lt;b&gt; &amp; c</dc:title>"), std::string::npos) << core;
  // No author means no element, not an empty one.
  EXPECT_EQ(core.find("dc:creator"), std::string::npos);
  EXPECT_NE(core.find("<cp:keywords>qnview:generator=Quarnel Studio 0.1.0"), std::string::npos);
  const auto& custom = p.parts.at("docProps/custom.xml");
  EXPECT_NE(custom.find(
                "pid=\"2\" name=\"qnview:generator\"><vt:lpwstr>Quarnel Studio 0.1.0</vt:lpwstr>"),
            std::string::npos)
      << custom;
  const Package with_author = run("text", {{"author", "Ann & Bo"}});
  EXPECT_NE(with_author.parts.at("docProps/core.xml").find("<dc:creator>Ann &amp; Bo</dc:creator>"),
            std::string::npos);

  settings::Settings settings;
  // Of these keywords, those with the qnview: prefix and a value become custom properties, ordered
  // by name and with the last value winning: b is 2 with pid 2, preset follows with pid 3. Custom
  // property ids start at 2 in the format. The core properties keep all five keywords in the order
  // given.
  const auto parts = build_xml(
      {}, std::nullopt, settings, "t", std::nullopt,
      {"qnview:preset=Report", "qnview:b=1", "qnview:b=2", "plain", "qnview:novalue"}, {});
  for (const auto& part : parts) {
    if (part.name == "docProps/custom.xml") {
      EXPECT_NE(part.bytes.find("pid=\"2\" name=\"qnview:b\"><vt:lpwstr>2<"), std::string::npos)
          << part.bytes;
      EXPECT_NE(part.bytes.find("pid=\"3\" name=\"qnview:preset\"><vt:lpwstr>Report<"),
                std::string::npos);
      EXPECT_EQ(count(part.bytes, "<property "), 2);
    }
    if (part.name == "docProps/core.xml") {
      EXPECT_NE(
          part.bytes.find(
              "<cp:keywords>qnview:preset=Report, qnview:b=1, qnview:b=2, plain, qnview:novalue<"),
          std::string::npos);
    }
  }
}

TEST_F(DocxExport, PicturesGetUniqueIdsAndFitTheTextWidth) {
  scratch_.write("a.png", png_of(10, 5));
  scratch_.write("wide.png", png_of(3000, 300));
  scratch_.write("c.jpg", fixture("rgb.jpg"));
  scratch_.write("photo.webp", "RIFF....WEBP");
  // The first three pictures can be embedded; the WebP, the path out of the folder and the web
  // address each leave a line with the alternative text and the target. Skipped pictures use up no
  // id: three is 1003 and the note's picture is 1004, though the note is cited before three.
  const Package p =
      run("![one](a.png)\n\n![two](wide.png)[^n]\n\n![three](c.jpg) ![four](photo.webp) "
          "![five](../x.png) ![six](https://e.org/x.png)\n\n[^n]: ![inner](a.png)\n");
  const auto& doc = p.parts.at("word/document.xml");
  EXPECT_NE(doc.find("<wp:docPr id=\"1001\" name=\"Picture 1\" descr=\"one\" />"),
            std::string::npos);
  EXPECT_NE(doc.find("<wp:docPr id=\"1002\" name=\"Picture 2\" descr=\"two\" />"),
            std::string::npos);
  EXPECT_NE(doc.find("<wp:docPr id=\"1003\" name=\"Picture 3\" descr=\"three\" />"),
            std::string::npos);
  // A pixel is 9525 EMU: 10 × 5 pixels give 95250 × 47625.
  EXPECT_NE(doc.find("<wp:extent cx=\"95250\" cy=\"47625\" />"), std::string::npos);
  // 3000 px on Letter: 9634 twips × 635 EMU wide, the height scaled alike.
  EXPECT_NE(doc.find(fmt::format("<wp:extent cx=\"6117590\" cy=\"{}\" />",
                                 300ull * 9525 * 6117590 / (3000ull * 9525))),
            std::string::npos);
  EXPECT_NE(doc.find("[Image not included: four (photo.webp)]"), std::string::npos);
  EXPECT_NE(doc.find("[Image not included: five (../x.png)]"), std::string::npos);
  EXPECT_NE(doc.find("[Image not included: six (https://e.org/x.png)]"), std::string::npos);
  // The footnote's picture continues the ids and refers through the footnotes' own relations.
  EXPECT_NE(p.parts.at("word/footnotes.xml")
                .find("<wp:docPr id=\"1004\" name=\"Picture 4\" descr=\"inner\" />"),
            std::string::npos);
  ASSERT_TRUE(p.parts.contains("word/_rels/footnotes.xml.rels"));
  EXPECT_TRUE(p.parts.contains("word/media/"));
  // The JPEG is stored as PNG too; offset 1 skips the signature's first byte.
  EXPECT_EQ(p.parts.at("word/media/3.png").substr(1, 3), "PNG");
  // One file shown twice is stored once.
  EXPECT_FALSE(p.parts.contains("word/media/4.png"));
  EXPECT_NE(p.parts.at("word/_rels/footnotes.xml.rels").find("Target=\"media/1.png\""),
            std::string::npos);
}

TEST_F(DocxExport, WatermarkWithoutHeaderText) {
  const Package p = run("x", {{"watermark", "DRAFT <1>"}, {"footer.right", ""}});
  const auto& header = p.parts.at("word/header1.xml");
  const std::string start =
      "<w:p><w:pPr><w:pStyle w:val=\"Header\" /></w:pPr><w:r><w:rPr><w:noProof /></w:rPr><w:pict>";
  // The watermark's paragraph must be the first one in the header.
  EXPECT_EQ(header.find(start), header.find("<w:p>"));
  EXPECT_NE(header.find("string=\"DRAFT &lt;1&gt;\""), std::string::npos);
  EXPECT_NE(header.find("xmlns:v=\"urn:schemas-microsoft-com:vml\""), std::string::npos);
  EXPECT_NE(header.find("</w:p><w:p><w:pPr><w:pStyle w:val=\"Header\" /></w:pPr></w:p></w:hdr>"),
            std::string::npos);
  EXPECT_NE(p.parts.at("word/footer1.xml").find("<w:tab />"), std::string::npos);
  EXPECT_NE(p.parts.at("word/document.xml").find("<w:headerReference w:type=\"default\""),
            std::string::npos);
}

TEST_F(DocxExport, ListsNumberingAndTasks) {
  std::string deep;
  for (int i = 0; i < 12; ++i)
    deep += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- level\n";
  // The empty comments separate the lists; otherwise 7 would continue the list that starts at 3.
  // Each numbered list needs its own instance, 2 and 3 here, with its start number as an override.
  const Package p =
      run("- [x] done\n- [ ] open\n\n<!-- -->\n\n3. a\n4. b\n\n<!-- -->\n\n7. c\n\n<!-- -->\n\n" +
          deep);
  const auto& doc = p.parts.at("word/document.xml");
  EXPECT_NE(
      doc.find(
          "<w:t xml:space=\"preserve\">\u2611 </w:t></w:r><w:r><w:t xml:space=\"preserve\">done"),
      std::string::npos);
  EXPECT_NE(doc.find("\u2610 "), std::string::npos);
  // Levels run from 0 to 8, so deeper bullets are held at 8.
  EXPECT_EQ(doc.find("<w:ilvl w:val=\"9\" />"), std::string::npos);
  const auto& numbering = p.parts.at("word/numbering.xml");
  EXPECT_NE(numbering.find(
                "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\" /><w:lvlOverride w:ilvl=\"0\">"
                "<w:startOverride w:val=\"3\" />"),
            std::string::npos);
  EXPECT_NE(numbering.find(
                "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"3\" /><w:lvlOverride w:ilvl=\"0\">"
                "<w:startOverride w:val=\"7\" />"),
            std::string::npos);
  // Level placeholders count from 1, so the level with index 8 shows %9.
  EXPECT_NE(
      numbering.find(
          "<w:lvl w:ilvl=\"8\"><w:start w:val=\"1\" /><w:numFmt w:val=\"lowerRoman\" /><w:lvlText "
          "w:val=\"%9.\" /><w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"3600\" w:hanging=\"360\" />"),
      std::string::npos);
  EXPECT_NE(
      numbering.find(
          "<w:lvlText w:val=\"\u25AA\" /><w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"3600\""),
      std::string::npos);
  // Every abstract definition comes before the first instance.
  EXPECT_LT(numbering.rfind("<w:abstractNum "), numbering.find("<w:num "));
}

TEST_F(DocxExport, FootnotesThatRecurseBecomeText) {
  // Note a cites itself and b, and b cites a, so a plain expansion would never end.
  const Package p = run("Body[^a] and[^a].\n\n[^a]: Self[^a] and[^b].\n\n[^b]: Back[^a].\n");
  const auto& notes = p.parts.at("word/footnotes.xml");
  // Two citations from the body give two notes; inside them the cycle is cut as "[a]".
  EXPECT_EQ(count(p.parts.at("word/document.xml"), "<w:footnoteReference "), 2);
  EXPECT_NE(notes.find("[a]"), std::string::npos);
  // The separators take the ids -1 and 0, which no real note may reuse.
  EXPECT_NE(notes.find("w:type=\"separator\" w:id=\"-1\""), std::string::npos);
  EXPECT_NE(notes.find("w:type=\"continuationSeparator\" w:id=\"0\""), std::string::npos);
}

TEST_F(DocxExport, RepeatsCannotMultiplyTheDocument) {
  // A note of 4,000 runs cited 1,000 times from the body, and one image shown 1,000 times.
  scratch_.write("a.png", png_of(4, 4));
  std::string note = "[^a]:";
  for (int i = 0; i < 2000; ++i) note += " w\n   ";
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "x[^a] ![p](a.png) ";
  const Package p = run(body + "\n\n" + note + "\n");
  const auto& doc = p.parts.at("word/document.xml");
  const int written = count(doc, "<w:footnoteReference ");
  // The notes written out are bounded, and each citation past the bound becomes the text [a];
  // together they must still make 1000. A range is tested, not the exact bound.
  EXPECT_GE(written, 40);
  EXPECT_LE(written, 60);
  EXPECT_EQ(count(doc, ">[a]<"), 1000 - written);
  EXPECT_EQ(count(doc, "<w:drawing>"), 1000);
  EXPECT_TRUE(p.parts.contains("word/media/1.png"));
  EXPECT_FALSE(p.parts.contains("word/media/2.png"));
}

TEST_F(DocxExport, TablesCodeAndRule) {
  // The first body row has a cell too many and the next one too few: the extra 3 is dropped and
  // the gap is filled, so 3 rows × 2 columns give 6 cells.
  const Package p =
      run("| a | b |\n|:-:|--:|\n| 1 | 2 | 3 |\n| x |\n\n***\n\n```\na\n\nb\n\n```\n");
  const auto& doc = p.parts.at("word/document.xml");
  EXPECT_EQ(count(doc, "<w:tr>"), 3);
  EXPECT_EQ(count(doc, "<w:tc>"), 6);
  EXPECT_EQ(count(doc, "<w:tblHeader />"), 1);
  EXPECT_NE(doc.find("<w:trPr><w:cantSplit /><w:tblHeader /></w:trPr>"), std::string::npos);
  // The width is in fiftieths of a percent: 5000 is the full width.
  EXPECT_NE(doc.find("<w:tblW w:w=\"5000\" w:type=\"pct\" />"), std::string::npos);
  EXPECT_EQ(doc.find(">3<"), std::string::npos);
  EXPECT_NE(doc.find("<w:jc w:val=\"center\" /></w:pPr><w:r><w:rPr><w:b />"), std::string::npos);
  EXPECT_NE(
      doc.find("<w:jc w:val=\"center\" /></w:pPr><w:r><w:rPr><w:color w:val=\"6e6e73\" /></w:rPr>"
               "<w:t xml:space=\"preserve\">* * *</w:t>"),
      std::string::npos);
  // A code block is one paragraph with a shaded run per line. Each line after the first starts
  // with its own break, an empty line keeps its empty text, and the blank line at the end of the
  // block is dropped.
  const std::string shade =
      "<w:rPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"f5f5f7\" /></w:rPr>";
  EXPECT_NE(
      doc.find("<w:pPr><w:pStyle w:val=\"Code\" /></w:pPr><w:r>" + shade +
               "<w:t xml:space=\"preserve\">a</w:t></w:r>"
               "<w:r>" +
               shade +
               "<w:br w:type=\"textWrapping\" /><w:t xml:space=\"preserve\"></w:t></w:r>"
               "<w:r>" +
               shade +
               "<w:br w:type=\"textWrapping\" /><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"),
      std::string::npos);
}

TEST_F(DocxExport, ControlCharactersNeverReachTheXml) {
  // The length 22 counts 21 characters and the literal's terminator, which puts a NUL into the
  // Markdown as well.
  const std::string text = std::string(
                               "# H\x01\x02 ead\n\nA\x0b"
                               "b `c\x1f"
                               "d` ",
                               22) +
                           "[l\x7f](https://e.org/\x01)\n";
  const Package p = run(text);
  for (const auto& [name, bytes] : p.parts) {
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    for (const char c : bytes) {
      // char may be signed: without the cast, UTF-8 bytes would be negative and pass for control
      // characters.
      const auto u = static_cast<unsigned char>(c);
      // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows.
      EXPECT_FALSE(u < 0x20 && c != '\n' && c != '\t' && c != '\r') << name;
      EXPECT_NE(u, 0x7F) << name;
    }
  }
}

TEST_F(DocxExport, MermaidWithoutDrawingShowsItsSource) {
  const Package p = run("```mermaid\ngraph TD; A-->B\n```\n");
  const auto& doc = p.parts.at("word/document.xml");
  EXPECT_NE(doc.find("Mermaid diagram (source)"), std::string::npos);
  EXPECT_NE(doc.find("graph TD; A--&gt;B"), std::string::npos);
}

TEST_F(DocxExport, DrawnDiagramBecomesACentredPicture) {
  const std::string text = "```mermaid\ngraph TD; A-->B\n```\n";
  const fs::path doc = scratch_.write("doc.md", text);
  auto options = ExportOptions::resolve(doc, text, std::nullopt, {}, std::nullopt);
  options.diagrams["0"] = {};  // a key of no block
  // Both forms of the source are entered, with and without the final newline, so the lookup works
  // whichever of them the export hashes.
  for (const auto& key : {std::string("graph TD; A-->B\n"), std::string("graph TD; A-->B")})
    options.diagrams[exports::html::diagram_key(key)] = {"<svg/>", png_of(20, 10), 200, 100};
  const auto p = read(docx(text, options).value());
  const auto& body = p.parts.at("word/document.xml");
  EXPECT_NE(body.find("<w:jc w:val=\"center\" /></w:pPr><w:r><w:drawing>"), std::string::npos)
      << body;
  // The size comes from the drawing's stated 200 × 100 pixels at 9525 EMU each, not from the PNG's
  // 20 × 10.
  EXPECT_NE(body.find("<wp:extent cx=\"1905000\" cy=\"952500\" />"), std::string::npos);
  EXPECT_EQ(body.find("graph TD"), std::string::npos);
}

// Trees no Markdown text gives: icons, links of other schemes, heading levels out of range.
TEST(DocxTree, IconsSchemesAndHeadingLevels) {
  using namespace doc;
  const auto text = [](std::string t) { return Inline{inl::Text{std::move(t)}, {}}; };
  const auto icon = [](std::string name, std::string svg) {
    return Inline{Box<inl::Icon>(inl::Icon{std::move(name), std::move(svg)}), {}};
  };
  const auto link = [&](LinkTarget target, Inlines children,
                        std::vector<std::string> classes = {}) {
    inl::Link l;
    l.attrs = structure::attrs::Attrs{std::move(classes), {}, {}, {}};
    l.target = std::move(target);
    l.url = l.target.text;
    l.children = std::move(children);
    return Inline{Box<inl::Link>(std::move(l)), {}};
  };
  Document d;
  // Levels 0 and 7 are brought into the range 1 to 6. Both anchors are empty, which tests that
  // headings without one still get a bookmark each.
  d.blocks.push_back(Block{block::Heading{"", {text("zero")}, 0}, {}, {}});
  d.blocks.push_back(Block{block::Heading{"", {text("seven")}, 7}, {}, {}});
  // The second and third icons cannot be drawn and must leave their names as text. The first is
  // twice as wide as high; at 21 half-points of 6350 EMU it is 133350 high and 266700 wide.
  d.blocks.push_back(Block{
      block::Paragraph{
          {icon(
               "good",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 12\"><path d=\"M0 0h24v12z\"/></svg>"),
           icon("png", "\x89PNG"), icon("broken", "<svg <<"),
           link({LinkTarget::Kind::External, "javascript:alert(1)"}, {text("js")}),
           link({LinkTarget::Kind::External, "https://e.org/?a&b"}, {text("web")}),
           link({LinkTarget::Kind::External, "https://e.org/b"}, {text("button")},
                {"md-button--primary"}),
           link({LinkTarget::Kind::Anchor, "top"},
                {Inline{inl::Strong{{text("bold")}}, {}}, text(" "), Inline{inl::Code{"x"}, {}}})}},
      {},
      {}});
  // Twelve bullet lists, each inside the first item of the one before.
  Block deep{block::List{}, {}, {}};
  // Built from the inside out, hence 11 - i: the list made last is the outermost and gets d0. The
  // previous list is copied into the item before deep is replaced.
  for (int i = 0; i < 12; ++i) {
    block::List outer;
    outer.items.push_back(
        Item{{Block{block::Paragraph{{text(fmt::format("d{}", 11 - i))}}, {}, {}}, deep},
             {},
             Task::None});
    deep = Block{std::move(outer), {}, {}};
  }
  d.blocks.push_back(std::move(deep));
  settings::Settings settings;
  const auto parts = build_xml(d, std::nullopt, settings, "t", std::nullopt, {}, {});
  std::string doc, rels;
  for (const auto& p : parts) {
    if (p.name == "word/document.xml") doc = p.bytes;
    if (p.name == "word/_rels/document.xml.rels") rels = p.bytes;
  }
  EXPECT_NE(
      doc.find(
          "<w:pStyle w:val=\"Heading1\" /></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"qnv0_\" />"),
      std::string::npos);
  // Both headings lack an anchor; each bookmark is still placed once.
  EXPECT_NE(
      doc.find(
          "<w:pStyle w:val=\"Heading6\" /></w:pPr><w:bookmarkStart w:id=\"1\" w:name=\"qnv1_\" />"),
      std::string::npos);
  // 24 × 12 drawn 128 × 64; shown at the body size of 21 half-points.
  EXPECT_NE(
      doc.find(fmt::format("<wp:extent cx=\"{}\" cy=\"{}\" />", 128 * 21 * 6350 / 64, 21 * 6350)),
      std::string::npos);
  EXPECT_NE(doc.find("descr=\"good\""), std::string::npos);
  for (int i = 0; i < 12; ++i)
    EXPECT_NE(doc.find(fmt::format(
                  "<w:numPr><w:ilvl w:val=\"{}\" /><w:numId w:val=\"1\" /></w:numPr></w:pPr><w:r>"
                  "<w:t xml:space=\"preserve\">d{}<",
                  std::min(i, 8), i)),
              std::string::npos)
        << i;
  EXPECT_NE(doc.find(">[png]<"), std::string::npos);
  EXPECT_NE(doc.find(">[broken]<"), std::string::npos);
  EXPECT_NE(doc.find(">js<"), std::string::npos);
  // The link's text stays, but no relation is written for its target.
  EXPECT_EQ(rels.find("javascript"), std::string::npos);
  EXPECT_NE(
      doc.find(
          "<w:rPr><w:rStyle w:val=\"Hyperlink\" /><w:b /><w:bCs /></w:rPr><w:t xml:space=\"preserve\">button<"),
      std::string::npos);
  EXPECT_NE(rels.find("Target=\"https://e.org/?a&amp;b\" TargetMode=\"External\""),
            std::string::npos);
  // Strong, space and code inside a link are joined into one run. The anchor takes bookmark number
  // 2, since the headings used 0 and 1.
  EXPECT_NE(
      doc.find(
          "<w:hyperlink w:anchor=\"qnv2_top\" w:history=\"1\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\" />"
          "</w:rPr><w:t xml:space=\"preserve\">bold x</w:t></w:r></w:hyperlink>"),
      std::string::npos)
      << doc;
}

TEST(DocxImage, DecodesToPng) {
  struct Case {
    std::string file;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  const std::vector<Case> cases = {
      {"rgb.jpg", {{8, 6}}},  {"gray.jpg", {{5, 4}}},     {"inter.gif", {{7, 3}}},
      {"tiny.png", {{9, 2}}}, {"cmyk.jpg", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto png = image::to_png(fixture(c.file));
    ASSERT_EQ(png.has_value(), c.size.has_value()) << c.file;
    if (!png) continue;
    EXPECT_EQ(std::pair(png->width, png->height), *c.size) << c.file;
    EXPECT_EQ(png->bytes.substr(0, 4), "\x89PNG");
    // What the codec writes it reads back.
    EXPECT_TRUE(image::to_png(png->bytes)) << c.file;
  }
  // Cut short, a file is refused rather than shown broken.
  for (const auto& file : {"rgb.jpg", "inter.gif", "tiny.png"}) {
    const std::string bytes = fixture(file);
    EXPECT_FALSE(image::to_png(bytes.substr(0, bytes.size() / 2))) << file;
  }
  EXPECT_FALSE(image::to_png(""));
  EXPECT_FALSE(image::to_png("GIF89a"));
  EXPECT_FALSE(image::to_png("RIFF....WEBP"));
}

TEST(DocxImage, RefusesPicturesTooLargeToDecode) {
  // A header that claims 65535 × 65535 pixels is turned away before anything is allocated.
  std::string gif = fixture("inter.gif");
  // Bytes 6 to 9 of a GIF hold its width and height, two bytes each.
  gif[6] = gif[7] = gif[8] = gif[9] = '\xff';
  EXPECT_FALSE(image::to_png(gif));
  std::string png = png_of(1, 1);
  // Bytes 16 to 23 hold width and height in four big-endian bytes each. The first byte of each is
  // 0, so both become 0x00ffffff, 16777215.
  for (std::size_t i = 16; i < 24; ++i) png[i] = i % 4 == 0 ? '\0' : '\xff';
  EXPECT_FALSE(image::to_png(png));
}

// A grey progressive JPEG whose coefficients arrive one per scan, `passes` bits at a time.
std::string many_scans(int passes) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // libjpeg's default error handler ends the process, so a wrong scan script would stop the whole
  // test run.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and updates out and size; both are final only after
  // jpeg_finish_compress, and the caller frees the buffer.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on the colour space, so it must be set first.
  jpeg_set_defaults(&info);
  std::vector<jpeg_scan_info> scans;
  const int top = passes - 1;
  // A scan lists its component count, component, first and last coefficient, and the previous and
  // present bit position. The DC coefficient must come first and in a scan of its own. The first
  // round sends the bits down to position top, and each later round adds one bit to all 64
  // coefficients, so two passes make 2 × 64 = 128 scans.
  scans.push_back({1, {0}, 0, 0, 0, top});
  for (int k = 1; k < 64; ++k) scans.push_back({1, {0}, k, k, 0, top});
  for (int al = top - 1; al >= 0; --al) {
    scans.push_back({1, {0}, 0, 0, al + 1, al});
    for (int k = 1; k < 64; ++k) scans.push_back({1, {0}, k, k, al + 1, al});
  }
  // The library keeps this pointer, so scans must not grow or go away before compression ends.
  info.scan_info = scans.data();
  info.num_scans = static_cast<int>(scans.size());
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(16, 128);
  while (info.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

TEST(DocxImage, ProgressiveJpegWithEndlessScansIsRefused) {
  // The limit on scans lies somewhere between these two counts.
  EXPECT_TRUE(image::to_png(many_scans(2)));   // 128 scans
  EXPECT_FALSE(image::to_png(many_scans(5)));  // 320 scans
}

TEST(DocxImage, IconSizes) {
  // Icons are drawn 64 pixels high and the width follows: 10 × 30 gives 64 × 10 / 30 = 21.3,
  // rounded up to 22. 1000 × 10 would give 6400 and is held at 256, and 1 × 1000 still gets one
  // pixel. Without a size, or with a height of 0, there is no picture.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"/>", 64},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"30\"/>", 22},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 10\"/>", 256},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1000\"/>", 1},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 0\"/>", std::nullopt},
      {"not svg", std::nullopt},
  };
  for (const auto& [svg, width] : cases) {
    const auto png = image::rasterise_icon(svg);
    ASSERT_EQ(png.has_value(), width.has_value()) << svg;
    if (!png) continue;
    EXPECT_EQ(png->width, *width) << svg;
    EXPECT_EQ(png->height, 64u);
    EXPECT_TRUE(image::to_png(png->bytes));
  }
}

TEST(DocxOperations, DirtyRepositoryUnderRefuseBuildsNothing) {
  ExportOptions options;
  options.settings.provenance = history::Provenance{};
  options.settings.provenance->dirty = true;
  // The dirty state blocks the export under refuse; under warn the same export goes through.
  options.settings.values = {{"dirty", "refuse"}};
  EXPECT_EQ(docx("# x", options),
            std::unexpected(ExportError::refused(std::string(settings::kRefusal))));
  options.settings.values = {{"dirty", "warn"}};
  EXPECT_TRUE(docx("# x", options));
}

TEST(DocxOperations, ExportDocxReturnsThePackage) {
  // The title comes from the heading, as no title is set, and the theme reaches the styles as
  // Cambria.
  const auto bytes = ops::export_docx("", "# Hello\n", std::nullopt, {{"theme", "report"}}, {});
  ASSERT_TRUE(bytes);
  const Package p = read(*bytes);
  EXPECT_NE(p.parts.at("word/styles.xml").find("w:ascii=\"Cambria\""), std::string::npos);
  EXPECT_NE(p.parts.at("docProps/core.xml").find("<dc:title>Hello</dc:title>"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::exports::docx
