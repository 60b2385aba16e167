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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>

#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/memo/memoize.hpp"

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

// The whole file in one read into a buffer of its size, as a world loads a font.
std::string read(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    out.resize_and_overwrite(size, [&](char* p, std::size_t n) {
      std::size_t got = 0;
      while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      return got;
    });
  }
  ::close(fd);
  return out;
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

// The engine's caches keep every instance until the host evicts them between
// compilations; without that, a run of new coordinates would time a cache growing to
// hundreds of thousands of entries. Here a compilation makes this many new instances,
// and its eviction is timed with them.
constexpr std::size_t kInstancesPerCompilation = 256;

void BM_InstantiateNewCoordinates(benchmark::State& state) {
  static const auto font = Font::make(Bytes::from(read(kInterVariable)), 0);
  if (!font) return state.SkipWithError("Inter variable is not installed");
  std::size_t made = 0;
  for (auto _ : state) {
    const FontInstance inst =
        font->instantiate({}, {{Tag::of("wght"), next_weight()}}, Abs::pt(10));
    benchmark::DoNotOptimize(inst.metrics().ascender);
    if (++made % kInstancesPerCompilation == 0) memo::evict(0);
  }
}
BENCHMARK(BM_InstantiateNewCoordinates)->Unit(benchmark::kMicrosecond);

hb_position_t read_metrics(hb_font_t* font) {
  hb_position_t sum = 0;
  for (auto tag :
       {HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
        HB_OT_METRICS_TAG_CAP_HEIGHT, HB_OT_METRICS_TAG_X_HEIGHT,
        HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, HB_OT_METRICS_TAG_STRIKEOUT_SIZE,
        HB_OT_METRICS_TAG_UNDERLINE_OFFSET, HB_OT_METRICS_TAG_UNDERLINE_SIZE,
        HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET}) {
    hb_position_t p = 0;
    hb_ot_metrics_get_position(font, tag, &p);
    sum += p;
  }
  return sum;
}

hb_face_t* inter_face() {
  static const std::string data = read(kInterVariable);
  static hb_face_t* face = [] {
    hb_blob_t* blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* f = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    return f;
  }();
  return face;
}

void BM_HbFontSetVariations(benchmark::State& state) {
  hb_face_t* face = inter_face();
  for (auto _ : state) {
    hb_font_t* font = hb_font_create(face);
    const hb_variation_t v{HB_TAG('w', 'g', 'h', 't'), next_weight()};
    hb_font_set_variations(font, &v, 1);
    benchmark::DoNotOptimize(read_metrics(font));
    hb_font_destroy(font);
  }
}
BENCHMARK(BM_HbFontSetVariations)->Unit(benchmark::kMicrosecond);

// The least an instance at new coordinates can cost: HarfBuzz's own font and metrics,
// made inside the cache level an instance goes through (its coordinates), a miss that
// keeps its result until the eviction.
struct HbInstance {
  std::shared_ptr<hb_font_t> font;
  hb_position_t metrics = 0;
};

void BM_InstantiateFloor(benchmark::State& state) {
  using Level = memo::Cache<HbInstance>;
  static Level& cache = Level::make();
  hb_face_t* face = inter_face();
  std::size_t made = 0;
  for (auto _ : state) {
    const float weight = next_weight();
    const HbInstance inst =
        memo::memoize(cache, memo::key(std::uint8_t{1}, std::bit_cast<std::uint32_t>(weight)), [&] {
          std::shared_ptr<hb_font_t> font(hb_font_create(face), hb_font_destroy);
          const hb_variation_t v{HB_TAG('w', 'g', 'h', 't'), weight};
          hb_font_set_variations(font.get(), &v, 1);
          const hb_position_t m = read_metrics(font.get());
          return HbInstance{std::move(font), m};
        });
    benchmark::DoNotOptimize(inst.metrics);
    if (++made % kInstancesPerCompilation == 0) memo::evict(0);
  }
}
BENCHMARK(BM_InstantiateFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane::library::text
