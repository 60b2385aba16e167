/*
 * Feeds small CSL styles to `parse_style` and checks either the tree it builds or the exact error
 * it gives. Most inputs are a short body wrapped by `style_with`, whose fixed layout makes the
 * line numbers in the expected messages predictable. The remaining tests push one bound at a time:
 * macro depth, entity expansion, element nesting and total size.
 */
#include <gtest/gtest.h>

#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

std::string style_with(std::string_view body,
                       std::string_view attrs = "class=\"in-text\" version=\"1.0\"") {
  return "<?xml version=\"1.0\"?>\n<style xmlns=\"http://purl.org/net/xbiblio/csl\" " +
         std::string(attrs) + ">\n" + std::string(body) + "\n</style>";
}

TEST(StyleParser, KeepsOptionsForLaterStages) {
  auto s = parse_style(style_with(R"(<info><title>Probe</title><id>probe</id></info>
  <macro name="m"><text variable="title"/></macro>
  <citation disambiguate-add-year-suffix="true" collapse="citation-number" et-al-min="3">
    <sort><key variable="issued" sort="descending"/><key macro="m"/></sort>
    <layout><text macro="m"/></layout></citation>
  <bibliography subsequent-author-substitute="---" hanging-indent="true"><layout><text macro="m"/></layout></bibliography>)",
                                  "class=\"note\" version=\"1.0\" default-locale=\"de-DE\""));
  ASSERT_TRUE(s.has_value()) << s.error().message;
  // The first `*` unwraps the result, the second the pointer it holds, so `st` is valid only while
  // `s` lives.
  const Style& st = **s;
  EXPECT_EQ(st.style_class, StyleClass::Note);
  EXPECT_EQ(st.title, "Probe");
  EXPECT_EQ(st.default_locale, "de-DE");
  EXPECT_EQ(st.citation.attr_or("collapse", ""), "citation-number");
  EXPECT_EQ(st.citation.children.front().kind, El::Sort);
  // The second sort key names `m`, the sole macro, so the name resolves to index 0.
  EXPECT_EQ(st.citation.children.front().children[1].macro, 0);
  EXPECT_EQ(st.bibliography.attr_or("subsequent-author-substitute", ""), "---");
  EXPECT_TRUE(st.has_bibliography);
}

TEST(StyleParser, DescribesWhatIsWrong) {
  struct Case {
    // Owned, because most inputs are concatenated at run time; the messages are literals, so a
    // view is enough.
    std::string text;
    std::string_view message;
  };
  // A valid citation, so a case that uses it fails only for the fault it is about.
  const std::string layout = "<citation><layout><text value=\"x\"/></layout></citation>";
  const Case cases[] = {
      {style_with("<citation><layout><txt value=\"x\"/></layout></citation>"),
       "line 3: unknown element `txt` in `layout`"},
      {style_with("<citation><layout><text value=\"x\" colour=\"red\"/></layout></citation>"),
       "line 3: unknown attribute `colour` on `text`"},
      {style_with("<citation><layout>\n<text/></layout></citation>"),
       "line 4: `text` needs one of the attributes `variable`, `macro`, `term` or `value`"},
      {style_with("<citation><layout><text macro=\"nowhere\"/></layout></citation>"),
       "line 3: unknown macro `nowhere`"},
      {style_with(
           "<macro name=\"a\"><text macro=\"b\"/></macro>\n<macro name=\"b\"><text macro=\"a\"/></macro>" +
           layout),
       "line 3: macro `a` calls itself (through `b`)"},
      {style_with(layout, "class=\"in-text\" version=\"0.8\""),
       "line 2: CSL version 0.8 is not supported (1.0.x is)"},
      {style_with(layout, "version=\"1.0\""), "line 2: `style` needs the attribute `class`"},
      {style_with("<macro name=\"a\"><text value=\"x\"/></macro>"),
       "line 2: `style` needs a `citation`"},
      {style_with(
           "<info><link rel=\"independent-parent\" href=\"http://www.zotero.org/styles/apa\"/></info>"),
       "a dependent style (its parent is http://www.zotero.org/styles/apa): only independent styles are loaded"},
      {"<locale xml:lang=\"en\"/>", "line 1: the root element is `locale`, not `style`"},
      {"<style", "line 1: Couldn't find end of Start Tag style line 1"},
  };
  for (const auto& c : cases) {
    auto s = parse_style(c.text);
    // Fatal, since reading `error()` below needs a failed result.
    ASSERT_FALSE(s.has_value()) << c.text;
    EXPECT_EQ(s.error().message, c.message) << c.text;
  }
}

TEST(StyleParser, MacroChainsAreBounded) {
  std::string macros;
  for (int i = 0; i < 70; ++i)
    macros += "<macro name=\"m" + std::to_string(i) + "\"><text macro=\"m" + std::to_string(i + 1) +
              "\"/></macro>";
  // Ends the chain m0 → m1 → … → m70 with plain text: every name resolves and nothing loops, so 70
  // calls in a row can only fail on the depth bound.
  macros += "<macro name=\"m70\"><text value=\"x\"/></macro>";
  auto s = parse_style(
      style_with(macros + "<citation><layout><text macro=\"m0\"/></layout></citation>"));
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().message.find("macros nest deeper than 64"), std::string::npos)
      << s.error().message;
}

TEST(StyleParser, HostileXmlIsRefused) {
  // Billion laughs: libxml2's amplification bound stops the expansion.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE style [<!ENTITY a \"lol\">";
  // Entities `b` to `k` each hold ten references to the one before, so `&k;` stands for 10^10
  // copies of `lol`, about 30 GB of text from a very short input.
  for (char c = 'b'; c <= 'k'; ++c) {
    // `c - 1` is an int, so it needs the cast back to be appended as a letter.
    const std::string ref = std::string("&") + static_cast<char>(c - 1) + ";";
    laughs += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) laughs += ref;
    laughs += "\">";
  }
  laughs +=
      "]><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\">"
      "<citation><layout><text value=\"&k;\"/></layout></citation></style>";
  EXPECT_FALSE(parse_style(laughs).has_value());
  // An external entity is never fetched.
  auto ext = parse_style(
      "<?xml version=\"1.0\"?><!DOCTYPE style [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
      style_with("<citation><layout><text value=\"&x;\"/></layout></citation>").substr(22));
  // Either outcome passes: the style is refused, or it loads with the entity expanded to nothing.
  if (ext) {
    EXPECT_EQ((*ext)->citation.children.front().children.front().attr_or("value", ""), "");
  }
  // 10,000 nested groups go past libxml2's depth bound.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<group>";
  deep += "<text value=\"x\"/>";
  // Closing every group keeps the XML well formed, leaving depth as the only reason to refuse it.
  for (int i = 0; i < 10000; ++i) deep += "</group>";
  EXPECT_FALSE(
      parse_style(style_with("<citation><layout>" + deep + "</layout></citation>")).has_value());
  // Over 4 MiB.
  EXPECT_FALSE(
      parse_style(style_with(std::string(kMaxStyleBytes, ' ') + "<citation><layout/></citation>"))
          .has_value());
}

}  // namespace
}  // namespace morvane::csl
