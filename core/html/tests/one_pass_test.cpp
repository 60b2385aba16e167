// The one-pass cleaner against the parser's tree walk: for every text, cleaning gives what
// reading the whole text with the parser gives, whichever parts the pass writes itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarnel/html/finish.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/testing/hostile.hpp"
#include "quarnel/testing/suites.hpp"

namespace sz = quarnel::html;
namespace hostile = quarnel::testing::hostile;

namespace {

const sz::Shared* const kHtmlConfigs[] = {&sz::SANITIZER, &sz::MATERIAL_SANITIZER, &sz::TEXT_ONLY};

// What the finishing pass makes of the marked page is what it makes of the clean one.
void expect_same_finished(const sz::Config& config, std::string_view in) {
  std::string spare;
  std::string want = config.clean(in);
  sz::finish(want, spare, sz::Style::Preview, sz::services());
  bool complete = false;
  std::string got = config.clean_marked(in, complete);
  if (!sz::finish_marked(got, spare, sz::Style::Preview, sz::services(), complete)) {
    got = config.clean(in);
    sz::finish(got, spare, sz::Style::Preview, sz::services());
  }
  ASSERT_EQ(got, want) << in;
}

void expect_same(std::string_view in) {
  for (const sz::Shared* config : kHtmlConfigs) {
    ASSERT_EQ(config->clean(in), config->get().clean_by_parsing(in)) << in;
    expect_same_finished(config->get(), in);
  }
}

// The writer's tags read as its own give what they give read as raw HTML, marked or not, and
// with annotated code's tags written as the annotations phase writes them.
void expect_written_as_raw(const sz::Config& config, const std::string& page) {
  ASSERT_EQ(config.clean_written(page, {}), config.clean(page)) << page;
  bool complete_written = false;
  bool complete_whole = false;
  ASSERT_EQ(config.clean_marked_written(page, {}, complete_written),
            config.clean_marked(page, complete_whole));
  ASSERT_EQ(complete_written, complete_whole);
  const sz::TextRange all{0, page.size()};
  for (const sz::Style style : {sz::Style::Preview, sz::Style::Html}) {
    sz::MarkedLeft left_written, left_whole;
    ASSERT_EQ(
        config.clean_marked_written(page, {}, complete_written, left_written, style),
        config.clean_marked_written(page, std::span(&all, 1), complete_whole, left_whole, style));
    ASSERT_EQ(complete_written, complete_whole) << page;
    ASSERT_EQ(left_written.custom, left_whole.custom);
    ASSERT_EQ(left_written.cells, left_whole.cells);
  }
}

}  // namespace

