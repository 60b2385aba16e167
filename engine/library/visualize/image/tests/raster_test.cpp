/*
 * Checks the decoding of raster files and raw pixels: samples, orientation, resolution, colour
 * profile, size limits and sharing. The fixture writes a small picture and a profile, and one
 * shell script derives the other files from them with ImageMagick and exiftool. Most tests decode
 * a file, flatten its pixels with raw or rgba, and compare them with ImageMagick's reading of the
 * same picture. Inputs that the tools would not write are put together byte by byte in helpers
 * next to their tests.
 */
#include "morvane/library/visualize/image/raster.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvane::library::image {
namespace {

namespace fs = std::filesystem;

// The fixtures, made once per binary by ImageMagick and exiftool from a small picture
// whose every pixel differs, so that any wrong turn shows.
constexpr std::uint32_t kW = 5;
// The sides differ, so a quarter turn shows in the width and height as well as in the samples. The
// header of base.ppm spells them out as 5 3 and has to change together with these constants.
constexpr std::uint32_t kH = 3;

// Red depends on the column only, green on the row only, and blue on their sum. The last pixel, x
// = 4 and y = 2, is 170, 160, 107. The whole picture is 5 × 3 × 3 = 45 bytes, rows from the top.
std::string base_rgb() {
  std::string d;
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      d += static_cast<char>(40 * x + 10);
      d += static_cast<char>(70 * y + 20);
      d += static_cast<char>((17 * (x + y) + 5) % 256);
    }
  return d;
}

