/*
 * Checks that a theme property list is read into default colours plus scoped items, that styles
 * are resolved for a scope stack, and that colour strings are parsed. One XML theme serves as the
 * fixture, and a helper re-encodes it through libplist so both encodings face the same
 * expectations. Malformed themes and colours must come back as failures.
 */
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>

#include "morvane/highlight/highlight.hpp"

namespace morvane::highlight {
namespace {

// The first entry has no scope, so it supplies the theme-wide colours and is not counted among the
// items: three entries give two items.
constexpr std::string_view kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>name</key><string>Probe</string>
  <key>settings</key><array>
    <dict><key>settings</key><dict><key>foreground</key><string>#111111</string>
      <key>background</key><string>#FAFAFA</string></dict></dict>
    <dict><key>scope</key><string>comment</string>
      <key>settings</key><dict><key>foreground</key><string>#74747c</string>
      <key>fontStyle</key><string>italic</string></dict></dict>
    <dict><key>scope</key><string>comment.block</string>
      <key>settings</key><dict><key>fontStyle</key><string>bold underline</string></dict></dict>
  </array>
</dict></plist>)";

std::string to_binary(std::string_view xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  char* bin = nullptr;
  std::uint32_t len = 0;
  plist_to_bin(root, &bin, &len);
  // Binary data may hold zero bytes, so the copy goes by length, and it must be made before the
  // buffer is freed.
  std::string out(bin, len);
  std::free(bin);
  plist_free(root);
  return out;
}

TEST(Theme, ReadsXmlAndBinaryAlike) {
  for (const std::string& bytes : {std::string(kTheme), to_binary(kTheme)}) {
    auto theme = read_theme(bytes);
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(theme) << theme.error();
    EXPECT_EQ(theme->name, "Probe");
    EXPECT_EQ(theme->foreground, (Color{0x11, 0x11, 0x11, 255}));
    ASSERT_EQ(theme->items.size(), 2u);
    const std::vector<std::string> stack{"source.c", "comment.block.c"};
    // Both items match `comment.block.c`, and each property is settled separately: the colour
    // comes from `comment`, as `comment.block` sets none, while bold and underline replace italic
    // instead of joining it.
    const Style s = style_for(*theme, stack);
    EXPECT_EQ(s.foreground, (Color{0x74, 0x74, 0x7c, 255}));
    EXPECT_EQ(s.font_style, kBold | kUnderline) << "the deeper-ranked item's font style wins";
    const std::vector<std::string> plain{"source.c"};
    EXPECT_EQ(style_for(*theme, plain).foreground, (Color{0x11, 0x11, 0x11, 255}));
  }
}

TEST(Theme, BadInputIsAnError) {
  // The first three are not readable property lists; the rest parse but have the wrong shape: an
  // array root, a string for `settings`, a colour that is not hex.
  const std::string_view bad[] = {
      "",
      "not a plist",
      "bplist00garbage",
      R"(<plist version="1.0"><array/></plist>)",
      R"(<plist version="1.0"><dict><key>settings</key><string>x</string></dict></plist>)",
      R"(<plist version="1.0"><dict><key>settings</key><array><dict><key>scope</key><string>a</string><key>settings</key><dict><key>foreground</key><string>red</string></dict></dict></array></dict></plist>)",
  };
  for (std::string_view b : bad) EXPECT_FALSE(read_theme(b)) << b;
}

TEST(Theme, Colors) {
  // Each short digit is doubled, so `a` becomes 0xaa; alpha is 255 unless a fourth pair gives it.
  EXPECT_EQ(parse_color("#abc"), (Color{0xaa, 0xbb, 0xcc, 255}));
  EXPECT_EQ(parse_color("#d73948"), (Color{0xd7, 0x39, 0x48, 255}));
  EXPECT_EQ(parse_color("#d7394880"), (Color{0xd7, 0x39, 0x48, 0x80}));
  for (std::string_view bad : {"", "#", "d73948", "#d7394", "#gg0000"})
    EXPECT_FALSE(parse_color(bad)) << bad;
}

}  // namespace
}  // namespace morvane::highlight
