/*
 * Turns SVG bytes, plain or gzip-compressed, into a flat Document whose elements and text runs
 * refer to each other by index. read_document drives it: it inflates if needed, checks size and
 * UTF-8, then runs libxml2 with SAX callbacks that find the Reader through the context's _private
 * field and append nodes as tags open and close. DTD handling stays with libxml2 so that internal
 * entities work, while external ones are cut off. After a successful parse ids are indexed and
 * styles applied, in that order.
 */
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cstring>
#include <memory>

#include "dom.hpp"

namespace morvane::svg::detail {

namespace {

constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// A null pointer, as libxml2 passes for an absent namespace, becomes an empty view. The view
// borrows the parser's memory.
std::string_view sv(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// Inflates at most kMaxInflated bytes: a bomb ends as "too large", not as memory.
std::expected<std::string, Error> inflate_gzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept a gzip wrapper only, not a raw or zlib one.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return std::unexpected(Error{Error::Kind::MalformedGzip, {}});
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  char buf[1 << 16];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END)
      return std::unexpected(Error{Error::Kind::MalformedGzip, {}});
    const std::size_t got = sizeof buf - z.avail_out;
    // The bound is tested before the append, so out never grows past kMaxInflated; the overshoot
    // stays in the 64 KiB buffer.
    if (out.size() + got > kMaxInflated)
      return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
    out.append(buf, got);
    if (r == Z_STREAM_END) return out;
    if (got == 0 && z.avail_in == 0) return std::unexpected(Error{Error::Kind::MalformedGzip, {}});
  }
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    // Runs of ASCII eight bytes at a time.
    if (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      // The top bit of a byte is set only outside ASCII, so one test clears eight bytes.
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned c = p[i];
    // n counts the continuation bytes and cp gathers the payload bits: E2 82 AC gives n = 2 and cp
    // = 0x2, then 0x82, then 0x20AC.
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size() || (p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Indexed by n, the smallest code point that needs that many continuation bytes. It turns away
    // overlong forms: C0 80 decodes to 0, below the 0x80 of n = 1. Surrogates such as ED A0 80
    // (D800) fail in the last test.
    static constexpr std::uint32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

bool keeps_text(std::string_view tag) {
  return tag == "text" || tag == "tspan" || tag == "textPath" || tag == "a" || tag == "style";
}

bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

std::string_view sv(const xmlChar* begin, const xmlChar* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

// Builds the document straight from the reader's events, without libxml2's own tree.
// Internal entities arrive expanded (under libxml2's amplification limits); external
// ones are never fetched.
struct Reader {
  Document doc;
  std::vector<std::uint32_t> open;  // the elements being read
  std::size_t skipped = 0;          // depth inside foreign content
  // Attribute values and text taken so far, counted after entity expansion. The input itself is
  // held to kMaxInflated, but expanded entities can produce more than was read, so the total is
  // bounded separately.
  std::size_t text_bytes = 0;
  bool too_large = false;
  xmlParserCtxtPtr ctxt = nullptr;
  struct FirstError* first = nullptr;

  // The flag tells read_document that a bound ended the parse; it is looked at before the
  // well-formedness result, so a stopped parse is reported as too large and not as bad XML.
  void stop() {
    too_large = true;
    xmlStopParser(ctxt);
  }

  void start(std::string_view name, std::string_view ns, int nb_attributes, const xmlChar** attrs) {
    // An element without a namespace counts as SVG. Once inside a foreign element each start adds
    // to skipped and each end takes one off, so SVG elements nested there are dropped too, and
    // reading resumes when the count is back at 0.
    if (skipped > 0 || (!ns.empty() && ns != kSvgNs)) {
      ++skipped;  // foreign content is left out
      return;
    }
    // The depth is taken before the new element is pushed: 1024 open elements still admit another,
    // 1025 do not.
    if (doc.nodes.size() >= kMaxElements || open.size() > 1024) return stop();
    const auto id = static_cast<std::uint32_t>(doc.nodes.size());
    Element& e = doc.nodes.emplace_back();
    e.tag = std::string(name);
    e.parent = open.empty() ? kNone : open.back();
    e.attrs.reserve(static_cast<std::size_t>(nb_attributes));
    for (int i = 0; i < nb_attributes; ++i) {
      // libxml2 passes five pointers per attribute: local name, prefix, namespace, value start and
      // value end. The value is not NUL-terminated, so it needs both ends.
      const xmlChar** a = attrs + 5 * i;
      const std::string_view local = sv(a[0]);
      const std::string_view ans = sv(a[2]);
      const std::string_view value = sv(a[3], a[4]);
      text_bytes += value.size();
      if (ans == kXlinkNs) {
        // Both spellings end up under the one name href, whatever their order: xlink:href is
        // dropped when href is already there, and a plain href met later overwrites it. Attributes
        // of further namespaces match no branch and are left out.
        if (local != "href" || e.attr("href") != nullptr) continue;  // a plain href wins
        e.add("href", std::string(value));
      } else if (ans == kXmlNs) {
        e.add("xml:" + std::string(local), std::string(value));
      } else if (ans.empty()) {
        if (local == "href") {
          if (auto* old = const_cast<std::string*>(e.attr("href"))) {
            *old = std::string(value);
            continue;
          }
        }
        e.add(std::string(local), std::string(value));
      }
    }
    if (e.parent != kNone) doc.nodes[e.parent].children.push_back(id);
    open.push_back(id);
    if (text_bytes > kMaxInflated) stop();
  }

  void end() {
    if (skipped > 0) {
      --skipped;
    } else if (!open.empty()) {
      open.pop_back();
    }
  }

  void characters(std::string_view text) {
    if (skipped > 0 || open.empty() || too_large) return;
    const std::uint32_t parent = open.back();
    // Comments and foreign elements add no node, so text on both sides of one still finds the
    // earlier run as the last child and joins it.
    auto& kids = doc.nodes[parent].children;
    // The reader may split one run of text into several events.
    if (!kids.empty() && doc.nodes[kids.back()].is_text()) {
      doc.nodes[kids.back()].text.append(text);
    } else {
      // Blanks between elements matter only inside text and style sheets.
      if (!keeps_text(doc.nodes[parent].tag) && is_blank(text)) return;
      if (doc.nodes.size() >= kMaxElements) return stop();
      const auto id = static_cast<std::uint32_t>(doc.nodes.size());
      Element& t = doc.nodes.emplace_back();
      t.text = std::string(text);
      t.parent = parent;
      // kids is not used again here: adding a node may have moved the others, so the parent is
      // reached by its index.
      doc.nodes[parent].children.push_back(id);
    }
    text_bytes += text.size();
    if (text_bytes > kMaxInflated) stop();
  }
};

Reader& reader_of(void* ctx) {
  return *static_cast<Reader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void on_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int,
              const xmlChar**, int nb_attributes, int, const xmlChar** attrs) {
  reader_of(ctx).start(sv(local), sv(uri), nb_attributes, attrs);
}

void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { reader_of(ctx).end(); }

void on_characters(void* ctx, const xmlChar* ch, int len) {
  reader_of(ctx).characters(
      std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
}

xmlParserInputPtr refuse_entity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// Only internal entities are known: an external one reads as undeclared, so no file or
// address it names is ever opened.
xmlEntityPtr get_entity(void* ctx, const xmlChar* name) {
  if (xmlEntityPtr e = xmlGetPredefinedEntity(name)) return e;
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (ctxt->myDoc == nullptr) return nullptr;
  xmlEntityPtr e = xmlGetDocEntity(ctxt->myDoc, name);
  return e != nullptr && e->etype == XML_INTERNAL_GENERAL_ENTITY ? e : nullptr;
}

// An external entity is declared as an empty internal one: it expands to nothing, and
// libxml2 never learns a file or address to open.
void on_entity_decl(void* ctx, const xmlChar* name, int type, const xmlChar* public_id,
                    const xmlChar* system_id, xmlChar* content) {
  static xmlChar empty[] = "";
  switch (type) {
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
    case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
      xmlSAX2EntityDecl(ctx, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, empty);
      return;
    case XML_EXTERNAL_PARAMETER_ENTITY:
      xmlSAX2EntityDecl(ctx, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, empty);
      return;
    default:
      xmlSAX2EntityDecl(ctx, name, type, public_id, system_id, content);
  }
}

void no_unparsed_entity(void*, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlEntityPtr get_parameter_entity(void* ctx, const xmlChar* name) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (ctxt->myDoc == nullptr) return nullptr;
  xmlEntityPtr e = xmlGetParameterEntity(ctxt->myDoc, name);
  return e != nullptr && e->etype == XML_INTERNAL_PARAMETER_ENTITY ? e : nullptr;
}
// Takes the place of the default handler, which can load the DTD named by a DOCTYPE.
void no_external_subset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// The reader's first error: libxml2 keeps only the last, which after a mismatched tag
// is a less telling one about the end of the data.
struct FirstError {
  bool set = false;
  int code = 0, line = 0, col = 0;
  std::string message, str1, str2;
};

void on_error(void* user, xmlErrorPtr e) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  auto* first = static_cast<Reader*>(ctxt->_private)->first;
  if (first == nullptr || first->set || e == nullptr || e->level < XML_ERR_ERROR) return;
  first->set = true;
  first->code = e->code;
  first->line = e->line;
  first->col = e->int2;
  first->message = e->message != nullptr ? e->message : "";
  first->str1 = e->str1 != nullptr ? e->str1 : "";
  first->str2 = e->str2 != nullptr ? e->str2 : "";
}

}  // namespace

void Element::set(std::string_view name, std::string value) {
  for (auto& a : attrs) {
    if (a.name == name) {
      a.value = std::move(value);
      return;
    }
  }
  add(std::string(name), std::move(value));
}

// Resolves "#a", "url(#a)" and "url( '#a' )" to the same node. What follows the closing bracket is
// ignored, so "url(#missing) green" looks up "missing". An unclosed url(, a reference without #
// and an unknown id all give kNone.
std::uint32_t Document::by_ref(std::string_view ref) const {
  ref = std::string_view(ref);
  while (!ref.empty() && (ref.front() == ' ' || ref.front() == '\t')) ref.remove_prefix(1);
  if (ref.starts_with("url(")) {
    ref.remove_prefix(4);
    const auto close = ref.find(')');
    if (close == std::string_view::npos) return kNone;
    ref = ref.substr(0, close);
    while (!ref.empty() && ref.front() == ' ') ref.remove_prefix(1);
    while (!ref.empty() && ref.back() == ' ') ref.remove_suffix(1);
    if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"') && ref.back() == ref.front())
      ref = ref.substr(1, ref.size() - 2);
  }
  if (!ref.starts_with('#')) return kNone;
  const auto it = ids.find(std::string(ref.substr(1)));
  return it == ids.end() ? kNone : it->second;
}

std::expected<Document, Error> read_document(std::string_view data, const Options& options) {
  // Holds the inflated text for the whole call, since data becomes a view of it and the parser
  // reads through that view.
  std::string inflated;
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F &&
      static_cast<unsigned char>(data[1]) == 0x8B) {
    auto r = inflate_gzip(data);
    if (!r) return std::unexpected(r.error());
    inflated = std::move(*r);
    data = inflated;
  }
  if (data.size() > kMaxInflated)
    return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
  if (!valid_utf8(data)) return std::unexpected(Error{Error::Kind::NotUtf8, {}});
  if (data.size() > INT32_MAX) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});