TEST(OnePass, EqualsTheParserOnItsEdges) {
  // Where the parser's tree differs from the tags, or only the parser reads a form right.
  const std::string_view cases[] = {
      "", "plain", "<p>a</p>\n<p>b</p>", "<p>a &amp; b &quot;q&quot; &#x27;s&#39; &lt;x&gt;</p>",
      "a &copy b &copy; &#65; &#x41; &amp &lt", "& alone & ;", "<p>x</p><div>", "<div><p>x</div>",
      "<p><div>x</div></p>", "<h1><h2>x</h2></h1>", "<h1><span><h2>x</h2></span></h1>",
      "<a href=a><a href=b>x</a></a>", "<ul><li>a<li>b</ul>", "<li>loose</li>",
      "<ul><li><ul><li>x</li></ul></li></ul>", "<dl><dt>t</dt><dd>d</dd></dl>",
      "<table><tr><td>x</td></tr></table>",
      "<table>\n<thead>\n<tr>\n<th>h</th>\n</tr>\n</thead>\n</table>",
      "<table><tbody><tr><td>x</td></tr></tbody>text</table>",
      "<table>\n<tr>\n<th>h</th>\n</tr>\n</table>x",
      "<table><tr><td>a</td></tr></tbody><tr><td>b</td></tr></table>",
      "<table><tr><td>a</td></tr><tbody><tr><td>b</td></tr></table>",
      "<table><tr><td>a</td></tr><thead><tr><td>b</td></tr></thead></table>",
      "<table><tr><td>a</td></tr>", "<table><tr></table></tr>",
      "<table><tr><td>a</td></tr></tr><tr><td>b</td></tr></table>",
      "<table><tbody></tr></tbody></table>",
      "<table><thead></tr><tr><th>h</th></tr></thead></table>", "<table></tr></table>",
      "<table><caption>c</caption><colgroup><col></colgroup></table>", "<pre>\nx</pre>",
      "<pre>\n\nx</pre>", "<pre><!---->\nx</pre>", "<pre></>\nx</pre>",
      "<pre><code>\nx</code></pre>", "<b>x<i>y</b>z</i>", "<p><b>x</p><p>y</p>", "</p>", "</div>",
      "</br>", "<br/><br /><img src=x alt='a\"b'>", "<div/>x</div>",
      "<p title=\"a>b\" title=c>x</p>", "<p TITLE=X Class=Y>x</p>", "<p =a b= c=>x</p>",
      "<p a='1'b='2'>x</p>", "<p\ttitle\n=\n\"x\"\f>y</p>", "<!-->x", "<!--->x", "<!---->x",
      "<!-- a -- b --!> c -->d", "<!--x", "<!doctype html>x", "<?php x ?>y", "</ x>y", "</", "<",
      "a < b", "<3", "x\r\ny\rz", "a\0b", "<p title=\"\r\">x</p>", "\xC2\xA0\xC2\x85\x01\x7F",
      "<qnv-tabs><qnv-tab data-title=x>y</qnv-tab></qnv-tabs>", "<Custom-El>x</custom-el>",
      "<span>x</SPAN>", "<SPAN>a</span><span>b</SPAN><Span>c</sPan>", "<b>x</B><B>y</b>",
      "<x-ab>1</x-ab><x-bb>2</x-bb><x-ab>3</x-bb></x-ab>", "<em>a</em><eM>b</Em><hm>c</hm>",
      "<script>alert(1)</script>", "<style>p{}</style>x", "<svg><p>x</p></svg>",
      "<math><mi>x</mi></math>", "<template>x</template>", "<textarea>x</textarea>",
      "<select><option>x</select>", "<form><input></form>", "<a href=\"javascript:x\">y</a>",
      "<a href=\"java&#9;script:x\">y</a>", "<a href=\"&#x6A;avascript:x\">y</a>",
      "<a href=\" JavaScript:x\">y</a>", "<a href=\"\x01javascript:x \">y</a>",
      "<a href=\"javascript\n:x\">y</a>", "<a href=\"jav\tascript:x\">y</a>",
      "<a href=\"java script:x\">y</a>", "<a href=\":x\">y</a>", "<a href=\"1a:x\">y</a>",
      "<a href=\"a1+.-:x\">y</a>", "<a href=\"HTTPS://x\">y</a>", "<a href=\"mailto:x\">y</a>",
      "<a href=\"data:x\">y</a>", "<img src=\"vbscript:x\">", "<a href=\"x\">y</a>",
      "<p class=\"\">x</p>", "<p class=\"zz markdown-alert-title\">x</p><p class=z>y</p>",
      "<img src=x onerror=y>", "<p class=\"a  b\">x</p>", "<input type=checkbox disabled checked>",
      "<details><summary>s</summary>x</details>", "<p>a<br>\nb</p>",
      "<blockquote>\n<p>x</p>\n</blockquote>", "<table><td>x</td></table>",
      "<table><tr><td><table><tbody><tr><td>x</td></tr></tbody></table></td></tr></table>",
      "<b><b><b><b>x</b></b></b></b>", "<p>x", "<div><span>x", "<hr><p>x</p><hr/>", "<p><hr></p>",
      // Noncharacters, which the parser writes as U+FFFD.
      "a\xEF\xBF\xBF", "<p>\xEF\xBF\xBE</p>", "\xEF\xB7\x90\xEF\xB7\xAF", "\xF0\x9F\xBF\xBF",
      "\xF4\x8F\xBF\xBE", "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\xBF\xBD", "<input checked>",
      "<input type=checkbox>", "<input type='checkbox' checked>", "<input TYPE=checkbox>",
      "<h1><h2\v>x</h2></h1>", "<p\vtitle=x>y</p>",
      // Buttons: inserted where they stand, but one inside another closes it.
      "<pre><code>x # <button type=\"button\" class=\"qnv-annotation\" data-n=\"1\"></button>\n</code></pre>",
      "<button>a<button>b</button></button>", "<button><p>x</p></button>",
      "<p><button><div>x</div></button></p>", "<p><button></p></button>",
      "<a href=x><button>y</button></a>", "<button><a href=x>y</a></button>", "<button>x</BUTTON>",
      "</button>", "<table><button>x</button></table>", "<ul><li><button>x</li></ul>",
      "<button><h2>x</h2></button>", "<b><button>x</b></button>",
      // Items outside a list: the parser closes an open one above them, whatever holds it.
      "<qnv-notes><li>a</li><li>b</li></qnv-notes>",
      "<ul><li><qnv-notes><li>x</li></qnv-notes></li></ul>",
      "<div><qnv-notes><li>x</li></qnv-notes></div>", "<p><qnv-notes><li>x</li></qnv-notes></p>",
      "<qnv-notes><li>a<li>b</qnv-notes>", "<x-a><li><x-b><li>y</li></x-b></li></x-a>",
      "<span><li>x</li></span>", "<qnv-notes><li><p>x</p></li></qnv-notes>",
      "<table><qnv-notes><li>x</li></qnv-notes></table>",
      // A note held under an item in its own element, which closes no item.
      "<ul><li><qnv-notes><qnv-note>x</qnv-note><qnv-note>y</qnv-note></qnv-notes></li><li>z</li></ul>",
      "<ul><li><qnv-notes><qnv-note><div>x</qnv-note></qnv-notes></li></ul><p>after</p>",
      "<ol><li><qnv-notes><qnv-note id=\"n\" class=\"center\">x</qnv-note></qnv-notes></li></ol>",
      // A misnested tag after finished stretches: only the rest goes to the parser.
      "<p>a</p>\n<p>b<b>c</p>\n<p>d</p>", "<ul><li>x</li></ul><div><span>y</div>z",
      "<p>a</p><b>x<i>y</b>z</i>", "<p>a &amp; b</p><table><td>x</table>",
      "<h1>t</h1>\n<p>x</p>\n<p>\x01</p><p>y</p>"};
  for (std::string_view c : cases) expect_same(c);
}

