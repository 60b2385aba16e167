// PNG image data passed through: which files are taken (and what is read from them), which
// are left to a decoder, and poppler's pixels of a passed PNG against the same pixels
// handed over decoded.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "png.hpp"
#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::have;
using pdfw_test::run;
using Bytes = std::vector<std::uint8_t>;

// PNG stores its integers high byte first: 13 goes out as 00 00 00 0D. The shift is signed so that
// the loop can end when it drops below zero.
void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Writes length, type, body and checksum. The length counts the body alone while the checksum
// covers type and body, so `start` is taken after the length, and the CRC runs over body.size() +
// 4 bytes.
void chunk(Bytes& out, const char* type, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, body.size() + 4)));
}

// A PNG of the test's own making: rows of samples (already packed), each row under the
// filter its index picks from `filters`, the stream split over two data chunks.
struct Picture {
  // Width and height are stated apart from `rows` and are not checked against them, which lets a
  // test write a file whose header and data disagree.
  std::uint32_t width = 0, height = 0;
  // The colour numbers are PNG's own: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
  std::uint8_t colour = 3, bits = 8, interlace = 0;
  Bytes palette, transparency;
  std::vector<Bytes> rows;
  // Row y uses filters[y % 5], so a picture of five rows or more passes through all five PNG
  // filters.
  std::vector<std::uint8_t> filters{0, 1, 2, 3, 4};
  // Chunks before the data, and between its two halves.
  std::vector<std::pair<const char*, Bytes>> before, between;
  bool end = true;
};

// The distance in bytes from a sample to the one on its left, as the filters count it. Depths
// under a byte still use 1: a 1-bit index gives 1 / 8 = 0, raised to 1.
std::size_t pixel_bytes(const Picture& s) {
  const unsigned samples = s.colour == 2 ? 3 : s.colour == 6 ? 4 : s.colour == 4 ? 2 : 1;
  return std::max<std::size_t>(1, samples * s.bits / 8);
}

// Applies the PNG row filters, putting the filter number before each row. The rows must all have
// the same length, as the row above is read at the same positions.
Bytes filtered(const Picture& s) {
  Bytes out;
  const std::size_t bpp = pixel_bytes(s);
  Bytes prev;
  for (std::size_t y = 0; y < s.rows.size(); ++y) {
    const Bytes& r = s.rows[y];
    const std::uint8_t f = s.filters[y % s.filters.size()];
    out.push_back(f);
    for (std::size_t x = 0; x < r.size(); ++x) {
      // Neighbours left of the row or above the first row count as zero, as the PNG filters define
      // them.
      const int a = x >= bpp ? r[x - bpp] : 0, b = prev.empty() ? 0 : prev[x];
      const int c = x >= bpp && !prev.empty() ? prev[x - bpp] : 0;
      int pred = 0;
      if (f == 1) pred = a;
      if (f == 2) pred = b;
      if (f == 3) pred = (a + b) / 2;
      // Paeth takes the neighbour closest to a + b - c, with ties going to a, then b. For a = 10,
      // b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is chosen.
      if (f == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The difference wraps to a byte: 5 less a prediction of 10 is stored as 251, and adding 10
      // back modulo 256 gives 5.
      out.push_back(static_cast<std::uint8_t>(r[x] - pred));
    }
    // The next row is predicted from the samples, not from the filtered bytes, because a decoder
    // has the samples of the row above by then.
    prev = r;
  }
  return out;
}

// `n` goes in as the room available and comes back as the length used, so the buffer is cut to it
// afterwards. Left uncut, it would put stray bytes after the stream.
Bytes zlib_of(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(n);
  return out;
}

// Takes the compressed stream separately from the picture, so a test can pair a correct header
// with a damaged stream. The chunks come in the order PNG asks for: header, palette, transparency,
// data, end.
Bytes png_of(const Picture& s, const Bytes& stream) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes head;
  put32(head, s.width);
  put32(head, s.height);
  // The two zeros are the compression and filter methods, the single values PNG defines. The
  // header body comes to 13 bytes.
  head.insert(head.end(), {s.bits, s.colour, 0, 0, s.interlace});
  chunk(out, "IHDR", head);
  for (const auto& [type, body] : s.before) chunk(out, type, body);
  if (!s.palette.empty()) chunk(out, "PLTE", s.palette);
  if (!s.transparency.empty()) chunk(out, "tRNS", s.transparency);
  // An odd length leaves the extra byte in the second half. The cut falls at any point of the zlib
  // stream, so neither chunk can be inflated alone.
  const std::size_t half = stream.size() / 2;
  chunk(out, "IDAT", Bytes(stream.begin(), stream.begin() + half));
  for (const auto& [type, body] : s.between) chunk(out, type, body);
  chunk(out, "IDAT", Bytes(stream.begin() + half, stream.end()));
  if (s.end) chunk(out, "IEND", {});
  return out;
}