  // No network, no DTD loading, external entities refused; libxml2's own amplification
  // limits stay on for the internal ones it expands.
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
      xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size())),
      [](xmlParserCtxtPtr c) {
        // xmlFreeParserCtxt does not free the document, which the default DTD handlers create to
        // hold entity declarations.
        if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
        c->myDoc = nullptr;
        xmlFreeParserCtxt(c);
      });
  if (!ctxt)
    return std::unexpected(
        Error{Error::Kind::Xml, {XmlError::Kind::NoRoot, 1, 1, "empty document", {}, {}, {}}});
  FirstError first;
  Reader reader;
  reader.ctxt = ctxt.get();
  reader.first = &first;
  xmlSAXHandler sax;
  // Fills in libxml2's default SAX2 handlers; those not replaced below, such as the one for the
  // internal subset, keep building the document that get_entity searches. Elements and text go to
  // the Reader instead.
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = on_start;
  sax.endElementNs = on_end;
  sax.characters = on_characters;
  sax.cdataBlock = on_characters;
  sax.ignorableWhitespace = on_characters;
  sax.resolveEntity = refuse_entity;
  sax.getEntity = get_entity;
  sax.getParameterEntity = get_parameter_entity;
  sax.entityDecl = on_entity_decl;
  sax.unparsedEntityDecl = no_unparsed_entity;
  sax.externalSubset = no_external_subset;
  sax.serror = on_error;
  sax.warning = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  *ctxt->sax = sax;
  // libxml2 hands userData to the callbacks; the functions here and xmlSAX2EntityDecl cast it back
  // to the parser context.
  ctxt->userData = ctxt.get();
  ctxt->_private = &reader;
  // Despite its name XML_PARSE_NOENT turns entity substitution on, which is why the Reader gets
  // expanded text; NONET bars network access.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING);
  xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
  xmlParseDocument(ctxt.get());
  if (reader.too_large) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
  const bool xdoc = ctxt->wellFormed != 0;
  if (!xdoc || !ctxt->wellFormed) {
    // If the handler caught nothing, the context's last error is tried; if that is none or a mere
    // warning, a generic message at 1:1 is used.
    if (!first.set) {
      const xmlError* last = &ctxt->lastError;
      on_error(ctxt.get(), const_cast<xmlErrorPtr>(last));
      if (!first.set) first = {true, XML_ERR_DOCUMENT_EMPTY, 1, 1, "malformed XML", {}, {}};
    }
    const FirstError* e = &first;
    XmlError xe;
    xe.row = e->line > 0 ? static_cast<std::uint32_t>(e->line) : 1;
    xe.col = e->col > 0 ? static_cast<std::uint32_t>(e->col) : 1;
    std::string msg = e->message.empty() ? "malformed XML" : e->message;
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    // An entity that refers to itself has no finite expansion, so it is reported as a limit and
    // not as malformed XML.
    if (e->code == XML_ERR_ENTITY_LOOP)
      return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
    xe.message = std::move(msg);
    switch (e->code) {
      case XML_ERR_TAG_NAME_MISMATCH:
        xe.kind = XmlError::Kind::TagMismatch;
        // When an open g is closed by an svg tag, str1 holds g and str2 holds svg.
        xe.expected = e->str1;
        xe.found = e->str2;
        break;
      case XML_ERR_UNDECLARED_ENTITY:
      case XML_WAR_UNDECLARED_ENTITY:
        xe.kind = XmlError::Kind::UnknownEntity;
        xe.name = e->str1;
        break;
      case XML_ERR_ATTRIBUTE_REDEFINED:
        xe.kind = XmlError::Kind::DuplicateAttribute;
        xe.name = e->str1;
        break;
      case XML_ERR_DOCUMENT_EMPTY:
      case XML_ERR_DOCUMENT_END:
        if (data.find('<') == std::string_view::npos) xe.kind = XmlError::Kind::NoRoot;
        break;
      default:
        break;
    }
    return std::unexpected(Error{Error::Kind::Xml, std::move(xe)});
  }
  // Node 0 is the root, because text outside it is not recorded. The list is empty when the root
  // belongs to a foreign namespace.
  if (reader.doc.nodes.empty() || reader.doc.nodes[0].tag != "svg") {
    return std::unexpected(
        Error{Error::Kind::Xml,
              {XmlError::Kind::Other, 1, 1, "the root element is not svg", {}, {}, {}}});
  }
  Document doc = std::move(reader.doc);
  // try_emplace keeps the first element of a repeated id, so by_ref finds the earliest in document
  // order.
  for (std::uint32_t i = 0; i < doc.nodes.size(); ++i) {
    if (const auto* id = doc.nodes[i].attr("id")) doc.ids.try_emplace(*id, i);
  }
  apply_styles(doc, options);
  return doc;
}

}  // namespace morvane::svg::detail
