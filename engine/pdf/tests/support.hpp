#pragma once
// What the export's tests share: hand-built pages and documents, fonts from the system,
// the export into a temporary file and the outside readers asked about it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/pdf/pdf.hpp"

namespace pdf_test {

namespace library = morvane::library;
namespace layout = morvane::layout;
namespace pdf = morvane::pdf;
using library::Abs;

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";

layout::Page page(double w_pt, double h_pt);
layout::PagedDocument document(std::vector<layout::Page> pages, library::DocumentInfo info = {});
library::Numbering numbering(const char* pattern);

// An instance of a font file, loaded once per process; none when it is not installed.
std::optional<library::text::FontInstance> system_font(const char* path);
// A run of `text` with one glyph per byte (glyph ids from 1), 10pt, black.
library::FrameItem text_item(const library::text::FontInstance& font, std::string text);
library::FrameItem url_link(const std::string& url, library::Size size);
library::FrameItem location_link(library::Location to, library::Size size);

struct Run {
  int status = -1;
  std::string output;
};
Run run(const std::string& command);
bool have(const char* program);
std::filesystem::path temp_dir();
std::filesystem::path write_temp(const std::vector<std::uint8_t>& bytes);
std::string text_of(const std::vector<std::uint8_t>& bytes);

}  // namespace pdf_test
