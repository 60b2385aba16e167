// Colour spaces: CMYK in the document's profile, separations of their colorants, shadings
// in the space their stops share and CMYK JPEG files, read back by qpdf, poppler and
// ghostscript's separations (a reader that is not installed skips).

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"
#include "support.hpp"

namespace {

using namespace pdfw_test;
using pdfw::Color;
using pdfw::Colorant;
using pdfw::Document;
using pdfw::Fill;
using pdfw::Gradient;
using pdfw::LimitKind;
using pdfw::Paint;
using pdfw::PdfConformance;
using pdfw::PdfVersion;

Bytes cmyk_profile() {
  static const Bytes profile = read_file(PDFW_CMYK_PROFILE);
  return profile;
}

pdfw::Settings settings(bool readable = false, bool with_profile = true) {
  pdfw::Settings s;
  s.readable = readable;
  s.compress = !readable;
  if (with_profile) s.cmyk_profile = cmyk_profile();
  return s;
}

std::shared_ptr<const Colorant> colorant(Colorant::Kind kind, std::string name, Color fallback) {
  return std::make_shared<const Colorant>(Colorant{kind, std::move(name), fallback});
}

const auto kOrange = colorant(Colorant::Kind::Named, "Morvane Orange", Color::cmyk(0, 128, 255, 0));

// One square of 20pt per paint, side by side, on a page 20pt high.
std::vector<std::uint8_t> squares(const std::vector<Paint>& paints, pdfw::Settings s = settings()) {
  Document doc(s);
  EXPECT_TRUE(doc.start_page({20.0f * static_cast<float>(paints.size()), 20}));
  auto& surface = doc.surface();
  for (std::size_t i = 0; i < paints.size(); ++i) {
    surface.set_fill(Fill{paints[i]});
    surface.draw_path(rect(20.0f * static_cast<float>(i), 0, 20, 20));
  }
  doc.end_page();
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// An uncompressed 8-bit single-channel TIFF, as ghostscript writes each separation.
struct Plate {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

std::optional<Plate> read_plate(const std::filesystem::path& path) {
  const auto data = read_file(path);
  if (!data || data->size() < 8) return std::nullopt;
  const auto& d = *data;
  const bool le = d[0] == 'I';
  auto u16 = [&](std::size_t o) -> std::uint32_t {
    if (o + 2 > d.size()) return 0;
    return le ? d[o] | (d[o + 1] << 8) : (d[o] << 8) | d[o + 1];
  };
  auto u32 = [&](std::size_t o) -> std::uint32_t {
    if (o + 4 > d.size()) return 0;
    return le ? u16(o) | (u16(o + 2) << 16) : (u16(o) << 16) | u16(o + 2);
  };
  const std::size_t ifd = u32(4);
  const std::uint32_t count = u16(ifd);
  Plate p;
  std::vector<std::uint32_t> offsets;
  std::uint32_t compression = 1, bits = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
    auto value = [&](std::size_t k) {
      if (type == 3) return n * 2 <= 4 ? u16(e + 8 + 2 * k) : u16(u32(e + 8) + 2 * k);
      return n <= 1 ? u32(e + 8) : u32(u32(e + 8) + 4 * k);
    };
    if (tag == 256) p.width = value(0);
    if (tag == 257) p.height = value(0);
    if (tag == 258) bits = value(0);
    if (tag == 259) compression = value(0);
    if (tag == 273)
      for (std::uint32_t k = 0; k < n; ++k) offsets.push_back(value(k));
  }
  if (compression != 1 || bits != 8 || offsets.empty()) return std::nullopt;
  const std::size_t start = offsets[0], size = std::size_t{p.width} * p.height;
  // ghostscript writes the strips one after the other.
  if (start + size > d.size()) return std::nullopt;
  p.pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(start),
                  d.begin() + static_cast<std::ptrdiff_t>(start + size));
  return p;
}

// The ink of each plate (0 to 255) at the middle of each square, by plate name.
std::map<std::string, std::vector<int>> plates(const std::vector<std::uint8_t>& pdf,
                                               std::size_t squares,
                                               const std::vector<std::string>& names) {
  const auto dir = temp_dir();
  const auto file = write_temp("plates.pdf", pdf);
  // Without colour management, so that each plate carries the inks as written rather
  // than ghostscript's own profile's idea of them.
  const auto r =
      run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r72 -sCompression=none "
          "-dUseFastColor=true -sOutputFile='" +
          (dir / "p.tif").string() + "' '" + file.string() + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::string, std::vector<int>> out;
  for (const auto& name : names) {
    const auto plate = read_plate(dir / ("p(" + name + ").tif"));
    if (!plate) continue;
    for (std::size_t i = 0; i < squares; ++i) {
      // Separations are written as film: 255 where no ink is laid.
      out[name].push_back(255 - plate->at(static_cast<std::uint32_t>(20 * i + 10), 10));
    }
  }
  return out;
}

TEST(ColorSpaces, ProcessAndSpotColoursReachTheirPlates) {
  if (!have("gs")) GTEST_SKIP() << "ghostscript is not installed";
  const auto all = colorant(Colorant::Kind::All, "", Color::gray(0));
  const auto none = colorant(Colorant::Kind::None, "", Color::gray(0));
  struct Case {
    const char* what;
    Paint paint;
    std::array<int, 5> ink;  // Cyan, Magenta, Yellow, Black, Morvane Orange
  };
  const Case cases[] = {
      {"CMYK magenta", Paint::solid(Color::cmyk(0, 255, 0, 0)), {0, 255, 0, 0, 0}},
      {"CMYK of every ink", Paint::solid(Color::cmyk(51, 102, 153, 204)), {51, 102, 153, 204, 0}},
      {"the spot at 50%", Paint::solid(Color::separation(kOrange, 128)), {0, 0, 0, 0, 128}},
      {"All", Paint::solid(Color::separation(all, 255)), {255, 255, 255, 255, 255}},
      {"None", Paint::solid(Color::separation(none, 255)), {0, 0, 0, 0, 0}},
  };
  std::vector<Paint> paints;
  for (const auto& c : cases) paints.push_back(c.paint);
  const std::vector<std::string> names{"Cyan", "Magenta", "Yellow", "Black", "Morvane Orange"};
  // The spot plate only exists where the page names its colorant: the spot square is
  // always drawn.
  const auto inks = plates(squares(paints), paints.size(), names);
  ASSERT_EQ(inks.size(), names.size());
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (std::size_t p = 0; p < names.size(); ++p)
      EXPECT_NEAR(inks.at(names[p])[i], cases[i].ink[p], 2) << cases[i].what << ", " << names[p];
}

TEST(ColorSpaces, ASpotGradientShadesItsOwnPlate) {
  if (!have("gs")) GTEST_SKIP() << "ghostscript is not installed";
  Gradient g;
  g.stops = {{Color::separation(kOrange, 0), 0, 1}, {Color::separation(kOrange, 255), 1, 1}};
  g.start = {0, 0};
  g.end = {100, 0};
  Document doc(settings());
  ASSERT_TRUE(doc.start_page({100, 20}));
  doc.surface().set_fill(Fill{Paint::of(g)});
  doc.surface().draw_path(rect(0, 0, 100, 20));
  doc.end_page();
  const auto pdf = std::move(doc).finish();
  ASSERT_TRUE(pdf);
  const auto dir = temp_dir();
  const auto file = write_temp("gradient.pdf", *pdf);
  ASSERT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r72 -sCompression=none "
                "-sOutputFile='" +
                (dir / "g.tif").string() + "' '" + file.string() + "'")
                .status,
            0);
  const auto spot = read_plate(dir / "g(Morvane Orange).tif");
  const auto magenta = read_plate(dir / "g(Magenta).tif");
  ASSERT_TRUE(spot && magenta);
  // The tint rises along the gradient; the process plates stay empty.
  for (const auto& [x, ink] : std::vector<std::pair<int, int>>{{5, 13}, {50, 128}, {95, 242}}) {
    EXPECT_NEAR(255 - spot->at(static_cast<std::uint32_t>(x), 10), ink, 4) << x;
    EXPECT_EQ(magenta->at(static_cast<std::uint32_t>(x), 10), 255) << x;
  }
}