// Text is read many bytes at a time: each byte the parser reads otherwise than as written is
// found wherever it stands in a long run of prose.
TEST(OnePass, EqualsTheParserOnEveryByteAtEveryOffset) {
  using namespace std::string_view_literals;
  const std::string_view specials[] = {"<", "< b", ">", "&amp;", "&copy", "\xC2\xA0", "\xC2\x85",
                                       "\x01", "\x7F", "\r", "\0"sv, "\t", "\n", "\f", "\xC3\xA9",
                                       // Noncharacters and bytes that are not UTF-8.
                                       "\xEF\xBF\xBF", "\xF0\x9F\xBF\xBE", "\xEF\xB7\x90", "\xC3",
                                       "\xE2\x82", "\xA9", "\xC3\xA9\xA9", "\xFF"};
  for (std::size_t lead = 0; lead < 34; ++lead)
    for (std::string_view special : specials) {
      const std::string run(lead, 'a');
      expect_same("<p>" + run + std::string(special) + run + "</p>");
    }
}

// What the lists say of an attribute's name is remembered for a few names: a name kept on
// one element and dropped on another, among more names than are remembered, is judged for
// each element.
TEST(OnePass, EqualsTheParserOnAttributesOfManyNames) {
  const char* const names[] = {"href",  "src", "alt",     "title",  "start",
                               "align", "id",  "lang",    "width",  "open",
                               "cite",  "dir", "onclick", "data-x", "hreflang"};
  for (std::size_t per_tag : {1u, 2u, 3u, 5u}) {
    std::string page;
    std::size_t next = 0;
    for (int round = 0; round < 4; ++round)
      for (const char* element : {"a", "img", "p", "span", "ol", "bdo", "q", "pre"}) {
        page += std::string("<") + element;
        for (std::size_t i = 0; i < per_tag; ++i)
          page += std::string(" ") + names[next++ % std::size(names)] + "=\"v\"";
        page += std::string(">x</") + element + ">\n";
      }
    expect_same(page);
    expect_same("<table><tr><td align=\"left\" href=\"v\">x</td></tr></table>\n" + page);
  }
}

