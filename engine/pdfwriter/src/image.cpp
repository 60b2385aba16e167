// Images: JPEG files and PNG image data passed through, decoded rasters encoded on the
// worker pool.

#include <algorithm>

#include "jpeg.hpp"
#include "morvane/parallel/pool.hpp"
#include "png.hpp"
#include "state.hpp"

namespace morvane::pdfw {

namespace detail {

// Walks the marker segments from the start and returns at the first frame header, so the
// compressed picture data is never touched. Each way out of the loop is a return, and each pass
// that goes on moves i forward by at least two bytes, so the walk ends on any input.
std::expected<JpegInfo, std::string> read_jpeg_header(std::span<const std::uint8_t> d) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
    return std::unexpected(std::string("not a JPEG file"));
  JpegInfo info;
  std::size_t i = 2;
  while (true) {
    // Fill bytes may stand before a marker.
    while (i < d.size() && d[i] == 0xFF && i + 1 < d.size() && d[i + 1] == 0xFF) ++i;
    // Four bytes are the marker and its two-byte length, so the reads up to d[i + 3] below stay
    // inside the file.
    if (i + 4 > d.size())
      return std::unexpected(std::string("the JPEG file ends before its frame header"));
    if (d[i] != 0xFF) return std::unexpected(std::string("the JPEG file has a broken marker"));
    const std::uint8_t marker = d[i + 1];
    // End of image or start of scan. After a scan header comes entropy-coded data that can't be
    // walked by segment lengths, so the search stops here.
    if (marker == 0xD9 || marker == 0xDA)
      return std::unexpected(std::string("the JPEG file has no frame header"));
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    // The length is big-endian and counts its own two bytes but not the marker. Bytes 00 11 give
    // len 17, so 15 bytes of content, and the next marker stands 19 bytes after this one.
    const std::size_t len = (std::size_t{d[i + 2]} << 8) | d[i + 3];
    if (len < 2 || i + 2 + len > d.size())
      return std::unexpected(std::string("the JPEG file has a broken segment"));
    const std::uint8_t* seg = d.data() + i + 4;
    const std::size_t seg_len = len - 2;
    // An APP14 segment with Adobe's tag. The flag matters only for four components, where
    // write_images turns it into a Decode array.
    if (marker == 0xEE && seg_len >= 12 && std::equal(seg, seg + 5, "Adobe"))
      info.adobe_inverted = true;
    // C0 to CF are the frame headers of the various coding processes, except C4 (Huffman tables),
    // C8 (reserved) and CC (arithmetic conditioning), which share the range.
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (seg_len < 6) return std::unexpected(std::string("the JPEG frame header is too short"));
      info.bits = seg[0];
      info.height = (std::uint32_t{seg[1]} << 8) | seg[2];
      info.width = (std::uint32_t{seg[3]} << 8) | seg[4];
      info.components = seg[5];
      // Six fixed bytes, then three for each component: a colour JPEG needs 6 + 3 * 3 = 15.
      if (seg_len < 6u + 3u * info.components)
        return std::unexpected(std::string("the JPEG frame header is too short"));
      if (info.width == 0 || info.height == 0)
        return std::unexpected(std::string("the JPEG image has no pixels"));
      if (info.bits != 8)
        return std::unexpected(std::string("only 8-bit JPEG images are supported"));
      if (info.components != 1 && info.components != 3 && info.components != 4)
        return std::unexpected(
            std::string("the JPEG image has an unsupported number of components"));
      return info;
    }
    i += 2 + len;
  }
}

}  // namespace detail

// Keeps the file's bytes as they are and takes only the facts the image dictionary needs from the
// header. The shared buffer is held, not copied.
std::expected<Image, std::string> Image::jpeg(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                              std::shared_ptr<const std::vector<std::uint8_t>> icc,
                                              bool interpolate) {
  if (!data) return std::unexpected(std::string("no image data"));
  auto info = detail::read_jpeg_header(*data);
  if (!info) return std::unexpected(info.error());
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::Jpeg;
  impl->jpeg = std::move(data);
  impl->width = info->width;
  impl->height = info->height;
  impl->components = info->components;
  impl->interpolate = interpolate;
  impl->adobe_inverted = info->adobe_inverted;
  // A profile for another number of channels, such as an RGB one with a grey JPEG, is dropped
  // without an error. The image then gets the plain colour space for its component count.
  if (icc && detail::icc_components(*icc) == info->components) impl->icc = std::move(icc);
  // The identity covers what changes the written object: the file, the interpolate flag and the
  // profile if it was kept. The leading tag sets these hashes apart from those of PNG data.
  utils::StableHasher h;
  h.write_str("jpeg");
  h.write(impl->jpeg->data(), impl->jpeg->size());
  h.write_u8(interpolate);
  if (impl->icc) h.write(impl->icc->data(), impl->icc->size());
  impl->identity = h.finish128();
  return Image(std::shared_ptr<const Impl>(std::move(impl)));
}

