// The start of a document a thumbnail typesets: whole top-level blocks up to the one crossing
// the mark, cited footnotes from below, and bounded work on texts of any size.

#include <gtest/gtest.h>

#include <string>

#include "quarnel/pdf/thumbnail.hpp"

namespace quarnel::pdf {
namespace {

using util::format::Format;

// `n` paragraphs of `size` bytes each (the line feed and a blank line included), numbered.
std::string paragraphs(int n, std::size_t size, const std::string& first = "") {
  std::string out = first;
  for (int i = 0; i < n; ++i) {
    std::string p = "Paragraph " + std::to_string(i) + " ";
    p.append(size - p.size() - 2, 'w');
    out += p + "\n\n";
  }
  return out;
}

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(ThumbnailSource, WholeBlocksUpToTheOneCrossingTheMark) {
  struct Case {
    const char* name;
    std::string text;
    Format format;
    std::size_t size;  // of the expected prefix; 0: the whole text
  };
  const std::string code =
      "# Code\n\n```\n" + std::string(40 * 1024, 'c') + "\n```\n\nafter the fence\n";
  const Case cases[] = {
      {"short", "# A\n\nshort\n", Format::Markdown, 0},
      {"exactly the mark", std::string(kThumbnailSourceBytes, 'x'), Format::Markdown, 0},
      // Paragraph 7 ends at 8,000 bytes, paragraph 8 crosses the mark and is kept to the
      // end of its line.
      {"paragraphs", paragraphs(40, 1000), Format::Markdown, 8999},
      {"asciidoc paragraphs", paragraphs(40, 1000), Format::AsciiDoc, 8999},
      // The fence closes past the first window read: the window grows until it ends.
      {"a fence past the first window", code, Format::Markdown, code.find("\nafter")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = thumbnail_source(c.text, c.format);
    const std::size_t want = c.size == 0 ? c.text.size() : c.size;
    EXPECT_EQ(got.size(), want);
    EXPECT_EQ(got, c.text.substr(0, got.size()));
  }
}

TEST(ThumbnailSource, CitedFootnotesComeAlongAndOthersStay) {
  const std::string text =
      paragraphs(1, 100, "See this[^Note] and that[^two].\n\n") + paragraphs(200, 1000) +
      "[^note]: The note's text\n    and its second line.\n\n    A second paragraph.\n\n"
      "[^unused]: Not cited.\n\n"
      "[^two]: Lazy\ncontinuation.\n\nNot part of it.\n";
  const std::string got = thumbnail_source(text, Format::Markdown);
  EXPECT_LT(got.size(), 12u * 1024);
  EXPECT_TRUE(has(got, "[^note]: The note's text\n    and its second line.\n"));
  EXPECT_TRUE(has(got, "    A second paragraph.\n"));
  EXPECT_TRUE(has(got, "[^two]: Lazy\ncontinuation.\n"));
  EXPECT_FALSE(has(got, "[^unused]"));
  EXPECT_FALSE(has(got, "Not part of it"));
  EXPECT_FALSE(has(got, "Paragraph 150"));
  // AsciiDoc footnotes are inline: nothing is taken from below.
  EXPECT_FALSE(has(thumbnail_source(text, Format::AsciiDoc), "[^note]:"));
}

TEST(ThumbnailSource, WorkIsBoundedWhateverTheText) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"an endless fence", "```\n" + std::string(8u << 20, 'c')},
      {"one long line", std::string(8u << 20, 'x')},
      {"nested lists",
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "- ";
         return s + "deep\n\n" + paragraphs(100, 1000);
       }()},
      {"nested quotes", std::string(100000, '>') + " deep\n"},
      {"many footnotes cited",
       [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "[^" + std::to_string(i) + "]";
         s += "\n\n" + paragraphs(20, 1000);
         for (int i = 0; i < 2000; ++i)
           s += "[^" + std::to_string(i) + "]: " + std::string(1000, 'n') + "\n\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = thumbnail_source(c.text, Format::Markdown);
    // The largest window, a line's slack and the footnotes' share.
    EXPECT_LE(got.size(), (128u + 4 + 64) * 1024);
    EXPECT_EQ(got.substr(0, kThumbnailSourceBytes), c.text.substr(0, kThumbnailSourceBytes));
  }
}

// A long document read only at its start gives the same source as the whole text, unless
// the start cites footnotes whose definitions lie below.
TEST(ThumbnailSource, TheStartOfALongDocumentIsEnough) {
  const std::string code = "```\n" + std::string(300 * 1024, 'c') + "\n```\n";
  const std::string line(300 * 1024, 'x');
  const std::string plain[] = {paragraphs(400, 1000), code, line};
  for (const std::string& text : plain)
    for (const Format format : {Format::Markdown, Format::AsciiDoc}) {
      const auto got =
          thumbnail_source_of_start(std::string_view(text).substr(0, kThumbnailStartBytes), format);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, thumbnail_source(text, format));
    }
  const std::string cites = paragraphs(1, 100, "See this[^n].\n\n") + paragraphs(400, 1000);
  const std::string_view start = std::string_view(cites).substr(0, kThumbnailStartBytes);
  EXPECT_FALSE(thumbnail_source_of_start(start, Format::Markdown));
  EXPECT_EQ(thumbnail_source_of_start(start, Format::AsciiDoc),
            thumbnail_source(cites, Format::AsciiDoc));
  // Too short a start to know where the blocks end.
  EXPECT_FALSE(thumbnail_source_of_start(start.substr(0, 64 * 1024), Format::AsciiDoc));
}

}  // namespace
}  // namespace quarnel::pdf