// Each element's rules and attribute names are remembered for the text: custom elements
// of more names than are remembered, names each element keeps or drops, an element with
// more attribute names than it remembers, and names in other cases, are judged afresh.
TEST(OnePass, EqualsTheParserOnRemembersOfManyElements) {
  const char* const elements[] = {"qnv-tab",     "qnv-icon", "qnv-key",   "qnv-details",
                                  "qnv-summary", "x-one",    "qnv-notes", "x-two",
                                  "qnv-keys",    "QNV-Tab",  "x-Three",   "qnv-annotation"};
  const char* const attributes[] = {"data-title=\"t\"",
                                    "data-name=\"check\"",
                                    "data-key=\"ctrl\"",
                                    "data-open=\"\"",
                                    "class=\"markdown-alert-title x\"",
                                    "data-n=\"2\"",
                                    "DATA-TITLE=\"u\"",
                                    "onclick=\"x()\"",
                                    "href=\"javascript:x\"",
                                    "title=\"a &amp; b\"",
                                    "data-selected=\"\"",
                                    "id=\"i\""};
  std::string page;
  for (int round = 0; round < 3; ++round)
    for (std::size_t e = 0; e < std::size(elements); ++e) {
      page += std::string("<") + elements[e];
      for (std::size_t a = 0; a < 3; ++a)
        page += std::string(" ") + attributes[(e + a + round) % std::size(attributes)];
      page += std::string(">x</") + elements[e] + ">\n";
    }
  // More names on one element than it remembers, then the first few again, one repeated.
  std::string many;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 24; ++i) {
      many += "<p " + std::string(i % 3 == 0 ? "DIR" : "dir") + "=\"ltr\" title=\"&quot;\"";
      many += " data-k" + std::to_string((i + round) % 20) + "=\"v\"";
      many += " on" + std::to_string(i) + "=\"v\" lang=\"<en>\">p</p>\n";
    }
    many += "<a href=\"https://x\" HREF=\"y\">dup</a><a href=\" JavaScript:x\">s</a>\n";
  }
  expect_same(page);
  expect_same(many);
  expect_same(many + page + many);
}

// The finishing pass's last phase, written into the tags by the cleaner: the same page as
// the pass makes of the clean one, where the pass writes a stretch, where the parser does,
// and where a cell step reads a cell's tag first.
TEST(OnePass, MarkedTagsFinishAsTheCleanOnes) {
  const std::string marks =
      "<table><tr><td data-qnv-value=\"yes\">yes</td><td data-qnv-value=\"yes\">no</td>"
      "<th data-qnv-symbol=\"\">x</th><td data-qnv-value=\" dir=\">z</td><td dir=\"ltr\">d</td>"
      "</tr></table>\n<p>a</p><input type=\"checkbox\" disabled=\"\">"
      "<input type=\"checkbox\" checked=\"\" disabled=\"\"><pre lang=\"c\"><code>x</code></pre>"
      "<ul><li>x</li></ul><blockquote><p dir=\"rtl\">y</p></blockquote><dl><dt>a</dt><dd>b</dd>"
      "</dl><h2 title=\" dir=\">h</h2><h6>six</h6>\n";
  for (const std::string& page :
       {marks, "<p><b>x</p>" + marks, marks + "<p><b>x</p>" + marks, "<style>p{}</style>" + marks,
        marks + "<qnv-notes><li>n</li></qnv-notes>", "<b>x<i>y</b>z</i>" + marks})
    for (const sz::Shared* config : kHtmlConfigs) expect_same_finished(config->get(), page);
}

