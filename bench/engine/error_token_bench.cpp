// A megabyte of one error token against a megabyte of prose, in the same run and the
// same world: each is parsed and compiled, and every diagnostic is placed at its line
// and column, as a person reads them. The prose is cut into paragraphs of about 600
// bytes and the world has the fonts of one folder, so the prose is shaped and laid out
// as a person's document is. Text with a diagnostic at every other byte must cost about
// what prose costs.
// Prints one line per token and the worst:
//   1 MB of "#" / 1 MB of prose: 1.40x
//   worst error token / prose: 1.40x (median of 3 runs)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/options.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"
#include "prose.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
using bench::file_id;
using bench::median;

constexpr std::size_t kSize = 1 << 20;
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu";

// Sources parsed once, as a host keeps them, and the faces of one font folder.
class FontWorld final : public library::World {
 public:
  explicit FontWorld(std::vector<library::text::Font> fonts)
      : fonts_(std::move(fonts)), book_(library::text::book_of(fonts_)) {}

  syntax::FileId main_id = file_id("/main.mrv");
  std::map<std::uint16_t, syntax::Source> sources;

  const library::Library& library() const override { return bench::bench_library(); }
  syntax::FileId main() const override { return main_id; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    auto it = sources.find(id.into_raw());
    if (it == sources.end())
      return std::unexpected(library::FileError{library::FileError::NotFound{}});
    return it->second;
  }
  const library::text::FontBook& book() const override { return book_; }
  std::optional<library::text::Font> font(std::size_t index) const override {
    if (index >= fonts_.size()) return std::nullopt;
    return fonts_[index];
  }

 private:
  std::vector<library::text::Font> fonts_;
  library::text::FontBook book_;
};

std::vector<library::text::Font> folder_fonts(const char* dir) {
  std::vector<library::Bytes> files;
  for (const auto& path : devworld::font_files(dir)) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!data.empty()) files.push_back(library::Bytes::from(std::move(data)));
  }
  return library::text::fonts_of(files);
}

// About `bytes` of prose in paragraphs of about 600 bytes, each cut after a sentence.
std::string paragraphs(std::size_t bytes) {
  const std::string text = bench::prose(bytes);
  std::string out;
  out.reserve(text.size() + text.size() / 256);
  std::size_t since = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    ++since;
    const bool sentence_end = (text[i] == '.' || text[i] == '?') && i + 1 < text.size();
    if (sentence_end && since >= 600) {
      out += "\n\n";
      ++i;  // the space after the sentence
      since = 0;
    }
  }
  return out;
}

// Compiles `text` and writes every diagnostic's place; the number of diagnostics.
std::size_t compile_and_place(FontWorld& world, const std::string& name, const std::string& text,
                              double& seconds) {
  world.main_id = file_id("/" + name + ".mrv");
  const auto t0 = Clock::now();
  world.sources.insert_or_assign(world.main_id.into_raw(), syntax::Source(world.main_id, text));
  auto result = compile::compile<layout::PagedDocument>(world);
  const syntax::Source& source = world.sources.at(world.main_id.into_raw());
  std::string out;
  std::size_t count = 0;
  const auto place = [&](const library::Diagnostics& list) {
    for (const auto& d : list) {
      ++count;
      if (const auto r = source.span_range(d.span.span())) {
        if (const auto lc = source.lines().byte_to_line_column(r->start))
          out += std::to_string(lc->first + 1) + ":" + std::to_string(lc->second + 1) + ": ";
      }
      out += d.message.view();
      out += '\n';
    }
  };
  if (!result.output) place(result.output.error());
  place(result.warnings);
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (out.size() == 1) std::printf(" ");  // keeps the placing from being optimised away
  // The source and what its compile memoised are dropped, as a host drops a closed
  // file: a dozen compiles of a megabyte each would otherwise be kept whole.
  world.sources.erase(world.main_id.into_raw());
  result = {};
  memo::evict(0);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string tokens[] = {"*", "#", "\"", "[", "$", "<"};
  FontWorld world(folder_fonts(kFontDir));
  if (world.book().infos().empty()) {
    std::fprintf(stderr, "no fonts in %s (fonts-dejavu-core)\n", kFontDir);
    return 2;
  }
  const std::string base = paragraphs(kSize);
  std::vector<std::vector<double>> ratios(std::size(tokens));
  std::vector<std::size_t> counts(std::size(tokens));
  std::size_t prose_count = 0;
  for (int r = 0; r < runs; ++r) {
    for (std::size_t t = 0; t < std::size(tokens); ++t) {
      // The run goes into the text, so no compile of an earlier run is reused.
      const std::string tag = "// " + std::to_string(r) + "\n";
      double prose_s = 0, token_s = 0;
      prose_count = compile_and_place(world, "prose-" + std::to_string(r) + "-" + std::to_string(t),
                                      tag + base, prose_s);
      std::string text(kSize, tokens[t][0]);
      counts[t] = compile_and_place(world, "token-" + std::to_string(r) + "-" + std::to_string(t),
                                    tag + text, token_s);
      ratios[t].push_back(token_s / prose_s);
      if (std::getenv("ERROR_TOKEN_BENCH_VERBOSE"))
        std::printf("%s: %.3fs, prose %.3fs\n", tokens[t].c_str(), token_s, prose_s);
    }
  }
  if (prose_count != 0) std::printf("the prose has %zu diagnostics\n", prose_count);
  double worst = 0;
  for (std::size_t t = 0; t < std::size(tokens); ++t) {
    const double m = median(ratios[t]);
    worst = std::max(worst, m);
    std::printf("1 MB of \"%s\" / 1 MB of prose: %.2fx (%zu diagnostics)\n", tokens[t].c_str(), m,
                counts[t]);
  }
  std::printf("worst error token / prose: %.2fx (median of %d runs)\n", worst, runs);
  return 0;
}
