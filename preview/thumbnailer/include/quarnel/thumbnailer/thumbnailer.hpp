#pragma once
// A document's thumbnail for the desktop's thumbnail machinery: page 1 typeset by the core,
// drawn to PNG by poppler's pdftoppm in a process of its own, and written so that a failure
// leaves no file behind.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::thumbnailer {

// "-s SIZE INPUT OUTPUT": the long side in pixels and the two paths.
struct Request {
  std::uint32_t size = 0;
  std::filesystem::path input;
  std::filesystem::path output;
};

inline constexpr std::uint32_t kLargestSize = 4096;
inline constexpr std::string_view kUsage = "usage: quarnel-thumbnailer -s SIZE INPUT OUTPUT";

// The request of a command line (the program's name first), or why it is none.
std::expected<Request, std::string> parse_arguments(std::span<const char* const> argv);

// How a PDF becomes a PNG: the program run (found on PATH) and how long it may take.
struct Rasterizer {
  std::string program = "pdftoppm";
  std::chrono::milliseconds wait{10000};
};

// A rasterizer started before its PDF exists, so that its own start-up overlaps the
// typesetting. Dropped unfinished, its process is killed and leaves no image.
class Drawing {
 public:
  static std::expected<Drawing, std::string> start(std::uint32_t size,
                                                   const std::filesystem::path& png,
                                                   const Rasterizer& rasterizer);
  Drawing(Drawing&& other) noexcept;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  Drawing& operator=(Drawing&&) = delete;
  ~Drawing();
  // The PDF handed over on standard input and the image waited for, at most the
  // rasterizer's wait from now. Called once.
  std::expected<void, std::string> finish(std::span<const std::uint8_t> pdf);

 private:
  Drawing(int pid, int input, std::filesystem::path png, Rasterizer rasterizer)
      : pid_(pid), input_(input), png_(std::move(png)), rasterizer_(std::move(rasterizer)) {}
  int pid_;
  int input_;
  std::filesystem::path png_;
  Rasterizer rasterizer_;
};

// The PDF given on its standard input drawn by the rasterizer to `png`, its long side
// `size` pixels.
std::expected<void, std::string> rasterize(std::span<const std::uint8_t> pdf, std::uint32_t size,
                                           const std::filesystem::path& png,
                                           const Rasterizer& rasterizer);

// The whole thumbnail: the document read, its first page typeset, drawn to a temporary file
// beside the output and renamed over it.
std::expected<void, std::string> make_thumbnail(const Request& request,
                                                const Rasterizer& rasterizer = {});

// The program: status 0, or 1 with one line on stderr.
int run(std::span<const char* const> argv);

}  // namespace quarnel::thumbnailer