// A missing file gives an empty string, which then fails in the decoder or in a comparison.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream lives for this one statement, so the file is closed and complete when the function
// returns.
void write_file(const fs::path& p, std::string_view data) {
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Runs a command of our own making (fixed names in the fixture folder); its output.
std::string run(const std::string& command) {
  // The exit status is not kept. A failed command shows as output that is empty or too short in
  // the comparison that uses it.
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

std::string srgb_profile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number len = 0;
  // Called with a null buffer, this only stores the needed size in len; the second call fills the
  // string.
  cmsSaveProfileToMem(p, nullptr, &len);
  std::string out(len, '\0');
  cmsSaveProfileToMem(p, out.data(), &len);
  cmsCloseProfile(p);
  return out;
}

class Raster : public ::testing::Test {
 protected:
  static fs::path dir;

  // Runs once before the first test. The copies o1 to o9 hold the same picture and differ in their
  // orientation tag alone; 9 lies outside the defined values 1 to 8. r0.jpg is made with a JFIF
  // density of 96, then gets an EXIF horizontal resolution of 0 and loses the vertical one. The
  // steps are chained, so a missing tool fails the assertion at the end with the full script in
  // its message.
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("morvane-raster-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The binary PPM header gives the width, the height and the largest sample, and the samples
    // follow directly after its last newline.
    write_file(dir / "base.ppm", "P6\n5 3\n255\n" + base_rgb());
    write_file(dir / "srgb.icc", srgb_profile());
    const std::string d = dir.string() + "/";
    // One exiftool run for every EXIF change: its start is most of the fixture's time.
    const std::string script =
        "cd " + d + " && convert base.ppm PNG24:base.png && convert base.ppm -quality 95 base.jpg" +
        " && for o in 1 2 3 4 5 6 7 8 9; do cp base.jpg o$o.jpg; cp base.png o$o.png; done" +
        // Larger than the rows a JPEG is turned by at a time, with odd sides.
        " && convert -seed 3 -size 37x23 plasma: -quality 90 big.jpg" +
        " && for o in 2 5 6 7 8; do cp big.jpg big$o.jpg; done" +
        " && cp base.jpg r300.jpg && cp base.jpg rcm.jpg" +
        " && convert base.ppm -units PixelsPerInch -density 96 r0.jpg" +
        " && convert base.ppm -units PixelsPerCentimeter -density 118x100 jfif2.jpg" +
        " && convert base.ppm -units Undefined -density 118x100 jfif0.jpg" +
        " && convert base.ppm -units PixelsPerCentimeter -density 37.8 phys.png" +
        " && convert base.ppm -depth 16 PNG48:d16.png" +
        " && convert base.ppm -colorspace Gray -alpha on -channel A -fx 'i/5' +channel" +
        " -define png:color-type=4 ga.png" +
        " && convert base.ppm PNG8:pal.png && convert base.ppm -interlace PNG PNG24:il.png" +
        " && convert -delay 10 base.ppm '(' base.ppm -negate ')' anim.gif" +
        " && convert base.png -profile srgb.icc icc.png && convert base.jpg -profile srgb.icc icc.jpg" +
        " && exiftool" +
        " -n -Orientation=1 o1.jpg o1.png -execute -n -Orientation=2 o2.jpg o2.png big2.jpg" +
        " -execute -n -Orientation=3 o3.jpg o3.png -execute -n -Orientation=4 o4.jpg o4.png" +
        " -execute -n -Orientation=5 o5.jpg o5.png big5.jpg" +
        " -execute -n -Orientation=6 o6.jpg o6.png big6.jpg" +
        " -execute -n -Orientation=7 o7.jpg o7.png big7.jpg" +
        " -execute -n -Orientation=8 o8.jpg o8.png big8.jpg -execute -n -Orientation=9 o9.jpg o9.png" +
        " -execute -EXIF:XResolution=300 -EXIF:YResolution=72 r300.jpg" +
        " -execute -EXIF:XResolution=0 r0.jpg -execute -EXIF:YResolution= r0.jpg" +
        " -execute -EXIF:XResolution=118 -EXIF:YResolution=118 -EXIF:ResolutionUnit=cm rcm.jpg" +
        " -common_args -q -q -overwrite_original";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
  }

  static void TearDownTestSuite() {
    // The error code keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static Bytes file(std::string_view name) { return Bytes::from(read_file(dir / name)); }
  // ImageMagick's own reading of a fixture, as raw samples.
  static std::string magick(const std::string& args) {
    // Runs inside the fixture folder, so arguments name the files without a path.
    return run("cd " + dir.string() + " && convert " + args);
  }
};
fs::path Raster::dir;

// With `icc` left out, the image keeps the profile found in the file, if there is one.
StrResult<RasterImage> decode(const Bytes& b, ExchangeFormat f, Smart<Bytes> icc = {}) {
  return RasterImage::new_impl(b, RasterFormat{f}, icc);
}

// The pixels as 8-bit RGBA, for comparing with ImageMagick's `rgba:` samples.
std::string rgba(const Pixels& p) {
  std::string out;
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
  const std::uint32_t c = channels_of(p.type);
  for (std::size_t i = 0; i < n; ++i) {
    // Pixels are stepped over at one byte per channel, so this holds for 8-bit types only; the
    // 16-bit image is compared through raw.
    const std::uint8_t* s = p.data.data() + i * c;
    switch (c) {
      // A grey sample is repeated for red, green and blue, and types without an alpha channel
      // become fully opaque.
      case 1:
        out += {static_cast<char>(s[0]), static_cast<char>(s[0]), static_cast<char>(s[0]), '\xff'};
        break;
      case 2:
        out += {static_cast<char>(s[0]), static_cast<char>(s[0]), static_cast<char>(s[0]),
                static_cast<char>(s[1])};
        break;
      case 3:
        out += {static_cast<char>(s[0]), static_cast<char>(s[1]), static_cast<char>(s[2]), '\xff'};
        break;
      default:
        out.append(reinterpret_cast<const char*>(s), 4);
    }
  }
  return out;
}

// The samples exactly as stored, without conversion, so the reference must be asked for with the
// same channels and depth.
std::string raw(const Pixels& p) { return std::string(p.data.begin(), p.data.end()); }

TEST_F(Raster, JpegOrientationsMatchAutoOrient) {
  for (int o = 1; o <= 9; ++o) {
    SCOPED_TRACE(o);
    auto img = decode(file("o" + std::to_string(o) + ".jpg"), ExchangeFormat::Jpg);
    ASSERT_TRUE(img) << img.error().view();
    // The stated value is reported as it is, even the undefined 9, which turns nothing.
    EXPECT_EQ(img->exif_rotation(), static_cast<std::uint32_t>(o));
    // Orientations 5 to 8 include a quarter turn, so the 5 × 3 picture comes out as 3 × 5.
    const bool turned = o >= 5 && o <= 8;
    EXPECT_EQ(img->width(), turned ? kH : kW);
    EXPECT_EQ(img->height(), turned ? kW : kH);
    // JPEG is lossy, so the reference is ImageMagick's decode of the same file and not base_rgb.
    EXPECT_EQ(raw(img->dynamic()), magick("o" + std::to_string(o) + ".jpg -auto-orient rgb:-"));
  }
}

TEST_F(Raster, LargerJpegsAreTurnedStripByStrip) {
  // Orientation 2 mirrors each row, and 5 to 8 exchange rows and columns. At 37 × 23 the last
  // strip is a partial one in either direction.
  for (int o : {2, 5, 6, 7, 8}) {
    SCOPED_TRACE(o);
    const std::string name = "big" + std::to_string(o) + ".jpg";
    auto img = decode(file(name), ExchangeFormat::Jpg);
    ASSERT_TRUE(img) << img.error().view();
    EXPECT_EQ(raw(img->dynamic()), magick(name + " -auto-orient rgb:-"));
  }
}

TEST_F(Raster, PngOrientationsComeFromItsExifChunk) {
  // Indexed by the orientation, so entry 0 is only a filler, and 1 and 9 leave the picture as it
  // is. PNG keeps the samples exactly, so the reference is base.ppm with the operation spelled out
  // and does not depend on ImageMagick reading the tag.
  const char* ops[] = {"",           "",           "-flop",       "-rotate 180", "-flip",
                       "-transpose", "-rotate 90", "-transverse", "-rotate 270", ""};
  for (int o = 1; o <= 9; ++o) {
    SCOPED_TRACE(o);
    auto img = decode(file("o" + std::to_string(o) + ".png"), ExchangeFormat::Png);
    ASSERT_TRUE(img) << img.error().view();
    EXPECT_EQ(img->exif_rotation(), static_cast<std::uint32_t>(o));
    EXPECT_EQ(img->dynamic().type, PixelType::Rgb8);
    EXPECT_EQ(raw(img->dynamic()), magick(std::string("base.ppm ") + ops[o] + " rgb:-"));
  }
  auto plain = decode(file("base.png"), ExchangeFormat::Png);
  ASSERT_TRUE(plain);
  // A file without the tag reports no rotation at all, which differs from a stated 1.
  EXPECT_EQ(plain->exif_rotation(), std::nullopt);
  EXPECT_EQ(raw(plain->dynamic()), base_rgb());
}

// The chunks of a PNG with the pHYs chunk moved behind the image data.
std::string phys_after_idat(std::string png) {
  std::vector<std::string> chunks;
  // The chunks start after the eight bytes of the signature.
  std::size_t at = 8;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes are the
  // least it can take. A pHYs chunk with its 9 data bytes takes 21.
  while (at + 12 <= png.size()) {
    const auto b = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + k]));
    };
    // The length is big-endian and counts the data alone.
    const std::uint32_t len = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    chunks.push_back(png.substr(at, 12 + len));
    at += 12 + len;
  }
  // The chunk is held back until an IDAT has been copied, so it must come before the image data in
  // the input. Its checksum covers only its own type and data and stays valid in the new place.
  std::string phys;
  std::string out = png.substr(0, 8);
  for (const auto& c : chunks) {
    if (c.substr(4, 4) == "pHYs") {
      phys = c;
      continue;
    }
    out += c;
    if (c.substr(4, 4) == "IDAT") out += phys;
  }
  return out;
}

