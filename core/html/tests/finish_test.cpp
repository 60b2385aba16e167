// The finishing pass, phase by phase and per style.
#include <gtest/gtest.h>

#include "quarnel/html/finish.hpp"

namespace fin = quarnel::html;
using fin::Style;

namespace {

// Lookups with small, known answers, so the expected strings depend on nothing installed
// elsewhere.
quarnel::html::Services test_services() {
  quarnel::html::Services s;
  // Knows "ctrl" but not "alt": in the keys case the first gets class="key-ctrl" and the second a
  // plain kbd.
  s.is_key_name = [](std::string_view n) { return n == "ctrl" || n == "f24"; };
  s.icon_svg = [](std::string_view name) -> std::optional<std::string> {
    // The one icon that exists. finish adds its own class, size and other attributes right after
    // "<svg" and keeps the viewBox and the path.
    if (name == "material-home")
      return std::string("<svg viewBox=\"0 0 24 24\"><path d=\"M0\"/></svg>");
    // For an unknown icon finish writes the name between colons, as in ":material-nope:".
    return std::nullopt;
  };
  // Instead of markup this writes down what finish handed over: the number of tokens and the ids
  // in use, in the sorted order of the set.
  s.tabs_export = [](std::span<const fin::LayoutToken> tokens,
                     std::set<std::string, std::less<>>& ids, std::string& out) {
    out += "[" + std::to_string(tokens.size()) + " tokens, ids:";
    for (const auto& id : ids) out += " " + id;
    out += "]";
  };
  return s;
}

// One input with the style it is finished in; the same element can have other markup in another
// style.
struct Case {
  std::string_view input;
  Style style;
  std::string_view expected;
};

}  // namespace

