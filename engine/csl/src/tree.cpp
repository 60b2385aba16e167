/*
 * Parses XML with libxml2 and converts it into Node values, refusing CSL elements and attributes
 * that the rule table does not list for their place. read_tree sets up the parser, collects the
 * first error through a callback, checks the root and hands it to convert, which descends with one
 * Rule per element. Elements from other namespaces are skipped, and the children of `info` are
 * taken over unchecked. The result copies its strings, so it outlives the libxml2 document, which
 * is freed on return.
 */
#include "tree.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace morvane::csl::detail {

namespace {

constexpr std::string_view kCslNamespace = "http://purl.org/net/xbiblio/csl";

// Attribute groups, joined by spaces.
#define FMT " font-style font-variant font-weight text-decoration vertical-align "
// The spaces at both ends matter: adjacent literals are glued together, and without them the last
// name of one group would run into the first of the next.
#define AFF " prefix suffix "
#define NAMEOPT                                                                                     \
  " and delimiter-precedes-et-al delimiter-precedes-last et-al-min et-al-use-first et-al-use-last " \
  "et-al-subsequent-min et-al-subsequent-use-first initialize initialize-with name-as-sort-order "  \
  "sort-separator "
#define INHERIT NAMEOPT " name-form name-delimiter names-delimiter "

// Which children an element may hold.
enum Kids : std::uint8_t { None, Rendering, Any, Own };

struct Rule {
  std::string_view name;
  El kind;
  std::string_view attrs;
  Kids kids;
  std::string_view own;  // for Own: the names of the allowed children
};

constexpr std::string_view kRendering = " text number date names label group choose ";

// A new element needs a row here, a value in El and, if it belongs inside a rendering element, an
// entry in kRendering; otherwise its parent must list it in own.
const Rule kRules[] = {
    {"style", El::Style,
     " class version default-locale demote-non-dropping-particle initialize-with-hyphen page-range-format " INHERIT,
     Own, " info locale macro citation bibliography "},
    {"info", El::Info, "", Any, ""},
    {"locale", El::Locale, " xml:lang version ", Own, " info terms date style-options "},
    {"macro", El::Macro, " name ", Rendering, ""},
    {"citation", El::Citation,
     " disambiguate-add-givenname givenname-disambiguation-rule disambiguate-add-names "
     "disambiguate-add-year-suffix cite-group-delimiter collapse year-suffix-delimiter "
     "after-collapse-delimiter near-note-distance " INHERIT,
     Own, " sort layout "},
    {"bibliography", El::Bibliography,
     " hanging-indent second-field-align line-spacing entry-spacing subsequent-author-substitute "
     "subsequent-author-substitute-rule " INHERIT,
     Own, " sort layout "},
    {"sort", El::Sort, "", Own, " key "},
    {"key", El::Key, " variable macro sort names-min names-use-first names-use-last ", None, ""},
    {"layout", El::Layout, AFF " delimiter " FMT, Rendering, ""},
    {"text", El::Text,
     " variable macro term value form plural display quotes strip-periods text-case " AFF FMT, None,
     ""},
    {"number", El::Number, " variable form display text-case " AFF FMT, None, ""},
    {"date", El::Date, " variable form date-parts delimiter display text-case " AFF FMT, Own,
     " date-part "},
    {"date-part", El::DatePart, " name form range-delimiter text-case strip-periods " AFF FMT, None,
     ""},
    {"names", El::Names, " variable delimiter display " AFF FMT, Own,
     " name et-al label substitute "},
    {"name", El::Name, NAMEOPT " delimiter form " AFF FMT, Own, " name-part "},
    {"name-part", El::NamePart, " name text-case " AFF FMT, None, ""},
    {"et-al", El::EtAl, " term " FMT, None, ""},
    {"substitute", El::Substitute, "", Rendering, ""},
    {"label", El::Label, " variable form plural text-case strip-periods " AFF FMT, None, ""},
    {"group", El::Group, " delimiter display " AFF FMT, Rendering, ""},
    {"choose", El::Choose, "", Own, " if else-if else "},
    {"if", El::If,
     " type variable is-numeric is-uncertain-date locator position disambiguate match ", Rendering,
     ""},
    {"else-if", El::ElseIf,
     " type variable is-numeric is-uncertain-date locator position disambiguate match ", Rendering,
     ""},
    {"else", El::Else, "", Rendering, ""},
    {"terms", El::Terms, "", Own, " term "},
    {"term", El::Term, " name form gender gender-form match ", Own, " single multiple "},
    {"single", El::Single, "", None, ""},
    {"multiple", El::Multiple, "", None, ""},
    {"style-options", El::StyleOptions, " limit-day-ordinals-to-day-1 punctuation-in-quote ", None,
     ""},
};

#undef FMT
#undef AFF
#undef NAMEOPT
#undef INHERIT

// Matches whole words only: `name` is found inside `names-min`, but the `s` after it is not a
// space, so the search moves on. XML names hold no spaces, so one cannot match across two entries.
bool listed(std::string_view list, std::string_view word) {
  std::size_t pos = 0;
  while ((pos = list.find(word, pos)) != std::string_view::npos) {
    const bool start = pos == 0 || list[pos - 1] == ' ';
    const bool end = pos + word.size() == list.size() || list[pos + word.size()] == ' ';
    if (start && end) return true;
    pos += word.size();
  }
  return false;
}

const Rule* rule_named(std::string_view name) {
  for (const Rule& s : kRules)
    if (s.name == name) return &s;
  return nullptr;
}

// `date` holds `date-part` in a style's rendering and in a locale alike; `locale` keeps
// `date` among its own children.
bool allowed_child(const Rule& parent, std::string_view child) {
  switch (parent.kids) {
    case None:
      return false;
    case Any:
      return true;
    case Rendering:
      return listed(kRendering, child);
    case Own:
      return listed(parent.own, child);
  }
  return false;
}

xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }
void quiet(void*, const char*, ...) {}