TEST_F(Raster, Resolutions) {
  // A failed decode gives -1, so it cannot pass for an image that merely has no resolution.
  const auto dpi = [](const Bytes& b, ExchangeFormat f) {
    auto img = decode(b, f);
    return img ? img->dpi() : std::optional<double>(-1);
  };
  // The file states 300 across and 72 down, and 300 is what is reported.
  EXPECT_EQ(dpi(file("r300.jpg"), ExchangeFormat::Jpg), 300.0);
  // A zero the file states wins, and JFIF is not asked.
  EXPECT_EQ(dpi(file("r0.jpg"), ExchangeFormat::Jpg), std::nullopt);
  // The EXIF number is reported as it stands, without applying its centimetre unit, while the JFIF
  // and pHYs densities below are converted.
  EXPECT_EQ(dpi(file("rcm.jpg"), ExchangeFormat::Jpg), 118.0);
  ASSERT_TRUE(dpi(file("jfif2.jpg"), ExchangeFormat::Jpg));
  // 118 dots per centimetre × 2.54 = 299.72 dots per inch.
  EXPECT_NEAR(*dpi(file("jfif2.jpg"), ExchangeFormat::Jpg), 299.72, 1e-9);
  // A JFIF density without a unit only describes the shape of the pixels, so no resolution follows
  // from it.
  EXPECT_EQ(dpi(file("jfif0.jpg"), ExchangeFormat::Jpg), std::nullopt);
  ASSERT_TRUE(dpi(file("phys.png"), ExchangeFormat::Png));
  // pHYs counts whole pixels per metre: 37.8 per centimetre is stored as 3780, and 3780 × 0.0254 =
  // 96.012.
  EXPECT_NEAR(*dpi(file("phys.png"), ExchangeFormat::Png), 96.012, 1e-9);
  // The same chunk behind the image data is not taken into account.
  EXPECT_EQ(dpi(Bytes::from(phys_after_idat(read_file(dir / "phys.png"))), ExchangeFormat::Png),
            std::nullopt);
  EXPECT_EQ(dpi(file("anim.gif"), ExchangeFormat::Gif), std::nullopt);
  EXPECT_EQ(dpi(file("base.png"), ExchangeFormat::Png), std::nullopt);
}

