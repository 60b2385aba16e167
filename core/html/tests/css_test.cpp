#include <gtest/gtest.h>

#include "quarnel/html/sanitize.hpp"

namespace sz = quarnel::html;

TEST(Css, LoadsNothing) {
  struct Case {
    std::string_view style;
    bool ok;
  };
  // A url() passes when its argument, after ASCII white space and at most one quote, starts with
  // "#". An unfinished "url(" is refused, as are a backslash and a comment, which could split or
  // disguise a word.
  const Case cases[] = {
      {"", true},
      {"fill: red; stroke: blue", true},
      {"fill:url(#g)", true},
      {"fill:url(  \"#g\")", true},
      {"fill:url(\t\n'#g')", true},
      // One quote opens a string; the other is the URL's first character, a request.
      {"fill:url(  \"'#g')", false},
      {"fill:url('\"#g')", false},
      // CSS white space is ASCII only: the URL starts with the em space.
      {"fill:url(\xE2\x80\x83#g)", false},
      {"fill:url(\xC2\xA0#g)", false},
      {"@IMPORT 'x.css'", false},
      {"a\\62 c", false},
      {"fill:url(", false},
      {"fill:url(  ", false},
      {"fill:url(#a) url(b)", false},
      {"background:URL(http://x)", false},
      {"width:expression(alert(1))", false},
      {"x:java script:", true},
      {"x:JavaScript:", false},
      {"-moz-binding:x", false},
      {"behavior:x", false},
      {"a/*c*/b", false},
      {"</style>", false},
      {"src(x)", false},
      {"image-set(x)", false},
      {"cross-fade(x)", false},
      {"element(#a)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sz::css_loads_nothing(c.style), c.ok) << c.style;
}

TEST(Css, ScopedToTheDiagram) {
  struct Case {
    std::string_view sheet;
    bool ok;
  };
  // The id must match whole, so "#d10" does not count as "#d1", and every selector of a comma list
  // needs it. After the root, "+" and "~" would select its siblings outside the diagram. Commas
  // and braces within quotes, brackets or parentheses separate nothing. Keyframes hold no
  // selectors and pass; @media is refused even around a scoped rule.
  const Case cases[] = {
      {"", true},
      {"  \n", true},
      {"#d1 .node { fill: red }", true},
      {"#d1>g{fill:red}", true},
      {"#d1 .a, #d1 .b { fill: red } #d1 { x: y }", true},
      {"#d1[data-x=\"a,b{\"] .a { x: y }", true},
      {"#d1:not(.a, .b) .c { x: y }", true},
      {"#d10 .a { x: y }", false},
      {"#d1 + p { x: y }", false},
      {"#d1 ~ p { x: y }", false},
      {"#d1.a+p { x: y }", false},
      {".a { x: y }", false},
      {"#d1 .a, .b { x: y }", false},
      {"@media print { #d1 .a { x: y } }", false},
      {"@keyframes spin { from { a: b } to { c: d } }", true},
      {"@-webkit-keyframes spin { 0% { } }", true},
      {"@keyframes spin { ( }", false},
      {"#d1 .a { x: y ", false},
      {"#d1 .a }", false},
      {"#d1 .a ; { }", false},
      {"#d1 .a { x: y ] }", false},
      {"#d1 [x=\"a\n\"] { }", false},
      {"#d1 .a { fill: url(http://x) }", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sz::scoped_css_ok(c.sheet, "d1"), c.ok) << c.sheet;
}