struct FirstError {
  bool seen = false;
  std::string text;
  int line = 0;
};

// Warnings are passed over, and so are errors after the first, which are often only its
// consequences. The newline libxml2 puts at the end of its messages is trimmed so the text can sit
// inside a longer one.
void keep_first(void* data, xmlErrorPtr err) {
  auto* first = static_cast<FirstError*>(data);
  if (first->seen || err == nullptr || err->level < XML_ERR_ERROR) return;
  first->seen = true;
  first->line = err->line;
  std::string m = err->message ? err->message : "malformed XML";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  first->text = std::move(m);
}

// No network, no DTD loading, no validation; internal entities are expanded under
// libxml2's own bounds on depth and amplification (no XML_PARSE_HUGE).
constexpr int kOptions =
    XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string at(const xmlNode* n) { return "line " + std::to_string(xmlGetLineNo(n)) + ": "; }

// An element without a namespace counts as CSL, so a style that leaves out the namespace
// declaration is still read.
bool in_csl(const xmlNode* n) { return n->ns == nullptr || str(n->ns->href) == kCslNamespace; }

std::string own_text(const xmlNode* n) {
  std::string out;
  for (const xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) out += str(c->content);
  return out;
}

// libxml2 bounds element depth, so this recursion is bounded too.
std::expected<Node, std::string> convert(const xmlNode* x, const Rule& rule) {
  Node node;
  node.kind = rule.kind;
  // xmlGetLineNo gives -1 when it has no line, which would wrap to a huge unsigned number without
  // the clamp.
  node.line = static_cast<std::uint32_t>(std::max(0L, xmlGetLineNo(x)));
  node.tag = std::string(rule.name);
  for (const xmlAttr* a = x->properties; a; a = a->next) {
    std::string name = str(a->name);
    // The attribute list of `locale` holds `xml:lang` with its prefix, so the prefix is put back
    // before the lookup. Other attributes of that kind get no exemption: `xml:space` is refused as
    // unknown.
    if (a->ns && str(a->ns->prefix) == "xml")
      name = "xml:" + name;
    else if (a->ns && str(a->ns->href) != kCslNamespace)
      continue;  // another vocabulary's
    if (!listed(rule.attrs, name))
      return std::unexpected(at(x) + "unknown attribute `" + name + "` on `" +
                             std::string(rule.name) + "`");
    // The returned string belongs to the caller, so it is copied and then freed. For an empty
    // attribute it can be null, which str turns into an empty string.
    xmlChar* v = xmlNodeListGetString(x->doc, a->children, 1);
    node.attrs.emplace_back(std::move(name), str(v));
    xmlFree(v);
  }
  // Only these three keep their text; in other elements with a rule, text between tags, such as
  // indentation, is dropped.
  if (rule.kind == El::Term || rule.kind == El::Single || rule.kind == El::Multiple)
    node.text = own_text(x);
  for (const xmlNode* c = x->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !in_csl(c)) continue;
    const std::string name = str(c->name);
    // Metadata is kept flat: each child's tag, text and attributes without prefixes, but none of
    // its own children. parse_style reads `title`, `id` and `link` from here.
    if (rule.kind == El::Info) {
      Node child;
      child.kind = El::InfoChild;
      child.tag = name;
      child.line = static_cast<std::uint32_t>(std::max(0L, xmlGetLineNo(c)));
      child.text = own_text(c);
      for (const xmlAttr* a = c->properties; a; a = a->next) {
        xmlChar* v = xmlNodeListGetString(c->doc, a->children, 1);
        child.attrs.emplace_back(str(a->name), str(v));
        xmlFree(v);
      }
      node.children.push_back(std::move(child));
      continue;
    }
    const Rule* child_rule = rule_named(name);
    // Having a rule is not enough: `name-part` has one, yet inside `group` it is refused because
    // kRendering does not list it.
    if (child_rule == nullptr || !allowed_child(rule, name))
      return std::unexpected(at(c) + "unknown element `" + name + "` in `" +
                             std::string(rule.name) + "`");
    auto child = convert(c, *child_rule);
    if (!child) return std::unexpected(std::move(child.error()));
    node.children.push_back(std::move(*child));
  }
  return node;
}

