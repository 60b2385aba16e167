/*
 * Checks how an image format is found and how format values pass to and from the language's own
 * values. Detection is tried on leading bytes and on path extensions, each with a table of inputs
 * and expected results. The casts are tried through one helper that turns success and failure
 * alike into a string, so an expectation also fixes the wording of the error.
 */
#include "morvane/library/visualize/image/format.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library::image {
namespace {

using namespace std::string_literals;

// Prints the format through its own cast, so a keyword appears in quotes and cannot be confused
// with the bare none for no match.
std::string describe(const std::optional<ImageFormat>& f) {
  if (!f) return "none";
  return repr(Cast<ImageFormat>::into(*f));
}

// All eight bytes of the signature are needed: the table below cuts it to 1, 4 and 7 bytes and
// expects no match.
const std::string kPng = "\x89PNG\r\n\x1a\n"s;
const std::string kSvgNs = "http://www.w3.org/2000/svg";

TEST(ImageFormats, DetectionByContent) {
  struct Case {
    std::string data;
    const char* expected;
  };
  // The search for a vector format covers the first 2048 bytes. The namespace has 26 characters,
  // so after 2022 spaces it ends exactly at the limit, and one more space pushes its last byte
  // out. Likewise 2043 + 5 = 2048 for the PDF marker. Data with both markers counts as SVG, so
  // that test has to come first. Literals with zero bytes inside carry the s suffix, without which
  // they would be cut at the first zero.
  const Case cases[] = {
      {kPng, "\"png\""},
      {kPng.substr(0, 1), "none"},
      {kPng.substr(0, 4), "none"},
      {kPng.substr(0, 7), "none"},
      {"\xff\xd8\xff"s, "\"jpg\""},
      {"\xff\xd8"s, "none"},
      {"GIF89a", "\"gif\""},
      {"GIF87a...", "\"gif\""},
      {"GIF88a", "none"},
      {"RIFF\x01\x02\x03\x04WEBPVP8 "s, "\"webp\""},
      {"RIFF\x01\x02\x03\x04WEB"s, "none"},
      {"RIFF\x01\x02\x03\x04WAVE"s, "none"},
      {"BM\x00\x00"s, "none"},
      {"II*\x00"s, "none"},
      {"\x1f\x8b"s, "\"svg\""},
      {"\x1f"s, "none"},
      {"<svg xmlns=\"" + kSvgNs + "\"/>", "\"svg\""},
      {std::string(2048 - kSvgNs.size(), ' ') + kSvgNs, "\"svg\""},
      {std::string(2049 - kSvgNs.size(), ' ') + kSvgNs, "none"},
      {"%PDF-1.7\n", "\"pdf\""},
      {std::string(2043, ' ') + "%PDF-", "\"pdf\""},
      {std::string(2044, ' ') + "%PDF-", "none"},
      {"%PDF-1.7 " + kSvgNs, "\"svg\""},
      {"", "none"},
      {"plain text", "none"},
  };
  for (const auto& c : cases) {
    // Only the first 40 bytes go into the trace, which keeps the padded cases readable.
    SCOPED_TRACE(repr_str(c.data.substr(0, 40)));
    EXPECT_EQ(describe(ImageFormat::detect(c.data)), c.expected);
  }
  // The exchange rule alone knows none of the vector formats.
  EXPECT_EQ(detect_exchange("\x1f\x8b"s), std::nullopt);
  EXPECT_EQ(detect_exchange("%PDF-"), std::nullopt);
}

TEST(ImageFormats, DetectionByExtension) {
  // Extensions are compared by exact case, and only the part after the last dot counts, so
  // archive.tar.gz is judged by gz. A name that merely starts with a dot, such as .svg, has no
  // extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/logo.png", "\"png\""},  {"/photo.PNG", "none"},
      {"/scan.jpeg", "\"jpg\""},   {"/scan.jpg", "\"jpg\""},
      {"/scan.Jpg", "none"},       {"/anim.gif", "\"gif\""},
      {"/x.webp", "\"webp\""},     {"/drawing.svgz", "\"svg\""},
      {"/d.svg", "\"svg\""},       {"/doc.pdf", "\"pdf\""},
      {"/archive.tar.gz", "none"}, {"/.svg", "none"},
      {"/noext", "none"},          {"/", "none"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    // The joined path is dereferenced unchecked, so each path in the table must be a valid one.
    EXPECT_EQ(describe(determine_format_from_path(*syntax::VirtualPath().join(path))), expected);
  }
}

Value str(const char* s) { return Value(Str{SharedString(s)}); }

// Takes values of any type or range, so that the cast and not this helper meets the bad ones.
Dict pixel_dict(Value encoding, Value width, Value height) {
  Dict d;
  d.make_mut().entries.insert("encoding", std::move(encoding));
  d.make_mut().entries.insert("width", std::move(width));
  d.make_mut().entries.insert("height", std::move(height));
  return d;
}

// Casts the value in and back out again, so a success shows that both directions agree.
template <class T>
std::string cast(const Value& v) {
  auto r = Cast<T>::from(v);
  if (!r) return "error: " + std::string(r.error().message().view());
  return repr(Cast<T>::into(*r));
}

TEST(ImageFormats, Casts) {
  EXPECT_EQ(cast<ImageFormat>(str("jpg")), "\"jpg\"");
  EXPECT_EQ(cast<ImageFormat>(str("pdf")), "\"pdf\"");
  EXPECT_EQ(cast<ImageFormat>(str("jpeg")),
            "error: expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", or \"pdf\"");
  // The smart form adds auto to the accepted values, which moves the "or" to the end of the list.
  EXPECT_EQ(cast<Smart<ImageFormat>>(str("JPG")),
            "error: expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", \"pdf\", or "
            "auto");
  EXPECT_EQ(cast<Smart<ImageFormat>>(Value(AutoValue{})), "auto");
  EXPECT_EQ(cast<ImageFit>(str("contain")), "\"contain\"");
  EXPECT_EQ(cast<ImageFit>(str("fill")), "error: expected \"cover\", \"contain\", or \"stretch\"");
  EXPECT_EQ(cast<ImageScaling>(str("pixelated")), "\"pixelated\"");
  EXPECT_EQ(cast<VectorFormat>(str("svgz")), "error: expected \"svg\" or \"pdf\"");
  const Value two = Value(std::int64_t{2});
  EXPECT_EQ(cast<ImageFormat>(Value(pixel_dict(str("rgb8"), two, two))),
            "(encoding: \"rgb8\", width: 2, height: 2)");
  // A size of zero is the loader's to refuse.
  EXPECT_EQ(cast<PixelFormat>(Value(pixel_dict(str("luma8"), Value(std::int64_t{0}), two))),
            "(encoding: \"luma8\", width: 0, height: 2)");
  EXPECT_EQ(cast<PixelFormat>(Value(pixel_dict(str("rgb8"), Value(std::int64_t{-1}), two))),
            "error: number must be at least zero");
  // 1 << 32 is 4294967296, one more than the largest unsigned 32-bit number.
  EXPECT_EQ(cast<PixelFormat>(Value(pixel_dict(str("rgb8"), two, Value(std::int64_t{1} << 32)))),
            "error: number too large");
  EXPECT_EQ(cast<PixelFormat>(Value(pixel_dict(str("rgb16"), two, two))),
            "error: expected \"rgb8\", \"rgba8\", \"luma8\", or \"lumaa8\"");
  Dict extra = pixel_dict(str("rgba8"), two, two);
  extra.make_mut().entries.insert("depth", two);
  // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(cast<PixelFormat>(Value(extra)).rfind("error: unexpected key \"depth\"", 0), 0u)
      << cast<PixelFormat>(Value(extra));
  Dict missing;
  missing.make_mut().entries.insert("encoding", str("rgb8"));
  EXPECT_EQ(cast<PixelFormat>(Value(missing)).rfind("error: dictionary does not contain key", 0),
            0u)
      << cast<PixelFormat>(Value(missing));
  EXPECT_EQ(cast<PixelFormat>(str("rgb8")), "error: expected dictionary, found string");
}

}  // namespace
}  // namespace morvane::library::image
