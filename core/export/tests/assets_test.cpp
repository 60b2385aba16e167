/*
 * Tests how image references in a document are resolved to files: telling schemes from relative
 * paths, confining lookups to the document's folder, and mapping extensions to MIME types.
 */
#include "quarnel/export/assets.hpp"

#include <gtest/gtest.h>

#include "quarnel/testing/scratch.hpp"

namespace quarnel::exports::assets {
namespace {

constexpr std::string_view kPng[] = {"png", "svg"};

// A single letter counts as a scheme, so "c:x" does too, while a slash or space before the colon
// rules one out.
TEST(HasScheme, LetterThenSchemeCharactersBeforeTheColon) {
  struct Case {
    std::string_view target;
    bool scheme;
  } const cases[] = {{"http://x", true}, {"c:x", true},    {"a+b-c.d:x", true},   {"1a:x", false},
                     {":x", false},      {"a b:x", false}, {"pics/a.png", false}, {"a/b:c", false}};
  for (const auto& c : cases) EXPECT_EQ(has_scheme(c.target), c.scheme) << c.target;
}

// The size limit is inclusive: limit.png has exactly kImageLimit bytes and is found, one byte more
// is not. Surrounding whitespace, including no-break and ideographic spaces, is trimmed, and the
// query and fragment are dropped.
TEST(LocalImage, OnlyRegularFilesInsideTheFolder) {
  testing::Scratch s;
  s.write("doc/pics/a b.png", "png");
  s.write("doc/x.txt", "t");
  s.write("outside.png", "png");
  // The folder's name starts with "doc", so comparing paths as plain string prefixes would wrongly
  // accept it.
  s.write("doc2/b.png", "png");
  // The link sits inside the folder but its target does not, so the check has to follow links.
  std::filesystem::create_symlink(s / "outside.png", s / "doc/link.png");
  std::filesystem::create_directories(s / "doc/dir.png");
  s.write("doc/big.png", std::string(kImageLimit + 1, 'x'));
  s.write("doc/limit.png", std::string(kImageLimit, 'x'));
  const auto root = s / "doc";
  struct Case {
    std::string_view source;
    bool found;
  } const cases[] = {
      {"pics/a%20b.png", true},   {" pics/a%20b.png?x=1#y ", true},
      {"limit.png", true},        {"\xC2\xA0limit.png\xE3\x80\x80", true},
      {"pics/A%20B.PNG", false},  {"../outside.png", false},
      {"link.png", false},        {"../doc2/b.png", false},
      {"/etc/passwd.png", false}, {"http://x/a.png", false},
      {"x.txt", false},           {"dir.png", false},
      {"big.png", false},         {"missing.png", false},
      {"a%00.png", false},        {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(local_image(root, c.source, kPng).has_value(), c.found) << c.source;
  const auto image = local_image(root, "pics/a%20b.png", kPng);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->relative, "pics/a b.png");
  EXPECT_EQ(image->extension, "png");
  EXPECT_EQ(image->path, s / "doc/pics/a b.png");
}

// Matching is case-sensitive: callers must pass the extension in lower case and without its dot.
TEST(Mime, KnownImageTypesOnly) {
  EXPECT_EQ(mime("jpeg"), "image/jpeg");
  EXPECT_EQ(mime("svg"), "image/svg+xml");
  EXPECT_EQ(mime("avif"), "image/avif");
  EXPECT_EQ(mime("PNG"), std::nullopt);
  EXPECT_EQ(mime("bmp"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::exports::assets
