// morvane-pdfwriter-bench [--runs N] [--pages N]: prints ratios, each the best of N runs.
//   subset FONT: writer / hb_subset_or_fail     the writer's subsetting over the bare call
//   subset FONT: writer / hb-subset program     the same glyph set through the program
//   pages: writer / qpdf object streams         1,000 text pages, over qpdf rewriting them
//   pages: peak memory / (file + fonts)         heap the writing took, over what it made

#include <hb-subset.h>
#include <hb.h>
#include <malloc.h>

#include <atomic>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "morvane/parallel/pool.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"
#include "state.hpp"

namespace {

namespace pdfw = morvane::pdfw;
using Clock = std::chrono::steady_clock;

// Times the PDF writer and counts its heap use, with the malloc family of the whole process
// replaced by counting versions. One write of the text pages runs under the counter first; its
// bytes are saved, and qpdf rewrites that saved file in turns with fresh writes. Then each font in
// the table is subset by three contenders from one glyph list. The counters are shared atomics,
// since other threads may allocate too. Counting goes on during the timed parts in this process,
// but not in the programs started through the shell.
struct FontFile {
  const char* name;
  const char* path;
};
constexpr FontFile kFonts[] = {{"Inter", "/usr/share/fonts/opentype/inter/Inter-Regular.otf"},
                               {"DejaVuSerif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"}};

// Gives null when the file cannot be opened, which main reports before it leaves with 2. The bytes
// are shared, so main can still ask for their size after handing them to the font.
std::shared_ptr<const std::vector<std::uint8_t>> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
}

template <class F>
double best_of(int runs, F&& f) {
  // Larger than any real time, so the first round replaces it. With runs below 1 it would come
  // back unchanged; main keeps runs at 1 or more.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// The first 500 glyph ids past .notdef that the font has: the same set for every contender.
std::vector<std::uint16_t> glyph_set(const pdfw::Font& font) {
  std::vector<std::uint16_t> out;
  // The step of 2 takes odd ids only: 1, 3, 5 and so on up to 999 for a large font. A font of 301
  // glyphs gives 150 ids, 1 to 299.
  for (std::uint16_t g = 1; g < font.glyph_count() && out.size() < 500; g += 2) out.push_back(g);
  return out;
}

// HarfBuzz called directly, as the floor for the writer's time. The caller owns the returned face
// and destroys it.
hb_face_t* hb_subset_floor(hb_face_t* face, const std::vector<std::uint16_t>& glyphs) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_set_t* set = hb_subset_input_glyph_set(input);
  hb_set_add(set, 0);
  for (auto g : glyphs) hb_set_add(set, g);
  // Glyphs keep their ids from the full font instead of being renumbered from 0. The hb-subset
  // command in main asks for the same.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  // This set belongs to the input, like the glyph set above, so destroying the input frees both.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (auto t : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "DSIG"})
    hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
  hb_face_t* out = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  return out;
}

// Live heap bytes and their peak, counted in malloc itself so that HarfBuzz's and zlib's
// allocations count too. (The resident size moved with how the parent process started
// this one, by up to a megabyte; the heap does not.)
std::atomic<long long> g_live{0}, g_peak{0};