std::string device_spaces(const std::vector<std::uint8_t>& pdf, int* status) {
  const auto file = write_temp("spaces.pdf", pdf);
  const auto r = run("python3 '" PDFW_TEST_DIR "/device_spaces.py' '" + file.string() + "'");
  *status = r.status;
  return r.output;
}

TEST(ColorSpaces, NoDeviceSpaceOutsideAnAlternate) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  Gradient cmyk_gradient;
  cmyk_gradient.stops = {{Color::cmyk(255, 0, 0, 0), 0, 1}, {Color::cmyk(0, 0, 255, 0), 1, 1}};
  Gradient sweep = cmyk_gradient;
  sweep.kind = Gradient::Kind::Sweep;
  Gradient translucent = cmyk_gradient;
  translucent.stops[1].opacity = 0.5f;
  const std::vector<Paint> paints{Paint::solid(Color::gray(10)),
                                  Paint::solid(Color::rgb(10, 20, 30)),
                                  Paint::solid(Color::cmyk(1, 2, 3, 4)),
                                  Paint::solid(Color::separation(kOrange, 10)),
                                  Paint::of(cmyk_gradient),
                                  Paint::of(sweep),
                                  Paint::of(translucent)};
  int status = -1;
  const auto found = device_spaces(squares(paints), &status);
  EXPECT_EQ(status, 0) << found;
  // The reader finds one where there is one.
  const std::string named =
      "%PDF-1.7\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
      "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
      "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 9 9]/Contents 4 0 R>> endobj\n"
      "4 0 obj <</Length 29>> stream\n/DeviceRGB cs 1 0 0 sc 0 0 9 9 re f\nendstream endobj\n"
      "trailer <</Root 1 0 R>>\n%%EOF\n";
  EXPECT_EQ((device_spaces({named.begin(), named.end()}, &status), status), 1);
}

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The first page through poppler at 72 dpi (a point a pixel); empty when it fails.
Page render(const std::vector<std::uint8_t>& pdf) {
  const auto file = write_temp("render.pdf", pdf);
  const auto out = file.parent_path() / "page";
  Page page;
  if (run("pdftoppm -r 72 -singlefile '" + file.string() + "' '" + out.string() + "'").status != 0)
    return page;
  std::ifstream ppm(out.string() + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  ppm >> magic >> page.width >> page.height >> max;
  ppm.get();
  if (magic != "P6" || max != 255 || page.width <= 0 || page.height <= 0) return {};
  page.rgb.resize(static_cast<std::size_t>(page.width) * page.height * 3);
  ppm.read(reinterpret_cast<char*>(page.rgb.data()), static_cast<std::streamsize>(page.rgb.size()));
  if (!ppm) return {};
  return page;
}

// The sRGB bytes transicc gives for the inks (0-255) over the profile.
std::optional<std::array<int, 3>> transicc(const std::array<int, 4>& ink) {
  std::ostringstream in;
  for (int v : ink) in << v * 100.0 / 255.0 << ' ';
  const auto r = run("echo '" + in.str() +
                     "' | transicc -i '" PDFW_CMYK_PROFILE "' -o '*sRGB' -n -t0 2>/dev/null");
  std::istringstream out(r.output.substr(r.output.find_last_of(']') + 1));
  std::string line, last;
  while (std::getline(out, line))
    if (line.find_first_of("0123456789") != std::string::npos) last = line;
  std::istringstream nums(last);
  double a = 0, b = 0, c = 0;
  if (!(nums >> a >> b >> c)) return std::nullopt;
  return std::array<int, 3>{static_cast<int>(a + 0.5), static_cast<int>(b + 0.5),
                            static_cast<int>(c + 0.5)};
}

TEST(ColorSpaces, CmykFillsRenderAsTheProfileConverts) {
  if (!have("pdftoppm") || !have("transicc")) GTEST_SKIP() << "poppler or transicc missing";
  // Pure inks, a rich black, deep shadows and a light tint: where tables stray most.
  const std::vector<std::array<int, 4>> inks{
      {255, 0, 0, 0},       {0, 255, 0, 0},     {0, 0, 255, 0}, {0, 0, 0, 255},
      {191, 173, 171, 230}, {51, 102, 153, 26}, {13, 5, 0, 0},  {128, 128, 128, 128}};
  std::vector<Paint> paints;
  for (const auto& k : inks)
    paints.push_back(Paint::solid(
        Color::cmyk(static_cast<std::uint8_t>(k[0]), static_cast<std::uint8_t>(k[1]),
                    static_cast<std::uint8_t>(k[2]), static_cast<std::uint8_t>(k[3]))));
  const auto page = render(squares(paints));
  ASSERT_FALSE(page.rgb.empty());
  for (std::size_t i = 0; i < inks.size(); ++i) {
    const auto expected = transicc(inks[i]);
    ASSERT_TRUE(expected);
    const auto got = page.at(20 * static_cast<int>(i) + 10, 10);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], (*expected)[c], 2) << "ink " << i << " channel " << c;
  }
}

