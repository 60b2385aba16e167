/*
 * Checks that characters a terminal would act on come out as visible escapes, while other valid
 * UTF-8 stays as it is. Results are compared with exact texts and then scanned by inert, so a
 * control left in an expected text fails too.
 */
#include "quarnel/util/terminal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace terminal = quarnel::util::terminal;
using terminal::Breaks;

// No byte a terminal acts on: C0 controls but the ones allowed, DEL, and the C1 controls and
// bidirectional controls in their UTF-8 forms.
bool inert(std::string_view s, bool breaks_allowed) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Carriage return is not let through, since it would allow later text to overwrite the line.
    if ((b == '\n' || b == '\t') && breaks_allowed) continue;
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are printable
    // or spaces.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return false;
    // E2 80 AA to AE are U+202A to U+202E, the embeddings and overrides. The check after it takes
    // E2 81 A6 to A9, the isolates U+2066 to U+2069.
    if (s.substr(i).starts_with("\xE2\x80") && i + 2 < s.size() &&
        static_cast<unsigned char>(s[i + 2]) >= 0xAA &&
        static_cast<unsigned char>(s[i + 2]) <= 0xAE)
      return false;
    if (s.substr(i).starts_with("\xE2\x81") && i + 2 < s.size() &&
        static_cast<unsigned char>(s[i + 2]) >= 0xA6 &&
        static_cast<unsigned char>(s[i + 2]) <= 0xA9)
      return false;
  }
  return true;
}

TEST(Terminal, ControlsAndOverridesShowAsEscapes) {
  struct Case {
    std::string in, name, body;
  };
  // The escape names the code point, not its bytes: C2 9B shows as \x9b. Bytes that do not decode
  // show one by one. The "csi" literal is split because a hex escape would take the following "2"
  // as another digit.
  const Case cases[] = {
      {"plain caf\xC3\xA9 \xE2\x80\xBA", "plain caf\xC3\xA9 \xE2\x80\xBA",
       "plain caf\xC3\xA9 \xE2\x80\xBA"},
      {"a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
      {"bell\x07", "bell\\x07", "bell\\x07"},
      {"\x1b]52;c;cHduZWQ=\x07", "\\x1b]52;c;cHduZWQ=\\x07", "\\x1b]52;c;cHduZWQ=\\x07"},
      {std::string("nul\0x", 5), "nul\\x00x", "nul\\x00x"},
      {"csi\xC2\x9b"
       "2J del\x7F",
       "csi\\x9b2J del\\x7f", "csi\\x9b2J del\\x7f"},
      {"rlo\xE2\x80\xAEtxt.exe", "rlo\\u202etxt.exe", "rlo\\u202etxt.exe"},
      {"iso\xE2\x81\xA7x\xE2\x81\xA9", "iso\\u2067x\\u2069", "iso\\u2067x\\u2069"},
      {"two\nlines\tand\rback", "two\\nlines\\tand\\rback", "two\nlines\tand\\rback"},
      {"bad\xFF\xC2", "bad\\xff\\xc2", "bad\\xff\\xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::shown(c.in), c.name) << c.in;
    EXPECT_EQ(terminal::shown(c.in, Breaks::Kept), c.body) << c.in;
    EXPECT_TRUE(inert(terminal::shown(c.in), false)) << c.in;
    EXPECT_TRUE(inert(terminal::shown(c.in, Breaks::Kept), true)) << c.in;
  }
}

TEST(Terminal, JsonKeepsItsValueAndLosesTheControls) {
  const std::string dumped =
      "{\"t\": \"a\\u001b \x7F \xC2\x85 \xE2\x80\xAE \xE2\x81\xA6 \xC3\xA9\"}";
  EXPECT_EQ(terminal::json(dumped),
            "{\"t\": \"a\\u001b \\u007f \\u0085 \\u202e \\u2066 \xC3\xA9\"}");
  EXPECT_TRUE(inert(terminal::json(dumped), false));
}

}  // namespace
