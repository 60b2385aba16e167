#pragma once
// What the writer's tests share: fixture fonts, shaped runs, temporary files and the
// outside programs they ask.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"

namespace pdfw_test {

namespace pdfw = morvane::pdfw;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr const char* kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

Bytes read_file(const std::filesystem::path& path);
Bytes bytes_of(std::string_view s);

// A font from the system, loaded once per process; nothing when it is not installed.
std::optional<pdfw::Font> system_font(const char* path);

// HarfBuzz's shaping of `text` at `size` points (ligatures and kerning on).
std::vector<pdfw::Glyph> shape(const char* font_path, std::string_view text, float size);

struct Run {
  int status = -1;
  std::string output;  // stdout and stderr
};
// Runs a shell command line; the arguments are ours (paths under the temporary folder).
Run run(const std::string& command);
bool have(const char* program);

// A fresh folder under the test temporary folder, and a file written into it.
std::filesystem::path temp_dir();
std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes);

pdfw::Fill solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, float opacity = 1);
pdfw::Path rect(float x, float y, float w, float h);

}  // namespace pdfw_test