Bytes png_of(const Picture& s) { return png_of(s, zlib_of(filtered(s))); }

// Indices packed `bits` to a byte from the high bits down.
Bytes pack(const std::vector<unsigned>& indices, unsigned bits) {
  // Rounds up to whole bytes: 13 indices of 2 bits are 26 bits, which take 4 bytes with the last 6
  // bits zero.
  Bytes out((indices.size() * bits + 7) / 8);
  // The shift places an index below those before it: at 2 bits, index 2 starts at bit 4 and moves
  // left by 8 - 2 - 4 = 2. Depths of 1, 2, 4 and 8 never split an index over two bytes.
  for (std::size_t i = 0; i < indices.size(); ++i)
    out[i * bits / 8] |= static_cast<std::uint8_t>(indices[i] << (8 - bits - i * bits % 8));
  return out;
}

// A palette image whose index at (x, y) is (x + 2y) mod entries, four entries
// transparent to different degrees.
Picture indexed(std::uint8_t bits, std::uint32_t w = 13, std::uint32_t h = 7) {
  Picture s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  // At 8 bits the palette stops at 200 colours, which leaves 200 to 255 as indices that fit in a
  // byte but have no entry. The test of an index past the palette relies on that gap.
  const unsigned entries = std::min(1u << bits, 200u);
  for (unsigned i = 0; i < entries; ++i)
    s.palette.insert(s.palette.end(),
                     {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i * 11)});
  s.transparency = {0, 64, 200, 255};
  // A 1-bit picture has two colours and keeps just {0, 64}, since PNG allows no more transparency
  // values than palette entries.
  s.transparency.resize(std::min<std::size_t>(s.transparency.size(), entries));
  for (std::uint32_t y = 0; y < h; ++y) {
    std::vector<unsigned> row;
    for (std::uint32_t x = 0; x < w; ++x) row.push_back((x + 2 * y) % entries);
    s.rows.push_back(pack(row, bits));
  }
  return s;
}

// Recomputes the indices by the formula in `indexed` instead of unpacking the rows, so both must
// change together. It needs a palette, since the index is taken modulo its size.
std::vector<std::uint8_t> alpha_of(const Picture& s) {
  const unsigned entries = static_cast<unsigned>(s.palette.size() / 3);
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < s.height; ++y)
    for (std::uint32_t x = 0; x < s.width; ++x) {
      const unsigned i = (x + 2 * y) % entries;
      // Palette entries past the end of the transparency list are opaque.
      out.push_back(i < s.transparency.size() ? s.transparency[i] : 255);
    }
  return out;
}

// An 8-bit picture without a palette, for colour 0 or 2. The samples wrap at 256, which gives the
// filters differences of both signs.
Picture direct(std::uint8_t colour) {
  Picture s;
  s.colour = colour;
  s.width = 9;
  s.height = 5;
  const unsigned n = colour == 2 ? 3 : 1;
  for (std::uint32_t y = 0; y < s.height; ++y) {
    Bytes row;
    for (std::uint32_t x = 0; x < s.width * n; ++x)
      row.push_back(static_cast<std::uint8_t>(x * 29 + y * 71));
    s.rows.push_back(row);
  }
  return s;
}

constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;

TEST(PngPass, ReadsTheFormsItPasses) {
  // A 13-pixel row fills its last byte only at 8 bits, so the smaller depths also test that
  // padding bits yield no extra pixels in the mask.
  for (std::uint8_t bits : {1, 2, 4, 8}) {
    const Picture s = indexed(bits);
    const auto read = detail::read_png_pass(png_of(s), kLimit);
    ASSERT_TRUE(read) << int(bits) << ": " << read.error();
    EXPECT_TRUE(read->indexed);
    EXPECT_EQ(read->bits, bits);
    EXPECT_EQ(read->colors, 1);
    EXPECT_EQ(read->palette, std::string(s.palette.begin(), s.palette.end()));
    // The two data chunks are one stream, passed as it was.
    EXPECT_EQ(read->data.size(), zlib_of(filtered(s)).size());
    EXPECT_EQ(read->alpha, alpha_of(s)) << int(bits) << " bits";
  }
  for (std::uint8_t colour : {0, 2}) {
    const auto read = detail::read_png_pass(png_of(direct(colour)), kLimit);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->indexed);
    EXPECT_EQ(read->colors, colour == 2 ? 3 : 1);
    EXPECT_TRUE(read->alpha.empty());
  }
  // Without transparency a palette image has no mask; text and gamma change no sample.
  Picture plain = indexed(8);
  plain.transparency.clear();
  plain.before = {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", {'a', 0, 'b'}}};
  const auto read = detail::read_png_pass(png_of(plain), kLimit);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->alpha.empty());
}

