/*
 * Turns an image element into a drawable node, and finds the kind and pixel size of raster bytes
 * without decoding the picture. Converter::image gets the bytes from a resolver in the options or,
 * for data: references without one, from resolve_data_url, which decodes the text and lets sniff
 * pick the kind. The header is read by pixel_size only when a side is missing. If no image or no
 * positive size results, the element adds no node.
 */
#include "convert.hpp"

namespace morvane::svg {

namespace {

// Takes both the standard and the URL-safe alphabet; -1 marks every other character, '=' included.
int b64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Judges by the leading bytes alone, so the media type written in the URL has no say.
std::optional<ImageKind> sniff(std::string_view d) {
  if (d.starts_with("\x89PNG\r\n\x1a\n")) return ImageKind::Png;
  if (d.starts_with("\xff\xd8\xff")) return ImageKind::Jpeg;
  if (d.starts_with("GIF87a") || d.starts_with("GIF89a")) return ImageKind::Gif;
  if (d.size() >= 12 && d.starts_with("RIFF") && d.substr(8, 4) == "WEBP") return ImageKind::Webp;
  return std::nullopt;
}

// The caller must have checked that at + n lies within the data. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended over the higher bits. Bytes 01 2C give 300 here, and
// 2C 01 give 300 in le.
std::uint32_t be(std::string_view d, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint32_t le(std::string_view d, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n; i-- > 0;)
    v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
  return v;
}

// The pixel size a raster's header gives, for an image without width or height; none
// when the header is cut short or names no size.
std::optional<std::pair<double, double>> pixel_size(ImageKind kind, std::string_view d) {
  std::uint32_t w = 0, h = 0;
  switch (kind) {
    case ImageKind::Png:
      if (d.size() < 24) return std::nullopt;
      w = be(d, 16, 4);
      h = be(d, 20, 4);
      break;
    case ImageKind::Gif:
      if (d.size() < 10) return std::nullopt;
      w = le(d, 6, 2);
      h = le(d, 8, 2);
      break;
    case ImageKind::Jpeg: {
      std::size_t i = 2;
      // The bound covers the furthest read below, at i + 8. Running out of segments leaves both
      // sizes 0, which the check after the switch turns into none.
      while (i + 9 < d.size()) {
        if (static_cast<unsigned char>(d[i]) != 0xFF) return std::nullopt;
        const auto m = static_cast<unsigned char>(d[i + 1]);
        if (m == 0xFF) {
          ++i;
          continue;
        }
        // C4, C8 and CC fall inside the range but are not frame headers. A frame header stores the
        // height before the width.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
          h = be(d, i + 5, 2);
          w = be(d, i + 7, 2);
          break;
        }
        i += 2 + be(d, i + 2, 2);
      }
      break;
    }
    case ImageKind::Webp:
      if (d.size() < 30) return std::nullopt;
      if (d.substr(12, 4) == "VP8 ") {
        w = le(d, 26, 2) & 0x3FFF;
        h = le(d, 28, 2) & 0x3FFF;
      } else if (d.substr(12, 4) == "VP8L") {
        // Both sides are stored less one, 14 bits each with the width lowest, so a width of 300 is
        // held as 299.
        const std::uint32_t bits = le(d, 21, 4);
        w = (bits & 0x3FFF) + 1;
        h = ((bits >> 14) & 0x3FFF) + 1;
      } else if (d.substr(12, 4) == "VP8X") {
        w = le(d, 24, 3) + 1;
        h = le(d, 27, 3) + 1;
      }
      break;
  }
  if (w == 0 || h == 0) return std::nullopt;
  return std::pair<double, double>{w, h};
}

}  // namespace

std::optional<NestedImage> resolve_data_url(std::string_view url) {
  if (!url.starts_with("data:")) return std::nullopt;
  url.remove_prefix(5);
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view meta = url.substr(0, comma);
  const std::string_view body = url.substr(comma + 1);
  auto data = std::make_shared<std::string>();
  if (meta.ends_with(";base64")) {
    unsigned acc = 0;
    int bits = 0;
    for (char c : body) {
      const int v = b64(c);
      if (v < 0) continue;  // blanks and padding
      // Old bits may run off the top of acc, as only the lowest `bits` of it are still wanted.
      // "/9j/" is 63, 61, 35, 63 and gives the bytes FF D8 FF.
      acc = (acc << 6) | static_cast<unsigned>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        data->push_back(static_cast<char>((acc >> bits) & 0xFF));
      }
    }
  } else {
    for (std::size_t i = 0; i < body.size(); ++i) {
      auto hex = [](char c) {
        return c >= '0' && c <= '9'                     ? c - '0'
               : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                        : -1;
      };
      // A percent sign without two hex digits after it is kept as a plain character.
      if (body[i] == '%' && i + 2 < body.size() && hex(body[i + 1]) >= 0 && hex(body[i + 2]) >= 0) {
        data->push_back(static_cast<char>(hex(body[i + 1]) * 16 + hex(body[i + 2])));
        i += 2;
      } else {
        data->push_back(body[i]);
      }
    }
  }
  // Only rasters: an SVG inside is left out, as an SVG file is refused.
  auto kind = sniff(*data);
  if (!kind) return std::nullopt;
  // Taken before the move empties `data`. The string itself stays where it is on the heap, so the
  // view holds as long as the blob keeps its owner.
  const std::string_view view = *data;
  return NestedImage{*kind, Blob{std::move(data), view}};
}

namespace detail {

void Converter::image(Group& out) {
  const auto* href = own("href");
  if (href == nullptr) return;
  const std::string_view ref = trim(*href);
  std::optional<NestedImage> img;
  if (ref.starts_with("data:")) {
    img = options.resolve_data ? options.resolve_data(ref, options) : resolve_data_url(ref);
  } else if (options.resolve_string) {
    img = options.resolve_string(ref, options);
  }
  if (!img) return;
  Image i;
  if (const auto* v = own("id")) i.id = *v;
  if (const auto* vis = prop("visibility", true))
    i.visible = trim(*vis) != "hidden" && trim(*vis) != "collapse";
  const double x = length_attr("x", Axis::X, 0), y = length_attr("y", Axis::Y, 0);
  // A missing side comes from the pixels, keeping their aspect when the other is given.
  double w = length_attr("width", Axis::X, -1), h = length_attr("height", Axis::Y, -1);
  // The -1 default marks a side that was not given. With 400 by 200 pixels and only a height of
  // 50, the width becomes 50 * 400 / 200 = 100.
  if (w < 0 || h < 0) {
    const auto px = pixel_size(img->kind, img->data.bytes);
    if (!px) return;
    if (w < 0 && h < 0) {
      w = px->first;
      h = px->second;
    } else if (w < 0) {
      w = h * px->first / px->second;
    } else {
      h = w * px->second / px->first;
    }
  }
  if (w <= 0 || h <= 0) return;
  i.view = {x, y, x + w, y + h, true};
  if (const auto* par = own("preserveAspectRatio"))
    i.aspect = parse_aspect(*par).value_or(AspectRatio{});
  i.kind = img->kind;
  i.data = std::move(img->data);
  out.children.push_back(Node{std::move(i)});
}

}  // namespace detail
}  // namespace morvane::svg
