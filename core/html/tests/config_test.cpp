// The configurations as built: every list has its stated size and the builders combine
// them as the preview, the site theme, the diagram export and the text-only reader need.
#include <gtest/gtest.h>

#include "quarnel/html/sanitize.hpp"

namespace sz = quarnel::html;

namespace {

// Looks at the lists kept per element alone. Generic attributes are held elsewhere and are not
// consulted, so a caller that wants to know whether an attribute may appear must ask for both.
bool element_allows(const sz::Config& c, std::string_view element, std::string_view attribute) {
  const auto it = c.element_attributes.find(element);
  return it != c.element_attributes.end() && it->second.contains(attribute);
}

}  // namespace

// The exact counts make a change to a list show up here, including an entry lost because it was a
// duplicate of another. Adding or removing an entry on purpose means changing the number too.
TEST(Config, ListSizes) {
  const sz::Config& preview = sz::SANITIZER.get();
  EXPECT_EQ(preview.elements.size(), 75u + 15u + 2u);
  EXPECT_EQ(preview.url_schemes.size(), 25u);
  EXPECT_EQ(preview.removed_with_content.size(), 8u);
  EXPECT_EQ(preview.generic_attributes, (sz::Names{"lang", "title", "data-sourcepos", "dir"}));
  const sz::Config& svg = sz::SVG_SANITIZER.get();
  EXPECT_EQ(svg.elements.size(), 34u);
  EXPECT_EQ(svg.generic_attributes.size(), 111u);
  EXPECT_EQ(svg.removed_with_content, (sz::Names{"script", "foreignObject"}));
  EXPECT_EQ(svg.generic_prefixes, (std::vector<std::string>{"aria-", "data-"}));
  // Without class lists a class value is not filtered by word, which is why clean_test keeps
  // class="any thing" in a drawing.
  EXPECT_TRUE(svg.class_lists.empty());
  const sz::Config& text = sz::TEXT_ONLY.get();
  // With no element allowed, tags are unwrapped to their text. The content to be removed is the
  // same as for the preview, so a script body does not turn up as text.
  EXPECT_TRUE(text.elements.empty());
  EXPECT_EQ(text.removed_with_content, preview.removed_with_content);
  // No filter is set here, so code that uses a configuration's filter has to test for one before
  // the call.
  EXPECT_FALSE(text.filter);
  EXPECT_FALSE(preview.url_schemes.contains("javascript"));
  EXPECT_FALSE(preview.url_schemes.contains("data"));
}