TEST(PngPass, LeavesEverythingElseToTheDecoder) {
  const Picture base = indexed(8);
  const Bytes good = png_of(base);
  struct Case {
    const char* what;
    std::function<Bytes()> make;
  };
  // The inner lambda copies both the base picture and the change, so each case starts from an
  // unharmed picture and stays valid after this call returns. The filtering and checksums are
  // redone after the change, leaving the change as the one thing wrong.
  const auto with = [&](std::function<void(Picture&)> change) {
    return [=] {
      Picture s = base;
      change(s);
      return png_of(s);
    };
  };
  // The cut at 40 bytes falls after the signature (8) and the header chunk (25), seven bytes into
  // the palette chunk.
  const Case cases[] = {
      {"not a PNG", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}; }},
      {"cut inside a chunk", [&] { return Bytes(good.begin(), good.begin() + 40); }},
      {"a checksum off",
       [&] {
         Bytes b = good;
         // The file ends with a 12-byte end chunk, preceded by the 4-byte checksum of the last
         // data chunk. Twenty from the end is therefore a data byte, which no longer matches that
         // checksum.
         b[good.size() - 20] ^= 1;
         return b;
       }},
      {"no end chunk", with([](Picture& s) { s.end = false; })},
      {"interlaced", with([](Picture& s) { s.interlace = 1; })},
      {"16-bit grey",
       [] {
         Picture s = direct(0);
         s.bits = 16;
         // Rows grow with the sample size so that the data still fits the header, and the form
         // itself is what gets refused. The two alpha cases below do likewise.
         for (auto& r : s.rows) r.resize(r.size() * 2);
         return png_of(s);
       }},
      {"grey with alpha",
       [] {
         Picture s = direct(0);
         s.colour = 4;
         for (auto& r : s.rows) r.resize(r.size() * 2);
         return png_of(s);
       }},
      {"RGBA",
       [] {
         Picture s = direct(2);
         s.colour = 6;
         for (auto& r : s.rows) r.resize(s.width * 4);
         return png_of(s);
       }},
      {"grey with a transparent key",
       [] {
         Picture s = direct(0);
         s.transparency = {0, 7};
         return png_of(s);
       }},
      {"a colour profile", with([](Picture& s) {
         s.before = {{"iCCP", {'p', 0, 0, 0x78, 0x9C}}};
       })},
      {"EXIF data", with([](Picture& s) {
         s.before = {{"eXIf", {'M', 'M', 0, 42}}};
       })},
      {"an unknown critical chunk", with([](Picture& s) {
         // A capital first letter marks a chunk as critical: a reader that does not know it may
         // not skip it.
         s.before = {{"ABCD", {1}}};
       })},
      {"a chunk type not of letters", with([](Picture& s) {
         // The small first letter would make this chunk optional, so it is the digit in the type
         // that has to be noticed.
         s.before = {{"tE1t", {1}}};
       })},
      {"data chunks apart", with([](Picture& s) {
         s.between = {{"tEXt", {'a', 0}}};
       })},
      {"a palette too long for the depth",
       [] {
         Picture s = indexed(1);
         // Nine bytes are three colours, one more than a 1-bit index can reach.
         s.palette.resize(9);
         return png_of(s);
       }},
      {"more transparency than palette", with([](Picture& s) { s.transparency.resize(201, 9); })},
      {"an index past the palette", with([](Picture& s) { s.rows[3][5] = 250; })},
      {"a row too few", with([](Picture& s) { s.rows.pop_back(); })},
      {"a row too many", with([](Picture& s) { s.rows.push_back(s.rows[0]); })},
      {"an unknown filter",
       [&] {
         Bytes raw = filtered(base);
         // Each filtered row is a filter byte and 13 samples, so offset 28 is the filter number of
         // row 2. PNG defines 0 to 4.
         raw[(base.width + 1) * 2] = 5;
         return png_of(base, zlib_of(raw));
       }},
      {"bytes after the stream",
       [&] {
         Bytes stream = zlib_of(filtered(base));
         // The extra byte lies inside the data chunk and under its checksum, but after the end of
         // the zlib stream.
         stream.push_back(0);
         return png_of(base, stream);
       }},
  };
  for (const auto& c : cases) {
    const Bytes bytes = c.make();
    EXPECT_FALSE(detail::read_png_pass(bytes, kLimit)) << c.what;
    EXPECT_FALSE(Image::png(bytes, kLimit)) << c.what;
  }
  // The unchanged file is accepted, so the refusals above come from what each case altered.
  EXPECT_TRUE(Image::png(good, kLimit));
  // The bound counts four bytes a pixel, whatever the file's depth.
  EXPECT_FALSE(Image::png(png_of(indexed(1, 64, 64)), 64 * 64 * 4 - 1));
  // 64 by 64 pixels count as 16,384 bytes although the packed rows hold only 512. The bound is
  // inclusive: exactly that many pass and one fewer does not.
  EXPECT_TRUE(Image::png(png_of(indexed(1, 64, 64)), 64 * 64 * 4));
}

struct Ppm {
  int width = 0, height = 0;
  Bytes rgb;
};

Ppm render(const std::filesystem::path& pdf, int dpi) {
  // The resolution is part of the name so that the two renderings do not overwrite each other;
  // -singlefile leaves the page number out of it.
  const auto prefix = pdf.parent_path() / ("page" + std::to_string(dpi));
  run("pdftoppm -r " + std::to_string(dpi) + " -singlefile '" + pdf.string() + "' '" +
      prefix.string() + "'");
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  Ppm p;
  in >> magic >> p.width >> p.height >> max;
  // Skips the single whitespace byte between the header and the samples. Formatted reading would
  // skip more and could swallow samples that look like spaces.
  in.get();
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  return p;
}

