// The four configurations, built from the tables.
#include <mutex>

#include "quarnel/html/sanitize.hpp"
#include "shared_state.hpp"
#include "tables.hpp"

namespace quarnel::html {

namespace {

// Adds to what the set already holds, so builder() can fill one set from several tables in turn.
template <typename List>
void add_all(Names& names, const List& list) {
  for (const std::string_view n : list) names.emplace(n);
}

// Indexing by element creates its entry on first use, so an element named in several rows, or in
// both the base and the writer tables, ends up with the union of their attributes.
void add_attributes(Config& c, std::initializer_list<tables::ElementAttributes> rows) {
  for (const auto& row : rows)
    for (const std::string_view e : row.elements)
      add_all(c.element_attributes[std::string(e)], row.attributes);
}

template <typename Elements, typename Classes>
void add_classes(Config& c, const Elements& elements, const Classes& classes) {
  for (const std::string_view e : elements) add_all(c.class_lists[std::string(e)], classes);
}

// Returns a pointer into the static table, or null for an element that is not custom;
// preview_filter() then goes on to its remaining rules.
const tables::CustomElement* custom_element(std::string_view name) {
  for (const auto& e : tables::kCustomElements)
    if (e.name == name) return &e;
  return nullptr;
}

// The service pointers are called without a null check, so `s` must have been through
// with_defaults(), as builder() sees to.
bool meets(tables::ValueRule rule, std::string_view value, const html::Services& s) {
  switch (rule) {
    case tables::ValueRule::Any:
      return true;
    case tables::ValueRule::Empty:
      return value.empty();
    case tables::ValueRule::IconName:
      return s.valid_icon_name(value);
    case tables::ValueRule::KeyName:
      return s.is_key_name(value);
    case tables::ValueRule::AnnotationNumber:
      return s.valid_annotation_number(value);
  }
  // Reached only by a rule value outside the enumerators, which is refused.
  return false;
}

// The first matching rule decides.
bool preview_filter(const html::Services& s, std::string_view element, std::string_view attribute,
                    std::string_view value) {
  // Judged before the custom elements are looked up, so this holds on whatever element carries the
  // attribute. The match is exact: "display" passes, "Display" does not.
  if (attribute == "data-math-style") return value == "display" || value == "inline";
  if (attribute == "data-qnv-value") return value == "yes" || value == "no" || value == "unknown";
  if (const auto* custom = custom_element(element))
    for (const auto& a : custom->attributes)
      if (a.name == attribute) return meets(a.rule, value, s);
  // The writer marks symbol cells with an empty data-qnv-symbol; only that form passes.
  if (attribute == "data-qnv-symbol") return value.empty();
  if (element == "input" && attribute == "type") return value == "checkbox";
  return true;
}

// Setting bit 0x20 folds ASCII case: 'U' (0x55) becomes 'u' (0x75), so "URL(" and "url(" both
// match. A value shorter than four bytes never enters the loop.
bool contains_url_call(std::string_view value) {
  for (std::size_t i = 0; i + 4 <= value.size(); ++i) {
    if ((value[i] | 0x20) == 'u' && (value[i + 1] | 0x20) == 'r' && (value[i + 2] | 0x20) == 'l' &&
        value[i + 3] == '(')
      return true;
  }
  return false;
}

bool svg_filter(std::string_view element, std::string_view attribute, std::string_view value) {
  if (element == "style") return false;
  if (attribute == "xmlns") return value == tables::kSvgNamespace;
  if (attribute == "xlink") return value == tables::kXlinkNamespace;
  // Only references within the same document pass: "#a" does, "a.svg#a" does not. The empty test
  // comes first because value[0] needs a byte to read.
  if (attribute == "href") return !value.empty() && value[0] == '#';
  if (attribute == "style") return css_loads_nothing(value);
  // Attributes other than style can hold CSS references too, as in fill="url(#a)". A value without
  // such a call skips the CSS check.
  if (contains_url_call(value)) return css_loads_nothing(value);
  return true;
}

Config svg_config() {
  Config c;
  add_all(c.elements, tables::kSvgElements);
  add_all(c.removed_with_content, tables::kSvgRemovedWithContent);
  add_all(c.generic_attributes, tables::kSvgGenericAttributes);
  for (const std::string_view p : tables::kSvgGenericPrefixes) c.generic_prefixes.emplace_back(p);
  add_all(c.url_schemes, tables::kUrlSchemes);
  // Outside the HTML namespace the writer then looks attributes up by local name, so xlink:href is
  // judged as "href".
  c.match_local_names = true;
  c.element_namespace = Config::Namespace::Svg;
  c.filter = svg_filter;
  return c;
}

// The element set stays empty, so the tree walk unwraps every tag and keeps its text: "<b>a</b>"
// gives "a". Elements removed with content still lose their text as well.
Config text_only_config() {
  Config c;
  add_all(c.removed_with_content, tables::kRemovedWithContent);
  return c;
}

}  // namespace

Config builder(bool material, const html::Services& services) {
  Config c;
  add_all(c.elements, tables::kBaseElements);
  add_all(c.generic_attributes, tables::kBaseGenericAttributes);
  add_all(c.url_schemes, tables::kUrlSchemes);
  add_attributes(c, tables::kBaseElementAttributes);
  add_all(c.removed_with_content, tables::kRemovedWithContent);
  for (const std::string_view e : tables::kIdElements)
    c.element_attributes[std::string(e)].emplace("id");
  // A note held under a list item becomes an <li> when the page is finished: it keeps
  // what an <li> keeps.
  c.element_attributes[std::string(tables::kNoteElement)].emplace("id");
  if (material) {
    for (const std::string_view e : tables::kMaterialIdElements)
      c.element_attributes[std::string(e)].emplace("id");
    add_classes(c, tables::kMaterialClassElements, tables::kMaterialClasses);
    add_classes(c, std::array{tables::kNoteElement}, tables::kMaterialClasses);
    add_classes(c, std::array{std::string_view("span")}, tables::kMaterialSpanClasses);
  }
  for (const auto& e : tables::kCustomElements) {
    c.elements.emplace(e.name);
    auto& attributes = c.element_attributes[std::string(e.name)];
    for (const auto& a : e.attributes) attributes.emplace(a.name);
    add_all(c.class_lists[std::string(e.name)], e.classes);
  }
  add_all(c.elements, tables::kWriterElements);
  add_all(c.generic_attributes, tables::kWriterGenericAttributes);
  add_attributes(c, tables::kWriterElementAttributes);
  for (const auto& row : tables::kWriterClassLists)
    add_all(c.class_lists[std::string(row.element)], row.classes);
  // The names preview_filter() looks at; it lets every other one pass.
  c.filtered_attributes = {"data-math-style", "data-qnv-value", "data-qnv-symbol", "type"};
  // Names are gathered without their element, so one listed for a single custom element is judged
  // on all elements; preview_filter() sorts out which rule applies.
  for (const auto& e : tables::kCustomElements)
    for (const auto& a : e.attributes) c.filtered_attributes.emplace(a.name);
  // The lambda owns copies of the services and the name set, so it stays valid when `c` is
  // returned. Names added to filtered_attributes after this point would not reach it.
  c.filter = [s = html::with_defaults(services), judged = c.filtered_attributes](
                 std::string_view element, std::string_view attribute, std::string_view value) {
    return !judged.contains(attribute) || preview_filter(s, element, attribute, value);
  };
  return c;
}

const Config& Shared::get() const {
  // Each configuration is built once, safely against concurrent first use (a function-
  // local static), and only read afterwards.
  switch (kind_) {
    case Kind::Preview: {
      // The comma operator runs freeze_services() before the build, so the installed services
      // cannot change once this configuration depends on them.
      static const Config c = (html::freeze_services(), builder(false));
      return c;
    }
    case Kind::Material: {
      static const Config c = (html::freeze_services(), builder(true));
      return c;
    }
    case Kind::Svg: {
      // svg_config() reads no services, so nothing is frozen first.
      static const Config c = svg_config();
      return c;
    }
    case Kind::TextOnly:
      break;
  }
  // A kind that matches no case also ends here, with the configuration that allows no elements.
  static const Config c = text_only_config();
  return c;
}

}  // namespace quarnel::html