// Checks the buffers against the stated size once, so that write_images can use them without
// checking again.
std::expected<Image, std::string> Image::raster(RasterSource source) {
  if (source.width == 0 || source.height == 0)
    return std::unexpected(std::string("the image has no pixels"));
  if (source.bits_per_component != 8 && source.bits_per_component != 16)
    return std::unexpected(std::string("only 8-bit and 16-bit images are supported"));
  const std::uint64_t channels = source.color_space == ImageColor::Gray ? 1 : 3;
  const std::uint64_t pixels = std::uint64_t{source.width} * source.height;
  // Samples are packed without row padding. A 10 by 4 RGB image at 16 bits needs 40 * 3 * 2 = 240
  // bytes, and its alpha 40, as alpha has one byte per pixel at either depth.
  const std::uint64_t expected = pixels * channels * (source.bits_per_component / 8);
  if (!source.color || source.color->size() != expected)
    return std::unexpected(std::string("the image data does not match its size"));
  if (source.alpha && source.alpha->size() != pixels)
    return std::unexpected(std::string("the alpha data does not match the image size"));
  if (source.icc && !icc_matches(*source.icc, source.color_space)) source.icc.reset();
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::Raster;
  impl->width = source.width;
  impl->height = source.height;
  impl->components = static_cast<std::uint8_t>(channels);
  impl->bits = source.bits_per_component;
  impl->interpolate = source.interpolate;
  impl->icc = source.icc;
  // The caller supplies the identity here; the pixels are not hashed.
  impl->identity = source.identity;
  // Must stay last of the uses of source, because the fields read above are gone from it after the
  // move.
  impl->raster = std::move(source);
  return Image(std::shared_ptr<const Impl>(std::move(impl)));
}

// Keeps the compressed colour data for direct use in the PDF. Only transparency is held apart,
// since a PDF image carries it as a second image.
std::expected<Image, std::string> Image::png(std::span<const std::uint8_t> data,
                                             std::uint64_t max_bytes) {
  auto read = detail::read_png_pass(data, max_bytes);
  if (!read) return std::unexpected(read.error());
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::Png;
  impl->width = read->width;
  impl->height = read->height;
  // A palette image counts as three components because its palette entries are RGB. This picks the
  // base space in write_images, while the samples themselves stay single indices.
  impl->components = read->indexed ? 3 : read->colors;
  impl->bits = read->bits;
  impl->png_data = std::move(read->data);
  impl->palette = std::move(read->palette);
  // The mask goes into the raster's alpha slot so that write_images handles it like any raster's.
  // The raster's color stays unset for a PNG, so code must check the kind before reading it.
  if (!read->alpha.empty())
    impl->raster.alpha = std::make_shared<const std::vector<std::uint8_t>>(std::move(read->alpha));
  utils::StableHasher h;
  h.write_str("png");
  h.write(data.data(), data.size());
  impl->identity = h.finish128();
  return Image(std::shared_ptr<const Impl>(std::move(impl)));
}

std::uint32_t Image::width() const { return impl_->width; }
std::uint32_t Image::height() const { return impl_->height; }

