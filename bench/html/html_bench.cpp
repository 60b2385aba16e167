// The sanitiser and the finishing pass on a large preview page (about 10 MB of the HTML
// the preview writer produces, with some raw HTML of the author's).
#include <benchmark/benchmark.h>

#include <string>

#include "quarnel/html/finish.hpp"
#include "quarnel/html/sanitize.hpp"

namespace {

// The page is built on the first call and kept for the whole run, so the three benchmarks work on
// the same bytes. Each calls this before its timed loop, which keeps the building out of the
// figures.
const std::string& page() {
  static const std::string html = [] {
    std::string s;
    // The size is tested before a section is added, so the page ends with a whole section,
    // slightly past 10,000,000 bytes.
    for (int i = 0; s.size() < 10'000'000; ++i) {
      s += "<h2 id=\"section-" + std::to_string(i) + "\" data-sourcepos=\"1:1-1:9\">Section " +
           std::to_string(i) + "</h2>\n";
      // The hex escapes spell é as its two UTF-8 bytes. The space after \xA9 matters: a hex digit
      // there would be read as part of the escape.
      s +=
          "<p data-sourcepos=\"3:1-4:20\">Some <em>prose</em> with a <a href=\"https://example.com/x?a=1&amp;b=2\">"
          "link</a>, <code>code</code>, an image <img src=\"img/p.png\" alt=\"pic\"> and a footnote"
          "<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup>. "
          "Caf\xC3\xA9 &amp; more text to make the paragraph a realistic length for reading.</p>\n";
      s += "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
           "<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n</ul>\n";
      s +=
          "<table>\n<thead>\n<tr>\n<th align=\"left\">Feature</th>\n<th>State</th>\n</tr>\n</thead>\n<tbody>\n"
          "<tr>\n<td>Export</td>\n<td data-qnv-value=\"yes\">yes</td>\n</tr>\n</tbody>\n</table>\n";
      s += "<pre lang=\"python\"><code>def f(x):\n    return x &lt; 2\n</code></pre>\n";
      s +=
          "<div class=\"markdown-alert markdown-alert-note\"><p class=\"markdown-alert-title\">Note</p>"
          "<p>Alert body.</p></div>\n";
      // Sections 0, 10, 20 and so on carry the raw HTML, so even the first section has some.
      if (i % 10 == 0)
        s +=
            "<div onclick=\"x()\" style=\"color:red\"><script>alert(1)</script><span class=\"x\">raw</span>"
            "<!-- comment --></div>\n";
    }
    return s;
  }();
  return html;
}

void BM_Clean(benchmark::State& state) {
  const std::string& html = page();
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::html::SANITIZER.clean(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

void BM_Finish(benchmark::State& state) {
  // Cleaned once, outside the timed loop, so only the finishing pass is measured. The rate below
  // counts the cleaned bytes, not the page's, so compare this benchmark with the others by
  // milliseconds.
  const std::string cleaned = quarnel::html::SANITIZER.clean(page());
  for (auto _ : state)
    benchmark::DoNotOptimize(quarnel::html::finish(cleaned, quarnel::html::Style::Preview));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cleaned.size()));
}

// The cleaned string is a temporary made anew in each iteration, so its allocation and release are
// timed too. The rate counts the page's bytes, as in BM_Clean.
void BM_CleanAndFinish(benchmark::State& state) {
  const std::string& html = page();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        quarnel::html::finish(quarnel::html::SANITIZER.clean(html), quarnel::html::Style::Preview));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

}  // namespace

BENCHMARK(BM_Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Finish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanAndFinish)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