TEST_F(Raster, PngPixelTypes) {
  auto d16 = decode(file("d16.png"), ExchangeFormat::Png);
  ASSERT_TRUE(d16) << d16.error().view();
  EXPECT_EQ(d16->dynamic().type, PixelType::Rgb16);
  // The 16-bit samples are held with the low byte first, so the reference is asked for in that
  // order.
  EXPECT_EQ(raw(d16->dynamic()), magick("d16.png -depth 16 -endian LSB rgb:-"));
  auto ga = decode(file("ga.png"), ExchangeFormat::Png);
  ASSERT_TRUE(ga) << ga.error().view();
  EXPECT_EQ(ga->dynamic().type, PixelType::LumaA8);
  // Grey with alpha has two channels, so both sides are widened to RGBA before they are compared.
  EXPECT_EQ(rgba(ga->dynamic()), magick("ga.png -depth 8 rgba:-"));
  // The pixel type is left open for the palette and the interlaced file; only the resulting
  // colours have to agree.
  for (const char* name : {"pal.png", "il.png"}) {
    SCOPED_TRACE(name);
    auto img = decode(file(name), ExchangeFormat::Png);
    ASSERT_TRUE(img) << img.error().view();
    EXPECT_EQ(rgba(img->dynamic()), magick(std::string(name) + " -depth 8 rgba:-"));
  }
}

TEST_F(Raster, AnAnimatedGifGivesItsFirstFrame) {
  auto img = decode(file("anim.gif"), ExchangeFormat::Gif);
  ASSERT_TRUE(img) << img.error().view();
  EXPECT_EQ(img->dynamic().type, PixelType::Rgba8);
  EXPECT_EQ(img->exif_rotation(), std::nullopt);
  // The second frame is the negative of the first, so taking it by mistake would change every
  // colour sample, for example 10 into 245.
  EXPECT_EQ(rgba(img->dynamic()), magick("'anim.gif[0]' -depth 8 rgba:-"));
}

TEST_F(Raster, WebpStillImages) {
  std::uint8_t* out = nullptr;
  const std::string rgb = base_rgb();
  // Lossless encoding lets the result be compared with the input itself. The stride is 5 × 3 = 15
  // bytes, and a length of 0 means that the encoder failed.
  const std::size_t len = WebPEncodeLosslessRGB(reinterpret_cast<const std::uint8_t*>(rgb.data()),
                                                kW, kH, kW * 3, &out);
  ASSERT_GT(len, 0u);
  // The string copies the bytes, so the encoder's buffer can be released right after.
  const std::string webp(reinterpret_cast<const char*>(out), len);
  WebPFree(out);
  auto img = decode(Bytes::from(webp), ExchangeFormat::Webp);
  ASSERT_TRUE(img) << img.error().view();
  EXPECT_EQ(img->dynamic().type, PixelType::Rgb8);
  EXPECT_EQ(raw(img->dynamic()), rgb);
  // Half a file is an error and not a partly filled image.
  auto cut = decode(Bytes::from(webp.substr(0, webp.size() / 2)), ExchangeFormat::Webp);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().view().starts_with("failed to decode image (")) << cut.error().view();
}

