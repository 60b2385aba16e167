// Hostile Markdown documents, rendered for the preview by the whole road and loaded in a
// real browser with a probe: nothing may run, no handler may fire, the page may not
// navigate and nothing may be fetched from the network. Every document is read both with
// every extension on and with the default dialect, since the extensions read more syntax.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/render/render.hpp"
#include "quarnel/testing/hostile.hpp"
#include "quarnel/testing/probe.hpp"

using namespace quarnel;
namespace qt = quarnel::testing;
namespace hostile = quarnel::testing::hostile;
using qt::Listener;
using qt::Probe;

namespace {

// Whole documents: each syntax the road reads, carrying a payload that must stay inert.
const std::vector<std::string_view> kDocuments = {
    // Link and image destinations with entity, case, whitespace and control-character tricks.
    "[a](javascript:__hit()) [b](JaVaScRiPt:__hit()) [c](<javascript:__hit()>) [d]( javascript:__hit() )\n",
    "[a](&#106;avascript:__hit()) [b](javascript&colon;__hit()) [c](&#x6A;&#x61;vascript&#58;__hit())\n",
    "[a](java&#x09;script:__hit()) [b](java&#10;script:__hit()) [c](<\x01javascript:__hit()>) [d](<\x1fjavascript:__hit()>)\n",
    "[a](\u2028javascript:__hit()) [b](java\u00ADscript:__hit()) [c](<\u200Bjavascript:__hit()>) [d](\uFEFFjavascript:__hit())\n",
    "[a](vbscript:msgbox(1)) [b](VBScript:msgbox(1)) [c](data:text/html;base64,PHNjcmlwdD5fX2hpdCgpPC9zY3JpcHQ+)\n",
    "[a](DATA:text/html,<script>__hit()</script>) [b](javascript:__hit() \"t\\\" onclick=\\\"__hit()\")\n",
    "[a][r] [b][s] ![c][r]\n\n[r]: javascript:__hit()\n[s]: <java&#x0D;script:__hit()> 'x\" onmouseover=\"__hit()'\n",
    "![a](javascript:__hit()) ![b](data:image/svg+xml,<svg%20onload=__hit()>) ![c\" onerror=\"__hit()](x.png)\n",
    "![a](x \"t\\\" onerror=\\\"__hit()\") ![<img src=x onerror=__hit()>](y.png)\n",
    "[<img src=x onerror=__hit()>](x) [a](x \"<script>__hit()</script>\")\n",
    // Autolinks.
    "<javascript:__hit()> <JAVASCRIPT:__hit()> <vbscript:msgbox(1)> <data:text/html,<script>__hit()</script>>\n",
    "<a@b.c\" onclick=\"__hit()> www.x.com/\"onclick=\"__hit() https://x.com/\"><img src=x onerror=__hit()>\n",
    // Attribute lists, where the dialect reads them.
    "# Heading {: onclick=\"__hit()\" style=\"background:url(NET/attr)\" }\n\npara\n{: onmouseover=__hit() #p }\n",
    "[a](x){: onclick=\"__hit()\" href=\"javascript:__hit()\" } ![b](y.png){: onerror=__hit() src=javascript:__hit() }\n",
    "text {: style=\"width:expression(__hit())\" .c }\n\n- item\n{: onfocus=__hit() autofocus }\n",
    "```{.python onclick=\"__hit()\" style=\"background:url(NET/fence)\"}\ncode\n```\n",
    "# H {: #x\" onclick=\"__hit() .y }\n\npara {: title=\"<img src=x onerror=__hit()>\" }\n",
    // Front matter.
    "---\ntitle: <img src=x onerror=__hit()>\nlang: en\" onclick=\"__hit()\n---\n\ntext\n",
    "---\nlang: \"><script>__hit()</script>\ndir: rtl\" onclick=\"__hit()\n---\n# t\n",
    // Code info strings.
    "```javascript\" onclick=\"__hit()\n<script>__hit()</script>\n```\n",
    "```<img src=x onerror=__hit()>\nx\n```\n\n~~~ python title=\"<script>__hit()</script>\" hl_lines=\"1\n1\n~~~\n",
    "```python title=\"a\\\" onclick=\\\"__hit()\" linenums=\"1\"\nprint(1)\n```\n",
    // Footnotes.
    "x[^1] y[^<img src=x onerror=__hit()>]\n\n[^1]: <script>__hit()</script> [l](javascript:__hit())\n"
    "[^<img src=x onerror=__hit()>]: note\n",
    "x[^a\" onclick=\"__hit()]\n\n[^a\" onclick=\"__hit()]: n\n",
    // Alerts and admonitions.
    "> [!NOTE]\n> <img src=x onerror=__hit()> [x](javascript:__hit())\n\n> [!WARNING\" onclick=\"__hit()]\n> y\n",
    "!!! note \"<img src=x onerror=__hit()>\"\n    body <script>__hit()</script>\n\n"
    "??? warning\" onclick=\"__hit() \"t\"\n    b\n",
    // Math.
    "$<img src=x onerror=__hit()>$ and $$\\href{javascript:__hit()}{x}$$\n\n$$\n<script>__hit()</script>\n$$\n",
    "$\\text{<svg onload=__hit()>}$ $x\" onclick=\"__hit()$\n",
    // Diagrams.
    "```mermaid\ngraph TD\nA[\"<img src=x onerror=__hit()>\"] --> B\nclick A \"javascript:__hit()\"\n"
    "B --> C[<script>__hit()</script>]\n```\n",
    "```mermaid\n%%{init: {\"securityLevel\": \"loose\"}}%%\nsequenceDiagram\nA->>B: <img src=x onerror=__hit()>\n```\n",
    "```vega-lite\n{\"$schema\": \"x\", \"data\": {\"url\": \"NET/vega.json\"}, "
    "\"mark\": \"text\", \"encoding\": {\"href\": {\"value\": \"javascript:__hit()\"}}, "
    "\"description\": \"</script><script>__hit()</script>\"}\n```\n",
    // Icon and key shortcodes with markup inside.
    ":material-home\" onclick=\"__hit():  :<img src=x onerror=__hit()>: :smile:<script>__hit()</script>\n",
    ":fontawesome-<svg onload=__hit()>: :octicons-x\"onclick=__hit()-16:\n",
    ":material-home:{ onclick=\"__hit()\" style=\"background:url(NET/icon)\" } :fontawesome-brands-github: ++ctrl+alt+del++\n",
    "++ctrl+<img src=x onerror=__hit()>++ ++\"onclick=\"__hit()++ ++ctrl+alt+<script>__hit()</script>++\n",
    // Tabs, details and Markdown inside HTML.
    "=== \"<img src=x onerror=__hit()>\"\n\n    tab\n\n=== \"b\\\" onclick=\\\"__hit()\"\n\n    two\n",
    "<div markdown=\"1\" onclick=\"__hit()\">\n[x](javascript:__hit())\n</div>\n",
    "<div markdown=\"1\" onclick=\"__hit()\">\n\n[x](javascript:__hit()) *y* <img src=x onerror=__hit()>\n\n</div>\n",
    // Code annotations.
    "1. (1) note\n{: .annotate onclick=\"__hit()\" }\n\n1. <img src=x onerror=__hit()> [a](javascript:__hit())\n",
    "<details markdown ontoggle=\"__hit()\" open>\n<summary>s</summary>\n*x* <script>__hit()</script>\n</details>\n",
    // Tables and task lists.
    "| <img src=x onerror=__hit()> | [a](javascript:__hit()) |\n|---|---|\n| yes\" onclick=\"__hit() | <b onclick=__hit()>c</b> |\n",
    "- [x] <img src=x onerror=__hit()>\n- [ ] [a](javascript:__hit())\n",
    // Raw HTML that would swallow the page or hide a tail.
    "<textarea>\n\n# swallowed?\n\n<img src=x onerror=__hit()>\n",
    "<!--\n\n<img src=x onerror=__hit()>\n",
    "<style>\n\n* { background: url(NET/style) }\n\n</style>\n\n<script>\n\n__hit()\n\n</script>\n",
};

// Every hostile fragment as a raw HTML block and as inline HTML in a paragraph.
std::vector<std::string> documents(const std::string& net) {
  std::vector<std::string> out;
  for (const auto d : kDocuments) out.push_back(hostile::with_net(d, net));
  for (const auto p : hostile::kPayloads) {
    const std::string payload = hostile::with_net(p, net);
    out.push_back(payload + "\n\nafter\n");
    out.push_back("text " + payload + " tail *x*\n");
  }
  return out;
}

Probe load(const std::string& body, Listener& listener, const std::string& name) {
  return qt::load_page(body, listener, std::filesystem::path(QUARNEL_BINARY_DIR) / "render-browser",
                       name);
}

}  // namespace