// The pixels a decoder would give: the palette's colours, the transparency as alpha.
Image decoded(const Picture& s, std::uint64_t id) {
  // For palette pictures the index is worked out from the position, as in `alpha_of`, so this
  // takes pictures from `indexed` or `direct` with their rows unchanged.
  const unsigned channels = s.colour == 2 ? 3 : s.colour == 0 ? 1 : 3;
  RasterSource src;
  src.width = s.width;
  src.height = s.height;
  src.color_space = s.colour == 0 ? ImageColor::Gray : ImageColor::Rgb;
  auto colour = std::make_shared<Bytes>();
  const unsigned entries = static_cast<unsigned>(s.palette.size() / 3);
  for (std::uint32_t y = 0; y < s.height; ++y)
    for (std::uint32_t x = 0; x < s.width; ++x) {
      if (s.colour == 3) {
        const unsigned i = (x + 2 * y) % entries;
        colour->insert(colour->end(), s.palette.begin() + i * 3, s.palette.begin() + i * 3 + 3);
      } else {
        for (unsigned k = 0; k < channels; ++k) colour->push_back(s.rows[y][x * channels + k]);
      }
    }
  src.color = colour;
  if (!s.transparency.empty()) src.alpha = std::make_shared<Bytes>(alpha_of(s));
  src.identity = {id, id};
  return *Image::raster(src);
}

// Each PNG drawn twice over a backdrop that shows its transparency: passed through on
// the left, decoded on the right. Poppler gives the same pixels for both.
TEST(PngPass, PopplerDrawsAPassedPngAsItsPixels) {
  if (!have("pdftoppm") || !have("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf is not installed";
  // A width of 23 ends in the middle of a byte at 1, 2 and 4 bits. At three points a pixel the
  // largest picture is 69 by 33, inside its cell of 100 by 60.
  const std::vector<Picture> pictures{indexed(8, 23, 11), indexed(4, 23, 11), indexed(2, 23, 11),
                                      indexed(1, 23, 11), direct(0),          direct(2)};
  // A whole number of points a pixel puts sample edges on device pixels at both resolutions (3 and
  // 6 wide), so rounding at the edges cannot differ between the two copies.
  constexpr float kScale = 3;
  Document doc;
  ASSERT_TRUE(doc.start_page({200, 60.0f * static_cast<float>(pictures.size())}));
  auto& surface = doc.surface();
  surface.set_fill(pdfw_test::solid(20, 120, 240));
  surface.draw_path(pdfw_test::rect(0, 0, 200, 60.0f * static_cast<float>(pictures.size())));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& s = pictures[i];
    const auto passed = Image::png(png_of(s), kLimit);
    ASSERT_TRUE(passed) << i << ": " << passed.error();
    const Size size{kScale * static_cast<float>(s.width), kScale * static_cast<float>(s.height)};
    const float y = 60.0f * static_cast<float>(i);
    surface.push_transform({1, 0, 0, 1, 0, y});
    surface.draw_image(*passed, size);
    surface.pop_transform();
    // The offset of 100 is half the page width, which lets the comparison below match the left
    // half of a row against its right half.
    surface.push_transform({1, 0, 0, 1, 100, y});
    surface.draw_image(decoded(s, 100 + i), size);
    surface.pop_transform();
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto pdf = pdfw_test::write_temp("png.pdf", *bytes);
  const auto check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string text(bytes->begin(), bytes->end());
  // These two entries show that the filtered rows and the palette went into the file as they were.
  // Equal pixels alone would also come from a PNG that had been decoded first.
  EXPECT_NE(text.find("/Predictor 15"), std::string::npos);
  EXPECT_NE(text.find("/Indexed"), std::string::npos);
  for (int dpi : {72, 144}) {
    const Ppm p = render(pdf, dpi);
    ASSERT_GT(p.width, 0);
    const int half = p.width / 2;
    int differ = 0;
    // Compares the two halves of every row byte for byte and counts the rows that differ; no
    // tolerance is needed, as both halves come from one rendering.
    for (int y = 0; y < p.height; ++y)
      differ += std::memcmp(&p.rgb[static_cast<std::size_t>(y) * p.width * 3],
                            &p.rgb[(static_cast<std::size_t>(y) * p.width + half) * 3],
                            static_cast<std::size_t>(half) * 3) != 0;
    EXPECT_EQ(differ, 0) << "rows differing at " << dpi << " dpi";
  }
}

}  // namespace
