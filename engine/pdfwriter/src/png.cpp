// PNG files read for passing their compressed samples through (PDF's FlateDecode with
// /Predictor 15 undoes PNG's row filters). Only the clean common forms are taken; the
// caller decodes the rest, so nothing here has to match a decoder's leniency.

#include "png.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace morvane::pdfw::detail {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::unexpected<std::string> refuse(std::string_view why) {
  return std::unexpected(std::string(why));
}

// Undoes the row filters in place, each row's filter byte left where it was. Filter
// values were checked while counting the rows.
void unfilter(std::vector<std::uint8_t>& rows, std::size_t stride, std::size_t bpp) {
  const std::size_t row_bytes = stride - 1;
  const std::uint8_t* prev = nullptr;
  for (std::size_t at = 0; at < rows.size(); at += stride) {
    std::uint8_t* r = rows.data() + at + 1;
    switch (rows[at]) {
      case 1:
        for (std::size_t x = bpp; x < row_bytes; ++x)
          r[x] = static_cast<std::uint8_t>(r[x] + r[x - bpp]);
        break;
      case 2:
        if (prev)
          for (std::size_t x = 0; x < row_bytes; ++x)
            r[x] = static_cast<std::uint8_t>(r[x] + prev[x]);
        break;
      case 3:
        for (std::size_t x = 0; x < row_bytes; ++x) {
          const unsigned a = x >= bpp ? r[x - bpp] : 0, b = prev ? prev[x] : 0;
          r[x] = static_cast<std::uint8_t>(r[x] + ((a + b) >> 1));
        }
        break;
      case 4:
        for (std::size_t x = 0; x < row_bytes; ++x) {
          const int a = x >= bpp ? r[x - bpp] : 0, b = prev ? prev[x] : 0;
          const int c = x >= bpp && prev ? prev[x - bpp] : 0;
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          r[x] = static_cast<std::uint8_t>(r[x] + pred);
        }
        break;
      default:
        break;
    }
    prev = r;
  }
}

// The image data inflated in full: exactly `size` bytes and the end of the stream.
std::expected<std::vector<std::uint8_t>, std::string> inflate_all(std::string_view data,
                                                                  std::size_t size) {
  if (size > UINT32_MAX || data.size() > UINT32_MAX) return refuse("the PNG image is too large");
  std::vector<std::uint8_t> out(size);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return refuse("out of memory");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(size);
  const int rc = inflate(&z, Z_FINISH);
  // A stream that wants more room holds more rows than the header says.
  const bool whole = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return refuse("the PNG image data does not hold its rows");
  return out;
}

}  // namespace

