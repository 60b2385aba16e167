/*
 * Checks inline_markdown_markup twice over: exact output for short Markdown, then well-formed
 * output for hostile or very long input. GLib's markup parser stands in for a label in the second
 * check, so no display is needed.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "quarnel/app/share_markup.hpp"

namespace quarnel::app::gtk {
namespace {

// Whether Pango would take the markup; a label shows nothing for markup it cannot parse.
bool parses(const std::string& markup) {
  GError* error = nullptr;
  // With no callbacks the parser judges only nesting, entities and encoding; a tag that Pango
  // doesn't know would still pass.
  static const GMarkupParser parser{nullptr, nullptr, nullptr, nullptr, nullptr};
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, nullptr, nullptr);
  // GMarkup rejects an empty document and text outside an element, so a root element is needed for
  // input such as "".
  const std::string wrapped = "<markup>" + markup + "</markup>";
  // The end call catches elements left open. It runs only after a successful parse, so error is
  // set at most once.
  const bool ok = g_markup_parse_context_parse(context, wrapped.data(),
                                               static_cast<gssize>(wrapped.size()), &error) &&
                  g_markup_parse_context_end_parse(context, &error);
  if (error) g_error_free(error);
  g_markup_parse_context_free(context);
  return ok;
}

TEST(ShareMarkup, InlineStylesAndPlainBlockMarks) {
  struct Case {
    const char* markdown;
    const char* markup;
  };
  for (const auto& c : {
           Case{"**bold** and *em*", "<b>bold</b> and <i>em</i>"},
           Case{"# Review of guide.md", "# Review of guide.md"},
           Case{"- Fix `x < y` here", "- Fix <tt>x &lt; y</tt> here"},
           Case{"1. [link](http://a.example/?a=1&b=2)", "1. <u>link</u>"},
           Case{"> quoted *part*", "&gt; quoted <i>part</i>"},
           Case{"a\n\n  b", "a\n\n  b"},
           Case{"line end\n", "line end\n"},
           // Tags stay text; an entity is Markdown's and shows as its character.
           Case{"<b>&amp;</b> & <span>", "&lt;b&gt;&amp;&lt;/b&gt; &amp; &lt;span&gt;"},
           Case{"```", "```"},
           Case{"", ""},
       })
    EXPECT_EQ(inline_markdown_markup(c.markdown), c.markup) << c.markdown;
}

TEST(ShareMarkup, AnyBytesGiveMarkupPangoAccepts) {
  // The explicit length 8 keeps the NUL and the four bytes after it; without it the string would
  // end at "nul".
  for (const std::string& input :
       {std::string("bad \xff\xfe *x*"), std::string("nul\0byte", 8),
        std::string(20000, '*') + "x" + std::string(20000, '*'), std::string(5000, '['),
        std::string("<markup>&#0;</markup>"), std::string(1 << 20, 'a')}) {
    const auto markup = inline_markdown_markup(input);
    EXPECT_TRUE(g_utf8_validate(markup.data(), static_cast<gssize>(markup.size()), nullptr));
    EXPECT_TRUE(parses(markup)) << input.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarnel::app::gtk