TEST(ColorSpaces, ShadingsAreInTheSpaceTheirStopsShare) {
  const auto blue = colorant(Colorant::Kind::Named, "Blue Ink", Color::rgb(0, 0, 255));
  struct Case {
    const char* what;
    std::vector<pdfw::Stop> stops;
    const char* space;     // what the shading's colour space holds
    const char* function;  // the function's end components
  };
  const Case cases[] = {
      {"CMYK",
       {{Color::cmyk(255, 0, 0, 0), 0, 1}, {Color::cmyk(0, 0, 0, 255), 1, 1}},
       "/N 4",
       "/C0 [1 0 0 0]\n/C1 [0 0 0 1]"},
      {"one colorant",
       {{Color::separation(kOrange, 0), 0, 1}, {Color::separation(kOrange, 255), 1, 1}},
       "/Separation",
       "/C0 [0]\n/C1 [1]"},
      {"grey", {{Color::gray(0), 0, 1}, {Color::gray(255), 1, 1}}, "/N 1", "/C0 [0]\n/C1 [1]"},
      // Spaces mixed: RGB, a separation as its tinted fallback.
      {"two colorants",
       {{Color::separation(kOrange, 255), 0, 1}, {Color::separation(blue, 128), 1, 1}},
       "/N 3",
       "/C1 [0.49803922 0.49803922 1]"},
      {"CMYK and grey",
       {{Color::cmyk(0, 0, 0, 0), 0, 1}, {Color::gray(0), 1, 1}},
       "/N 3",
       "/C1 [0 0 0]"},
  };
  for (const auto& c : cases) {
    Gradient g;
    g.stops = c.stops;
    const auto t = text(squares({Paint::of(g)}, settings(true)));
    const auto shading = t.find("/ShadingType 2");
    ASSERT_NE(shading, std::string::npos) << c.what;
    // Each line of the function's ends, as the readable output writes them.
    std::istringstream lines(c.function);
    for (std::string line; std::getline(lines, line);)
      EXPECT_NE(t.find(line, shading), std::string::npos) << c.what << ": " << line;
    // The shading's space is the one object of that kind.
    EXPECT_NE(t.find(c.space), std::string::npos) << c.what << "\n" << t;
  }
}

