// Each built-in theme drawn by a real browser: a sample page per theme is rendered to a
// screenshot (for people to look at) and its computed colours are read back.
#include <gtest/gtest.h>

#include "quarnel/testing/browser.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarnel/themes/contrast.hpp"
#include "quarnel/themes/theme.hpp"

namespace th = quarnel::themes;
namespace fs = std::filesystem;

namespace {

// Draws a sample page for each listed theme in Chromium and checks that the theme's colours
// reached it. page() joins the default tokens, the theme's CSS, this stylesheet and the sample
// body into one HTML file. The test runs the browser on that file twice, once for a screenshot and
// once to dump the DOM, where the page's script has stored the computed body colours as
// attributes. Those are compared with the palette through rgb_text(). Without Chromium the test is
// skipped.
const char* const kPageStyle = R"(
body { margin: 0; padding: 20px 32px; background: var(--qnv-bg); color: var(--qnv-fg);
       font: var(--qnv-font-size)/var(--qnv-line-height) var(--qnv-font-body); }
main { max-width: var(--qnv-measure); }
h1, h2 { color: var(--qnv-heading); margin: 0.4em 0; }
a { color: var(--qnv-link); }
.muted { color: var(--qnv-muted); }
pre { background: var(--qnv-surface); border: 1px solid var(--qnv-border); border-radius: var(--qnv-radius);
      padding: 10px 14px; font-family: var(--qnv-font-mono); }
.k { color: var(--qnv-code-keyword); } .s { color: var(--qnv-code-string); } .c { color: var(--qnv-code-comment); }
.n { color: var(--qnv-code-number); } .t { color: var(--qnv-code-title); } .ty { color: var(--qnv-code-type); }
.tg { color: var(--qnv-code-tag); }
.add { background: var(--qnv-code-added-bg); } .del { background: var(--qnv-code-removed-bg); }
.callout { border-left: 4px solid; padding: 2px 12px; margin: 6px 0; }
.note { border-color: var(--qnv-note); } .note b { color: var(--qnv-note); }
.tip { border-color: var(--qnv-tip); } .tip b { color: var(--qnv-tip); }
.important { border-color: var(--qnv-important); } .important b { color: var(--qnv-important); }
.warning { border-color: var(--qnv-warning); } .warning b { color: var(--qnv-warning); }
.caution { border-color: var(--qnv-caution); } .caution b { color: var(--qnv-caution); }
table { border-collapse: collapse; margin: 8px 0; }
th, td { border: 1px solid var(--qnv-border); padding: 2px 10px; }
th { background: var(--qnv-table-header); }
tr:nth-child(even) td { background: var(--qnv-table-stripe); }
td.yes { color: var(--qnv-table-yes); background: var(--qnv-table-yes-bg); }
td.no { color: var(--qnv-table-no); background: var(--qnv-table-no-bg); }
td.unknown { color: var(--qnv-table-unknown); background: var(--qnv-table-unknown-bg); }
mark { color: inherit; }
mark.change { background: var(--qnv-change-highlight); } mark.noted { background: var(--qnv-note-highlight); }
mark.find { background: var(--qnv-find-highlight); }
mark.current { background: var(--qnv-find-current); color: var(--qnv-find-current-text); }
kbd { background: var(--qnv-key-bg); border: 1px solid var(--qnv-key-border); border-radius: 4px; padding: 0 5px; }
.tab { border-bottom: 3px solid var(--qnv-tab-active); padding: 0 6px; }
.badge { background: var(--qnv-annotation-bg); color: var(--qnv-annotation-text); border-radius: 8px; padding: 0 6px; }
)";

// The script stands last so that the body exists when it runs. Setting `dataset.bg` creates a
// `data-bg` attribute, which is how a computed colour gets into the dumped markup. The braces in
// this text are harmless because it is passed to the formatter as an argument, not as the format
// string.
const char* const kBody = R"(<main>
<h1>Reading theme</h1>
<p>Body text with a <a href="#x">link</a>, <span class="muted">muted words</span>, keys <kbd>Ctrl</kbd> <kbd>F</kbd>,
a <mark class="change">changed passage</mark>, a <mark class="noted">noted passage</mark>, find matches
<mark class="find">match</mark> and <mark class="current">current</mark>, a <span class="tab">tab</span> and a
note marker <span class="badge">2</span>.</p>
<h2>Code</h2>
<pre><span class="c">// sum the numbers</span>
<span class="k">fn</span> <span class="t">total</span>(xs: &amp;[<span class="ty">u32</span>]) -&gt; <span class="ty">u32</span> {
    <span class="k">let</span> label = <span class="s">"sum"</span>; <span class="tg">&lt;b&gt;</span>
<span class="add">+   xs.iter().sum::&lt;<span class="ty">u32</span>&gt;() + <span class="n">42</span></span>
<span class="del">-   <span class="n">0</span></span>
}</pre>
<div class="callout note"><b>Note</b> Useful information.</div>
<div class="callout tip"><b>Tip</b> Helpful advice.</div>
<div class="callout important"><b>Important</b> Key information.</div>
<div class="callout warning"><b>Warning</b> Urgent attention.</div>
<div class="callout caution"><b>Caution</b> Risky consequences.</div>
<table><tr><th>Feature</th><th>State</th></tr>
<tr><td>Export</td><td class="yes">yes</td></tr>
<tr><td>Sync</td><td class="no">no</td></tr>
<tr><td>Plugins</td><td class="unknown">?</td></tr>
<tr><td>Striped row</td><td>text</td></tr></table>
</main>
<script>
  const s = getComputedStyle(document.body);
  document.body.dataset.bg = s.backgroundColor;
  document.body.dataset.fg = s.color;