// The style picks the markup: Preview writes details and summary and a button for an annotation,
// where Epub writes div and p and a sup. Tabs become plain divs in Preview, but in Html the page
// goes to tabs_export. Text direction is added after the layout elements are rewritten, which is
// why the p made from a tab label and the li made from a note carry dir="auto" too.
TEST(Finish, Phases) {
  // The Html case counts six tokens: the stretch before the tabs, two opening tags, the text x and
  // two closing tags; the ">" inside data-title ends nothing. A cell keeps data-qnv-value just
  // when its content reads as that value: "yes" over "no" loses it, and with data-qnv-symbol the
  // check mark passes while the word does not. Annotation numbers "07" and "12345" both become 0.
  // An icon that is not closed stays as written.
  const Case cases[] = {
      // Plain HTML: only checkboxes, code languages and text direction.
      {"<p>a</p><li>b</li><h3>c</h3><td>d</td><th>e</th><dt>f</dt><dd>g</dd><blockquote>h</blockquote>",
       Style::Preview,
       "<p dir=\"auto\">a</p><li dir=\"auto\">b</li><h3 dir=\"auto\">c</h3><td dir=\"auto\">d</td><th dir=\"auto\">e</th>"
       "<dt dir=\"auto\">f</dt><dd dir=\"auto\">g</dd><blockquote dir=\"auto\">h</blockquote>"},
      {"<p dir=\"rtl\">a</p><div>b</div><pre>c</pre>", Style::Preview,
       "<p dir=\"rtl\">a</p><div>b</div><pre>c</pre>"},
      {"<input type=\"checkbox\" checked=\"\" disabled=\"\"><input type=\"checkbox\" disabled=\"\"><input type=\"checkbox\">",
       Style::Preview,
       "<input type=\"checkbox\" checked=\"\" disabled=\"\" aria-label=\"Done\"><input type=\"checkbox\" disabled=\"\" "
       "aria-label=\"Not done\"><input type=\"checkbox\">"},
      {"<pre lang=\"python\"><code>x</code></pre>", Style::Preview,
       "<pre data-lang=\"python\"><code>x</code></pre>"},
      // Layout elements.
      {"<qnv-tabs><qnv-tab data-title=\"A\"><qnv-tab-label>A</qnv-tab-label>x</qnv-tab></qnv-tabs>",
       Style::Preview,
       "<div class=\"qnv-tabs\"><div class=\"qnv-tab\" data-title=\"A\"><p class=\"qnv-tab-label\" dir=\"auto\">A</p>x</div>"
       "</div>"},
      {"<qnv-grid><qnv-cards>c</qnv-cards></qnv-grid><qnv-md class=\"x\">m</qnv-md>", Style::Epub,
       "<div class=\"qnv-grid\"><div class=\"qnv-grid qnv-cards\">c</div></div><div class=\"x\">m</div>"},
      {"<h2 id=\"a\">t</h2><qnv-tabs><qnv-tab data-title=\"x>y\">x</qnv-tab></qnv-tabs>",
       Style::Html, "[6 tokens, ids: a]"},
      // Collapsible admonitions.
      {"<qnv-details class=\"markdown-alert\" data-open=\"\"><qnv-summary class=\"t\">T</qnv-summary>b</qnv-details>",
       Style::Preview,
       "<details class=\"markdown-alert\" open=\"\"><summary class=\"t\">T</summary>b</details>"},
      {"<qnv-details class=\"markdown-alert\" data-open=\"\"><qnv-summary>T</qnv-summary>b</qnv-details>",
       Style::Epub, "<div class=\"markdown-alert\"><p dir=\"auto\">T</p>b</div>"},
      // Code annotations.
      {"<qnv-annotated><code><qnv-annotation data-n=\"12\"></qnv-annotation></code><qnv-notes><li>n</li></qnv-notes></qnv-annotated>",
       Style::Preview,
       "<div class=\"qnv-annotated\"><code><button type=\"button\" class=\"qnv-annotation\" data-n=\"12\" "
       "aria-label=\"Annotation 12\" aria-expanded=\"false\"></button></code><ol class=\"qnv-annotations\">"
       "<li dir=\"auto\">n</li></ol></div>"},
      {"<li><qnv-annotated><qnv-notes data-sourcepos=\"2:5-2:9\"><qnv-note data-sourcepos=\"2:5-2:9\" id=\"n\">n</qnv-note></qnv-notes></qnv-annotated></li>",
       Style::Preview,
       "<li dir=\"auto\"><div class=\"qnv-annotated\"><ol class=\"qnv-annotations\" data-sourcepos=\"2:5-2:9\">"
       "<li data-sourcepos=\"2:5-2:9\" id=\"n\" dir=\"auto\">n</li></ol></div></li>"},
      {"<qnv-annotation data-n=\"07\"></qnv-annotation><qnv-annotation data-n=\"12345\"></qnv-annotation><qnv-notes></qnv-notes>",
       Style::Epub,
       "<sup class=\"qnv-annotation-ref\">0</sup><sup class=\"qnv-annotation-ref\">0</sup>"
       "<ol class=\"qnv-annotation-notes\"></ol>"},
      // Keys.
      {"<qnv-keys class=\"x\"><qnv-key data-key=\"ctrl\">Ctrl</qnv-key>+<qnv-key data-key=\"alt\">Alt</qnv-key></qnv-keys>",
       Style::Preview,
       "<span class=\"qnv-keys\"><kbd class=\"key-ctrl\">Ctrl</kbd>+<kbd>Alt</kbd></span>"},
      // Table cells.
      {"<td data-qnv-value=\"yes\">yes</td><td data-qnv-value=\"yes\">no</td>"
       "<td data-qnv-value=\"yes\" data-qnv-symbol=\"\">\xE2\x9C\x94</td><td data-qnv-value=\"yes\" data-qnv-symbol=\"\">yes</td>"
       "<td data-qnv-value=\"yes\"><img src=\"y.png\"></td>",
       Style::Preview,
       "<td data-qnv-value=\"yes\" dir=\"auto\">yes</td><td dir=\"auto\">no</td>"
       "<td data-qnv-value=\"yes\" data-qnv-symbol=\"\" dir=\"auto\">\xE2\x9C\x94</td><td dir=\"auto\">yes</td>"
       "<td dir=\"auto\"><img src=\"y.png\"></td>"},
      {"<th data-qnv-value=\"yes\"><b>Yes</b>.</th>", Style::Preview,
       "<th data-qnv-value=\"yes\" dir=\"auto\"><b>Yes</b>.</th>"},
      // Icons.
      {"a<qnv-icon data-name=\"material-home\"></qnv-icon>b", Style::Preview,
       "a<span class=\"qnv-icon\"><svg class=\"qnv-icon\" width=\"1em\" height=\"1em\" fill=\"currentColor\" "
       "aria-hidden=\"true\" focusable=\"false\" viewBox=\"0 0 24 24\"><path d=\"M0\"/></svg>"
       "<span class=\"qnv-icon-label\">material-home</span></span>b"},
      {"<qnv-icon data-name=\"material-nope\"></qnv-icon><qnv-icon data-name=\"Mat\"></qnv-icon>",
       Style::Preview, ":material-nope::Mat:"},
      {"x<qnv-icon data-name=\"a\">never closed", Style::Preview,
       "x<qnv-icon data-name=\"a\">never closed"},
  };
  const auto services = test_services();
  for (const auto& c : cases)
    EXPECT_EQ(fin::finish(c.input, c.style, services), c.expected) << c.input;
}