// The tokens of the shading functions in `pdf`, whatever the spacing between them.
std::vector<std::string> function_tokens(const std::string& pdf) {
  std::vector<std::string> out;
  for (auto at = pdf.find("/Function "); at != std::string::npos;
       at = pdf.find("/Function ", at + 1)) {
    const auto end = pdf.find("/Extend", at);
    const std::string_view f(pdf.data() + at, (end == std::string::npos ? pdf.size() : end) - at);
    for (std::size_t i = 0; i < f.size();) {
      const char c = f[i];
      if (c == ' ' || c == '\n') {
        ++i;
      } else if (c == '<' || c == '>') {
        out.emplace_back(f.substr(i, 2));
        i += 2;
      } else if (c == '[' || c == ']') {
        out.emplace_back(1, c);
        ++i;
      } else {
        std::size_t j = i + 1;
        while (j < f.size() && std::string_view(" \n<>[]/").find(f[j]) == std::string_view::npos)
          ++j;
        out.emplace_back(f.substr(i, j - i));
        i = j;
      }
    }
  }
  return out;
}

// Compact output writes a shading's functions as bytes of its own, readable output as
// objects: the same functions either way, for one stop, two and many, in every space.
TEST(ColorSpaces, CompactAndReadableShadingFunctionsAgree) {
  std::vector<Paint> paints;
  auto add = [&paints](std::vector<pdfw::Stop> stops) {
    Gradient g;
    g.stops = std::move(stops);
    paints.push_back(Paint::of(g));
    g.kind = Gradient::Kind::Radial;
    paints.push_back(Paint::of(g));
  };
  add({{Color::rgb(255, 0, 0), 0.3f, 1}});
  add({{Color::rgb(255, 0, 0), 0, 1}, {Color::rgb(0, 128, 255), 1, 1}});
  add({{Color::gray(0), 0, 1}, {Color::gray(77), 0.25f, 1}, {Color::gray(255), 1, 1}});
  add({{Color::cmyk(255, 0, 0, 0), 0.1f, 1}, {Color::cmyk(0, 9, 255, 1), 0.7f, 0.25f}});
  add({{Color::separation(kOrange, 0), 0, 1}, {Color::rgb(1, 2, 3), 1, 0.5f}});
  std::vector<pdfw::Stop> many;
  for (int i = 0; i <= 40; ++i)
    many.push_back({Color::rgb(static_cast<std::uint8_t>(6 * i), 7, static_cast<std::uint8_t>(i)),
                    static_cast<float>(i) / 40.0f, i % 7 == 0 ? 0.3f : 1.0f});
  add(many);
  for (int i = 0; i <= 64; ++i) many[i % 41].offset = static_cast<float>(i % 41) / 64.0f;
  add(many);
  const auto compact = function_tokens(text(squares(paints, settings(false))));
  const auto readable = function_tokens(text(squares(paints, settings(true))));
  EXPECT_GT(compact.size(), 1000u);
  EXPECT_EQ(compact, readable);
}

