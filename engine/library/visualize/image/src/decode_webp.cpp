// WebP through libwebp: still images with the simple decoder, animations as their first
// frame on the canvas; the ICC and EXIF chunks through the demuxer.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "decoders.hpp"

namespace morvane::library::image::detail {

namespace {

const char* status_text(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "invalid WebP bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED:
      return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
  }
  // Reached only for a value outside the cases above.
  return "invalid WebP";
}

// A chunk of the container, copied out.
std::optional<std::string> chunk(std::string_view data, const char* fourcc) {
  // Only borrows the bytes, so `data` must outlive the demuxer.
  const WebPData whole{reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
  WebPDemuxer* demux = WebPDemux(&whole);
  if (demux == nullptr) return std::nullopt;
  std::optional<std::string> out;
  WebPChunkIterator it;
  // Chunk numbers start at 1, so this asks for the first chunk of that name.
  if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
    // Built from pointer and size, because a binary chunk may contain zero bytes.
    out.emplace(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  WebPDemuxDelete(demux);
  return out;
}

// `width` and `height` must be the canvas size that decode_webp has checked against the limit, as
// the copy below takes its length from them.
DecodeResult first_frame(std::string_view data, std::uint32_t width, std::uint32_t height) {
  const WebPData whole{reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    return std::unexpected(DecodeError{false, "invalid WebP"});
  // Four bytes a pixel, matching Rgba8 and the factor in the copy below.
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&whole, &options);
  if (dec == nullptr) return std::unexpected(DecodeError{false, "invalid WebP animation"});
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec, &frame, &timestamp) || frame == nullptr) {
    WebPAnimDecoderDelete(dec);
    return std::unexpected(DecodeError{false, "invalid WebP animation frame"});
  }
  Pixels p;
  p.type = PixelType::Rgba8;
  p.width = width;
  p.height = height;
  // The frame belongs to the decoder and is copied before the decoder is deleted. A canvas of 20
  // by 10 gives 800 bytes.
  p.data.assign(frame, frame + static_cast<std::size_t>(width) * height * 4);
  WebPAnimDecoderDelete(dec);
  return Decoded{std::move(p), std::nullopt};
}

}  // namespace

DecodeResult decode_webp(std::string_view data, bool want_icc) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  WebPBitstreamFeatures features;
  // Reads the header only, which lets the size be refused before any pixel memory is allocated.
  const VP8StatusCode status = WebPGetFeatures(bytes, data.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(DecodeError{false, status_text(status)});
  // The sides are signed; clamping keeps a negative one from turning into a huge unsigned number.
  const auto width = static_cast<std::uint32_t>(std::max(features.width, 0));
  const auto height = static_cast<std::uint32_t>(std::max(features.height, 0));
  // Animations count as having alpha even when the flag is unset, because first_frame produces
  // RGBA and the limit must be measured with four bytes.
  const bool alpha = features.has_alpha != 0 || features.has_animation != 0;
  if (!within_limit(width, height, alpha ? 4 : 3)) return std::unexpected(too_large());
  DecodeResult out;
  if (features.has_animation) {
    out = first_frame(data, width, height);
  } else {
    Pixels p;
    p.type = alpha ? PixelType::Rgba8 : PixelType::Rgb8;
    p.width = width;
    p.height = height;
    p.data.resize(p.row_bytes() * height);
    const int stride = static_cast<int>(p.row_bytes());
    // Both functions write into the given buffer and check its size, so the result is only a
    // success mark and nothing needs freeing.
    const std::uint8_t* done =
        alpha ? WebPDecodeRGBAInto(bytes, data.size(), p.data.data(), p.data.size(), stride)
              : WebPDecodeRGBInto(bytes, data.size(), p.data.data(), p.data.size(), stride);
    if (done == nullptr) return std::unexpected(DecodeError{false, "invalid WebP bitstream"});
    out = Decoded{std::move(p), std::nullopt};
  }
  // Looked up only after the pixels decoded. A container that cannot be demuxed, or an empty
  // profile, leaves `icc` unset and the image still succeeds.
  if (out && want_icc) {
    if (auto profile = chunk(data, "ICCP"); profile && !profile->empty())
      out->icc = std::move(profile);
  }
  return out;
}

// A missing chunk gives nullopt, while a chunk that is present but empty gives an empty string.
std::optional<std::string> webp_exif_block(std::string_view data) { return chunk(data, "EXIF"); }

}  // namespace morvane::library::image::detail
