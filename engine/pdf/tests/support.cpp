/*
 * Makes the inputs the export's tests need and looks at what comes out: pages, documents and frame
 * items on one side, temporary files and shell commands on the other. Text begins at system_font,
 * whose instance text_item turns into glyphs without shaping. write_temp stores bytes in a new
 * directory from temp_dir, and the path it returns can go into a command for run. The font cache
 * and the temporary root are static locals shared by the whole process; the root is deleted when
 * its destructor runs at exit.
 */
#include "support.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "morvane/library/generated/markup.hpp"

namespace pdf_test {

layout::Page page(double w_pt, double h_pt) {
  layout::Page p;
  p.frame = library::Frame::hard({Abs::pt(w_pt), Abs::pt(h_pt)});
  return p;
}

layout::PagedDocument document(std::vector<layout::Page> pages, library::DocumentInfo info) {
  return layout::PagedDocument::make(std::move(pages), std::move(info));
}

library::Numbering numbering(const char* pattern) {
  // The parse result is dereferenced at once, so pattern has to be one that parse accepts.
  return library::Numbering{*library::NumberingPattern::parse(pattern)};
}

std::optional<library::text::FontInstance> system_font(const char* path) {
  static std::map<std::string, std::optional<library::text::FontInstance>> loaded;
  if (auto it = loaded.find(path); it != loaded.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  std::optional<library::text::FontInstance> out;
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    if (auto font = library::text::Font::make(library::Bytes::from(ss.str()), 0))
      out = library::text::FontInstance::make(*font, {});
  }
  // A failure is stored too, as an empty optional, so a missing font is looked for once.
  loaded.emplace(path, out);
  return out;
}

library::FrameItem text_item(const library::text::FontInstance& font, std::string text) {
  library::text::TextItem item{
      font,
      Abs::pt(10),
      library::Paint::solid(library::make_color(library::ProcessColor::luma(0))),
      {},
      {}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    library::text::Glyph g;
    // Ids run from 1 to 200 and start over: byte 199 gets 200, byte 200 gets 1 again.
    g.id = static_cast<std::uint16_t>(1 + i % 200);
    g.x_advance = library::Em(0.5);
    g.range = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1)};
    item.glyphs.push_back(g);
  }
  item.text = std::move(text);
  return library::FrameItem{library::TextItem::of(std::move(item))};
}

library::FrameItem url_link(const std::string& url, library::Size size) {
  return library::FrameItem{
      library::LinkItem{library::Destination{library::Url{library::SharedString(url)}}, size}};
}

library::FrameItem location_link(library::Location to, library::Size size) {
  return library::FrameItem{library::LinkItem{library::Destination{to}, size}};
}

Run run(const std::string& command) {
  Run r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  // A command ended by a signal has no exit code and gives -1, as does a failed popen.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool have(const char* program) {
  return run(std::string("command -v ") + program + " >/dev/null").status == 0;
}

std::filesystem::path temp_dir() {
  struct Root {
    std::filesystem::path path;
    ~Root() {
      // With an error code remove_all reports failure instead of throwing out of the destructor.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Root root{[] {
    const char* base = std::getenv("TEST_TMPDIR");
    return std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
           ("morvane-pdf-" + std::to_string(getpid()));
  }()};
  static int counter = 0;
  auto dir = root.path / std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path write_temp(const std::vector<std::uint8_t>& bytes) {
  const auto path = temp_dir() / "out.pdf";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace pdf_test