// Frees the document on every path out of read_tree, the early error returns included.
struct Doc {
  xmlDocPtr doc = nullptr;
  ~Doc() {
    if (doc) xmlFreeDoc(doc);
  }
};

}  // namespace

std::expected<Node, std::string> read_tree(std::string_view text, std::string_view expected_root) {
  // Checked before parsing, which also keeps the size within the int that xmlCtxtReadMemory takes.
  if (text.size() > kMaxStyleBytes) return std::unexpected("the file is larger than 4 MiB");
  static std::once_flag once;
  // The entity loader is shared by the whole process, so it is installed once and before the first
  // parse, even when several threads arrive together.
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuse_external);
    xmlSetGenericErrorFunc(nullptr, quiet);
  });
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return std::unexpected("out of memory");
  FirstError first;
  xmlSetStructuredErrorFunc(&first, keep_first);
  Doc doc;
  doc.doc = xmlCtxtReadMemory(ctxt, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                              nullptr, "UTF-8", kOptions);
  // The handler holds the address of the local first, so it is removed as soon as parsing ends,
  // before first goes out of scope.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // The flag lives in the context, so it is read before the context is freed.
  const bool well_formed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  if (doc.doc == nullptr || !well_formed) {
    if (first.seen)
      return std::unexpected("line " + std::to_string(first.line) + ": " + first.text);
    return std::unexpected("malformed XML");
  }
  const xmlNode* root = xmlDocGetRootElement(doc.doc);
  if (root == nullptr) return std::unexpected("no root element");
  if (str(root->name) != expected_root || !in_csl(root))
    return std::unexpected(at(root) + "the root element is `" + str(root->name) + "`, not `" +
                           std::string(expected_root) + "`");
  // rule_named gives null for a name without a rule, so expected_root must be one of the tags in
  // kRules.
  return convert(root, *rule_named(expected_root));
}

}  // namespace morvane::csl::detail