std::expected<PngPass, std::string> read_png_pass(std::span<const std::uint8_t> png,
                                                  std::uint64_t max_bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin()))
    return refuse("not a PNG file");
  PngPass out;
  std::span<const std::uint8_t> transparency;
  std::size_t entries = 0;
  bool header = false, palette = false, data_seen = false, data_done = false;
  std::size_t at = 8;
  while (true) {
    if (png.size() - at < 12) return refuse("the PNG file ends before its end chunk");
    const std::uint32_t len = be32(png.data() + at);
    if (len > 0x7FFFFFFF || len > png.size() - at - 12)
      return refuse("a PNG chunk runs past the end of the file");
    const std::uint8_t* type = png.data() + at + 4;
    const std::uint8_t* body = type + 4;
    const auto crc = static_cast<std::uint32_t>(crc32(0, type, len + 4));
    if (crc != be32(body + len)) return refuse("a PNG chunk's checksum does not match");
    // Decoders refuse a chunk type of anything but letters.
    for (int k = 0; k < 4; ++k)
      if (!((type[k] >= 'A' && type[k] <= 'Z') || (type[k] >= 'a' && type[k] <= 'z')))
        return refuse("a PNG chunk has an invalid type");
    const std::string_view tag(reinterpret_cast<const char*>(type), 4);
    at += 12 + std::size_t{len};
    if (!header && tag != "IHDR") return refuse("the PNG file does not start with its header");
    if (data_seen && tag != "IDAT") data_done = true;
    if (tag == "IHDR") {
      if (header || len != 13) return refuse("the PNG header is broken");
      header = true;
      out.width = be32(body);
      out.height = be32(body + 4);
      out.bits = body[8];
      const std::uint8_t colour = body[9];
      if (out.width == 0 || out.height == 0 || out.width > 0x7FFFFFFF || out.height > 0x7FFFFFFF)
        return refuse("the PNG image has no pixels");
      if (body[10] != 0 || body[11] != 0 || body[12] != 0)
        return refuse("the PNG image is interlaced or of an unknown method");
      if (colour == 3 && (out.bits == 1 || out.bits == 2 || out.bits == 4 || out.bits == 8)) {
        out.indexed = true;
        out.colors = 1;
      } else if ((colour == 0 || colour == 2) && out.bits == 8) {
        out.colors = colour == 0 ? 1 : 3;
      } else {
        return refuse("the PNG image's colour type is not passed through");
      }
      if (std::uint64_t{out.width} * out.height > max_bytes / 4)
        return refuse("the PNG image is too large");
    } else if (tag == "PLTE") {
      if (!out.indexed || palette || data_seen || len == 0 || len % 3 != 0 ||
          len / 3 > (1u << out.bits))
        return refuse("the PNG palette is not passed through");
      palette = true;
      entries = len / 3;
      out.palette.assign(reinterpret_cast<const char*>(body), len);
    } else if (tag == "tRNS") {
      if (!out.indexed || !palette || !transparency.empty() || data_seen || len == 0 ||
          len > entries)
        return refuse("the PNG transparency is not passed through");
      transparency = {body, len};
    } else if (tag == "IDAT") {
      if (data_done) return refuse("the PNG image data is not in one run of chunks");
      if (out.indexed && !palette) return refuse("the PNG palette is missing");
      data_seen = true;
      out.data.append(reinterpret_cast<const char*>(body), len);
    } else if (tag == "IEND") {
      if (!data_seen) return refuse("the PNG file has no image data");
      break;
    } else if (tag == "iCCP" || tag == "eXIf") {
      // A profile changes the colours and EXIF may turn the pixels: left to the decoder.
      return refuse("the PNG file has a colour profile or EXIF data");
    } else if ((type[0] & 0x20) == 0) {
      return refuse("the PNG file has an unknown critical chunk");
    }
    // Other ancillary chunks (gamma, text, resolution) do not change decoded samples.
  }
  const std::size_t row_bytes = (std::size_t{out.width} * out.colors * out.bits + 7) / 8;
  const std::size_t stride = row_bytes + 1;
  auto rows = inflate_all(out.data, stride * out.height);
  if (!rows) return std::unexpected(rows.error());
  for (std::size_t y = 0; y < out.height; ++y)
    if ((*rows)[y * stride] > 4) return refuse("a PNG row has an unknown filter");
  if (!out.indexed) return out;
  // Indices past the palette are refused rather than given a colour: decoders differ.
  unfilter(*rows, stride, 1);
  // Per index its alpha, and a high bit for an index past the palette.
  std::array<std::uint16_t, 256> look;
  for (std::size_t i = 0; i < look.size(); ++i)
    look[i] = static_cast<std::uint16_t>((i < transparency.size() ? transparency[i] : 255) |
                                         (i >= entries ? 0x100 : 0));
  if (!transparency.empty()) out.alpha.resize(std::size_t{out.width} * out.height);
  std::uint8_t* a = out.alpha.data();
  const unsigned bits = out.bits, mask = (1u << bits) - 1, per_byte = 8 / bits;
  unsigned bad = 0;
  for (std::size_t y = 0; y < out.height; ++y) {
    const std::uint8_t* r = rows->data() + y * stride + 1;
    if (bits == 8 && a) {
      for (std::size_t x = 0; x < out.width; ++x) {
        const unsigned t = look[r[x]];
        bad |= t;
        a[x] = static_cast<std::uint8_t>(t);
      }
      a += out.width;
    } else if (bits == 8) {
      for (std::size_t x = 0; x < out.width; ++x) bad |= look[r[x]];
    } else {
      // Samples below 8 bits stand from each byte's high bits down.
      for (std::size_t x = 0; x < out.width; ++x) {
        const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % per_byte));
        const unsigned t = look[(r[x / per_byte] >> shift) & mask];
        bad |= t;
        if (a) *a++ = static_cast<std::uint8_t>(t);
      }
    }
  }
  if (bad & 0x100) return refuse("a PNG pixel's index is past its palette");
  return out;
}

}  // namespace morvane::pdfw::detail
