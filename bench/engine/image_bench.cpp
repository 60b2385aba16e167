// Raster decoding against the bare libraries, in the same run: a 24-megapixel baseline
// JPEG with EXIF orientation 6 against libjpeg-turbo decoding it alone plus one plain
// rotation pass, and a 12-megapixel PNG against libpng alone. Then a second decode of
// the same bytes (a memo hit, counted), and the peak memory of the turned photo's decode
// against its decoded pixels, measured in a child process.
//
// usage: morvane_image_bench [RUNS]

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "morvane/library/visualize/image/raster.hpp"

namespace {

using namespace morvane::library;
using Clock = std::chrono::steady_clock;

// A photo-like picture: smooth gradients with some grain, which compresses as photos do.
std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h) {
  // The casts to size_t come before the multiplication, so the byte count is not computed in 32
  // bits. Rows are packed with no padding, three bytes a pixel, and the encoders below rely on
  // that layout.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Unsigned wraparound is defined, so the fixed seed yields the same picture in every run.
      seed = seed * 1664525u + 1013904223u;
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
      // The top four bits give 0 to 15, so grain runs from -8 to 7. The clamps are needed at the
      // edges: at x = 5999 of 6000 the ramp is 254, and a grain of 7 would make 261, which no
      // longer fits a byte.
      const int grain = static_cast<int>(seed >> 28) - 8;
      px[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 255 / w) + grain, 0, 255));
      px[i + 1] =
          static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 255 / h) + grain, 0, 255));
      px[i + 2] = static_cast<std::uint8_t>(
          std::clamp(static_cast<int>((x + y) * 127 / (w + h)) + grain, 0, 255));
    }
  return px;
}

std::string encode_jpeg(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null buffer and zero length, libjpeg allocates the output itself and leaves it to the
  // caller to free. Pointer and length are final only after jpeg_finish_compress, so the copy into
  // a string sits between that call and the free.
  unsigned char* out = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &out, &len);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first; the quality call then replaces the
  // default tables.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < h) {
    JSAMPROW row =
        const_cast<std::uint8_t*>(px.data()) + static_cast<std::size_t>(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string data(reinterpret_cast<const char*>(out), len);
  jpeg_destroy_compress(&c);
  std::free(out);
  // An APP1 block after SOI: a big-endian TIFF with one IFD entry, Orientation = 6.
  const std::string tiff(
      "MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
      "\x00\x00\x00\x00",
      26);
  // Both literals contain zero bytes, so their lengths are given explicitly; without them the
  // strings would end at the first zero.
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written
  // high byte first as 0x00 0x22.
  const std::size_t seg = body.size() + 2;
  std::string app1 = "\xff\xe1";
  app1 += static_cast<char>(seg >> 8);
  app1 += static_cast<char>(seg & 0xff);
  app1 += body;
  return data.substr(0, 2) + app1 + data.substr(2);
}

std::string encode_png(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t len = 0;
  // A null destination makes libpng only report the size needed. The second call fills the buffer
  // and updates len, to which the string is then cut.
  png_image_write_to_memory(&image, nullptr, &len, 0, px.data(), 0, nullptr);
  std::string out(len, '\0');
  png_image_write_to_memory(&image, out.data(), &len, 0, px.data(), 0, nullptr);
  out.resize(len);
  return out;
}

// libjpeg-turbo alone, then one rotation pass by a quarter turn clockwise.
std::size_t jpeg_alone_and_turn(const std::string& data) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  jpeg_read_header(&d, TRUE);
  // The output colour space has to be chosen after the header is read, which sets a default, and
  // before decompression starts, which fixes the output dimensions read below.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const std::uint32_t w = d.output_width;
  const std::uint32_t h = d.output_height;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  while (d.output_scanline < h) {
    JSAMPROW row = px.data() + static_cast<std::size_t>(d.output_scanline) * w * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  // The turned image is h wide and w high: source pixel (x, y) lands in row x, column h - 1 - y.
  // For 6000 x 4000 the top-left pixel goes to column 3999 of row 0, the top-right corner.
  std::vector<std::uint8_t> turned(px.size());
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      std::memcpy(&turned[(static_cast<std::size_t>(x) * h + (h - 1 - y)) * 3],
                  &px[(static_cast<std::size_t>(y) * w + x) * 3], 3);
  return turned.size();
}

