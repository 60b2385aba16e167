/*
 * Exports small Markdown snippets to complete HTML pages and searches the returned string for
 * exact fragments. Most tests go through page(), which resolves the options from the same text it
 * renders. Tests that must change the options first build them and call html_here or html_with
 * themselves. The fragments are byte exact, newlines and attribute order included, so even a
 * spacing change in the markup shows up here.
 */
#include "quarnel/export/standalone.hpp"

#include <gtest/gtest.h>

#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/extras/diagram.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/themes/theme.hpp"
#include "quarnel/util/base64.hpp"

namespace quarnel::exports::html {
namespace {

ExportOptions options_for(const std::optional<std::filesystem::path>& document,
                          std::string_view text) {
  return ExportOptions::resolve(document, text, std::nullopt, {}, std::nullopt);
}

// gtest's ASSERT macros need a function returning void, so a failed export is recorded with EXPECT
// and the caller gets an empty string.
std::string page(std::string_view text, const std::optional<std::filesystem::path>& document,
                 const HtmlOptions& options = {}) {
  auto result = html_with(text, options_for(document, text), options);
  EXPECT_TRUE(result.has_value());
  return result.value_or("");
}

bool has(std::string_view page, std::string_view part) {
  return page.find(part) != std::string_view::npos;
}

// The id must name a built-in theme, because the lookup is dereferenced unchecked. Setting the
// effect on a copy frees the tests from whatever effect the built-in theme carries.
themes::Theme theme_with(std::string_view id, themes::ThemeEffect effect) {
  themes::Theme t = *themes::builtin_theme(id);
  t.effect = effect;
  return t;
}

TEST(StandalonePage, SkeletonHeadAndTitleFallbacks) {
  const std::string p = page("no heading here\n", std::nullopt);
  // A policy in a meta element governs only what comes after it, so starts_with pins it as the
  // first element of the head.
  EXPECT_TRUE(p.starts_with(
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:\">\n"
      "<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(has(p, "<title>Document</title>\n"));
  EXPECT_TRUE(has(p, "<meta name=\"color-scheme\" content=\"light dark\">\n"));
  EXPECT_TRUE(has(p, "<meta name=\"generator\" content=\"Quarnel Studio 0.1.0\">\n"));
  EXPECT_TRUE(has(p, "<meta name=\"qnview:generator\" content=\"Quarnel Studio 0.1.0\">\n"));
  EXPECT_TRUE(has(p, "\n.qnv-image-missing { font-style: italic; color: var(--qnv-muted); }\n"));
  EXPECT_TRUE(p.ends_with(
      "<body>\n<main class=\"qnv-document\">\n<p data-sourcepos=\"1:1-1:15\" dir=\"auto\">no heading "
      "here</p>\n</main>\n</body>\n</html>\n"));
  EXPECT_TRUE(has(p, "<html lang=\"en\">\n"));
  EXPECT_TRUE(has(p, "<body>\n<main"));
  // With no reading theme chosen, no style block opens with a theme's rule.
  EXPECT_FALSE(has(p, "<style>\n" + std::string(":root[data-qnv-theme=")));
  EXPECT_FALSE(has(p, "@font-face"));
  // The title is decoded before it is escaped: "&amp;" in the source becomes "&" and then "&amp;"
  // again, not "&amp;amp;".
  EXPECT_TRUE(has(page("# A &amp; \"B\"\n", std::nullopt), "<title>A &amp; &quot;B&quot;</title>"));
  // An empty first heading ends the search: the title falls back to "Document" instead of moving
  // on to "Later".
  EXPECT_TRUE(has(page("#\n\n# Later\n", std::nullopt), "<title>Document</title>"));
  // Front matter wins over the heading "H", and its escaped quotes are unescaped before they are
  // written as &quot;.
  EXPECT_TRUE(has(page("---\ntitle: Set\nauthor: \"Ann \\\"A\\\"\"\n---\n# H\n", std::nullopt),
                  "<title>Set</title>\n<meta name=\"author\" content=\"Ann &quot;A&quot;\">\n"));
}

TEST(StandalonePage, ImagesInsideTheFolderBecomeDataUrlsOthersTheirAltText) {
  testing::Scratch s;
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  s.write("doc/pics/a.png", png);
  // The same bytes as the accepted picture, so only the location can be the reason for refusing
  // this one.
  s.write("outside.png", png);
  // One byte past 10 MiB, 10485761 bytes in all.
  s.write("doc/big.png", std::string(10 * 1024 * 1024 + 1, 'x'));
  // The link's own path lies inside the document's folder and its target does not, so comparing
  // the written path alone would let it in.
  std::filesystem::create_symlink(s / "outside.png", s / "doc/link.png");
  const auto doc = s.write("doc/a.md", "");
  const std::string text =
      "![A](pics/a.png \"t\")\n\n![](../outside.png)\n\n![L](link.png)\n\n![B](big.png)\n\n"
      "![R](https://example.com/r.png)\n\n<img src=\"pics/a.png\" alt=\"raw\" width=\"3\">\n";
  const std::string p = page(text, doc);
  EXPECT_TRUE(has(p, "<img src=\"data:image/png;base64," + util::base64::encode(png) +
                         "\" alt=\"A\" title=\"t\">"))
      << p;
  // This image has no alternative text, so the word "Image" stands in for it.
  EXPECT_TRUE(has(p, "<span class=\"qnv-image-missing\">Image</span>"));
  EXPECT_TRUE(has(p, "<span class=\"qnv-image-missing\">L</span>"));
  EXPECT_TRUE(has(p, "<span class=\"qnv-image-missing\">B</span>"));
  EXPECT_TRUE(has(p, "<span class=\"qnv-image-missing\">R</span>"));
  // The remote address must vanish altogether, leaving the page nothing to fetch.
  EXPECT_FALSE(has(p, "example.com"));
  // Without a document there is no folder: every image is its alternative text.
  const std::string quick = page(text, std::nullopt);
  EXPECT_TRUE(has(quick, "<span class=\"qnv-image-missing\">A</span>"));
  // The text also holds a raw <img> element, so this covers HTML images as well as Markdown ones.
  EXPECT_FALSE(has(quick, "<img"));
}

TEST(StandalonePage, DiagramsAreInlinedWithTheFont) {
  const std::string text = "```mermaid\ngraph TD; A-->B\n```\n";
  ExportOptions options = options_for(std::nullopt, text);
  // The export finds a drawing by the key of its prepared source, so the key is derived here
  // through prepare as well. The code passed in ends with the newline that the fenced block's
  // content has.
  options.diagrams[diagram_key(
      quarnel::extras::prepare("mermaid", "graph TD; A-->B\n", std::nullopt)->source)] = {
      "<svg id=\"m\"><g></g></svg>", std::nullopt, 1, 1};
  const auto p = html_here(text, options, {});
  ASSERT_TRUE(p);
  // The drawing's own id "m" comes out as "qnv-d1"; ids share one namespace across an HTML page,
  // so inlined drawings cannot simply keep theirs.
  EXPECT_TRUE(
      has(*p, "<div class=\"qnv-diagram-svg\"><svg id=\"qnv-d1\"><g></g></svg></div></figure>"))
      << *p;
  // The font comes along with a diagram; the plain page in the first test has no @font-face at
  // all.
  EXPECT_TRUE(has(*p, "@font-face { font-family: \"Inter\"; src: url(data:font/ttf;base64,"));
}

TEST(StandalonePage, FixedThemeAndPairs) {
  HtmlOptions fixed{FixedTheme{*themes::builtin_theme(themes::builtin().back().id)}};
  // Expected values are read from the theme itself, so the test holds for whichever theme is last
  // in the list. The reference points into `fixed`, which has to outlive it.
  const auto& t = std::get<FixedTheme>(*fixed.reading_theme).theme;
  const std::string p = page("x\n", std::nullopt, fixed);
  EXPECT_TRUE(has(p, "<html lang=\"en\" data-qnv-theme=\"" + t.id + "\" data-theme=\"" +
                         std::string(themes::text(t.kind)) + "\">"));
  EXPECT_TRUE(
      has(p, "<meta name=\"color-scheme\" content=\"" + std::string(themes::text(t.kind)) + "\">"));
  EXPECT_TRUE(has(p, "<meta name=\"qnview:reading-theme\" content=\"" + t.name + "\">"));
  EXPECT_TRUE(has(p, themes::theme_css(t)));

  // Both halves have their effect cleared so that the first page must come out without any
  // backdrop.
  const themes::Theme light = theme_with("paper", themes::ThemeEffect::None);
  const themes::Theme dark = theme_with("graphite", themes::ThemeEffect::None);
  const std::string plain = page("x\n", std::nullopt, HtmlOptions{ThemePair{light, dark}});
  EXPECT_TRUE(has(plain, "<html lang=\"en\" data-qnv-theme=\"auto\">"));
  // The dark theme's rules sit in a media query under the selector "auto", which has to match the
  // attribute on the html element checked above.
  EXPECT_TRUE(has(
      plain, "\n@media (prefers-color-scheme: dark) {\n" +
                 themes::theme_css_with_selector(dark, ":root[data-qnv-theme=\"auto\"]") + "}\n"));
  EXPECT_TRUE(has(plain, "<body>\n<main"));
  EXPECT_FALSE(has(plain, "{ .qnv-backdrop-"));
  EXPECT_TRUE(has(plain, "content=\"" + light.name + " / " + dark.name + "\""));

  // Only the dark half has an effect, so one backdrop is expected, along with one rule hiding it
  // while the light scheme is active. No light backdrop exists, hence no rule for one.
  const std::string aurora =
      page("x\n", std::nullopt,
           HtmlOptions{ThemePair{light, theme_with("graphite", themes::ThemeEffect::Aurora)}});
  EXPECT_TRUE(has(
      aurora,
      "<body>\n<div class=\"qnv-backdrop qnv-effect-aurora qnv-effect-drift qnv-backdrop-dark\" "
      "aria-hidden=\"true\"></div>\n<main"));
  EXPECT_TRUE(
      has(aurora,
          "\n@media (prefers-color-scheme: light) { .qnv-backdrop-dark { display: none; } }\n"));
  EXPECT_FALSE(has(aurora, ".qnv-backdrop-light { display: none; }"));
}

TEST(StandalonePage, AccentAndProvenanceKeywords) {
  ExportOptions options = options_for(std::nullopt, "x\n");
  // These go in after the options were resolved, so the export sees them exactly as written here.
  options.settings.values["accent"] = "#112233";
  options.settings.values["git.commit"] = "abc";
  options.settings.values["notes"] = "2";
  options.settings.preset = "draft";
  HtmlOptions fixed{FixedTheme{*themes::builtin_theme("paper")}};
  const auto p = html_here("x\n", options, fixed);
  ASSERT_TRUE(p);
  if (options.settings.accent()) {
    EXPECT_TRUE(has(*p, "\n:root { --qnv-accent: #112233; }\n"));
    EXPECT_TRUE(has(
        *p, ":root { --qnv-system-accent-light: #112233; --qnv-system-accent-dark: #112233; }\n"));
  }
  // Checking both elements as one fragment also pins their order: the preset, which comes from its
  // own field and not from the values map, directly follows the commit.
  EXPECT_TRUE(has(
      *p,
      "<meta name=\"qnview:git.commit\" content=\"abc\">\n<meta name=\"qnview:preset\" content=\"draft\">\n"));
  // A page does not print notes, so the job's fill drops the count.
  EXPECT_FALSE(has(*p, "qnview:notes"));
}

TEST(Backdrops, OneElementPerEffect) {
  // None gives an empty string even when a scheme is named, which lets <main> follow <body>
  // directly.
  EXPECT_EQ(backdrop_elements(themes::ThemeEffect::None, "light"), "");
  // Without a scheme the element carries no light or dark class, so the rules that hide a backdrop
  // by scheme do not touch it.
  EXPECT_EQ(backdrop_elements(themes::ThemeEffect::Grain, std::nullopt),
            "<div class=\"qnv-backdrop qnv-effect-grain\" aria-hidden=\"true\"></div>\n");
  EXPECT_EQ(
      backdrop_elements(themes::ThemeEffect::Glow, "light"),
      "<div class=\"qnv-backdrop qnv-effect-glow qnv-backdrop-light\" aria-hidden=\"true\"></div>\n");
}

TEST(StandalonePage, RefusedByTheDirtyPolicy) {
  // Built by hand instead of resolved, because the refusal is set up from two parts: the "refuse"
  // policy and provenance that reports a dirty state.
  ExportOptions options;
  options.settings.values["dirty"] = "refuse";
  options.settings.provenance.emplace();
  options.settings.provenance->dirty = true;
  const auto p = html_with("x", options, {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind, ExportError::Kind::Refused);
}

}  // namespace
}  // namespace quarnel::exports::html