// A page's triggers are found wherever they stand, among other "q"s too: first, last, in a
// page of nothing else.
TEST(Finish, TriggersAnywhereInThePage) {
  const auto services = test_services();
  std::string qns;
  // The filler is 16 characters, repeated to 480, and full of near misses: "qnv-" without a "<" in
  // front and "data-qnv" without the hyphen after it. None of it may be changed.
  for (int i = 0; i < 30; ++i) qns += "qnqnv-qdata-qnvq";
  // Twenty leads are more than the 16 characters of one repeat, so the tag follows every possible
  // cut of the filler.
  for (std::size_t lead = 0; lead < 20; ++lead) {
    const std::string pad = qns.substr(0, lead);
    // Here the tag stands near the start with the long filler behind it.
    EXPECT_EQ(fin::finish(pad + "<qnv-keys></qnv-keys>" + qns, Style::Preview, services),
              pad + "<span class=\"qnv-keys\"></span>" + qns);
    // The same tag as the last thing on the page, where a search that stops a few characters early
    // would miss it.
    EXPECT_EQ(fin::finish(qns + pad + "<qnv-keys></qnv-keys>", Style::Preview, services),
              qns + pad + "<span class=\"qnv-keys\"></span>");
  }
  const std::string qs(40, 'q');
  EXPECT_EQ(fin::finish("<qnv-keys></qnv-keys>" + qs, Style::Preview, services),
            "<span class=\"qnv-keys\"></span>" + qs);
  EXPECT_EQ(fin::finish(qs + "<qnv-keys></qnv-keys>", Style::Preview, services),
            qs + "<span class=\"qnv-keys\"></span>");
  // An opening tag is rewritten without looking for its end tag, and without a data-key the kbd
  // has no class.
  EXPECT_EQ(fin::finish(qs + "<qnv-key>" + qs, Style::Preview, services), qs + "<kbd>" + qs);
  // The start of a tag with no ">" up to the end of the page is left as it stands.
  EXPECT_EQ(fin::finish(qs + "<qnv-" + qs, Style::Preview, services), qs + "<qnv-" + qs);
  // The whole page is shorter than "<qnv-" with its hyphen, so the search must not read past the
  // end.
  EXPECT_EQ(fin::finish("<qnv", Style::Preview, services), "<qnv");
  // The value attribute is the trigger in this page, with no layout element to help. It is then
  // removed, because the cell says "no".
  EXPECT_EQ(fin::finish("q<td data-qnv-value=\"yes\">no</td>q", Style::Preview, services),
            "q<td dir=\"auto\">no</td>q");
  // The page ends within the tag, yet the cell is still found: it gets its direction and a closing
  // ">".
  EXPECT_EQ(fin::finish("q<td data-qnv-", Style::Preview, services),
            "q<td data-qnv- dir=\"auto\">");
}

// Cells are found wherever they stand, among other tags that start with "<t".
TEST(Finish, CellsAtEveryOffset) {
  for (std::size_t lead = 0; lead < 40; ++lead) {
    // "<tdx>" shares its first three characters with a cell and must stay untouched, as must tr
    // and t. The lead moves the real cells through 40 successive positions.
    const std::string pad = std::string(lead, 'a') + "<tr><tdx><t>";
    // The td says what its value claims and keeps the attribute; the th says "no" against "yes"
    // and loses it. Both get a direction.
    EXPECT_EQ(
        fin::finish(pad + "<td data-qnv-value=\"yes\">yes</td><th data-qnv-value=\"yes\">no</th>",
                    Style::Preview),
        pad + "<td data-qnv-value=\"yes\" dir=\"auto\">yes</td><th dir=\"auto\">no</th>");
  }
}