// The GIF with an empty ICC application block before its first image.
std::string gif_with_empty_profile(const std::string& gif) {
  // Byte 10 holds the flags of the screen descriptor. The top bit says that a global colour table
  // follows, and the low three bits n give 2^(n+1) entries of three bytes. With n = 3 that is 16
  // entries, or 3 << 4 = 48 bytes.
  const auto flags = static_cast<unsigned char>(gif[10]);
  const std::size_t table = (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
  // The extension opens with its two marker bytes and the length 11 of the application name. The
  // zero byte that ends the data blocks follows at once, so the profile has no content.
  const std::string block = std::string("\x21\xff\x0b", 3) + "ICCRGBG1012" + std::string(1, '\0');
  // The first 13 bytes are the 6-byte header and the 7-byte screen descriptor. The block goes in
  // behind them and the colour table.
  return gif.substr(0, 13 + table) + block + gif.substr(13 + table);
}

TEST_F(Raster, ProfilesFromTheFileOrGiven) {
  const std::string profile = read_file(dir / "srgb.icc");
  for (const auto& [name, format] :
       {std::pair{"icc.png", ExchangeFormat::Png}, std::pair{"icc.jpg", ExchangeFormat::Jpg}}) {
    SCOPED_TRACE(name);
    auto embedded = decode(file(name), format);
    ASSERT_TRUE(embedded) << embedded.error().view();
    ASSERT_TRUE(embedded->icc());
    EXPECT_EQ(embedded->icc()->view(), profile);
  }
  const Bytes custom = Bytes::from("custom profile bytes");
  auto replaced = decode(file("icc.png"), ExchangeFormat::Png, Smart<Bytes>::custom(custom));
  ASSERT_TRUE(replaced);
  // A profile given by the caller replaces the one embedded in icc.png.
  EXPECT_EQ(replaced->icc()->p, custom.p);
  auto none = decode(file("base.png"), ExchangeFormat::Png);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->icc());
  auto empty =
      decode(Bytes::from(gif_with_empty_profile(read_file(dir / "anim.gif"))), ExchangeFormat::Gif);
  ASSERT_TRUE(empty) << empty.error().view();
  // A profile block without content counts as no profile.
  EXPECT_FALSE(empty->icc());
  // Raw pixels have no file to carry a profile, but a given one is kept for them as well. Three
  // bytes are one Rgb8 pixel.
  auto raw_custom = RasterImage::new_impl(Bytes::from(std::string(3, 'x')),
                                          RasterFormat{PixelFormat{PixelEncoding::Rgb8, 1, 1}},
                                          Smart<Bytes>::custom(custom));
  ASSERT_TRUE(raw_custom);
  EXPECT_EQ(raw_custom->icc()->p, custom.p);
}

TEST(RasterRaw, PixelChecks) {
  struct Case {
    PixelEncoding encoding;
    std::uint32_t width, height;
    std::size_t bytes;
    const char* expected;  // null: decodes
  };
  // The cases fix the order of the checks. A side of zero is refused first, even with matching
  // empty data. Then comes the size: 65536 × 65536 is 2^32 pixels, too many even at one byte each,
  // whatever data is given. 65536 × 16384 is 2^30 and passes that check, so it fails on its 12
  // bytes of data. The length must match exactly: 2 × 2 × 3 = 12 for Rgb8, so both 11 and 13 fail,
  // and 2 × 1 × 2 = 4 for Lumaa8.
  const Case cases[] = {
      {PixelEncoding::Rgb8, 0, 0, 0, "zero-sized images are not allowed"},
      {PixelEncoding::Luma8, 3, 0, 0, "zero-sized images are not allowed"},
      {PixelEncoding::Rgba8, 65536, 65536, 0, "pixel dimensions are too large"},
      {PixelEncoding::Luma8, 65536, 65536, 0, "pixel dimensions are too large"},
      {PixelEncoding::Luma8, 65536, 16384, 12, "pixel dimensions and pixel data do not match"},
      {PixelEncoding::Rgb8, 2, 2, 11, "pixel dimensions and pixel data do not match"},
      {PixelEncoding::Rgb8, 2, 2, 12, nullptr},
      {PixelEncoding::Rgb8, 2, 2, 13, "pixel dimensions and pixel data do not match"},
      {PixelEncoding::Lumaa8, 2, 1, 4, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 std::to_string(c.bytes));
    auto r = RasterImage::new_impl(Bytes::from(std::string(c.bytes, '\x7f')),
                                   RasterFormat{PixelFormat{c.encoding, c.width, c.height}}, {});
    if (c.expected == nullptr) {
      ASSERT_TRUE(r) << r.error().view();
      EXPECT_EQ(r->width(), c.width);
      EXPECT_EQ(r->dynamic().data.size(), c.bytes);
      EXPECT_FALSE(r->dpi());
      EXPECT_FALSE(r->icc());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().view(), c.expected);
    }
  }
}

TEST_F(Raster, BrokenFilesFailInTheirDecoder) {
  const std::pair<const char*, ExchangeFormat> files[] = {{"base.png", ExchangeFormat::Png},
                                                          {"base.jpg", ExchangeFormat::Jpg},
                                                          {"anim.gif", ExchangeFormat::Gif}};
  for (const auto& [name, format] : files) {
    SCOPED_TRACE(name);
    const std::string data = read_file(dir / name);
    // Nothing at all, a cut shortly after the start, and a cut in the middle. Ten bytes still hold
    // the full signature of a PNG or a GIF, so the failure comes from reading on and not from an
    // unknown signature.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{10}, data.size() / 2}) {
      auto r = decode(Bytes::from(data.substr(0, keep)), format);
      ASSERT_FALSE(r) << keep;
      // The text in the parentheses is the decoder's own, so only the frame around it is checked.
      EXPECT_TRUE(r.error().view().starts_with("failed to decode image (")) << r.error().view();
      EXPECT_TRUE(r.error().view().ends_with(")"));
    }
  }
  // A JPEG named as a PNG fails in the PNG decoder.
  auto wrong = decode(file("base.jpg"), ExchangeFormat::Png);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().view().starts_with("failed to decode image (")) << wrong.error().view();
}

// A PNG that declares its sides in IHDR and holds one small IDAT.
std::string png_declaring(std::uint32_t w, std::uint32_t h) {
  // PNG stores its numbers with the high byte first.
  auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto crc = [](std::string_view s) {
    // The CRC-32 that PNG asks for, worked out bit by bit: it starts with all ones and is inverted
    // at the end.
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : s) {
      c ^= b;
      // 0u - (c & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
      // is mixed in only for a set bit.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  auto chunk = [&](std::string type, std::string body) {
    const std::string tb = type + body;
    // The length counts the body alone, while the checksum covers the type and the body.
    return be(static_cast<std::uint32_t>(body.size())) + tb + be(crc(tb));
  };
  // After the two sides come 8 bits per sample, colour type 2 for RGB, and zeros for compression,
  // filter and interlacing. The braces make a string of these five bytes, which brings the header
  // to its 13.
  const std::string ihdr = be(w) + be(h) + std::string{8, 2, 0, 0, 0};
  // A zlib stream of a few zero bytes.
  const std::string idat("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
         chunk("IEND", "");
}

TEST(RasterBounds, APngDeclaringThirtyThousandSquaredIsTooLargeWithoutTheMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitiser's shadow memory outweighs the peak this measures";
#endif
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The peak memory of a process never goes down, so the decode runs in a child, where it can be
  // told apart from what later tests use. The child sends its result back through the pipe.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Decoded as RGB, the declared picture would take 30000 × 30000 × 3 = 2.7 billion bytes.
    auto r = RasterImage::new_impl(Bytes::from(png_declaring(30000, 30000)),
                                   RasterFormat{ExchangeFormat::Png}, {});
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    // The report has two lines, the outcome and the peak, and the parent splits it at the first
    // newline.
    const std::string report = (r ? std::string("decoded") : std::string(r.error().view())) + "\n" +
                               std::to_string(use.ru_maxrss);
    (void)!write(fds[1], report.data(), report.size());
    // Leaves at once, without exit handlers, and keeps the child from going on to run the
    // remaining tests.
    _exit(0);
  }
  // The parent has to close its own copy of the writing end, or the read loop below would never
  // see the end of the data.
  close(fds[1]);
  std::string report;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, and it collects the finished child.
  waitpid(child, &status, 0);
  const auto nl = report.find('\n');
  ASSERT_NE(nl, std::string::npos) << report;
  EXPECT_EQ(report.substr(0, nl), "file is too large");
  // Linux gives the peak in kilobytes, so the bound is 64 MB.
  EXPECT_LT(std::stoll(report.substr(nl + 1)), 64 * 1024) << "kilobytes at peak";
}

