// Word packages read back by other programs: python-docx, LibreOffice (to PDF and to
// OpenDocument, then poppler's pdftotext), pandoc, xmllint and zipinfo. Each reader is
// skipped where it is not installed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quarnel/export/docx.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::exports::docx {
namespace {

namespace fs = std::filesystem;

// Runs the lookup in the shell, which takes a bare name or a full path. The name is pasted in
// unquoted, so it must hold no spaces or shell characters.
bool has(const char* program) {
  return std::system(fmt::format("command -v {} >/dev/null 2>&1", program).c_str()) == 0;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A PNG of `width` × 4 grey pixels, written by ImageMagick-free means: one stored deflate
// block per row is enough for these sizes.
std::string grey_png(std::uint32_t width) {
  // A PNG row starts with a filter byte, 0 for none, then three bytes per pixel: 3000 pixels make
  // 9001 bytes, so four rows fill 36004.
  const std::string row =
      std::string(1, '\0') + std::string(static_cast<std::size_t>(width) * 3, '\x80');
  std::string raw;
  for (int i = 0; i < 4; ++i) raw += row;
  std::string z = "\x78\x01";
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    // The block header: 1 marks the last block, and the type bits stay 0 for stored. The length
    // follows low byte first, then its complement; 16 bits hold it, hence the limit of 65535.
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    z += {static_cast<char>(n & 0xff), static_cast<char>(n >> 8), static_cast<char>(~n & 0xff),
          static_cast<char>((~n >> 8) & 0xff)};
    z.append(raw, at, n);
    at += n;
  }
  const auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // The zlib stream ends with the Adler-32 of the rows, high half b, low half a, and big-endian,
  // unlike the block lengths.
  z += be(b << 16 | a);
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    std::uint32_t crc = 0xffffffffu;
    for (const char c : body) {
      crc ^= static_cast<unsigned char>(c);
      // One CRC-32 step per bit: 0u - 1 is all ones and 0u - 0 is zero, so the polynomial is
      // applied only when the bit shifted out was set.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return be(static_cast<std::uint32_t>(data.size())) + body + be(~crc);
  };
  // The header bytes contain zeros, so their length is given; without it the string would stop
  // after two. They say 8 bits per channel in RGB, which fits three bytes a pixel.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be(width) + be(4) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT", z) + chunk("IEND", "");
}

// The empty comment between the numbered lists is needed: without it 7 and 8 would carry on the
// list that starts at 3, and the readers could not check a second start number.
const char* kRich =
    "# Quarterly <Report>\n\n"
    "Some *em*, **strong**, ~~gone~~, `inline code` and a [site](https://example.com) and [back](#details).\n\n"
    "- [x] done\n- [ ] open\n  - nested one\n    - nested two\n\n"
    "<!-- -->\n\n3. three\n4. four\n\n<!-- -->\n\n7. seven\n8. eight\n\n"
    "***\n\n"
    "| Left | Center | Right |\n|:-----|:------:|------:|\n| a | b | c |\n\n"
    "A sentence with a note.[^n]\n\n[^n]: The note text.\n\n"
    "```python\nprint(\"code line\")\n```\n\n"
    "![small](small.png) ![wide](wide.png) ![web](photo.webp)\n\n"
    "## Details\n\n### Three\n\n#### Four\n\n##### Five\n\n###### Six\n";

struct Fixture {
  std::string name;
  std::string text;
  std::vector<settings::Override> overrides;
};

class DocxPeers : public ::testing::Test {
 protected:
  // The pictures must be on disk before the export that refers to them. A failed export is fatal
  // here, and GoogleTest then skips the test body, so tests may rely on each fixture's .docx being
  // there.
  void SetUp() override {
    s_.write("small.png", grey_png(40));
    s_.write("wide.png", grey_png(3000));
    s_.write("photo.webp", "RIFF....WEBP");
    // The last line is indented 22 spaces, the twelfth level, where Word has only nine.
    std::string deep;
    for (int i = 0; i < 12; ++i)
      deep += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- deep\n";
    fixtures_ = {
        {"rich",
         kRich,
         {{"watermark", "DRAFT"},
          {"header.left", "Quarterly Header"},
          {"footer.center", "Page {page} of {pages}"},
          {"author", "Ann <A>"},
          {"title", "Q&A <1>"}}},
        {"a4", "# A4 page\n\nText.\n", {{"paper", "A4"}}},
        {"empty", "", {}},
        {"bad",
         std::string("Loop[^a].\n\n[^a]: Again[^a].\n\n") + deep +
             "\n![big](wide.png)\n\nCtl \x01\x02\x7f here.\n",
         {}},
        {"spec",
         slurp(fs::path(QUARNEL_SOURCE_DIR) /
               "core/markdown/tests/data/commonmark-spec-0.31.2.txt"),
         {}},
    };
    for (const auto& f : fixtures_) {
      const fs::path doc = s_.write(f.name + ".md", f.text);
      auto options = ExportOptions::resolve(doc, f.text, std::nullopt, f.overrides, std::nullopt);
      options.timestamp = 1741305600;
      auto bytes = docx(f.text, options);
      ASSERT_TRUE(bytes) << f.name;
      s_.write(f.name + ".docx", *bytes);
    }
  }
  // Runs a shell command in the scratch folder; its standard output.
  std::string sh(const std::string& command) {
    const fs::path out = s_ / "out.txt";
    // The redirection binds to the last command of a list, so the result holds that command's
    // output and errors. A non-zero status fails the test without stopping it, since a function
    // that returns a value cannot use ASSERT.
    const int rc = std::system(
        fmt::format("cd '{}' && {} > '{}' 2>&1", s_.root().string(), command, out.string())
            .c_str());
    EXPECT_EQ(rc, 0) << command << "\n" << slurp(out);
    return slurp(out);
  }
  // Each name gets a leading space, so the list can follow a command directly.
  std::string all(std::string_view suffix) const {
    std::string names;
    for (const auto& f : fixtures_) names += fmt::format(" {}{}", f.name, suffix);
    return names;
  }
  testing::Scratch s_;
  std::vector<Fixture> fixtures_;
};

TEST_F(DocxPeers, PythonDocxReadsPagesStylesPropertiesAndPictures) {
  if (!has("/usr/bin/python3") || std::system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-docx is not installed";
  const std::string facts = sh(fmt::format("/usr/bin/python3 {}/core/export/tests/docx_read.py{}",
                                           QUARNEL_SOURCE_DIR, all(".docx")));
  // Sizes are in EMU, 635 to a twip and 9525 to a pixel: small.png is 40 × 9525 = 381000 wide.
  // wide.png, 3000 × 4 pixels, is scaled down to the text width of 9634 × 635 = 6117590, and its
  // height becomes 38100 × 6117590 / 28575000, rounded down to 8156.
  for (
      const std::string want : {
          "rich.docx page=7772400x10058400 margins=863600,827405,935990,827405",
          "a4.docx page=7560310x10692130",
          "rich.docx title='Q&A <1>' author='Ann <A>' keywords='qnview:generator=Quarnel Studio 0.1.0'",
          "empty.docx title='empty' author=''",
          "rich.docx picture=381000x38100",
          "rich.docx picture=6117590x8156",
          "bad.docx picture=6117590x8156",
          "rich.docx tables=1",
          "rich.docx header=['', 'Quarterly Header\\t\\t'] footer=['\\tPage 1 of 1\\t1 / 1']",
      }) {
    EXPECT_NE(facts.find(want), std::string::npos) << want << "\n" << facts;
  }
  for (int level = 1; level <= 6; ++level)
    EXPECT_NE(facts.find(fmt::format("rich.docx style=Heading {}", level)), std::string::npos)
        << level;
}

// The last step has no EXPECT: grep -c fails when nothing matches, and sh() reports that status.
TEST_F(DocxPeers, LibreOfficeLaysEveryFixtureOut) {
  if (!has("soffice") || !has("pdftotext"))
    GTEST_SKIP() << "LibreOffice or poppler-utils is not installed";
  // A profile of its own, so that a desktop session's LibreOffice is neither used nor changed.
  const std::string soffice =
      fmt::format("HOME='{}' soffice -env:UserInstallation=file://{}/profile --headless",
                  s_.root().string(), s_.root().string());
  sh(fmt::format("{} --convert-to pdf{}", soffice, all(".docx")));
  for (const auto& f : fixtures_) ASSERT_TRUE(fs::exists(s_ / (f.name + ".pdf"))) << f.name;
  // Text extraction keeps or drops narrow spaces by glyph distance: compare without them.
  const auto squeezed = [](std::string t) {
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
    return t;
  };
  const std::string rich = squeezed(sh("pdftotext rich.pdf -"));
  for (const std::string want :
       {"\u2611 done", "\u2610 open", "* * *", "Quarterly Header", "Page 1 of 1", "The note text.",
        "[Image not included: web (photo.webp)]", "3. three", "7. seven", "print(\"code line\")"})
    EXPECT_NE(rich.find(squeezed(want)), std::string::npos) << want << "\n" << rich;
  EXPECT_NE(sh("pdftotext bad.pdf -").find("[a]"), std::string::npos);
  // A twip is a twentieth of a point: Letter's 12240 × 15840 gives 612 × 792.
  EXPECT_NE(sh("pdfinfo a4.pdf").find("595.304 x 841.89 pts (A4)"), std::string::npos);
  EXPECT_NE(sh("pdfinfo rich.pdf").find("612 x 792 pts (letter)"), std::string::npos);
  // The watermark is drawn as outlines in the PDF; LibreOffice's own file shows it read the shape.
  sh(fmt::format("{} --convert-to odt rich.docx && unzip -p rich.odt styles.xml | grep -c DRAFT",
                 soffice));
}

TEST_F(DocxPeers, PandocReadsListsLinksAndNotes) {
  if (!has("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::string native = sh("pandoc -f docx -t native rich.docx");
  for (const std::string want :
       {"OrderedList\n    ( 3 , Decimal , Period )", "OrderedList\n    ( 7 , Decimal , Period )",
        "BulletList", "( \"#details\" , \"\" )", "( \"https://example.com\" , \"\" )", "Note",
        "Strikeout", "Str \"print(\\\"code\""})
    EXPECT_NE(native.find(want), std::string::npos) << want << "\n" << native;
  // Nested bullets stand inside an item of the outer list.
  EXPECT_NE(native.find("BulletList\n          [ [ Para [ Str \"nested\" , Space , Str \"one\" ]"),
            std::string::npos)
      << native;
}

TEST_F(DocxPeers, EveryPartIsWellFormedAndEveryEntryStored) {
  if (!has("xmllint") || !has("zipinfo") || !has("unzip"))
    GTEST_SKIP() << "libxml2-utils or unzip is not installed";
  for (const auto& f : fixtures_) {
    sh(fmt::format("mkdir -p x-{0} && unzip -q -o {0}.docx -d x-{0}", f.name));
    // xargs passes on a failure of xmllint as a non-zero status, which sh() turns into a test
    // failure.
    sh(fmt::format("find x-{} -name '*.xml' -o -name '*.rels' | xargs -r xmllint --noout", f.name));
    const std::string listing = sh(fmt::format("zipinfo {}.docx", f.name));
    std::istringstream lines(listing);
    int entries = 0;
    for (std::string line; std::getline(lines, line);) {
      // Entry lines start with a file mode; the heading and totals of the listing are passed over.
      if (!line.starts_with("-") && !line.starts_with("d")) continue;
      ++entries;
      // Entries are uncompressed and carry the first date ZIP can hold, so their dates do not
      // follow the clock.
      EXPECT_NE(line.find(" stor 80-Jan-01 00:00 "), std::string::npos) << line;
      if (line.starts_with("-")) {
        EXPECT_TRUE(line.starts_with("-rwxr-xr-x")) << line;
      }
    }
    // Four folders and fourteen parts are written even for an empty text.
    EXPECT_GE(entries, 18) << f.name;
  }
}

}  // namespace
}  // namespace quarnel::exports::docx
