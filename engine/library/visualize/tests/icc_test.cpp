// The embedded CMYK profile: its header and tags read directly, and the 8-bit transform
// against lcms2's own transicc over a grid of 65,536 inks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cmyk_profile.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {
namespace {

// Reads four bytes from position at, the most significant first, as ICC profiles store their
// numbers: 00 00 21 10 gives 8464. Nothing checks the range here, so a caller must know that at +
// 3 lies inside the span.
std::uint32_t be32(std::span<const unsigned char> d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
         (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}
// The length is given because these four-byte signatures have no terminator, and padding blanks
// count, as in "Lab ".
std::string sig(std::span<const unsigned char> d, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(d.data() + at), 4);
}

TEST(CmykProfile, HeaderAndTags) {
  const auto d = cmyk_profile_bytes();
  // Stops the test on a wrong size, since the fixed offsets below are read without further checks.
  ASSERT_EQ(d.size(), 8464u);
  EXPECT_EQ(be32(d, 0), 8464u);
  EXPECT_EQ(d[8], 2);  // version 2.1
  EXPECT_EQ(d[9], 0x10);
  EXPECT_EQ(sig(d, 12), "scnr");
  EXPECT_EQ(sig(d, 16), "CMYK");
  EXPECT_EQ(sig(d, 20), "Lab ");
  EXPECT_EQ(sig(d, 36), "acsp");
  EXPECT_EQ(be32(d, 64), 0u);  // perceptual
  // D50 in s15Fixed16: 0.9642, 1.0, 0.8249
  EXPECT_EQ(be32(d, 68), 0x0000f6d6u);
  EXPECT_EQ(be32(d, 72), 0x00010000u);
  EXPECT_EQ(be32(d, 76), 0x0000d32du);
  // The tag count follows the 128-byte header. It must hold before the loop, which reads exactly
  // four entries.
  ASSERT_EQ(be32(d, 128), 4u);
  std::set<std::string> tags;
  for (std::size_t i = 0; i < 4; ++i) {
    // Entries start after the header and the count, at 128 + 4, and take 12 bytes each: signature,
    // offset, size. Entry 2 is at 156.
    const std::size_t e = 132 + 12 * i;
    const std::string name = sig(d, e);
    const std::uint32_t off = be32(d, e + 4), size = be32(d, e + 8);
    // The offset is widened first, so that a 64-bit sum cannot wrap around and pass the bound with
    // a huge offset.
    ASSERT_LE(std::size_t{off} + size, d.size()) << name;
    tags.insert(name);
    if (name == "desc") {
      EXPECT_EQ(sig(d, off), "desc");
      // The stored length counts the closing zero byte: four letters and the terminator make 5.
      EXPECT_EQ(be32(d, off + 8), 5u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + off + 12)), "uCMY");
    } else if (name == "cprt") {
      EXPECT_EQ(sig(d, off), "text");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + off + 8)), "CC0");
    } else if (name == "wtpt") {
      EXPECT_EQ(sig(d, off), "XYZ ");
    } else if (name == "A2B0") {
      EXPECT_EQ(sig(d, off), "mft2");  // lut16
      EXPECT_EQ(d[off + 8], 4);        // inputs
      EXPECT_EQ(d[off + 9], 3);        // outputs
      EXPECT_EQ(d[off + 10], 6);       // grid points
    }
  }
  // A repeated tag would also fail here, because four entries would then leave fewer than four
  // names in the set.
  EXPECT_EQ(tags, (std::set<std::string>{"desc", "cprt", "wtpt", "A2B0"}));
  // The committed file is what the build embeds.
  std::ifstream f(MORVANE_CMYK_PROFILE, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened reads as an empty string and fails the comparison.
  const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(d.data()), d.size()));
}

TEST(CmykProfile, TransformMatchesTransicc) {
  if (std::string(MORVANE_TRANSICC).empty() ||
      std::string(MORVANE_TRANSICC).ends_with("NOTFOUND")) {
    GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
  }
  // The process id keeps test processes that run at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-transicc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The enclosing block closes the stream, which flushes it, before transicc reads the file.
    std::ofstream in(dir / "in.txt");
    // Steps of 17 give 16 levels from 0 to 255, and 16 to the fourth power is 65,536 inks. Amounts
    // are written in percent, so 51 becomes 20.
    for (int c = 0; c <= 255; c += 17)
      for (int m = 0; m <= 255; m += 17)
        for (int y = 0; y <= 255; y += 17)
          for (int k = 0; k <= 255; k += 17)
            in << c * 100.0 / 255 << " " << m * 100.0 / 255 << " " << y * 100.0 / 255 << " "
               << k * 100.0 / 255 << "\n";
  }
  // Intent 0 is perceptual. The quotes around *sRGB stop the shell from expanding the star as a
  // file pattern.
  const std::string cmd = std::string(MORVANE_TRANSICC) + " -n -t 0 -i " + MORVANE_CMYK_PROFILE +
                          " -o '*sRGB' < " + (dir / "in.txt").string() + " > " +
                          (dir / "out.txt").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::size_t count = 0, off = 0;
  // The loops must nest in the same order as those that wrote the input, as a result line is
  // matched to its ink by position alone.
  for (int c = 0; c <= 255; c += 17)
    for (int m = 0; m <= 255; m += 17)
      for (int y = 0; y <= 255; y += 17)
        for (int k = 0; k <= 255; k += 17) {
          double want[3];
          ASSERT_TRUE(out >> want[0] >> want[1] >> want[2]) << count;
          const Vec4 got = Cmyk{c / 255.0f, m / 255.0f, y / 255.0f, k / 255.0f}.to_rgba();
          EXPECT_EQ(got[3], 1.0f);
          for (int i = 0; i < 3; ++i) {
            // Only the reference is rounded. A result of 127.2 against 127.6 is compared with 128
            // and differs by 0.8, which passes.
            const double diff = std::fabs(got[i] * 255.0 - std::lround(want[i]));
            // The counter rises only for a channel that is more than 1 off, and just the first
            // nine are printed. The final check on the counter still sees the rest.
            if (diff > 1 && ++off < 10)
              ADD_FAILURE() << c << " " << m << " " << y << " " << k << " ch " << i;
          }
          ++count;
        }
  EXPECT_EQ(count, 65536u);
  EXPECT_EQ(off, 0u);
  std::filesystem::remove_all(dir);
}

TEST(CmykProfile, ToRgbGivesWholeBytes) {
  const ProcessColor p = ProcessColor::of(ColorVariant::Cmyk, 0.2f, 0.4f, 0.6f, 0.1f).to_rgb();
  EXPECT_EQ(p.c[3], 1.0f);
  // A channel that was not rounded to a byte fails: 0.5 times 255 is 127.5, which differs from its
  // rounded value.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.c[i] * 255.0f, std::round(p.c[i] * 255.0f));
  EXPECT_EQ(ProcessColor::of(ColorVariant::Cmyk, 0, 0, 0, 0).to_hex(), "#ffffff");
}

}  // namespace
}  // namespace morvane::library
