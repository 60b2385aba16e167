/*
 * Parses XML with libxml2 and rebuilds the document as an array of nested dictionaries and
 * strings. Library-wide hooks are set once; a parse then has its own context and a handler that
 * keeps the first real error. A document that is not well formed yields that error, sorted into
 * the kinds the message formatter takes. Otherwise the tree is turned into values recursively and
 * freed before they are returned.
 */
#include "morvane/library/loading/xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <mutex>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/loading/data_source.hpp"

namespace morvane::library {

namespace {

using K = Value::Kind;

// A document names no file or address it may read: external entities and DTDs are
// never fetched, whatever the document declares.
xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Replaces libxml2's default generic handler, which prints to standard error.
void quiet(void*, const char*, ...) {}

// The first error of a parse: later ones follow from it (a mismatched tag then reads as
// data ending early).
struct FirstError {
  bool seen = false;
  XmlLikeError error;
};

XmlLikeError classify(const xmlError* err);

void keep_first(void* data, xmlErrorPtr err) {
  auto* first = static_cast<FirstError*>(data);
  // Warnings rank below XML_ERR_ERROR and are passed over, so one cannot take the place of the
  // error that ends the parse.
  if (first->seen || err == nullptr || err->level < XML_ERR_ERROR) return;
  first->seen = true;
  // libxml2 owns the error and reuses it, so what is needed must be copied out now.
  first->error = classify(err);
}

// No network, no external DTD, no validation or XInclude, and libxml2's own bounds on
// depth and entity amplification left on. Internal entities are expanded and the
// internal subset's default attributes given.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NOERROR |
                         XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

Value str_value(const xmlChar* s) {
  // libxml2 can give null for empty text, such as the value of an attribute written a="", and that
  // becomes the empty string.
  return Value(Str{SharedString(s ? reinterpret_cast<const char*>(s) : "")});
}

// The result for node types convert does not read, such as comments and processing instructions.
// They keep their place among the children, and the empty tag tells them from elements.
Value empty_node() {
  Dict d;
  auto& e = d.make_mut().entries;
  e.insert("namespace", Value());
  e.insert("tag", Value(Str{SharedString("")}));
  e.insert("attrs", Value(Dict{}));
  e.insert("children", Value(Array{}));
  return Value(std::move(d));
}

Value convert(const xmlNode* node);

Array children_of(const xmlNode* first) {
  Array out;
  for (const xmlNode* c = first; c; c = c->next) {
    // The DOCTYPE is a sibling of the root element in libxml2's tree and would otherwise appear in
    // the result as an empty node.
    if (c->type == XML_DTD_NODE) continue;
    out.items.push_back(convert(c));
  }
  return out;
}

// libxml2 bounds the depth of elements, so this recursion is bounded too.
Value convert(const xmlNode* node) {
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      return str_value(node->content);
    case XML_ELEMENT_NODE: {
      Dict attrs;
      for (const xmlAttr* a = node->properties; a; a = a->next) {
        // Joins the attribute's text nodes into a newly allocated string that the caller must
        // free, so the value is built before xmlFree runs.
        xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
        attrs.make_mut().entries.insert(reinterpret_cast<const char*>(a->name), str_value(v));
        xmlFree(v);
      }
      Dict d;
      auto& e = d.make_mut().entries;
      // An element outside any namespace gets none here, not an empty string.
      e.insert("namespace", node->ns && node->ns->href ? str_value(node->ns->href) : Value());
      e.insert("tag", str_value(node->name));
      e.insert("attrs", Value(std::move(attrs)));
      e.insert("children", Value(children_of(node->children)));
      return Value(std::move(d));
    }
    default:
      return empty_node();
  }
}

std::string trimmed(const char* s) {
  // libxml2 ends its messages with a line break, which would otherwise land inside the formatted
  // error.
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

XmlLikeError classify(const xmlError* err) {
  XmlLikeError out;
  if (err == nullptr) {
    out.text = "unknown error";
    return out;
  }
  // For parser errors int2 is the column. Zero and negative numbers both become 0, so the casts
  // cannot wrap a negative into a huge position.
  out.row = err->line > 0 ? static_cast<std::uint32_t>(err->line) : 0;
  out.col = err->int2 > 0 ? static_cast<std::uint32_t>(err->int2) : 0;
  const auto str = [](const char* s) { return std::string(s ? s : ""); };
  switch (err->code) {
    case XML_ERR_TAG_NAME_MISMATCH:
      out.kind = XmlLikeError::Kind::EndTagMismatch;
      // For <a></b>, str1 is a, the element still open, and str2 is b, the end tag that was found.
      out.expected = str(err->str1);
      out.found = str(err->str2);
      break;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      out.kind = XmlLikeError::Kind::UnknownEntity;
      out.name = str(err->str1);
      break;
    case XML_ERR_ATTRIBUTE_REDEFINED:
      out.kind = XmlLikeError::Kind::DuplicateAttribute;
      out.name = str(err->str1);
      break;
    case XML_ERR_DOCUMENT_EMPTY:
      out.kind = XmlLikeError::Kind::NoRoot;
      break;
    default:
      out.text = trimmed(err->message);
  }
  return out;
}

SourceResult<Value> xml_call(Engine& engine, Args& args) {
  auto source = expect_spanned<DataSource>(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, source->v, source->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto value = decode_xml(loaded->data.view());
  if (!value) return std::unexpected(report_load_error(*loaded, value.error()));
  return std::move(*value);
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo any_info() { return CastInfo::any(); }

const ParamInfo xml_params[] = {
    ParamInfo{"source", "A path to an XML file or raw XML bytes.", &source_info, nullptr, true,
              false, false, true},
};

const NativeFuncData xml_rec{"xml",
                             "XML",
                             "Reads structured data from an XML file.\n\nThe XML file is parsed "
                             "into an array of dictionaries and strings. Elements are "
                             "dictionaries with the keys `tag`, `attrs` and `children`; text is a "
                             "string.",
                             {},
                             std::span<const ParamInfo>(xml_params),
                             &any_info,
                             xml_call};

// Gives failures found outside the parser the same message form; row and column keep their
// defaults.
LoadError other(std::string text) {
  XmlLikeError e;
  e.text = std::move(text);
  return format_xml_like_error("XML", e);
}

// Releases the parser context on every way out of decode_xml. The document is not owned by the
// context and needs its own xmlFreeDoc.
struct Ctxt {
  xmlParserCtxtPtr p = xmlNewParserCtxt();
  ~Ctxt() {
    if (p) xmlFreeParserCtxt(p);
  }
};

}  // namespace

std::expected<Value, LoadError> decode_xml(std::string_view data) {
  if (auto bad = utf8_check(data)) return std::unexpected(std::move(*bad));
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // This loader is one setting for the whole process, so other users of libxml2 in the same
    // process get it too.
    xmlSetExternalEntityLoader(refuse_external);
    xmlSetGenericErrorFunc(nullptr, quiet);
  });
  Ctxt ctxt;
  if (ctxt.p == nullptr) return std::unexpected(other("out of memory"));
  // xmlCtxtReadMemory takes the length as an int, and a larger size would be changed by the cast.
  if (data.size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected(other("document too large"));
  FirstError first;
  // libxml2 keeps this handler per thread.
  xmlSetStructuredErrorFunc(&first, keep_first);
  // Naming the encoding overrides what the document declares for itself, which fits data that has
  // just passed the UTF-8 check.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.p, data.empty() ? "" : data.data(),
                                    static_cast<int>(data.size()), nullptr, "UTF-8", kOptions);
  // The handler points at the local variable first, so it must be cleared before this function
  // returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (doc == nullptr || !ctxt.p->wellFormed) {
    if (doc) xmlFreeDoc(doc);
    // When the handler recorded nothing, the context's last error is used; it has to be read while
    // the context is alive.
    const XmlLikeError e = first.seen ? first.error : classify(xmlCtxtGetLastError(ctxt.p));
    return std::unexpected(format_xml_like_error("XML", e));
  }
  Value out(children_of(doc->children));
  xmlFreeDoc(doc);
  return out;
}

const NativeFuncData& xml_function() { return xml_rec; }

}  // namespace morvane::library