TEST(OnePass, EqualsTheParserAfterFormattingClosedForTheAuthor) {
  // A block's end tag closes the formatting elements open in it, and the parser opens
  // them again before the next text, up to the end of the page.
  const std::string_view cases[] = {
      "<p>Some <b>bold</p>\n<h1>x</h1>\n<p>t <em>e</em></p>", "<p><b><i>x</p><p>y</i>z</b></p>",
      "<p><b>x</p></b><p>y</p>", "<p><b>x</p><table><tr><td>c</td></tr></table>t",
      "<li><b>x</li><li>y</li>",
      "<ul><li>x <a name=y></li></ul>\n<h1>h</h1>\n<p>see <a href=z>l</a> ok</p>",
      "<p><a href=a>x</p><p>y <a href=b>z</a></p>",
      "<p><a href=a>x</p><p><em>y</em> <a href=b>z</a></p>", "<p><a href=a>x</p><a href=b>z</a>",
      "<p><a href=a>x</p>\n<a href=b>z</a>", "<h2><a href=a>x</h2>y<a href=b>z</a>",
      "<p><b>1</p><p><b>2</p><p><b>3</p><p><b>4</p>x", "<div><b>x</div><pre>\ny</pre>",
      "<p><span><b>x</p>y", "<p><b>x</p><!-- c -->y", "<p><b>x</p>\0y", "<h1><b>x</h1><h2>y</h2>",
      "<p><b class=c>x</p><p>y</p>", "<p><b>x</p><ul><li>a</li></ul>",
      "<p><b>x</p><table><tr><td><b>y</td></tr></table>", "<p><code>x</p>y</code>z",
      "<blockquote><p><strong>x</p></blockquote>\n<p>y</p>", "<p><b>x</p><a href=a>y</a><p>z</p>",
      "<div><a href=a>x</div><p>t <a href=b>u</a></p>",
      "<p><a href=a><b>x</p><p>y<a href=b>z</a></p>", "<p><s>x</p><img src=i><br>",
      "<p><b>x</p><button>y</button>", "<p><b>x</p><qnv-tab>y</qnv-tab>",
      // A link's start tag moves the blocks out of a link closed for the author.
      "<ul><li><a name=n></li></ul>\n<ul>\n<li>a</li>\n<li>b <a href=x>l</a></li>\n</ul>",
      "<p><a name=n></p>\n<blockquote>\n<ul>\n<li>\n<p>t <a href=x>l</a></p>\n</li>\n</ul>\n</blockquote>",
      "<p><a name=n></p>\n<div><h2>h</h2><p>t <a href=x>l</a></p></div>",
      "<p><a name=n></p><h2><em>h</em> <a href=x>l</a></h2>",
      "<p><a name=n></p><div><div><div><div><div><div><div><p>deep <a href=x>l</a></p></div></div></div></div></div></div></div>",
      "<p><a name=n></p><ul><li><table><tr><td>c <a href=x>l</a></td></tr></table></li></ul>",
      "<p><a name=n></p><ul><li><qnv-tab><p>c <a href=x>l</a></p></qnv-tab></li></ul>",
      "<p><a name=n></p><ul><li><p><span>c</span> <a href=x>l</a></p></li></ul>"};
  for (std::string_view c : cases) expect_same(c);
  // The suites after one unclosed element.
  for (std::string_view lead : {"<p>Some <b>bold</p>\n", "<ul><li>x <a name=y></li></ul>\n"}) {
    std::string all(lead);
    for (const std::string& t : quarnel::testing::suite_texts()) all += t;
    expect_same(all);
  }
}

TEST(OnePass, EqualsTheParserOnTheSuitesAndHostileTexts) {
  std::vector<std::string> texts = quarnel::testing::suite_texts();
  for (const auto payload : hostile::kPayloads)
    texts.push_back(hostile::with_net(payload, "http://127.0.0.1:9"));
  std::string all;
  for (const std::string& t : texts) {
    expect_same(t);
    all += t;
  }
  // One text of all of them: stretches the pass writes itself next to ones it hands over.
  expect_same(all);
}

