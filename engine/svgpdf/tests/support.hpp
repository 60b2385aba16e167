#pragma once
// Drawing an SVG text into a one-page PDF and asking poppler about the result.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/svgpdf/svgpdf.hpp"

namespace svgpdf_test {

namespace svg = morvane::svg;
namespace pdfw = morvane::pdfw;
namespace svgpdf = morvane::svgpdf;

struct Drawn {
  std::vector<std::uint8_t> pdf;
  svgpdf::Report report;
};

// The drawing of `text` on a page of its size (one CSS pixel per 0.75pt), written
// uncompressed so that its operators can be read; nothing when the tree or file fails.
std::optional<Drawn> draw_svg(std::string_view text, const svgpdf::Options& options = {},
                              const svg::Options& tree_options = {});

// A tree whose text has DejaVu Sans; nothing without it.
std::optional<svg::Options> with_dejavu();

std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes);

struct Run {
  int status = -1;
  std::string output;
};
// A command line of our own (paths under the test's temporary folder).
Run run(const std::string& command);
bool have(const char* program);

// The page rendered at 96 dpi (one pixel per CSS pixel) as RGB rows.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const;
};
std::optional<Pixels> render(const std::filesystem::path& pdf);

// The sides of each image `pdfimages -list` gives (a soft mask has its own row).
std::vector<std::pair<int, int>> image_sides(const std::filesystem::path& pdf);

}  // namespace svgpdf_test
