/*
 * Checks how a path decides the document format, which extensions count as documents, and how a
 * title becomes a file name.
 */
#include "quarnel/util/format.hpp"

#include <gtest/gtest.h>

namespace {

namespace format = quarnel::util::format;
using format::Format;

TEST(Format, OfFileName) {
  struct Case {
    const char* path;
    Format out;
  };
  // The last extension decides, in any letter case, and Markdown is the answer for all else.
  // ".adoc" is a name that starts with a dot and has no extension, and a stray byte before "adoc"
  // spoils the match.
  const Case cases[] = {
      {"README.ADOC", Format::AsciiDoc},
      {"docs/notes.AsciiDoc", Format::AsciiDoc},
      {"a.md.adoc", Format::AsciiDoc},
      {"a.adoc.md", Format::Markdown},
      {"Makefile", Format::Markdown},
      {".adoc", Format::Markdown},
      {"dir/", Format::Markdown},
      {"", Format::Markdown},
      {"/", Format::Markdown},
      {"x.\xFF"
       "adoc",
       Format::Markdown},
      {"a.", Format::Markdown},
  };
  for (const Case& c : cases) EXPECT_EQ(format::of(c.path), c.out) << c.path;
  EXPECT_EQ(format::of_opt(std::nullopt), Format::Markdown);
  EXPECT_EQ(format::of_opt(std::filesystem::path("x.adoc")), Format::AsciiDoc);
}

TEST(Format, DocumentExtensions) {
  for (const char* yes : {"md", "MD", "Markdown", "mkd", "mkdn", "mdown", "adoc", "ASCIIDOC"})
    EXPECT_TRUE(format::is_document_extension(yes)) << yes;
  // The extension is compared bare and whole, so a leading dot or a trailing space makes it
  // unknown.
  for (const char* no : {"mdx", "txt", "rst", "", ".md", "md "})
    EXPECT_FALSE(format::is_document_extension(no)) << no;
}

TEST(Format, SafeFileName) {
  const std::string long_title = std::string(130, 'x') + std::string(170, 'y');
  std::string accents;
  for (int k = 0; k < 130; ++k) accents += "\xC3\xA9";  // é
  struct Case {
    std::string in, out;
  };
  // The cut counts characters, not bytes: of 130 two-byte letters 120 stay, which are 240 bytes.
  // White space left at the end by the cut goes as well: 119 z and one space fill the 120, and the
  // space is then dropped.
  const Case cases[] = {
      {"  ..Report: Q3/Q4  ", "Report- Q3-Q4"},
      {"...", ""},
      {"", ""},
      {"Ends with a dot.", "Ends with a dot."},
      {"a\\b\tc\x7F"
       "d\xC2\x85"
       "e",
       "a-b-c-d-e"},
      // Controls become "-" before the trim, so they are not trimmed as white space.
      {"\tTab", "-Tab"},
      {"\xE3\x80\x80\xC2\xA0 .Ünïcode ok\xE2\x80\x83",
       "\xC3\x9Cn\xC3\xAF"
       "code ok"},
      {long_title, long_title.substr(0, 120)},
      {"  " + std::string(119, 'z') + "  tail", std::string(119, 'z')},
      {accents, accents.substr(0, 240)},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(format::safe_file_name(c.in), c.out) << c.in;
}

}  // namespace