</script>)";

// theme_css() has to follow css(). For a dark theme, `:root[data-theme="dark"]` and
// `:root[data-qnv-theme="..."]` have equal specificity, so the later rule wins; swapped, the
// default dark values would hide the theme's.
std::string page(const th::Theme& t) {
  return fmt::format(
      "<!doctype html>\n<html data-theme=\"{}\" data-qnv-theme=\"{}\"><head><meta charset=\"utf-8\">"
      "<title>{}</title><style>\n{}{}{}</style></head><body>{}</body></html>\n",
      th::text(t.kind), t.id, t.name, quarnel::themes::css(), th::theme_css(t), kPageStyle, kBody);
}

// Has to match the browser's own spelling of an opaque computed colour, spaces included: `#1e1e1f`
// becomes `rgb(30, 30, 31)`. Alpha is left out, so this suits only opaque colours.
std::string rgb_text(std::string_view colour) {
  const auto c = th::parse_color(colour).value_or(th::Rgba{});
  return fmt::format("rgb({}, {}, {})", c.r, c.g, c.b);
}

class BrowserTheme : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(BrowserTheme, RendersTheSamplePage) {
  if (!quarnel::testing::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  // Dereferenced without a check, so each parameter must be the id of a built-in theme.
  const th::Theme& theme = *th::builtin_theme(GetParam());
  ASSERT_TRUE(th::contrast_report(theme).empty());

  const fs::path out_dir = fs::path(QUARNEL_BINARY_DIR) / "theme-screenshots";
  fs::create_directories(out_dir);
  const fs::path html = out_dir / (theme.id + ".html");
  const fs::path png = out_dir / (theme.id + ".png");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the browser opens the file.
  std::ofstream(html, std::ios::binary) << page(theme);
  // Removes the picture of an earlier run; otherwise the existence check below could pass although
  // this run drew nothing.
  fs::remove(png);

  std::string profile = (fs::temp_directory_path() / "qn-chromium-XXXXXX").string();
  // mkdtemp() replaces the X characters in place, so `profile` must be a writable string and holds
  // the real directory name only after this call.
  ASSERT_NE(::mkdtemp(profile.data()), nullptr);
  const std::string browser = quarnel::testing::chromium_command(profile);
  quarnel::testing::run_command(
      browser + fmt::format("--window-size=820,1040 --screenshot='{}' 'file://{}' 2>/dev/null",
                            png.string(), html.string()));
  // The dump shows the document after its script has run, unlike the HTML file on disk, which has
  // no `data-bg` or `data-fg` attribute.
  const std::string dom = quarnel::testing::run_command(
      browser + fmt::format("--dump-dom 'file://{}' 2>/dev/null", html.string()));
  std::error_code ec;
  // Done before the checks, so that a failing assertion does not leave the profile behind. The
  // error_code form keeps a failed removal from throwing.
  fs::remove_all(profile, ec);

  ASSERT_TRUE(fs::exists(png)) << png;
  EXPECT_GT(fs::file_size(png), 20000u) << "a blank page compresses far smaller";
  // The browser applied the theme: body colours are the palette's own.
  EXPECT_NE(dom.find("data-bg=\"" + rgb_text(theme.palette.bg) + "\""), std::string::npos)
      << dom.substr(0, 300);
  EXPECT_NE(dom.find("data-fg=\"" + rgb_text(theme.palette.fg) + "\""), std::string::npos);
}

// The ids are listed by hand, so a new built-in theme is drawn only once it is added here.
INSTANTIATE_TEST_SUITE_P(Builtins, BrowserTheme,
                         ::testing::Values("paper", "sepia", "sage", "high-contrast-light",
                                           "graphite", "midnight", "ember", "fjord",
                                           "high-contrast-dark", "terminal", "aurora"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so `high-contrast-light` becomes `high_contrast_light`. The
                           // names must also stay distinct after the change.
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });
