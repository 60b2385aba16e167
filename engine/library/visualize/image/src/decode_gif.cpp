// GIF through giflib's record reader: only the first frame is read, onto a canvas of
// the logical screen's size, so a file of many frames costs no more than its first.

#include <gif_lib.h>

#include <cstring>

#include "decoders.hpp"

namespace morvane::library::image::detail {

namespace {

// A read position in the caller's bytes, which are viewed and not copied, so `data` must outlive
// the decode. `at` never passes `data.size()`, which keeps the subtraction in `read_fn` from
// wrapping.
struct Cursor {
  std::string_view data;
  std::size_t at = 0;
};

int read_fn(GifFileType* g, GifByteType* into, int len) {
  auto* c = static_cast<Cursor*>(g->UserData);
  // Near the end giflib gets fewer bytes than it asked for, and at the end 0; it reports the short
  // read as an error, so a truncated file fails instead of reading past the buffer.
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(len), c->data.size() - c->at);
  if (n > 0) std::memcpy(into, c->data.data() + c->at, n);
  c->at += n;
  return static_cast<int>(n);
}

std::string gif_error(int code) {
  // `GifErrorString` gives null for codes it does not know, and a string cannot be built from
  // null.
  const char* text = GifErrorString(code);
  return text ? text : "invalid GIF";
}

// The rows of an interlaced frame arrive in four passes.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9: each row exactly
  // once.
  const std::uint32_t start[] = {0, 4, 2, 1};
  const std::uint32_t step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (std::uint32_t y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

struct Closer {
  GifFileType* g;
  ~Closer() {
    int err = 0;
    if (g != nullptr) DGifCloseFile(g, &err);
  }
};

}  // namespace

DecodeResult decode_gif(std::string_view data, bool want_icc) {
  Cursor cursor{data, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&cursor, read_fn, &err);
  if (g == nullptr) return std::unexpected(DecodeError{false, gif_error(err)});
  // From here every return closes `g`. The colour tables belong to `g`, so colours are copied into
  // the canvas before that.
  const Closer closer{g};
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(g->SWidth, 0));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(g->SHeight, 0));
  if (width == 0 || height == 0) return std::unexpected(DecodeError{false, "image has no size"});
  // Checked at 4 bytes per canvas pixel, well before the canvas is allocated.
  if (!within_limit(width, height, 4)) return std::unexpected(too_large());
  // -1 matches no colour index, so without a graphics control block nothing is transparent.
  int transparent = -1;
  std::optional<std::string> icc;
  while (true) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(g, &type) == GIF_ERROR)
      return std::unexpected(DecodeError{false, gif_error(g->Error)});
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(DecodeError{false, "no image data"});
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g, &code, &block) == GIF_ERROR)
        return std::unexpected(DecodeError{false, gif_error(g->Error)});
      bool profile = false;
      if (block != nullptr && code == GRAPHICS_EXT_FUNC_CODE) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
          transparent = gcb.TransparentColor;
      } else if (block != nullptr && code == APPLICATION_EXT_FUNC_CODE && block[0] == 11 &&
                 std::memcmp(block + 1, "ICCRGBG1012", 11) == 0) {
        profile = want_icc;
        // Starts afresh, so a later profile replaces an earlier one. Only profiles placed before
        // the first frame are seen.
        if (profile) icc.emplace();
      }
      // The remaining sub-blocks are read even when unwanted, since the next record starts after
      // them.
      while (block != nullptr) {
        if (DGifGetExtensionNext(g, &block) == GIF_ERROR)
          return std::unexpected(DecodeError{false, gif_error(g->Error)});
        // Byte 0 of a sub-block is its length, at most 255, so a 600-byte profile arrives as 255,
        // 255 and 90 bytes.
        if (profile && block != nullptr)
          icc->append(reinterpret_cast<const char*>(block + 1), block[0]);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g) == GIF_ERROR)
      return std::unexpected(DecodeError{false, gif_error(g->Error)});
    const GifImageDesc& desc = g->Image;
    // A frame's own colour table takes precedence over the file's shared one.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : g->SColorMap;
    if (map == nullptr) return std::unexpected(DecodeError{false, "no colour table"});
    const auto fw = static_cast<std::uint32_t>(std::max(desc.Width, 0));
    const auto fh = static_cast<std::uint32_t>(std::max(desc.Height, 0));
    // The frame's size is stated separately from the screen's, and it sizes the row list and the
    // line buffer.
    if (!within_limit(fw, fh, 1)) return std::unexpected(too_large());
    Pixels canvas;
    canvas.type = PixelType::Rgba8;
    canvas.width = width;
    canvas.height = height;
    // Zero is transparent black, which stays wherever the frame draws nothing.
    canvas.data.assign(static_cast<std::size_t>(width) * height * 4, 0);
    std::vector<GifPixelType> line(fw);
    const auto left = static_cast<std::int64_t>(desc.Left);
    const auto top = static_cast<std::int64_t>(desc.Top);
    for (const std::uint32_t y : row_order(fh, desc.Interlace)) {
      if (DGifGetLine(g, line.data(), static_cast<int>(fw)) == GIF_ERROR)
        return std::unexpected(DecodeError{false, gif_error(g->Error)});
      // The row is decoded before this test because the compressed data is sequential: a row off
      // the canvas must still be consumed.
      const std::int64_t cy = top + y;
      if (cy < 0 || cy >= height) continue;
      for (std::uint32_t x = 0; x < fw; ++x) {
        const std::int64_t cx = left + x;
        if (cx < 0 || cx >= width) continue;
        const int index = line[x];
        // Indices beyond the table are skipped like transparent ones.
        if (index == transparent || index >= map->ColorCount) continue;
        // On a canvas 10 wide, column 3 of row 2 starts at byte (2 * 10 + 3) * 4 = 92.
        std::uint8_t* px = canvas.data.data() + (static_cast<std::size_t>(cy) * width + cx) * 4;
        px[0] = map->Colors[index].Red;
        px[1] = map->Colors[index].Green;
        px[2] = map->Colors[index].Blue;
        px[3] = 255;
      }
    }
    Decoded out{std::move(canvas), std::nullopt};
    if (icc && !icc->empty()) out.icc = std::move(*icc);
    return out;
  }
}

}  // namespace morvane::library::image::detail
