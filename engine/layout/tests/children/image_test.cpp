// Image layout: natural sizes at the image's resolution, the region's limits, and the
// three fits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "morvane/layout/image.hpp"
#include "morvane/library/generated/image.hpp"
#include "probe.hpp"

namespace morvane::layout::children {
namespace {

using library::Abs;
using library::image::ImageFit;

// ---- A grey PNG of a given size, with or without a recorded resolution ----

std::uint32_t crc32(std::string_view data) {
  // The register starts with all bits set and is inverted again on return, as PNG's CRC-32
  // requires; a decoder that checks chunk sums rejects any other pairing.
  std::uint32_t c = 0xffffffffu;
  for (const unsigned char b : data) {
    c ^= b;
    // The low bit goes first, so the polynomial is the bit-reversed one. 0u - (c & 1u) is all ones
    // when the low bit is set and zero otherwise, which makes the XOR conditional without a
    // branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

// PNG stores its integers, and zlib its checksum, with the high byte first. Each cast keeps just
// the low eight bits of the shifted value.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length field counts the data alone, while the checksum covers type and data together. An
// empty IEND therefore has length 0 but still a CRC over its four letters.
std::string chunk(std::string_view type, const std::string& data) {
  const std::string body = std::string(type) + data;
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32(body));
}

// Stored (uncompressed) deflate blocks of the rows.
std::string zlib_stored(const std::string& raw) {
  std::string out = "\x78\x01";
  std::size_t at = 0;
  // The body runs at least once, so empty input still yields the one final block that a deflate
  // stream must have.
  do {
    // A stored block has a 16-bit length, hence the cut at 65535. The 300 by 150 image has 150
    // rows of 301 bytes, 45150 in all, and fits in one block.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    // The length is followed by its one's complement, low byte first, which decoders compare with
    // the length itself.
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out += raw.substr(at, n);
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes, not over the blocks. Reducing at every step keeps both
  // sums below 65521, so b fits the upper 16 bits of the trailer.
  std::uint32_t a = 1, b = 0;
  for (const unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return out + be32(b << 16 | a);
}

std::string grey_png(std::uint32_t w, std::uint32_t h, std::optional<double> dpi) {
  // Eight bits per sample and colour type 0, grey, then zeros for compression, filter and
  // interlace. The explicit length 5 is needed because the literal holds NUL bytes, at which the
  // string would otherwise end.
  std::string ihdr = be32(w) + be32(h) + std::string("\x08\x00\x00\x00\x00", 5);
  std::string rows;
  // Every row starts with filter byte 0, meaning unfiltered, and then has one byte per pixel.
  for (std::uint32_t y = 0; y < h; ++y) rows += std::string(1, '\0') + std::string(w, '\x80');
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
  if (dpi) {
    // The density is recorded in whole dots per metre, and the unit byte 1 below says so. An inch
    // is 0.0254 m.
    const auto per_metre = static_cast<std::uint32_t>(std::lround(*dpi / 0.0254));
    png += chunk("pHYs", be32(per_metre) + be32(per_metre) + std::string("\x01", 1));
  }
  return png + chunk("IDAT", zlib_stored(rows)) + chunk("IEND", "");
}

SourceResult<Frame> image_in(const std::string& source, library::Region region) {
  SourceResult<Frame> out = Frame{};
  const auto errors = with_first(
      source, library::ImageElem::elem(),
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        // A layout failure is kept in out and the callback itself reports success, so errors holds
        // only what with_first reports; both reach the caller as the unexpected value.
        out = layout_image(elem, e, {}, s, region);
        return {};
      });
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

struct Drawn {
  library::Point at;  // of the image item, groups' offsets added
  Size size;
  bool clipped = false;
};
// Searches depth first and returns the first image met, or nullopt if there is none. A clip on any
// enclosing group is handed down, so an image in an unclipped inner group still counts as clipped.
std::optional<Drawn> drawn(const Frame& f, library::Point at = {}, bool clipped = false) {
  for (const auto& [pos, item] : f.items()) {
    const library::Point p{at.x + pos.x, at.y + pos.y};
    if (const auto* i = std::get_if<library::ImageItem>(&item.v)) return Drawn{p, i->size, clipped};
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v))
      if (auto d = drawn(g->frame, p, clipped || g->clip.has_value())) return d;
  }
  return std::nullopt;
}

TEST(Image, NaturalSizeAtItsResolutionWithinTheRegion) {
  put_file("plain.png", grey_png(300, 150, std::nullopt));
  put_file("fine.png", grey_png(300, 150, 144));
  const library::Region roomy{{Abs::pt(500), Abs::pt(400)}, {false, false}};
  const library::Region narrow{{Abs::pt(100), Abs::pt(400)}, {false, false}};
  struct Case {
    const char* source;
    library::Region region;
    double w, h;
  };
  // The ratio is 2 throughout. The narrow region cuts 300 to 100 and the height follows to 50; the
  // last one expands to 200 wide with no height limit, which gives 100.
  const Case cases[] = {
      {"#image(\"plain.png\")", roomy, 300, 150},
      // 144 dpi is stored as 5669 dots per metre.
      {"#image(\"fine.png\")", roomy, 150, 75},
      {"#image(\"plain.png\")", narrow, 100, 50},
      {"#image(\"plain.png\")", {{Abs::pt(200), Abs::inf()}, {true, false}}, 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto f = image_in(c.source, c.region);
    ASSERT_TRUE(f) << first_message(f.error());
    // 5669 dots per metre is 143.9926 dpi, at which 300 pixels measure about 150.008pt, so the
    // tolerance is wider than in the fit test.
    EXPECT_NEAR(f->width().to_pt(), c.w, 0.01);
    EXPECT_NEAR(f->height().to_pt(), c.h, 0.01);
    const auto d = drawn(*f);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->size.x.to_pt(), c.w, 0.01);
    EXPECT_FALSE(d->clipped);
  }
}

TEST(Image, TheThreeFitsInAnExpandedSquare) {
  put_file("plain.png", grey_png(300, 150, std::nullopt));
  const library::Region square{{Abs::pt(100), Abs::pt(100)}, {true, true}};
  struct Case {
    const char* fit;
    double x, y, w, h;
    bool clipped;
  };
  // Cover scales by the larger of 100/300 and 100/150, giving 200 by 100, centred at (100 - 200) /
  // 2 = -50 and clipped. Contain takes the smaller, giving 100 by 50 at y = 25. Stretch ignores
  // the ratio and fills the square.
  const Case cases[] = {
      {"cover", -50, 0, 200, 100, true},
      {"contain", 0, 25, 100, 50, false},
      {"stretch", 0, 0, 100, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit);
    auto f = image_in(std::string("#image(\"plain.png\", fit: \"") + c.fit + "\")", square);
    ASSERT_TRUE(f) << first_message(f.error());
    EXPECT_NEAR(f->width().to_pt(), 100, 1e-6);
    EXPECT_NEAR(f->height().to_pt(), 100, 1e-6);
    const auto d = drawn(*f);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->at.x.to_pt(), c.x, 1e-6);
    EXPECT_NEAR(d->at.y.to_pt(), c.y, 1e-6);
    EXPECT_NEAR(d->size.x.to_pt(), c.w, 1e-6);
    EXPECT_NEAR(d->size.y.to_pt(), c.h, 1e-6);
    EXPECT_EQ(d->clipped, c.clipped);
  }
}

TEST(Image, DegenerateProportionsGiveZeroNotNaN) {
  // A 0 × 0 image has no proportions; an unbounded region no limit.
  const library::Region unbounded{{Abs::inf(), Abs::inf()}, {false, false}};
  for (const ImageFit fit : {ImageFit::Cover, ImageFit::Contain, ImageFit::Stretch}) {
    const ImageSizes none = fit_image(std::nan(""), Size{}, unbounded, fit);
    EXPECT_EQ(none.target, Size{});
    EXPECT_EQ(none.fitted, Size{});
    // Here the ratio is sound but neither the natural size nor the region bounds the result. Only
    // finiteness is asked for, not a particular size.
    const ImageSizes huge = fit_image(2, Size{Abs::inf(), Abs::inf()}, unbounded, fit);
    EXPECT_TRUE(huge.target.x.is_finite() && huge.target.y.is_finite());
    EXPECT_TRUE(huge.fitted.x.is_finite() && huge.fitted.y.is_finite());
  }
}

TEST(Image, ADecodingFailureIsTheResult) {
  // The PNG signature is intact but no valid chunk follows it, so the data can pass for a PNG by
  // its first bytes and still not decode.
  put_file("broken.png", "\x89PNG\r\n\x1a\n not really");
  auto f = image_in("#image(\"broken.png\")", {{Abs::pt(100), Abs::pt(100)}, {false, false}});
  EXPECT_FALSE(f);
}

}  // namespace
}  // namespace morvane::layout::children