// Only the tags that take a text direction get one, each name told apart.
TEST(Finish, DirectionOnlyOnItsTags) {
  // Headings count from h1 to h6, so h0 and h7 are passed over. The other names differ from real
  // ones by a letter or a missing end, such as pa and blockquotes, so a match on the first letters
  // alone would fail here.
  EXPECT_EQ(fin::finish("<h1>a</h1><h6>b</h6><h7>c</h7><h0>d</h0><hr><dl><b><pa><t><tr><ta><dx>"
                        "<la><blockquotes><blockquote>",
                        Style::Preview),
            "<h1 dir=\"auto\">a</h1><h6 dir=\"auto\">b</h6><h7>c</h7><h0>d</h0><hr><dl><b><pa><t>"
            "<tr><ta><dx><la><blockquotes><blockquote dir=\"auto\">");
}

// Each code language of a tag is renamed, the text around them kept.
TEST(Finish, EveryCodeLanguageOfATag) {
  // Both lang attributes of the one tag are renamed, and the bare x and y between and after them
  // stay in place.
  EXPECT_EQ(fin::finish("<pre lang=\"a\" x lang=\"b\" y><code>z</code></pre>", Style::Preview),
            "<pre data-lang=\"a\" x data-lang=\"b\" y><code>z</code></pre>");
  // Here "lang" is a value, not an attribute name, so nothing is renamed.
  EXPECT_EQ(fin::finish("<pre class=\"lang\"><code>z</code></pre>", Style::Preview),
            "<pre class=\"lang\"><code>z</code></pre>");
}

// Cell values are read by the table vocabulary below this module, with or without services.
TEST(Finish, WithoutServicesFallsBackSafely) {
  // An empty Services has no lookups to call, so finish must do without them: the key that gets a
  // class with test_services is a plain kbd here, and the icon falls back to its name between
  // colons.
  EXPECT_EQ(
      fin::finish(
          "<qnv-key data-key=\"ctrl\">C</qnv-key><qnv-icon data-name=\"material-home\"></qnv-icon>"
          "<td data-qnv-value=\"yes\">yes</td><td data-qnv-value=\"yes\">no</td>",
          Style::Preview, {}),
      "<kbd>C</kbd>:material-home:<td data-qnv-value=\"yes\" dir=\"auto\">yes</td>"
      "<td dir=\"auto\">no</td>");
  EXPECT_EQ(fin::finish("", Style::Preview), "");
  // Html style without tabs has no need of tabs_export, so the text comes back unchanged although
  // no services are given.
  EXPECT_EQ(fin::finish("no tags", Style::Html), "no tags");
}