TEST(OnePass, EqualsTheParserOnRandomEdits) {
  std::uint64_t seed = 0x2545F4914F6CDD1Du;
  auto next = [&seed](std::size_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<std::size_t>(seed % bound);
  };
  const std::string_view pieces[] = {
      "<p>", "</p>", "<div>", "</div>", "<a href=x>", "</a>", "<b>", "</b>", "<table>", "<tr>",
      "<td>", "</td>", "</tr>", "</table>", "<li>", "<ul>", "</ul>", "<pre>", "\n", "&amp;", "&",
      "<!--", "-->", "\"", "'", "=", " ", "<h2>", "</h2>", "<br>", "<span class=\"x\">", "</span>",
      "<em>", "</em>", "<button>", "</button>", "<qnv-notes>", "</qnv-notes>",
      // What the finishing pass's last phases rewrite.
      "<td data-qnv-value=\"yes\">", "<th data-qnv-symbol>", "yes",
      "<input type=checkbox disabled>", "<input type=\"checkbox\" checked disabled>",
      "<pre lang=\"c\">", "<p dir=rtl>", "<blockquote>", "<dd>", "<h3 title=\" dir=\">", "<style>"};
  std::vector<std::string> base = quarnel::testing::suite_texts();
  for (const auto payload : hostile::kPayloads)
    base.push_back(hostile::with_net(payload, "http://127.0.0.1:9"));
  ASSERT_FALSE(base.empty());
  for (int round = 0; round < 3000; ++round) {
    std::string text = base[next(base.size())];
    for (int edits = 1 + static_cast<int>(next(4)); edits > 0; --edits) {
      const std::size_t at = next(text.size() + 1);
      if (next(2) == 0)
        text.insert(at, pieces[next(std::size(pieces))]);
      else
        text.erase(at, next(6));
    }
    expect_same(text);
  }
}