// The tokens of every axial and radial shading dictionary in `pdf`, from its colour space
// to its extension, whatever the spacing between them.
std::vector<std::string> shading_tokens(const std::string& pdf) {
  std::string shadings;
  for (auto at = pdf.find("/ColorSpace "); at != std::string::npos;
       at = pdf.find("/ColorSpace ", at + 1)) {
    const auto end = pdf.find("/Extend", at);
    if (end == std::string::npos) break;
    // Only shadings: pages and forms name their colour spaces in resource dictionaries.
    const std::string_view d(pdf.data() + at, end - at);
    if (d.find("/ShadingType") == std::string_view::npos) continue;
    shadings.append(d);
    shadings += ' ';
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < shadings.size();) {
    const char c = shadings[i];
    if (c == ' ' || c == '\n') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (c == '<' || c == '>') {
      j = i + 2;
    } else if (c != '[' && c != ']') {
      while (j < shadings.size() &&
             std::string_view(" \n<>[]/").find(shadings[j]) == std::string_view::npos)
        ++j;
    }
    out.emplace_back(shadings.substr(i, j - i));
    i = j;
  }
  return out;
}

// Compact output writes axial and radial shadings as bytes of their own: the same
// dictionaries as the readable objects, over geometry that is negative, large, not
// finite or without anti-aliasing.
TEST(ColorSpaces, CompactAndReadableShadingsAgree) {
  std::vector<Paint> paints;
  const std::vector<pdfw::Stop> stops{{Color::rgb(255, 0, 0), 0, 1},
                                      {Color::rgb(0, 9, 200), 0.5f, 0.5f},
                                      {Color::rgb(0, 128, 255), 1, 1}};
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    pdfw::Point start, end, focal;
    float radius, focal_radius;
    bool anti_alias;
  } cases[] = {
      {{0, 0}, {1, 0}, {0.5f, 0.5f}, 0.5f, 0, true},
      {{-3.25f, 1e-6f}, {2000.5f, -7}, {-0.125f, 3}, -2, 0.75f, false},
      {{inf, 0}, {1, -inf}, {inf, 1}, inf, -inf, true},
  };
  for (const auto& c : cases) {
    for (auto kind : {Gradient::Kind::Linear, Gradient::Kind::Radial}) {
      Gradient g;
      g.kind = kind;
      g.stops = stops;
      g.start = c.start;
      g.end = c.end;
      g.focal = c.focal;
      g.radius = c.radius;
      g.focal_radius = c.focal_radius;
      g.anti_alias = c.anti_alias;
      paints.push_back(Paint::of(g));
    }
  }
  const auto compact = shading_tokens(text(squares(paints, settings(false))));
  const auto readable = shading_tokens(text(squares(paints, settings(true))));
  // Each paint's colour shading and the grey one of its opacities.
  EXPECT_EQ(std::count(compact.begin(), compact.end(), "/ShadingType"), 2 * 6);
  EXPECT_EQ(compact, readable);
}

