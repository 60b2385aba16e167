// The font book and font instances against their peers, in the same run: building the
// book of every face of the test font packages against fontconfig's FcFreeTypeQueryAll
// over the same files (both read names, weights and coverage), and an instance at new
// coordinates against hb_font_create, hb_font_set_variations and reading the metrics.

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
// After fontconfig.h, whose types it uses.
#include <fontconfig/fcfreetype.h>
#include <hb-ot.h>
#include <hb.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"

namespace morvane::library::text {
namespace {

const char* const kDirs[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/opentype/inter",
    "/usr/share/fonts/truetype/inter-vf",
    "/usr/share/fonts/opentype/stix",
    "/usr/share/texmf/fonts/opentype/public/lm",
    "/usr/share/texmf/fonts/opentype/public/lm-math",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre-math",
};
constexpr const char* kInterVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

const std::vector<std::string>& files() {
  static const auto list = [] {
    std::vector<std::string> out;
    for (const char* dir : kDirs) {
      if (!std::filesystem::is_directory(dir)) continue;
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const auto ext = e.path().extension();
        if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") out.push_back(e.path());
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return list;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_BuildBook(benchmark::State& state) {
  std::size_t faces = 0;
  for (auto _ : state) {
    std::vector<Bytes> data;
    data.reserve(files().size());
    for (const auto& f : files()) data.push_back(Bytes::from(read(f)));
    const FontBook book = book_of(fonts_of(data));
    faces = book.infos().size();
    benchmark::DoNotOptimize(book);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_BuildBook)->Unit(benchmark::kMillisecond);

void BM_FcFreeTypeQueryAll(benchmark::State& state) {
  std::size_t faces = 0;
  for (auto _ : state) {
    FcFontSet* set = FcFontSetCreate();
    for (const auto& f : files()) {
      int count = 0;
      FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(f.c_str()), -1, nullptr, &count, set);
    }
    faces = static_cast<std::size_t>(set->nfont);
    FcFontSetDestroy(set);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_FcFreeTypeQueryAll)->Unit(benchmark::kMillisecond);

// A weight not used before each round, so that every instance is new.
float next_weight() {
  static std::uint32_t n = 0;
  return 100.0f + static_cast<float>(n++ % 8000000) * 0.0001f;
}

void BM_InstantiateNewCoordinates(benchmark::State& state) {
  static const auto font = Font::make(Bytes::from(read(kInterVariable)), 0);
  if (!font) return state.SkipWithError("Inter variable is not installed");
  for (auto _ : state) {
    const FontInstance inst = font->instantiate({}, {{Tag::of("wght"), next_weight()}}, Abs::pt(10));
    benchmark::DoNotOptimize(inst.metrics().ascender);
  }
}
BENCHMARK(BM_InstantiateNewCoordinates)->Unit(benchmark::kMicrosecond);

void BM_HbFontSetVariations(benchmark::State& state) {
  static const std::string data = read(kInterVariable);
  hb_blob_t* blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  for (auto _ : state) {
    hb_font_t* font = hb_font_create(face);
    const hb_variation_t v{HB_TAG('w', 'g', 'h', 't'), next_weight()};
    hb_font_set_variations(font, &v, 1);
    hb_position_t sum = 0;
    for (auto tag : {HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
                     HB_OT_METRICS_TAG_CAP_HEIGHT, HB_OT_METRICS_TAG_X_HEIGHT, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET,
                     HB_OT_METRICS_TAG_STRIKEOUT_SIZE, HB_OT_METRICS_TAG_UNDERLINE_OFFSET,
                     HB_OT_METRICS_TAG_UNDERLINE_SIZE, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET,
                     HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET}) {
      hb_position_t p = 0;
      hb_ot_metrics_get_position(font, tag, &p);
      sum += p;
    }
    benchmark::DoNotOptimize(sum);
    hb_font_destroy(font);
  }
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_HbFontSetVariations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane::library::text