void Document::Impl::write_images() {
  // Rasters are compressed in parallel, then written in order of first use.
  struct Encoded {
    // Either can stay empty: a PNG fills only alpha, and an opaque raster only color.
    std::string color, alpha;
  };
  // Without compression no jobs run and encoded stays empty. The loop below then writes the raw
  // buffers, though a PNG's colours still go out deflated as they came.
  const bool deflating = file.compress();
  std::vector<std::size_t> rasters;
  for (std::size_t i = 0; i < images.size(); ++i)
    if (images[i].image.impl_->kind != Image::Impl::Kind::Jpeg) rasters.push_back(i);
  std::vector<Encoded> encoded;
  if (deflating) {
    // Result k belongs to images[rasters[k]], however the jobs are scheduled. The jobs only read
    // the images and return strings; object numbers, errors and file output are left to the loop
    // below.
    encoded = parallel::Pool::global().map(rasters.size(), [&](std::size_t k) {
      const auto& im = *images[rasters[k]].image.impl_;
      const auto& r = im.raster;
      const auto bytes = [](const std::vector<std::uint8_t>& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
      };
      Encoded e;
      // A PNG's colours stand compressed already; its mask is mostly runs.
      if (im.kind == Image::Impl::Kind::Png) {
        if (r.alpha) e.alpha = detail::deflate_runs(bytes(*r.alpha));
        return e;
      }
      const auto pack = r.fast ? detail::deflate_fast : detail::deflate;
      e.color = pack(bytes(*r.color));
      if (r.alpha) e.alpha = pack(bytes(*r.alpha));
      return e;
    });
  }
  // Counts the non-JPEG images met so far. It has to move in step with the rasters list, so JPEGs
  // leave it alone.
  std::size_t next_raster = 0;
  for (auto& use : images) {
    const auto& im = *use.image.impl_;
    // The loop goes on after this failure, and the image is still written.
    if (im.bits == 16 && settings.conformance.version() == PdfVersion::Pdf14) {
      // 16 bits per component came with PDF 1.5.
      fail({.kind = ErrorKind::Image16Bit,
            .message = "16 bit images are not supported in this export mode",
            .location = use.first_use,
            .image = use.image});
    }
    if (im.components == 4 && !im.icc && !has_cmyk_profile()) {
      fail({.kind = ErrorKind::Image,
            .message = "a CMYK JPEG image needs a CMYK profile",
            .location = use.first_use,
            .image = use.image});
      continue;
    }
    const Color::Space own = im.components == 1   ? Color::Space::Gray
                             : im.components == 4 ? Color::Space::Cmyk
                                                  : Color::Space::Rgb;
    // An embedded profile wins over the plain space for the component count.
    detail::Obj space = im.icc ? icc_stream(im.icc, im.components) : color_space(own);
    // Indexed takes the highest index, not the number of colours: 256 colours are 768 bytes, and
    // 768 / 3 - 1 = 255. The space made above becomes the base that the palette's colours are read
    // in.
    if (!im.palette.empty()) {
      space =
          detail::Array{detail::name("Indexed"), std::move(space),
                        static_cast<int>(im.palette.size() / 3 - 1), detail::Str{im.palette, true}};
    }
    detail::Dict dict{{"Type", detail::name("XObject")},
                      {"Subtype", detail::name("Image")},
                      {"Width", im.width},
                      {"Height", im.height},
                      {"ColorSpace", space},
                      {"BitsPerComponent", static_cast<int>(im.bits)}};
    if (im.interpolate) dict.emplace_back("Interpolate", true);
    if (im.kind == Image::Impl::Kind::Jpeg) {
      // Adobe's CMYK files store their inks inverted.
      if (im.components == 4 && im.adobe_inverted)
        dict.emplace_back("Decode", detail::Array{1, 0, 1, 0, 1, 0, 1, 0});
      dict.emplace_back("Filter", detail::name("DCTDecode"));
      file.write_stream(
          use.ref, std::move(dict),
          std::string_view(reinterpret_cast<const char*>(im.jpeg->data()), im.jpeg->size()),
          detail::StreamData::Encoded);
      continue;
    }
    const auto& r = im.raster;
    std::optional<Encoded> e;
    if (deflating) e = std::move(encoded[next_raster++]);
    if (r.alpha) {
      // The mask needs its number before the image's dictionary can name it, and is written first.
      // It is 8-bit grey even when the colours have 16 bits.
      const detail::Ref mask = file.alloc();
      detail::Dict mask_dict{{"Type", detail::name("XObject")},
                             {"Subtype", detail::name("Image")},
                             {"Width", im.width},
                             {"Height", im.height},
                             {"ColorSpace", detail::name("DeviceGray")},
                             {"BitsPerComponent", 8}};
      if (im.interpolate) mask_dict.emplace_back("Interpolate", true);
      if (e) {
        file.write_deflated(mask, std::move(mask_dict), e->alpha);
      } else {
        file.write_stream(
            mask, std::move(mask_dict),
            std::string_view(reinterpret_cast<const char*>(r.alpha->data()), r.alpha->size()),
            detail::StreamData::Binary);
      }
      dict.emplace_back("SMask", mask);
    }
    if (im.kind == Image::Impl::Kind::Png) {
      // The data's rows carry PNG's filter bytes, which the predictor undoes.
      dict.emplace_back(
          "DecodeParms",
          detail::Dict{{"Predictor", 15},
                       {"Colors", im.palette.empty() ? static_cast<int>(im.components) : 1},
                       {"BitsPerComponent", static_cast<int>(im.bits)},
                       {"Columns", im.width}});
      file.write_deflated(use.ref, std::move(dict), im.png_data);
    } else if (e) {
      file.write_deflated(use.ref, std::move(dict), e->color);
    } else {
      file.write_stream(
          use.ref, std::move(dict),
          std::string_view(reinterpret_cast<const char*>(r.color->data()), r.color->size()),
          detail::StreamData::Binary);
    }
  }
}

}  // namespace morvane::pdfw