// A shading coordinate past the old readers' limit refuses a PDF 1.4 document, in both
// forms of output.
TEST(ColorSpaces, ShadingCoordinatesKeepTheOldReadersLimit) {
  for (bool readable : {false, true}) {
    for (auto kind : {Gradient::Kind::Linear, Gradient::Kind::Radial}) {
      for (auto version : {PdfVersion::Pdf14, PdfVersion::Pdf15}) {
        Gradient g;
        g.kind = kind;
        g.stops = {{Color::rgb(255, 0, 0), 0, 1}, {Color::rgb(0, 0, 255), 1, 1}};
        g.end = {40000, 0};
        pdfw::Settings s = settings(readable);
        s.conformance = *PdfConformance::build(version, std::nullopt, false);
        Document doc(s);
        ASSERT_TRUE(doc.start_page({20, 20}));
        doc.surface().set_fill(Fill{Paint::of(g)});
        doc.surface().draw_path(rect(0, 0, 20, 20));
        doc.end_page();
        auto result = std::move(doc).finish();
        if (version == PdfVersion::Pdf14) {
          ASSERT_FALSE(result) << readable;
          EXPECT_EQ(result.error().limit, LimitKind::Float);
        } else {
          EXPECT_TRUE(result) << readable;
        }
      }
    }
  }
}