TEST(Config, AttributesAndClassesPerConfiguration) {
  // The last two fields are the answers expected from the preview and the material configuration
  // for the same pair.
  struct Case {
    std::string_view element, attribute;
    bool preview, material;
  };
  // The configurations differ on ids: p and img may carry one in material alone, h2, a and li in
  // both, span in neither. The lang of pre is listed for that element itself, although it is a
  // generic attribute as well.
  const Case cases[] = {
      {"h2", "id", true, true},
      {"a", "id", true, true},
      {"li", "id", true, true},
      {"p", "id", false, true},
      {"img", "id", false, true},
      {"a", "href", true, true},
      {"td", "data-qnv-value", true, true},
      {"th", "align", true, true},
      {"input", "aria-label", true, true},
      {"pre", "lang", true, true},
      {"section", "data-footnotes", true, true},
      {"qnv-tab", "data-title", true, true},
      {"qnv-annotation", "data-n", true, true},
      {"span", "id", false, false},
      {"div", "style", false, false},
      {"a", "onclick", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(element_allows(sz::SANITIZER.get(), c.element, c.attribute), c.preview)
        << c.element << " " << c.attribute;
    EXPECT_EQ(element_allows(sz::MATERIAL_SANITIZER.get(), c.element, c.attribute), c.material)
        << c.element << " " << c.attribute;
  }
  const auto& preview = sz::SANITIZER->class_lists;
  const auto& material = sz::MATERIAL_SANITIZER->class_lists;
  EXPECT_EQ(preview.at("a"), (sz::Names{"footnote-backref"}));
  EXPECT_EQ(material.at("a"), (sz::Names{"md-button", "md-button--primary", "annotate", "center",
                                         "footnote-backref"}));
  // The material configuration has a list for span and the preview has none, which is why
  // clean_test sees the class qnv-code-title survive in one and vanish in the other.
  EXPECT_EQ(material.at("span"), (sz::Names{"qnv-code-title"}));
  EXPECT_FALSE(preview.contains("span"));
  EXPECT_EQ(preview.at("div").size(), 6u);
  // finish turns qnv-details into a details or a div and carries its class over, so it needs the
  // same classes as a div.
  EXPECT_EQ(preview.at("qnv-details"), preview.at("div"));
  EXPECT_EQ(preview.at("qnv-summary"), (sz::Names{"markdown-alert-title"}));
  EXPECT_TRUE(preview.at("qnv-tab").empty());  // a class list, empty
}

TEST(Config, PreviewFilterRules) {
  // The filter judges the value alone; whether the attribute is allowed on the element is decided
  // by the lists. A pair can therefore be "kept" here and still be dropped in cleaning.
  struct Case {
    std::string_view element, attribute, value;
    bool kept;
  };
  // Values are matched exactly and in their case, so "Material-Home" fails where "material-home"
  // passes. An annotation number has no leading zero and fewer than five digits: "12" is kept,
  // "07" and "12345" are not. The key "ctrl" is refused here because the shared configuration has
  // no table of key names; KeyNamesComeFromTheInstalledTable supplies one and gets the other
  // answer.
  const Case cases[] = {
      {"span", "data-math-style", "display", true},
      {"code", "data-math-style", "inline", true},
      {"span", "data-math-style", "block", false},
      {"td", "data-qnv-value", "unknown", true},
      {"td", "data-qnv-value", "maybe", false},
      {"td", "data-qnv-symbol", "", true},
      {"td", "data-qnv-symbol", "x", false},
      {"input", "type", "checkbox", true},
      {"input", "type", "text", false},
      {"input", "checked", "", true},
      {"qnv-tab", "data-title", "Any <title>", true},
      {"qnv-tab", "data-selected", "", true},
      {"qnv-tab", "data-selected", "yes", false},
      {"qnv-details", "data-open", "", true},
      {"qnv-details", "data-open", "x", false},
      {"qnv-icon", "data-name", "material-home", true},
      {"qnv-icon", "data-name", "Material-Home", false},
      {"qnv-icon", "data-name", std::string(101, 'a'), false},
      {"qnv-key", "data-key", "ctrl", false},
      {"qnv-annotation", "data-n", "12", true},
      {"qnv-annotation", "data-n", "07", false},
      {"qnv-annotation", "data-n", "12345", false},
      {"qnv-tab", "title", "anything", true},
      {"p", "title", "x", true},
  };
  const auto& filter = sz::SANITIZER->filter;
  for (const auto& c : cases)
    EXPECT_EQ(filter(c.element, c.attribute, c.value), c.kept)
        << c.element << " " << c.attribute << "=" << c.value;
}

// The filter is asked only of the names it judges: each one it refuses in some case is
// among them, for both preview builds; the diagram filter judges every name.
TEST(Config, FilteredNamesCoverEveryRefusal) {
  // A name that the filter can refuse but that is absent from filtered_attributes would reach the
  // output unjudged. A new rule in the filter therefore needs its name both in that set and in
  // this list.
  const std::string_view refused[] = {
      "data-math-style", "data-qnv-value", "data-qnv-symbol", "type",   "data-selected",
      "data-open",       "data-name",      "data-key",        "data-n", "data-title"};
  for (const sz::Shared* shared : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER}) {
    const sz::Config& c = shared->get();
    for (const std::string_view name : refused)
      EXPECT_TRUE(c.filtered_attributes.contains(name)) << name;
    EXPECT_FALSE(c.filtered_attributes.contains("title"));
    EXPECT_FALSE(c.filtered_attributes.contains("href"));
    // Unjudged names pass whatever the element and value.
    for (const std::string_view element : {"input", "qnv-icon", "td", "span"})
      EXPECT_TRUE(c.filter(element, "title", "x\"<y>"));
  }
  // An empty set means that no name is exempt from the diagram filter, not that there is nothing
  // to ask it.
  EXPECT_TRUE(sz::SVG_SANITIZER->filtered_attributes.empty());
  // An unfiltered name reaches the output as the one pass and the parser write it.
  const std::string page =
      "<td data-qnv-value=\"maybe\" title=\"t\">a</td><input type=\"text\" title=\"i\">"
      "<qnv-icon data-name=\"Bad\" title=\"q\"></qnv-icon>";
  // The page puts values that the filter refuses next to titles it does not judge. Both ways of
  // cleaning must drop the former and write the latter alike.
  EXPECT_EQ(sz::SANITIZER->clean(page), sz::SANITIZER->clean_by_parsing(page));
}