std::size_t png_alone(const std::string& data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, data.data(), data.size());
  // Reading the header fills in the file's own format, so the wanted one is set afterwards, before
  // PNG_IMAGE_SIZE uses it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, px.data(), 0, nullptr);
  return px.size();
}

// Takes the upper middle value when runs is even, and needs at least one run, which main ensures.
template <class F>
double median_seconds(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Peak resident size in kB as Linux reports it, or -1 if the line is absent. The offset 6 skips
// the label; atol passes over the blanks and stops before the unit.
long vm_hwm_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto photo_px = picture(6000, 4000);
  const std::string jpeg = encode_jpeg(photo_px, 6000, 4000);
  const auto scan_px = picture(4000, 3000);
  const std::string png = encode_png(scan_px, 4000, 3000);
  const Bytes jpeg_bytes = Bytes::from(jpeg);
  const Bytes png_bytes = Bytes::from(png);
  const image::RasterFormat as_jpeg{image::ExchangeFormat::Jpg};
  const image::RasterFormat as_png{image::ExchangeFormat::Png};

  auto check = image::decode_raster(jpeg_bytes, as_jpeg, {});
  // A quarter turn swaps the sides, so the 6000 x 4000 photo must come out 4000 wide.
  if (!check || check->width() != 4000 || check->exif_rotation() != 6u) {
    std::fprintf(stderr, "the photo did not decode turned\n");
    return 1;
  }
  const double ours_jpeg =
      median_seconds(runs, [&] { (void)image::decode_raster(jpeg_bytes, as_jpeg, {}); });
  const double bare_jpeg = median_seconds(runs, [&] { (void)jpeg_alone_and_turn(jpeg); });
  const double ours_png =
      median_seconds(runs, [&] { (void)image::decode_raster(png_bytes, as_png, {}); });
  const double bare_png = median_seconds(runs, [&] { (void)png_alone(png); });
  std::printf("24 MP JPEG, orientation 6: ours %.3f s, libjpeg-turbo + one rotation %.3f s\n",
              ours_jpeg, bare_jpeg);
  std::printf("jpeg decode / libjpeg-turbo + rotation: %.2fx (median of %d runs)\n",
              ours_jpeg / bare_jpeg, runs);
  std::printf("12 MP PNG: ours %.3f s, libpng %.3f s\n", ours_png, bare_png);
  std::printf("png decode / libpng: %.2fx (median of %d runs)\n", ours_png / bare_png, runs);

  // The counter is compared with a starting value because earlier decodes may have advanced it.
  const std::uint64_t before = image::raster_decodes();
  auto first = image::RasterImage::new_impl(png_bytes, as_png, {});
  // Building new Bytes from the same data means a hit has to come from equal content, not from a
  // shared handle. It counts only if both results are one object and a single decode ran.
  auto second = image::RasterImage::new_impl(Bytes::from(png), as_png, {});
  const bool hit =
      first && second && first->ptr() == second->ptr() && image::raster_decodes() == before + 1;
  std::printf("second decode of the same bytes: %s (%llu decode)\n", hit ? "memo hit" : "MISSED",
              static_cast<unsigned long long>(image::raster_decodes() - before));

  // The peak of a fresh process holding only the file, decoding it once.
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const Bytes b = Bytes::from(jpeg);
    // Taken after the bytes are copied, so that copy is not charged to the decode. At three bytes
    // a pixel the photo is 70,312.5 kB, and growth of 140,625 kB would print 2.000.
    const long base = vm_hwm_kb();
    auto r = image::decode_raster(b, as_jpeg, {});
    const long peak = vm_hwm_kb();
    const double pixels_kb = r ? static_cast<double>(r->dynamic().data.size()) / 1024 : 1;
    char line[64];
    const int n =
        std::snprintf(line, sizeof line, "%.3f", static_cast<double>(peak - base) / pixels_kb);
    (void)!write(fds[1], line, static_cast<std::size_t>(n));
    // Unlike exit, _exit does not flush stdio, so output lines still buffered at the fork are not
    // printed twice.
    _exit(0);
  }
  // With the parent's write end closed, read returns end of file if the child dies without
  // writing, instead of blocking forever.
  close(fds[1]);
  // Zero-filled and read one byte short, so the text is always terminated.
  char buf[64] = {};
  (void)!read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  std::printf("peak memory / decoded pixels: %s\n", buf);
  // The exit status reflects the memo check; the time and memory ratios are only printed.
  return hit ? 0 : 1;
}