TEST(ColorSpaces, OneSeparationPerColorant) {
  const auto same = colorant(Colorant::Kind::Named, "Morvane Orange", Color::cmyk(0, 128, 255, 0));
  const auto other_fallback =
      colorant(Colorant::Kind::Named, "Morvane Orange", Color::rgb(255, 128, 0));
  const auto t = text(squares(
      {Paint::solid(Color::separation(kOrange, 10)), Paint::solid(Color::separation(same, 200)),
       Paint::solid(Color::separation(other_fallback, 200))},
      settings(true)));
  std::size_t count = 0;
  for (auto at = t.find("/Separation"); at != std::string::npos; at = t.find("/Separation", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << t;
  // The tint function mixes the fallback with the paper, in the fallback's own space.
  for (const char* ends :
       {"/C0 [0 0 0 0]\n    /C1 [0 0.5019608 1 0]", "/C0 [1 1 1]\n    /C1 [1 0.5019608 0]"})
    EXPECT_NE(t.find(ends), std::string::npos) << ends;
  // A name that PDF would read as syntax is written escaped.
  const auto odd = colorant(Colorant::Kind::Named, "Ink (A)/B", Color::gray(0));
  EXPECT_NE(text(squares({Paint::solid(Color::separation(odd, 255))}, settings(true)))
                .find("/Ink#20#28A#29#2FB"),
            std::string::npos);
}

TEST(ColorSpaces, WithoutAProfileCmykIsDrawnInSrgb) {
  const auto t = text(squares(
      {Paint::solid(Color::cmyk(0, 0, 0, 255)), Paint::solid(Color::separation(kOrange, 255))},
      settings(true, false)));
  EXPECT_EQ(t.find("/N 4"), std::string::npos) << t;
  // Black ink leaves no light; the orange's fallback becomes its sRGB equivalent.
  EXPECT_NE(t.find("/Cs cs 0 0 0 sc"), std::string::npos) << t;
  EXPECT_NE(t.find("/C1 [1 0.49803922 0]"), std::string::npos) << t;
}

// A JPEG's frame header of `components` channels, with an Adobe marker when asked.
std::vector<std::uint8_t> jpeg(std::uint8_t components, bool adobe) {
  std::vector<std::uint8_t> d{0xFF, 0xD8};
  if (adobe)
    d.insert(d.end(), {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
  const std::uint16_t len = static_cast<std::uint16_t>(8 + 3 * components);
  d.insert(d.end(), {0xFF, 0xC0, 0, static_cast<std::uint8_t>(len), 8, 0, 4, 0, 4, components});
  for (std::uint8_t c = 0; c < components; ++c)
    d.insert(d.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
  d.insert(d.end(), {0xFF, 0xD9});
  return d;
}

TEST(ColorSpaces, CmykJpegsAreInTheirOwnOrTheDocumentsProfile) {
  const auto srgb = [] {
    cmsUInt32Number n = 0;
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSaveProfileToMem(p, nullptr, &n);
    auto out = std::make_shared<std::vector<std::uint8_t>>(n);
    cmsSaveProfileToMem(p, out->data(), &n);
    cmsCloseProfile(p);
    return out;
  }();
  struct Case {
    const char* what;
    bool adobe;
    Bytes icc;
    bool document_profile;
    bool ok;
    const char* present;
  };
  const Case cases[] = {
      {"no profile of its own", false, nullptr, true, true, "/DeviceCMYK"},
      {"an Adobe file", true, nullptr, true, true, "/Decode [1 0 1 0 1 0 1 0]"},
      // An RGB profile does not fit four channels: the document's is used.
      {"a profile of another space", false, srgb, true, true, "/DeviceCMYK"},
      {"nothing to read the inks by", false, nullptr, false, false, nullptr},
  };
  for (const auto& c : cases) {
    auto image = pdfw::Image::jpeg(std::make_shared<std::vector<std::uint8_t>>(jpeg(4, c.adobe)),
                                   c.icc, false);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    Document doc(settings(true, c.document_profile));
    ASSERT_TRUE(doc.start_page({20, 20}));
    doc.surface().draw_image(*image, {10, 10});
    doc.end_page();
    auto pdf = std::move(doc).finish();
    ASSERT_EQ(pdf.has_value(), c.ok) << c.what;
    if (!pdf) {
      EXPECT_EQ(pdf.error().message, "a CMYK JPEG image needs a CMYK profile");
      continue;
    }
    const auto t = text(*pdf);
    // The image's space is ICCBased over four components, and no other is written.
    EXPECT_NE(t.find("/N 4"), std::string::npos) << c.what;
    EXPECT_EQ(t.find("/N 3"), std::string::npos) << c.what;
    EXPECT_NE(t.find(c.present), std::string::npos) << c.what << "\n" << t;
    if (!c.adobe) {
      EXPECT_EQ(t.find("/Decode ["), std::string::npos) << c.what;
    }
  }
}

TEST(ColorSpaces, ColourLayersOfCmykTextTakeTheTextsColour) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler is missing";
  const auto face = std::make_shared<std::vector<std::uint8_t>>();
  {
    const auto path = temp_dir() / "layers.ttf";
    if (run("/usr/bin/python3 '" PDFW_TEST_DIR "/colr_font.py' '" + path.string() + "'").status !=
        0)
      GTEST_SKIP() << "fontTools is missing";
    *face = *read_file(path);
  }
  const auto font = pdfw::Font::from_data(face, 0);
  ASSERT_TRUE(font);
  const auto path = write_temp("layers.ttf", *face);
  auto glyphs = shape(path.c_str(), "A", 100);
  for (auto& g : glyphs) g.x_advance = font->advance(g.id) * 100 / font->units_per_em();
  // The text's colour: in CMYK, which layers in it cannot be written as RGB.
  const Fill fill{Paint::solid(Color::cmyk(0, 255, 255, 0))};
  Document doc(settings());
  ASSERT_TRUE(doc.start_page({200, 150}));
  doc.surface().set_fill(fill);
  doc.surface().draw_glyphs({10, 110}, glyphs, *font, "A", 100);
  doc.surface().draw_path(rect(150, 10, 20, 20));
  doc.end_page();
  const auto pdf = std::move(doc).finish();
  ASSERT_TRUE(pdf) << pdf.error().message;
  const auto page = render(*pdf);
  ASSERT_FALSE(page.rgb.empty());
  // The glyph's dot (the text's colour) is the square's colour; its own square is green.
  const auto ink = page.at(160, 20), dot = page.at(60, 70), square = page.at(85, 90);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(dot[c], ink[c], 3) << c;
  EXPECT_LT(square[0], 40);
  EXPECT_GT(square[1], 100);
}

}  // namespace