// A GIF of one-pixel frames, as many as asked.
std::string gif_of_frames(std::size_t frames) {
  // A screen of 1 × 1 with a two-entry colour table, black and then white. The lengths are passed
  // explicitly, since the literals contain zero bytes.
  std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  g += std::string("\x00\x00\x00\xff\xff\xff", 6);
  // One frame of 15 bytes: a descriptor for one pixel at the origin, the code size, one data block
  // of two bytes and the zero that ends the data.
  const std::string frame("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  g.reserve(g.size() + frames * frame.size() + 1);
  for (std::size_t i = 0; i < frames; ++i) g += frame;
  return g + "\x3b";
}

TEST_F(Raster, HostileHeadersAreRefusedBeforeTheirPixels) {
  // 100,000 frames make a file of about 1.5 MB that still decodes, and the result is the first
  // frame.
  auto many = decode(Bytes::from(gif_of_frames(100000)), ExchangeFormat::Gif);
  ASSERT_TRUE(many) << many.error().view();
  EXPECT_EQ(many->width(), 1u);
  // The pixel is the first entry of the colour table, an opaque black.
  EXPECT_EQ(rgba(many->dynamic()), std::string("\0\0\0\xff", 4));
  // A screen of 65,535 squared.
  std::string wide = gif_of_frames(1);
  // Bytes 6 to 9 are the width and height of the screen, two bytes each, so setting all four to
  // 255 gives 65,535 both ways.
  wide[6] = wide[7] = wide[8] = wide[9] = '\xff';
  auto big_gif = decode(Bytes::from(wide), ExchangeFormat::Gif);
  ASSERT_FALSE(big_gif);
  EXPECT_EQ(big_gif.error().view(), "file is too large");
  // A baseline JPEG whose frame header claims 65,500 squared.
  std::string jpeg = read_file(dir / "base.jpg");
  // Two bytes of length and one of precision follow the marker, so the height is at offsets 5 and
  // 6 and the width at 7 and 8. The high byte comes first: 0xffdc is 65,500.
  const auto sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 7] = '\xff';
  jpeg[sof + 6] = jpeg[sof + 8] = '\xdc';
  auto big_jpeg = decode(Bytes::from(jpeg), ExchangeFormat::Jpg);
  ASSERT_FALSE(big_jpeg);
  EXPECT_EQ(big_jpeg.error().view(), "file is too large");
}

TEST_F(Raster, EqualArgumentsShareOneDecode) {
  const Bytes a = file("base.png");
  const Bytes again = Bytes::from(std::string(a.view()));  // equal bytes, another buffer
  const std::uint64_t before = raster_decodes();
  // The profile "p" makes this set of arguments differ from those of the other tests that decode
  // base.png. That is why the count below can be exact and not just an upper bound.
  auto first = decode(a, ExchangeFormat::Png, Smart<Bytes>::custom(Bytes::from("p")));
  auto second = decode(again, ExchangeFormat::Png, Smart<Bytes>::custom(Bytes::from("p")));
  ASSERT_TRUE(first && second);
  // The second call had another buffer with equal bytes, so arguments are matched by their content
  // and not by their address.
  EXPECT_EQ(first->ptr(), second->ptr());
  EXPECT_EQ(raster_decodes(), before + 1);
  const Bytes broken = Bytes::from("not an image at all");
  auto f1 = decode(broken, ExchangeFormat::Gif);
  auto f2 = decode(broken, ExchangeFormat::Gif);
  ASSERT_FALSE(f1 || f2);
  EXPECT_EQ(f1.error(), f2.error());
  // Failures are remembered as well: the first attempt on the broken bytes adds one decode, and
  // the second returns an equal error without another.
  EXPECT_EQ(raster_decodes(), before + 2);
}

}  // namespace
}  // namespace morvane::library::image
