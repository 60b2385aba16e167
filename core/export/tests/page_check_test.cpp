// Exported pages against outside judges: the W3C Nu HTML checker over the CommonMark
// examples, the Markdown of /usr/share/doc and fixtures with every feature; and headless
// Chromium loading the fixtures from file:// with a network log and its console, in light
// and dark appearance. Each judge is skipped where it is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quarnel/export/diagram_cache.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/testing/browser.hpp"

namespace quarnel::exports {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path kFixtures = fs::path(QUARNEL_SOURCE_DIR) / "core/export/tests/fixtures";
// One folder per test, so that ctest may run them side by side.
const fs::path kChecked = fs::path(QUARNEL_BINARY_DIR) / "export-pages/checked";
const fs::path kLoaded = fs::path(QUARNEL_BINARY_DIR) / "export-pages/loaded";
const fs::path kPrinted = fs::path(QUARNEL_BINARY_DIR) / "export-pages/printed";

std::optional<fs::path> vnu_jar() {
  if (const char* env = std::getenv("QUARNEL_VNU_JAR"); env && fs::exists(env))
    return fs::path(env);
  const fs::path local =
      fs::path(QUARNEL_SOURCE_DIR) / "core/export/tests/node_modules/vnu-jar/build/dist/vnu.jar";
  if (fs::exists(local)) return local;
  return std::nullopt;
}

// The sources drawn by the application's export page in headless Chromium, as the front
// end draws them, and passed through the drawing cache; none where the page is not built.
std::optional<std::vector<ops::KeyedDiagram>> drawn_by_the_page(
    const std::vector<diagrams::DiagramSource>& sources, const fs::path& work) {
  const fs::path page = fs::path(QUARNEL_SOURCE_DIR) / "app/page";
  if (!fs::exists(page / "dist/export.html") ||
      !fs::exists(page / "node_modules/playwright-core") ||
      std::system("command -v node >/dev/null 2>&1") != 0)
    return std::nullopt;
  nlohmann::json request = nlohmann::json::array();
  for (const auto& s : sources)
    request.push_back({{"kind", s.kind}, {"hash", s.hash}, {"source", s.source}});
  write(work / "sources.json", request.dump());
  const std::string drawn = quarnel::testing::run_command(
      "timeout 180 node '" +
      (fs::path(QUARNEL_SOURCE_DIR) / "core/export/tests/draw_diagrams.mjs").string() + "' '" +
      (page / "dist").string() + "' < '" + (work / "sources.json").string() + "'");
  const auto reply = nlohmann::json::parse(drawn, nullptr, false);
  if (reply.is_discarded() || !reply.is_array() || reply.size() != sources.size())
    return std::nullopt;
  std::vector<ops::KeyedDiagram> out;
  for (const auto& d : reply) {
    const ops::KeyedDiagram drawing{d["hash"], {d["svg"], std::nullopt, d["width"], d["height"]}};
    ops::write_cached_diagram((work / "cache").string(), drawing);
    auto cached = ops::read_cached_diagram((work / "cache").string(), drawing.hash);
    EXPECT_TRUE(cached.has_value());
    if (cached) out.push_back(std::move(*cached));
  }
  return out;
}

// The fixture page's two diagrams: drawn by the export page, or else drawn ahead of time
// by Mermaid and Vega and kept beside the fixtures.
std::vector<ops::KeyedDiagram> fixture_drawings(const fs::path& doc, std::string_view text,
                                                const fs::path& work) {
  const auto sources = ops::export_diagram_sources(text, doc.string());
  if (auto drawn = drawn_by_the_page(sources, work)) return *drawn;
  std::vector<ops::KeyedDiagram> out;
  for (const auto& source : sources)
    out.push_back({source.hash,
                   {read(kFixtures / (source.kind == "mermaid" ? "flow.svg" : "chart.svg")),
                    std::nullopt, 100, 100}});
  return out;
}

std::string exported(const fs::path& doc, std::string_view text,
                     const std::optional<ops::ReadingTheme>& theme,
                     const std::vector<ops::KeyedDiagram>& drawings = {}) {
  auto page = ops::export_html(doc.empty() ? std::string() : doc.string(), text, std::nullopt, {},
                               drawings, theme);
  EXPECT_TRUE(page.has_value());
  return page.value_or("");
}

// The fixture pages in no theme, a fixed theme and a pair with a backdrop.
std::vector<fs::path> fixture_pages(const fs::path& out) {
  std::vector<fs::path> pages;
  const fs::path doc = kFixtures / "page.md";
  const std::string text = read(doc);
  const auto drawings = fixture_drawings(doc, text, out);
  EXPECT_EQ(drawings.size(), 2u);
  const std::pair<std::string, std::optional<ops::ReadingTheme>> themes[] = {
      {"plain", std::nullopt},
      {"fixed", ops::FixedReadingTheme{"paper"}},
      {"pair", ops::PairReadingTheme{"paper", "aurora"}},
  };
  for (const auto& [name, theme] : themes) {
    const std::string page = exported(doc, text, theme, drawings);
    EXPECT_NE(page.find("class=\"qnv-diagram-svg\""), std::string::npos);
    pages.push_back(out / "fixtures" / (name + ".html"));
    write(pages.back(), page);
  }
  // A cache file can hold anything: a hostile drawing must stay inert in the page.
  std::vector<ops::KeyedDiagram> hostile = drawings;
  for (auto& d : hostile)
    d.drawing.svg =
        "<svg id=\"h\" onload=\"alert(1)\"><script>alert(2)</script><foreignObject><iframe "
        "src=\"http://127.0.0.1:9/f\"></iframe></foreignObject><a href=\"javascript:alert(3)\"><text>t</text>"
        "</a><image href=\"http://127.0.0.1:9/i.png\"/><style>@import url(http://127.0.0.1:9/s.css);</style>"
        "<g onmouseover=\"alert(4)\" style=\"background:url(http://127.0.0.1:9/b.png)\"></g></svg>";
  pages.push_back(out / "fixtures/hostile.html");
  write(pages.back(), exported(doc, text, std::nullopt, hostile));
  const fs::path tabs = kFixtures / "tabs/docs/index.md";
  pages.push_back(out / "fixtures/tabs.html");
  write(pages.back(), exported(tabs, read(tabs), ops::FixedReadingTheme{"graphite"}));
  return pages;
}

TEST(ExportedPages, HaveNoHtmlErrors) {
  const auto jar = vnu_jar();
  if (!jar || std::system("command -v java >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "vnu.jar or java not installed";
  const fs::path out = kChecked;
  fs::remove_all(out);
  std::size_t count = fixture_pages(out).size();
  // The CommonMark examples, one page each, alternating between no theme and a pair.
  std::ifstream spec(fs::path(QUARNEL_SOURCE_DIR) /
                     "core/markdown/tests/data/commonmark-0.31.2.json");
  const auto examples = nlohmann::json::parse(spec);
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const std::optional<ops::ReadingTheme> theme =
        i % 2 ? std::optional<ops::ReadingTheme>(ops::PairReadingTheme{"paper", "graphite"})
              : std::nullopt;
    write(out / "commonmark" / (std::to_string(i) + ".html"),
          exported({}, examples[i]["markdown"].get<std::string>(), theme));
    ++count;
  }
  // Up to 300 Markdown files of the installed packages, exported in their own folders.
  std::size_t docs = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           "/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator() && docs < 300; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".md" ||
        it->file_size(ec) > 2'000'000)
      continue;
    write(out / "usr-share-doc" / (std::to_string(docs++) + ".html"),
          exported(it->path(), read(it->path()), ops::FixedReadingTheme{"paper"}));
    ++count;
  }
  const fs::path report = out / "vnu.json";
  const std::string command = "java -jar '" + jar->string() +
                              "' --errors-only --skip-non-html --format json --exit-zero-always '" +
                              (out / "fixtures").string() + "' '" + (out / "commonmark").string() +
                              "' '" + (out / "usr-share-doc").string() + "' 2>'" + report.string() +
                              "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto result = nlohmann::json::parse(read(report), nullptr, false);
  ASSERT_FALSE(result.is_discarded()) << read(report);
  std::size_t errors = 0;
  // What the documents themselves wrote stays as they wrote it: their raw HTML, their
  // link targets and ids, and the heading levels they chose. The fixtures have none of it.
  const std::string_view authored[] = {"An ID must not contain whitespace",
                                       "path segment",
                                       "in fragment",
                                       "Invalid host",
                                       "heading levels",
                                       "heading level",
                                       "missing a required instance",
                                       "not allowed as child",
                                       "has no cells beginning on it"};
  std::size_t kept = 0;
  for (const auto& m : result["messages"]) {
    if (m.value("type", "") != "error") continue;
    const std::string url = m.value("url", ""), message = m.value("message", "");
    bool document_made = url.find("/fixtures/") == std::string::npos;
    document_made = document_made &&
                    std::any_of(std::begin(authored), std::end(authored), [&](std::string_view a) {
                      return message.find(a) != std::string::npos;
                    });
    if (document_made) {
      ++kept;
      continue;
    }
    if (++errors <= 10) ADD_FAILURE() << m.value("url", "") << ": " << m.value("message", "");
  }
  EXPECT_EQ(errors, 0u) << "of " << count << " pages";
  std::cout << count << " pages checked; " << kept
            << " errors of the documents' own markup kept as written\n";
  EXPECT_GT(count, 600u);
}