// The direction phase after the annotations reads the tags where the annotations wrote them:
// it must find each as a walk over that text would, whatever quotes and ">"s the old tags
// held and wherever the page ends.
TEST(Finish, DirectionAfterAnnotationsFindsTheTagsAsWritten) {
  // Each input has two expected results because the replacements differ in length: the Preview
  // button is much longer than the Epub sup, so the tags behind it end up at different positions.
  struct Shape {
    std::string_view input;
    std::string_view preview, epub;
  };
  // Quotes decide where an old tag ends. In "<qnv-annotation x\">\"<p>y</p>" the first ">" is
  // quoted, so the tag runs on to the ">" of the p and swallows it; "y</p>" is left, and the
  // missing number becomes 0. Epub writes the number as text after the sup tag, Preview into
  // attributes. A tag cut off by the end of the page is still rewritten and gets a ">", even after
  // an open quote, as in a="x>.
  const Shape shapes[] = {
      {"<qnv-annotated a=\">\"><p>x</p></qnv-annotated>",
       "<div class=\"qnv-annotated\" a=\">\"><p dir=\"auto\">x</p></div>",
       "<div class=\"qnv-annotated\" a=\">\"><p dir=\"auto\">x</p></div>"},
      {"<p>x</p><qnv-annotated>", "<p dir=\"auto\">x</p><div class=\"qnv-annotated\">",
       "<p dir=\"auto\">x</p><div class=\"qnv-annotated\">"},
      {"<p>x</p><qnv-annotated a=\"b\">",
       "<p dir=\"auto\">x</p><div class=\"qnv-annotated\" a=\"b\">",
       "<p dir=\"auto\">x</p><div class=\"qnv-annotated\" a=\"b\">"},
      {"<qnv-annotation data-n=\"3\"></qnv-annotation><p>t</p><input type=\"checkbox\" disabled=\"\">",
       "<button type=\"button\" class=\"qnv-annotation\" data-n=\"3\" aria-label=\"Annotation 3\" aria-expanded=\"false\"></button><p dir=\"auto\">t</p><input type=\"checkbox\" disabled=\"\" aria-label=\"Not done\">",
       "<sup class=\"qnv-annotation-ref\">3</sup><p dir=\"auto\">t</p><input type=\"checkbox\" disabled=\"\" aria-label=\"Not done\">"},
      {"<qnv-annotated a=\"<p>\"><p>x</p>",
       "<div class=\"qnv-annotated\" a=\"<p>\"><p dir=\"auto\">x</p>",
       "<div class=\"qnv-annotated\" a=\"<p>\"><p dir=\"auto\">x</p>"},
      {"<qnv-annotation x\">\"<p>y</p><qnv-annotation data-n=\"12\"><td>",
       "<button type=\"button\" class=\"qnv-annotation\" data-n=\"0\" aria-label=\"Annotation 0\" aria-expanded=\"false\">y</p><button type=\"button\" class=\"qnv-annotation\" data-n=\"12\" aria-label=\"Annotation 12\" aria-expanded=\"false\"><td dir=\"auto\">",
       "<sup class=\"qnv-annotation-ref\">0y</p><sup class=\"qnv-annotation-ref\">12<td dir=\"auto\">"},
      {"<qnv-notes a=\">>\"><li>z</li><qnv-annotation data-n=\"1\">",
       "<ol class=\"qnv-annotations\" a=\">>\"><li dir=\"auto\">z</li><button type=\"button\" class=\"qnv-annotation\" data-n=\"1\" aria-label=\"Annotation 1\" aria-expanded=\"false\">",
       "<ol class=\"qnv-annotation-notes\" a=\">>\"><li dir=\"auto\">z</li><sup class=\"qnv-annotation-ref\">1"},
      {"<h2>t</h2><qnv-annotated\"<p>\"\"><li>w</li></qnv-annotated\"><dd>",
       "<h2 dir=\"auto\">t</h2><div class=\"qnv-annotated\"\"<p>\"\"><li>w</li></qnv-annotated\"><dd dir=\"auto\">",
       "<h2 dir=\"auto\">t</h2><div class=\"qnv-annotated\"\"<p>\"\"><li>w</li></qnv-annotated\"><dd dir=\"auto\">"},
      {"<qnv-annotation data-n=\"7\"><qnv-annotation data-n=\"8\"",
       "<button type=\"button\" class=\"qnv-annotation\" data-n=\"7\" aria-label=\"Annotation 7\" aria-expanded=\"false\"><button type=\"button\" class=\"qnv-annotation\" data-n=\"8\" aria-label=\"Annotation 8\" aria-expanded=\"false\">",
       "<sup class=\"qnv-annotation-ref\">7<sup class=\"qnv-annotation-ref\">8"},
      {"<qnv-annotation data-n=\"1\"><qnv-annotated a=\"x",
       "<button type=\"button\" class=\"qnv-annotation\" data-n=\"1\" aria-label=\"Annotation 1\" aria-expanded=\"false\"><div class=\"qnv-annotated\" a=\"x>",
       "<sup class=\"qnv-annotation-ref\">1<div class=\"qnv-annotated\" a=\"x>"},
      {"<qnv-annotation data-n=\"1\"><qnv-notes a=\">\"><li>k</li></qnv-notes><p>e</p><qnv-annotated b=\">",
       "<button type=\"button\" class=\"qnv-annotation\" data-n=\"1\" aria-label=\"Annotation 1\" aria-expanded=\"false\"><ol class=\"qnv-annotations\" a=\">\"><li dir=\"auto\">k</li></ol><p dir=\"auto\">e</p><div class=\"qnv-annotated\" b=\">",
       "<sup class=\"qnv-annotation-ref\">1<ol class=\"qnv-annotation-notes\" a=\">\"><li dir=\"auto\">k</li></ol><p dir=\"auto\">e</p><div class=\"qnv-annotated\" b=\">"},
  };
  for (const auto& c : shapes) {
    // No services are passed: annotations, directions and check boxes need none of the lookups.
    EXPECT_EQ(fin::finish(c.input, Style::Preview), c.preview) << c.input;
    EXPECT_EQ(fin::finish(c.input, Style::Epub), c.epub) << c.input;
  }
}
