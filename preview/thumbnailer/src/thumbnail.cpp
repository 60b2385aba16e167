// One thumbnail from start to end; the PNG appears under its name only when it is whole.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "quarnel/pdf/thumbnail.hpp"
#include "quarnel/thumbnailer/thumbnailer.hpp"
#include "quarnel/util/format.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::thumbnailer {

namespace fs = std::filesystem;

namespace {

// A name beside the output that nothing else holds: the placeholder file keeps it taken
// while pdftoppm writes the same name with ".png" added.
class Temporary {
 public:
  static std::expected<Temporary, std::string> beside(const fs::path& output) {
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
      return std::unexpected("cannot write beside " + output.string() + ": " +
                             std::strerror(errno));
    ::close(fd);
    return Temporary(fs::path(pattern));
  }
  Temporary(Temporary&& other) noexcept : placeholder_(std::move(other.placeholder_)) {
    other.placeholder_.clear();
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (placeholder_.empty()) return;
    std::error_code ec;
    fs::remove(png(), ec);
    fs::remove(placeholder_, ec);
  }
  fs::path png() const { return fs::path(placeholder_.string() + ".png"); }

 private:
  explicit Temporary(fs::path placeholder) : placeholder_(std::move(placeholder)) {}
  fs::path placeholder_;
};

// The text the thumbnail shows. Refuses FIFOs, devices and folders without opening them for
// long, and files over the document limit by their size; of a long document only the start
// is read and checked, unless it cites footnotes defined further down. Invalid UTF-8 is
// replaced.
std::expected<std::string, util::IoError> source_of(const fs::path& input,
                                                    util::format::Format format) {
  auto start =
      util::fsutil::read_start(input, util::fsutil::kDocumentLimit, pdf::kThumbnailStartBytes);
  if (!start) return std::unexpected(std::move(start.error()));
  const auto text = [](std::string bytes) {
    return util::utf8::is_valid(bytes) ? std::move(bytes) : util::utf8::lossy(bytes);
  };
  if (start->whole) return pdf::thumbnail_source(text(std::move(start->bytes)), format);
  if (auto source = pdf::thumbnail_source_of_start(text(std::move(start->bytes)), format))
    return std::move(*source);
  auto whole = util::fsutil::read_document(input);
  if (!whole) return std::unexpected(std::move(whole.error()));
  return pdf::thumbnail_source(*whole, format);
}

}  // namespace

std::expected<void, std::string> make_thumbnail(const Request& request,
                                                const Rasterizer& rasterizer) {
  const auto format = util::format::of(request.input);
  auto source = source_of(request.input, format);
  if (!source) return std::unexpected(request.input.string() + ": " + source.error().message);
  // The rasterizer starts while the page is typeset: its own start-up is a good part of the
  // whole. Its failures, and the output's, are told only after the document's.
  auto temporary = Temporary::beside(request.output);
  std::optional<std::expected<Drawing, std::string>> drawing;
  if (temporary) drawing.emplace(Drawing::start(request.size, temporary->png(), rasterizer));
  auto pdf = pdf::thumbnail_pdf(*source, format);
  if (!pdf) return std::unexpected(request.input.string() + ": " + pdf.error().display());
  if (!temporary) return std::unexpected(temporary.error());
  if (!*drawing) return std::unexpected(request.input.string() + ": " + drawing->error());
  if (auto drawn = (*drawing)->finish(*pdf); !drawn)
    return std::unexpected(request.input.string() + ": " + drawn.error());
  std::error_code ec;
  fs::rename(temporary->png(), request.output, ec);
  if (ec) return std::unexpected("cannot write " + request.output.string() + ": " + ec.message());
  return {};
}

int run(std::span<const char* const> argv) {
  const auto request = parse_arguments(argv);
  if (!request) {
    std::fprintf(stderr, "quarnel-thumbnailer: %s\n", request.error().c_str());
    return 1;
  }
  if (auto made = make_thumbnail(*request); !made) {
    std::fprintf(stderr, "quarnel-thumbnailer: %s\n", made.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace quarnel::thumbnailer
