/*
 * Supplies the tests with fonts, shaped glyph runs, small fills and paths, and a way to question
 * outside programs. Fonts load through the file reader and stay in a process-wide map, while
 * temporary folders hang off one root that is made on first use. The check for an installed
 * program goes through the same shell runner as other commands, so both follow one rule for exit
 * status.
 */
#include "support.hpp"

#include <hb.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <unistd.h>

namespace pdfw_test {

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Null means the file could not be opened; an empty file gives a non-null, empty vector.
  if (!in) return nullptr;
  return std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
}

Bytes bytes_of(std::string_view s) {
  return std::make_shared<std::vector<std::uint8_t>>(s.begin(), s.end());
}

std::optional<pdfw::Font> system_font(const char* path) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<pdfw::Font>> fonts;
  std::lock_guard lock(mutex);
  auto it = fonts.find(path);
  if (it == fonts.end()) {
    auto data = read_file(path);
    // A failed load is stored as nullopt too, so a missing font is looked for once. The lock is
    // held throughout, so two threads cannot load the same path twice.
    it = fonts.emplace(path, data ? pdfw::Font::from_data(data, 0) : std::nullopt).first;
  }
  return it->second;
}

std::vector<pdfw::Glyph> shape(const char* font_path, std::string_view text, float size) {
  hb_blob_t* blob = hb_blob_create_from_file(font_path);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  // HarfBuzz's default scale is the face's units per em, so positions arrive in font units: at
  // size 12 and 1000 units per em, an advance of 500 becomes 6 points.
  const float scale = size / static_cast<float>(hb_face_get_upem(face));
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  const auto* info = hb_buffer_get_glyph_infos(buf, &n);
  const auto* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::vector<pdfw::Glyph> out;
  for (unsigned i = 0; i < n; ++i) {
    // A glyph's text runs to the next different cluster, or to the end of the text. With clusters
    // 0, 0, 2 over 5 bytes, the ranges are 0-2, 0-2 and 2-5.
    auto end = static_cast<std::uint32_t>(text.size());
    for (unsigned k = i + 1; k < n; ++k) {
      if (info[k].cluster != info[i].cluster) {
        end = info[k].cluster;
        break;
      }
    }
    out.push_back({static_cast<std::uint16_t>(info[i].codepoint),
                   static_cast<std::uint16_t>(info[i].cluster), static_cast<std::uint16_t>(end),
                   static_cast<float>(pos[i].x_advance) * scale,
                   static_cast<float>(pos[i].x_offset) * scale, 0,
                   static_cast<float>(pos[i].y_offset) * scale});
  }
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

Run run(const std::string& command) {
  Run r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  // A command killed by a signal gives -1, the same status as one that never started.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool have(const char* program) {
  return run(std::string("command -v ") + program + " >/dev/null").status == 0;
}

std::filesystem::path temp_dir() {
  // One folder per test process, removed when the process ends.
  struct Root {
    std::filesystem::path path;
    ~Root() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Root root{[] {
    const char* base = std::getenv("TEST_TMPDIR");
    return std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
           ("pdfw-" + std::to_string(getpid()));
  }()};
  static int counter = 0;
  auto dir = root.path / std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = temp_dir() / name;
  // The stream closes on return, which flushes the bytes before a caller hands the path to another
  // program.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

pdfw::Fill solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, float opacity) {
  return {pdfw::Paint::solid(pdfw::Color::rgb(r, g, b)), opacity, pdfw::FillRule::NonZero};
}

pdfw::Path rect(float x, float y, float w, float h) {
  pdfw::Path p;
  p.rect({x, y, x + w, y + h});
  return p;
}

}  // namespace pdfw_test