void count(long long delta) {
  // fetch_add returns the value before the addition, so delta is added again to get the total this
  // call produced.
  const long long now = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
  long long peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak into peak and the test runs again. The loop ends once
  // this total is stored or another thread has stored one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

extern "C" {
// glibc's own entry points. The replacements below must call these, since calling malloc from
// within malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  // The usable size is counted, not n, because free gets only a pointer and can ask for the same
  // figure again. What is added here is then exactly what is taken off later.
  if (p) count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* calloc(std::size_t n, std::size_t size) {
  void* p = __libc_calloc(n, size);
  if (p) count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* realloc(void* old, std::size_t n) {
  // Read before the call, as old may no longer be valid after it.
  const auto before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  if (p) {
    // Only the difference counts: a block going from 24 usable bytes to 40 adds 16.
    count(static_cast<long long>(malloc_usable_size(p)) - before);
  } else if (n == 0 && old) {
    // A null result for size 0 means glibc has freed the block, so its bytes come off. A null
    // result for any other size leaves the old block alive and the count as it was.
    count(-before);
  }
  return p;
}
void free(void* p) {
  // The size must be asked for while the block still exists, so counting comes before the release.
  if (p) count(-static_cast<long long>(malloc_usable_size(p)));
  __libc_free(p);
}
// aligned_alloc and posix_memalign both come through here, so an aligned block is counted once.
void* memalign(std::size_t align, std::size_t n) {
  void* p = __libc_memalign(align, n);
  if (p) count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  void* p = memalign(align, n);
  // posix_memalign reports failure by its return value, and out is left untouched.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

int main(int argc, char** argv) {
  int runs = 5;
  std::size_t pages = 1000;
  // Options are read in pairs, so a last argument without a value is ignored. Text that is not a
  // number becomes 0 and is raised to 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--pages") == 0)
      pages = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
  }
  // The process id keeps runs at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("pdfw-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  // Memory first, while the process is small: writing the text pages.
  const auto serif_data = read_file(kFonts[1].path);
  if (!serif_data) {
    std::cerr << "morvane-pdfwriter-bench: " << kFonts[1].path
              << " is missing (fonts-dejavu-core)\n";
    return 2;
  }
  const auto serif = *pdfw::Font::from_data(serif_data, 0);
  // 45 lines of 70 glyphs, each glyph always standing for the same letter.
  std::vector<std::vector<pdfw::Glyph>> lines;
  std::vector<std::string> texts;
  for (int l = 0; l < 45; ++l) {
    std::vector<pdfw::Glyph> run;
    std::string text;
    for (int k = 0; k < 70; ++k) {
      const auto id = static_cast<std::uint16_t>(68 + (l * 7 + k * 13) % 26);  // DejaVu's a to z
      // The k and k + 1 pair matches the single byte each step appends to text. The advance goes
      // from font units to size 10: 1024 units of 2048 become 5.
      run.push_back({id, static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k + 1),
                     serif.advance(id) * 10.0f / serif.units_per_em(), 0, 0, 0});
      text += static_cast<char>('a' + (id - 68));
    }
    lines.push_back(std::move(run));
    texts.push_back(std::move(text));
  }
  // Builds a whole document in memory and returns its bytes. The last of the 45 lines sits at 50 +
  // 16 * 44 = 754, inside the page height of 842.
  auto write_pages = [&](std::size_t count) {
    pdfw::Document doc;
    for (std::size_t p = 0; p < count; ++p) {
      (void)doc.start_page({595, 842});
      auto& s = doc.surface();
      s.set_fill(pdfw::Fill{pdfw::Paint::solid(pdfw::Color::gray(0))});
      for (std::size_t l = 0; l < lines.size(); ++l)
        s.draw_glyphs({40, 50 + 16.0f * static_cast<float>(l)}, lines[l], serif, texts[l], 10);
      doc.end_page();
    }
    return *std::move(doc).finish();
  };
  // The worker pool is the process's, not the writer's: started before counting.
  (void)morvane::parallel::Pool::global().map(1, [](std::size_t) { return 0; });
  // What is live already, such as the font's bytes and the prepared lines, is subtracted from the
  // peak.
  const long long base = g_live.load();
  // Without this reset a higher peak from the setup could be taken for the writer's.
  g_peak.store(base);
  auto file = write_pages(pages);
  const long peak = static_cast<long>((g_peak.load() - base) / 1024);
  const auto path = dir / "pages.pdf";
  // The temporary stream closes at the end of the statement, so the file is complete before qpdf
  // reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const double fonts_kb = static_cast<double>(serif_data->size()) / 1024.0;
  std::printf("pages: peak %ld KiB over %.0f KiB file and %.0f KiB font\n", peak,
              static_cast<double>(file.size()) / 1024.0, fonts_kb);
  std::printf("pages: peak memory / (file + fonts) = %.2f\n",
              static_cast<double>(peak) / (static_cast<double>(file.size()) / 1024.0 + fonts_kb));
  // Taken in turns, so that both see the same load on a shared machine.
  double writer = 1e300, rewrite = 1e300;
  // The single quotes keep a path with spaces as one shell argument.
  const std::string qpdf = "qpdf --object-streams=generate '" + path.string() + "' '" +
                           (dir / "rewritten.pdf").string() + "'";
  for (int i = 0; i < 2 * runs; ++i) {
    writer = std::min(writer, best_of(1, [&] { (void)write_pages(pages); }));
    // std::system waits for the command, so this time includes starting the shell and qpdf as well
    // as reading and writing the files.
    rewrite = std::min(rewrite, best_of(1, [&] { (void)std::system(qpdf.c_str()); }));
  }
  std::printf("pages: writer %.4fs, qpdf %.4fs, %zu pages, %zu bytes\n", writer, rewrite, pages,
              file.size());
  std::printf("pages: writer / qpdf object streams = %.3f\n", writer / rewrite);

  for (const auto& ff : kFonts) {
    const auto data = read_file(ff.path);
    if (!data) {
      std::cerr << "morvane-pdfwriter-bench: " << ff.path << " is missing\n";
      return 2;
    }
    const auto font = *pdfw::Font::from_data(data, 0);
    const auto glyphs = glyph_set(font);
    // The keys are the glyphs to keep, each with the same short text.
    std::map<std::uint16_t, std::string> used;
    for (auto g : glyphs) used.emplace(g, "x");
    // The writer's internal font object also holds the HarfBuzz face, so the bare call works on
    // the very same face.
    const auto& impl = pdfw::detail::Access::font(font);
    const double ours = best_of(runs * 4, [&] { (void)pdfw::detail::subset_font(impl, used); });
    const double floor =
        best_of(runs * 4, [&] { hb_face_destroy(hb_subset_floor(impl.face, glyphs)); });
    std::string gids;
    for (auto g : glyphs) gids += (gids.empty() ? "" : ",") + std::to_string(g);
    // Repeats the flag and the dropped tables of hb_subset_floor; a change in one needs the same
    // change in the other.
    const std::string program =
        "hb-subset --retain-gids --gids=" + gids +
        " --drop-tables+=GSUB,GPOS,GDEF,BASE,JSTF,MATH,DSIG --output-file='" +
        (dir / "subset.bin").string() + "' '" + ff.path + "'";
    const double tool = best_of(runs, [&] { (void)std::system(program.c_str()); });
    std::printf("subset %s: writer %.5fs, hb_subset_or_fail %.5fs, hb-subset %.5fs\n", ff.name,
                ours, floor, tool);
    std::printf("subset %s: writer / hb_subset_or_fail = %.3f\n", ff.name, ours / floor);
    std::printf("subset %s: writer / hb-subset program = %.3f\n", ff.name, ours / tool);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