// What the browser's network log and console say about one page.
struct Load {
  std::size_t page_requests =
      0;                    // requests with the page as initiator (the browser's own have none)
  std::size_t console = 0;  // console messages: script errors and policy violations
};

Load load(const fs::path& page, const fs::path& profile, std::string_view extra = {}) {
  const fs::path log = page.string() + ".netlog.json";
  const fs::path err = page.string() + ".console.txt";
  quarnel::testing::run_command(quarnel::testing::chromium_command(profile) + std::string(extra) +
                                " --enable-logging=stderr --v=0 --log-net-log='" + log.string() +
                                "' --dump-dom 'file://" + page.string() + "' >/dev/null 2>'" +
                                err.string() + "'");
  Load out;
  const std::string net = read(log);
  for (std::size_t at = net.find("\"initiator\":\""); at != std::string::npos;
       at = net.find("\"initiator\":\"", at + 1))
    if (net.compare(at + 13, 13, "not an origin") != 0) ++out.page_requests;
  const std::string console = read(err);
  for (std::size_t at = console.find(":CONSOLE"); at != std::string::npos;
       at = console.find(":CONSOLE", at + 1))
    ++out.console;
  return out;
}

TEST(ExportedPages, LoadOfflineWithoutErrorsAndFollowTheAppearance) {
  if (!quarnel::testing::have_chromium()) GTEST_SKIP() << "chromium not installed";
  const fs::path out = kLoaded;
  fs::remove_all(out);
  const fs::path profile = out / "profile";
  const auto pages = fixture_pages(out);
  // The detectors must see a page that loads from outside and one whose script fails.
  const fs::path control = out / "fixtures/control.html";
  write(
      control,
      "<!doctype html><title>c</title><img src=\"http://127.0.0.1:9/x.png\"><script>nope(</script>");
  const Load bad = load(control, profile);
  EXPECT_GT(bad.page_requests, 0u);
  EXPECT_GT(bad.console, 0u);
  for (const auto& page : pages) {
    const Load l = load(page, profile);
    EXPECT_EQ(l.page_requests, 0u) << page;
    EXPECT_EQ(l.console, 0u) << page << ": " << read(page.string() + ".console.txt");
  }
  // The pair in light and dark appearance, kept for people to look at.
  const fs::path pair = out / "fixtures/pair.html";
  const fs::path light = out / "pair-light.png", dark = out / "pair-dark.png";
  const std::string browser =
      quarnel::testing::chromium_command(profile) + "--window-size=900,1400 ";
  quarnel::testing::run_command(browser + "--blink-settings=preferredColorScheme=1 --screenshot='" +
                                light.string() + "' 'file://" + pair.string() + "' 2>/dev/null");
  quarnel::testing::run_command(browser + "--blink-settings=preferredColorScheme=0 --screenshot='" +
                                dark.string() + "' 'file://" + pair.string() + "' 2>/dev/null");
  ASSERT_TRUE(fs::exists(light) && fs::exists(dark));
  EXPECT_NE(read(light), read(dark));
  const auto dom = quarnel::testing::run_command(
      browser + "--blink-settings=preferredColorScheme=0 --dump-dom 'file://" + pair.string() +
      "' 2>/dev/null");
  EXPECT_NE(dom.find("qnv-backdrop-dark"), std::string::npos);
}