// The Markdown-in-HTML containers carry nothing of their own: no attribute but the
// generic ones, no class, whatever the author's tag held.
TEST(Config, LayoutContainersKeepOnlyGenericAttributes) {
  struct Case {
    std::string_view element, attribute, value;
    bool kept;
  };
  const Case cases[] = {
      {"qnv-md", "data-sourcepos", "1:1-3:6", true},
      {"qnv-grid", "data-sourcepos", "1:1-3:6", true},
      {"qnv-cards", "title", "x", true},
      {"qnv-md", "markdown", "1", false},
      {"qnv-grid", "data-open", "", false},
      {"qnv-cards", "data-title", "x", false},
      {"qnv-md", "onclick", "x()", false},
      {"qnv-grid", "style", "color:red", false},
  };
  for (const sz::Shared* shared : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER}) {
    const sz::Config& c = shared->get();
    for (const auto& k : cases) {
      EXPECT_TRUE(c.elements.contains(k.element)) << k.element;
      // An attribute gets through when a list names it and the filter accepts its value; one
      // refusal is enough to drop it.
      const bool listed =
          c.generic_attributes.contains(k.attribute) || element_allows(c, k.element, k.attribute);
      EXPECT_EQ(listed && c.filter(k.element, k.attribute, k.value), k.kept)
          << k.element << " " << k.attribute;
    }
    // A missing entry and an empty one both mean that the element has no attributes of its own, so
    // either is accepted. For classes the entry has to exist.
    for (std::string_view e : {"qnv-md", "qnv-grid", "qnv-cards"}) {
      const auto attributes = c.element_attributes.find(e);
      EXPECT_TRUE(attributes == c.element_attributes.end() || attributes->second.empty()) << e;
      const auto classes = c.class_lists.find(e);  // an empty list: every class goes
      // An ASSERT, since the next line dereferences the iterator.
      ASSERT_NE(classes, c.class_lists.end()) << e;
      EXPECT_TRUE(classes->second.empty()) << e;
    }
  }
  // The whole path with three nested containers: class, markdown, onclick, data-open and id
  // disappear, data-sourcepos stays, and the nesting is unchanged.
  const std::string cleaned = sz::SANITIZER.clean(
      "<qnv-cards class=\"grid cards\" markdown=\"1\" data-sourcepos=\"1:1-3:6\" onclick=\"x()\">"
      "<qnv-grid data-open=\"\"><qnv-md id=\"a\">t</qnv-md></qnv-grid></qnv-cards>");
  EXPECT_EQ(
      cleaned,
      "<qnv-cards data-sourcepos=\"1:1-3:6\"><qnv-grid><qnv-md>t</qnv-md></qnv-grid></qnv-cards>");
}

TEST(Config, KeyNamesComeFromTheInstalledTable) {
  quarnel::html::Services s;
  s.is_key_name = [](std::string_view n) { return n == "ctrl" || n == "f24"; };
  // The builder makes a separate configuration from these services, leaving the shared ones as
  // they are.
  const sz::Config c = sz::builder(false, s);
  EXPECT_TRUE(c.filter("qnv-key", "data-key", "f24"));
  EXPECT_FALSE(c.filter("qnv-key", "data-key", "Ctrl"));
  // Once a shared configuration exists, the services stay as they were.
  (void)sz::SANITIZER.get();
  EXPECT_FALSE(quarnel::html::install_services(s));
}

TEST(Config, SvgFilterRules) {
  struct Case {
    std::string_view element, attribute, value;
    bool kept;
  };
  const Case cases[] = {
      {"style", "type", "text/css", false},
      {"svg", "xmlns", "http://www.w3.org/2000/svg", true},
      {"svg", "xmlns", "http://www.w3.org/2000/svg ", false},
      {"svg", "xlink", "http://www.w3.org/1999/xlink", true},
      {"svg", "xlink", "http://evil", false},
      {"use", "href", "#a", true},
      {"use", "href", "", false},
      {"use", "href", "file.svg#a", false},
      {"rect", "style", "fill:url(#g)", true},
      {"rect", "style", "fill:url( '#g')", true},
      {"rect", "style", "fill:url(http://x/y)", false},
      {"rect", "style", "behavior: url(#x)", false},
      {"rect", "fill", "URL(http://x)", false},
      {"rect", "fill", "url(#g)", true},
      {"rect", "fill", "red", true},
  };
  const auto& filter = sz::SVG_SANITIZER->filter;
  for (const auto& c : cases)
    EXPECT_EQ(filter(c.element, c.attribute, c.value), c.kept)
        << c.element << " " << c.attribute << "=" << c.value;
}