// Tags of the writer's shape, read as the writer's own (no raw range), are written as the
// whole text read as raw HTML is: shapes repeated with values that keep to them and values
// that leave them (a blank, a reference, a refused scheme, a mark's pattern), more shapes of
// one element than are remembered, and names repeated within a tag.
TEST(OnePass, WritersTagsOfOneShapeEqualTheTextAsRaw) {
  const std::string_view tags[] = {
      "<pre data-sourcepos=\"1:1-2:3\" lang=\"c\">",
      "<pre data-sourcepos=\"4:1-9:3\" lang=\"c++\">",
      "<pre data-sourcepos=\"4:1-9:3\" lang=\"x lang=\">",
      "<pre data-sourcepos=\"4:1-9:3\" lang=\"a&amp;b\">",
      "<pre data-sourcepos=\"4:1-9:3\" lang=\"\">",
      "<pre lang=\"py\" data-sourcepos=\"2:1-3:3\">",
      "<h2 id=\"intro\" data-sourcepos=\"7:1-7:9\">",
      "<h2 id=\"x dir=\" data-sourcepos=\"7:1-7:9\">",
      "<h2 id=\"two\" data-sourcepos=\"8:1-8:9\" dir=\"rtl\">",
      "<a href=\"https://example.com/a\">",
      "<a href=\"javascript:alert(1)\">",
      "<a href=\"HTTPS://example.com/b\">",
      "<a href=\"https:x\">",
      "<a href=\"javascript:x\">",
      "<a href=\"httpsjavascript:x\">",
      "<a href=\"javascript-x:y\">",
      "<a href=\"mailto:a@b\">",
      "<a href=\"https://example.com/a/long/path/with a/blank\">",
      "<a href=\"https://example.com/a/long/path/x&amp;y=1\">",
      "<a href=\"https://example.com/caf\xC3\xA9/long/path/name\">",
      "<a href=\"https://example.com/a/long/path/no\xC2\xA0"
      "break\">",
      "<a href=\"/local\" title=\"t\">",
      "<a href=\"page.md\">",
      "<a href=\"docs/page.md#x\">",
      "<a href=\"javascriptX:y\">",
      "<a href=\"javascript.md:y\">",
      "<a href=\"java\tscript:x\">",
      "<a href=\"x\" href=\"y\">",
      "<ol start=\"3\" data-sourcepos=\"1:1-1:4\">",
      "<ol start=\"7\" data-sourcepos=\"2:1-2:4\">",
      "<span class=\"kw\" data-sourcepos=\"1:1-1:2\">",
      "<span class=\"kw other\" data-sourcepos=\"1:1-1:2\">",
      "<span data-a=\"1\" data-b=\"2\">",
      "<span data-c=\"1\">",
      "<span data-d=\"1\" onclick=\"x()\">",
      "<span data-e>",
      "<span title=\"q0z0z0q\">",
      "<p data-sourcepos=\"1:1-1:1\" dir=\"auto\" title=\"t\">",
      "<qnv-key data-key=\"ctrl\">",
      "<qnv-annotation data-n=\"1\">",
      "<qnv-annotation data-n=\"2\">",
      "<qnv-annotation data-n=\"07\">",
      "<qnv-annotation data-n=\"3\">",
      "<qnv-annotation data-n=\"4\">",
      "<qnv-annotation data-n=\"5\" class=\"\">",
      "<qnv-annotation data-n=\"1\" title=\"t\">",
      "<qnv-notes data-sourcepos=\"8:1-9:0\">",
      "<qnv-annotated data-sourcepos=\"3:1-9:0\" title=\"t\">",
      "<qqqqq data-n=\"1\">",
      "<span class=\"\" data-n=\"1\">",
      "<span class=\"k\" data-n=\"2\">",
      "<code>",
      "<em>",
      "<p data-sourcepos=\"3:1-3:5\">",
      "<blockquote data-sourcepos=\"12345:1-12346:78\">",
  };
  std::string page;
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < std::size(tags); ++i) {
      const std::string_view tag = tags[(i * (round + 1)) % std::size(tags)];
      const std::string_view name = tag.substr(1, tag.find_first_of(" >") - 1);
      page += std::string(tag) + "x</" + std::string(name) + ">\n";
    }
  for (const sz::Shared* shared : kHtmlConfigs) expect_written_as_raw(shared->get(), page);
  // A configuration that keeps any class: an empty one is what the annotations phase looks
  // for, alone on a page and next to one that is not.
  sz::Config classes;
  classes.elements = {"span", "qqqqq"};
  classes.generic_attributes = {"class", "data-n"};
  const std::string empty = "<span class=\"\" data-n=\"1\">x</span>\n";
  const std::string full = "<span class=\"k\" data-n=\"2\">y</span>\n";
  for (const std::string& text : {empty + empty, full + empty + full, page})
    expect_written_as_raw(classes, text);
}

// A value the document gave (a heading's id) stands in a raw range within a writer's tag:
// the tag is read as the whole text read as raw HTML reads it, whatever the value holds.
TEST(OnePass, WritersTagsWithTheDocumentsValuesEqualTheTextAsRaw) {
  std::string page;
  std::vector<sz::TextRange> raw;
  for (int round = 0; round < 2; ++round)
    for (const std::string_view id :
         {"intro", "a\" onclick=\"x", "a>b", "a b", "a&amp;b", "x\" data-sourcepos=\"9:9-9:9"}) {
      page += "<h2 id=\"";
      raw.push_back({page.size(), page.size() + id.size()});
      page += std::string(id) + "\" data-sourcepos=\"1:1-1:5\">x</h2>\n";
    }
  for (const sz::Shared* shared : kHtmlConfigs) {
    const sz::Config& config = shared->get();
    ASSERT_EQ(config.clean_written(page, raw), config.clean(page));
    bool complete_written = false;
    bool complete_whole = false;
    ASSERT_EQ(config.clean_marked_written(page, raw, complete_written),
              config.clean_marked(page, complete_whole));
    ASSERT_EQ(complete_written, complete_whole);
  }
}
