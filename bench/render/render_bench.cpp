// The preview road over the CommonMark spec text repeated 50 times (about 10 MB): the
// whole render, and the parse and the writer alone, so that a slow stage shows.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "quarnel/html/finish.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/markdown/html.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/render/writer.hpp"

namespace {

// The static is filled by the lambda on the first call and returned by reference afterwards, so
// the file is read and repeated once per process. Benchmarks call this before their loop, which
// keeps the loading out of the measured time.
const std::string& corpus() {
  static const std::string text = [] {
    std::ifstream in(QUARNEL_SOURCE_DIR "/core/markdown/tests/data/commonmark-spec-0.31.2.txt",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string one = s.str(), all;
    // Reserving the final length first spares the 50 appends from reallocating and copying the
    // megabytes gathered so far.
    all.reserve(one.size() * 50);
    for (int i = 0; i < 50; ++i) all += one;
    return all;
  }();
  return text;
}

void render_styled(benchmark::State& state) {
  const std::string& text = corpus();
  for (auto _ : state) {
    auto r = quarnel::render::render_styled(text, quarnel::util::format::Format::Markdown, {},
                                            quarnel::render::Style::Preview);
    // Without this the compiler could treat the unused result as dead and drop work that is meant
    // to be timed.
    benchmark::DoNotOptimize(r.html.data());
  }
  // The rate counts Markdown bytes read, not HTML bytes written: 20 iterations over a 10 MB corpus
  // count as 200 MB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_pipeline(benchmark::State& state) {
  const std::string& text = corpus();
  for (auto _ : state) {
    // A new arena for each iteration starts every parse from empty, and its setup and release are
    // part of the measured time.
    quarnel::markdown::Arena arena;
    auto* root =
        quarnel::render::parse::parse_as(arena, text, quarnel::util::format::Format::Markdown, {});
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_and_write(benchmark::State& state) {
  const std::string& text = corpus();
  quarnel::render::writer::HeadingIds ids;
  for (auto _ : state) {
    quarnel::markdown::Arena arena;
    auto* root =
        quarnel::render::parse::parse_as(arena, text, quarnel::util::format::Format::Markdown, {});
    // The string starts empty in each iteration, so the cost of growing it to the page's size is
    // measured too.
    std::string html;
    (void)quarnel::markdown::write_html(root, quarnel::render::parse::options(),
                                        quarnel::render::writer::preview_hooks(ids),
                                        [&](std::string_view s) {
                                          // The writer hands its HTML over in pieces; appending
                                          // them in call order puts the page together.
                                          html.append(s);
                                          return true;
                                        });
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The writer's HTML of the corpus, as the sanitiser and the finishing pass receive it.
const std::string& written() {
  static const std::string html = [] {
    const std::string& text = corpus();
    // The tree is built in this arena, so it has to live until write_html has returned. The HTML
    // is gathered in a string of its own and outlasts it.
    quarnel::markdown::Arena arena;
    auto* root =
        quarnel::render::parse::parse_as(arena, text, quarnel::util::format::Format::Markdown, {});
    quarnel::render::writer::HeadingIds ids;
    std::string out;
    (void)quarnel::markdown::write_html(root, quarnel::render::parse::options(),
                                        quarnel::render::writer::preview_hooks(ids),
                                        [&](std::string_view s) {
                                          out.append(s);
                                          return true;
                                        });
    return out;
  }();
  return html;
}

void sanitise_and_finish(benchmark::State& state) {
  // Fetched ahead of the loop, so the parse and write behind it stay untimed.
  const std::string& html = written();
  for (auto _ : state) {
    std::string clean = quarnel::html::SANITIZER.clean(html);
    std::string done = quarnel::html::finish(clean, quarnel::html::Style::Preview);
    benchmark::DoNotOptimize(done.data());
  }
  // Counts the corpus rather than the HTML that is cleaned, so that this rate can be set beside
  // those of the parse and the whole render.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}

void sanitise_only(benchmark::State& state) {
  const std::string& html = written();
  for (auto _ : state) {
    std::string clean = quarnel::html::SANITIZER.clean(html);
    benchmark::DoNotOptimize(clean.data());
  }
}

void finish_only(benchmark::State& state) {
  // The library may call this function several times while it settles the number of iterations; as
  // a static, the cleaned HTML is still made just once.
  static const std::string clean = quarnel::html::SANITIZER.clean(written());
  for (auto _ : state) {
    std::string done = quarnel::html::finish(clean, quarnel::html::Style::Preview);
    benchmark::DoNotOptimize(done.data());
  }
}

// Benchmarks run in the order registered here. In a full run this one comes first and its setup
// fills the corpus, the written HTML and the cleaned HTML, all outside its loop.
BENCHMARK(finish_only)->Unit(benchmark::kMillisecond);
BENCHMARK(sanitise_only)->Unit(benchmark::kMillisecond);
BENCHMARK(render_styled)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_pipeline)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_and_write)->Unit(benchmark::kMillisecond);
BENCHMARK(sanitise_and_finish)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
