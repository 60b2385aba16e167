/*
 * Turns SVG text into a one-page PDF in memory, saves it in a folder of the test process and asks
 * command-line tools what it contains. A test normally goes from draw_svg to write_temp and then
 * hands the path to render or image_sides, which start poppler's programs through run and parse
 * what they give. Failures come back as an empty optional, a status of -1 or an empty list, so the
 * caller has to check before reading on.
 */
#include "support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace svgpdf_test {

std::optional<Drawn> draw_svg(std::string_view text, const svgpdf::Options& given,
                              const svg::Options& tree_options) {
  auto tree = svg::Tree::from_data(text, tree_options);
  if (!tree) return std::nullopt;
  pdfw::Settings settings;
  settings.compress = false;
  settings.readable = true;
  pdfw::Document doc(settings);
  // SVG lengths are CSS pixels of 1/96 inch and PDF lengths points of 1/72 inch, so 40 pixels make
  // 72 / 96 · 40 = 30 points.
  const auto w = static_cast<float>(tree->width * 0.75),
             h = static_cast<float>(tree->height * 0.75);
  if (!doc.start_page({w, h})) return std::nullopt;
  // Works on a copy, so the pointer to the local document does not reach the caller's options; a
  // document set by the caller is replaced.
  svgpdf::Options options = given;
  options.document = &doc;
  Drawn out;
  out.report = svgpdf::draw(*tree, doc.surface(), {w, h}, options);
  doc.end_page();
  // finish() takes the document as an rvalue, so the drawing is done and the page ended before it.
  auto bytes = std::move(doc).finish();
  if (!bytes) return std::nullopt;
  out.pdf = std::move(*bytes);
  return out;
}

namespace {

// One folder per test process, removed when the process ends.
struct TempRoot {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("svgpdf_test_" + std::to_string(::getpid()));
  // The overload with an error code reports a failed removal without throwing, which would end the
  // process from a destructor.
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::filesystem::path& temp_root() {
  static TempRoot root;
  std::filesystem::create_directories(root.dir);
  return root.dir;
}

}  // namespace

std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto& dir = temp_root();
  const auto path = dir / name;
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // tool opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The shell joins stderr to stdout, so `output` holds both unless the command redirects them. When
// popen fails, the status stays -1.
Run run(const std::string& command) {
  Run r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = ::pclose(p);
  // A program killed by a signal has no exit status and gives -1, so it is not taken for success.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool have(const char* program) {
  return run(std::string("command -v ") + program + " >/dev/null").status == 0;
}

std::array<int, 3> Pixels::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  // Rows are packed with three bytes a pixel: at width 40, pixel 5, 2 starts at (2 · 40 + 5) · 3 =
  // 255.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<Pixels> render(const std::filesystem::path& pdf) {
  const auto out = pdf.string() + ".ppm";
  if (run("pdftoppm -r 96 -singlefile -aa no -aaVector no '" + pdf.string() + "' > '" + out + "'")
          .status != 0)
    return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  Pixels p;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  // Exactly one whitespace byte separates the header from the pixels; skipping more could swallow
  // pixel bytes that look like whitespace.
  in.get();
  if (magic != "P6" || p.width <= 0 || p.height <= 0 || max != 255) return std::nullopt;
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  if (!in) return std::nullopt;
  std::filesystem::remove(out);
  return p;
}

std::vector<std::pair<int, int>> image_sides(const std::filesystem::path& pdf) {
  std::vector<std::pair<int, int>> out;
  std::istringstream lines(run("pdfimages -list '" + pdf.string() + "'").output);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    // The first two lines are the column titles and a rule.
    if (n < 2) continue;
    std::istringstream f(line);
    std::string page, num, type;
    int w = 0, h = 0;
    if (f >> page >> num >> type >> w >> h) out.emplace_back(w, h);
  }
  return out;
}

std::optional<svg::Options> with_dejavu() {
  constexpr const char* kPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(kPath, std::ios::binary);
  if (!in) return std::nullopt;
  auto data = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>());
  svg::Face face;
  face.source = {data, *data};
  face.families = {{"DejaVu Sans", "en"}};
  face.covers = [](char32_t c) { return c < 0x250; };
  svg::Options options;
  svg::make_mut(options.fontdb).push(std::move(face));
  return options;
}

}  // namespace svgpdf_test