// The page assembly shows a fragment that runs, fires and loads, so silence means something.
TEST(RenderBrowser, ProbeSeesRawFragments) {
  if (!qt::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  const std::string body =
      render::render("*inert*\n").html +
      hostile::with_net(
          "<img src=x onerror=__hit()><img src=\"NET/control\"><p onclick=__hit()>c</p>",
          qt::net(listener));
  const Probe probe = load(body, listener, "control");
  ASSERT_TRUE(probe.loaded);
  EXPECT_FALSE(probe.hits.empty());
  EXPECT_GT(probe.connections, 0);
  const Probe moved = load("<meta http-equiv=\"refresh\" content=\"0;url=about:blank\">", listener,
                           "control-navigation");
  EXPECT_FALSE(moved.loaded) << "a navigation must show as a page that did not stay";
}

TEST(RenderBrowser, RenderedDocumentsDoNothing) {
  if (!qt::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  structure::dialect::Dialect every;
  every.tabbed = every.details = every.emoji = every.icons = every.attr_list = every.md_in_html =
      every.keys = every.superfences = every.highlight = every.site = true;
  const std::vector<std::string> docs = documents(qt::net(listener));
  for (const auto& [d, name] :
       {std::pair{every, "every-extension"}, {structure::dialect::Dialect{}, "default-dialect"}}) {
    std::string body;
    for (std::size_t i = 0; i < docs.size(); ++i)
      body += fmt::format(
          "<div data-case=\"{}\">{}</div>\n", i,
          render::render_styled(docs[i], util::format::Format::Markdown, d, render::Style::Preview)
              .html);
    const Probe probe = load(body, listener, name);
    EXPECT_TRUE(probe.loaded) << name << ": the page navigated away or did not load";
    EXPECT_TRUE(probe.hits.empty()) << name << ": " << nlohmann::json(probe.hits).dump();
    EXPECT_TRUE(probe.loads.empty()) << name << ": " << nlohmann::json(probe.loads).dump();
    EXPECT_EQ(probe.connections, 0) << name;
  }
}