// Paper cannot scroll: a code line longer than the box must wrap onto the page, in every
// kind of code box, and not be cut at its edge.
TEST(ExportedPages, PrintWrapsLongCodeLines) {
  if (!quarnel::testing::have_chromium() ||
      std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "chromium or pdftotext not installed";
  const fs::path out = kPrinted;
  fs::remove_all(out);
  const std::string line = "begin" + std::string(300, 'x');
  const std::string text = "# Code\n\n```python\n" + line + "fenced\n```\n\n    " + line +
                           "indented\n\n- item\n\n  ```\n  " + line + "listed\n  ```\n";
  const fs::path page = out / "code.html", pdf = out / "code.pdf";
  write(page, exported("", text, std::nullopt));
  quarnel::testing::run_command(quarnel::testing::chromium_command(out / "profile") +
                                "--no-pdf-header-footer --print-to-pdf='" + pdf.string() +
                                "' 'file://" + page.string() + "' 2>/dev/null");
  ASSERT_TRUE(fs::exists(pdf));
  const std::string printed =
      quarnel::testing::run_command("pdftotext '" + pdf.string() + "' - 2>/dev/null");
  for (const char* end : {"xfenced", "xindented", "xlisted"})
    EXPECT_NE(printed.find(end), std::string::npos) << end << " was cut off:\n" << printed;
}

}  // namespace
}  // namespace quarnel::exports
