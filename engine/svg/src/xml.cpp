#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <memory>

#include "dom.hpp"

namespace morvane::svg::detail {

namespace {

constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

std::string_view sv(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// Inflates at most kMaxInflated bytes: a bomb ends as "too large", not as memory.
std::expected<std::string, Error> inflate_gzip(std::string_view data) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected(Error{Error::Kind::MalformedGzip, {}});
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  char buf[1 << 16];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) return std::unexpected(Error{Error::Kind::MalformedGzip, {}});
    const std::size_t got = sizeof buf - z.avail_out;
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
    const unsigned c = p[i];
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
    static constexpr std::uint32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

struct Reader {
  Document doc;
  std::size_t text_bytes = 0;
  bool too_large = false;

  std::uint32_t add(Element e, std::uint32_t parent) {
    if (doc.nodes.size() >= kMaxElements || text_bytes > kMaxInflated) {
      too_large = true;
      return kNone;
    }
    const auto id = static_cast<std::uint32_t>(doc.nodes.size());
    e.parent = parent;
    doc.nodes.push_back(std::move(e));
    if (parent != kNone) doc.nodes[parent].children.push_back(id);
    return id;
  }

  void attributes(xmlNode* node, Element& e) {
    for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
      const std::string_view ns = a->ns != nullptr ? sv(a->ns->href) : std::string_view();
      std::string name(sv(a->name));
      if (ns == kXlinkNs) {
        if (name != "href" || e.attr("href") != nullptr) continue;  // a plain href wins
      } else if (ns == kXmlNs) {
        name = "xml:" + name;
      } else if (!ns.empty()) {
        continue;
      }
      xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
      std::string value(sv(v));
      xmlFree(v);
      text_bytes += value.size();
      if (name == "href") {
        if (auto* old = const_cast<std::string*>(e.attr("href"))) {
          if (ns != kXlinkNs) *old = std::move(value);
          continue;
        }
      }
      e.attrs.push_back({std::move(name), std::move(value)});
    }
  }

  // Entity references are walked into, so the budget bounds their expansion too.
  void walk(xmlNode* first, std::uint32_t parent, int depth) {
    if (depth > 1024) {
      too_large = true;
      return;
    }
    for (xmlNode* n = first; n != nullptr && !too_large; n = n->next) {
      switch (n->type) {
        case XML_ELEMENT_NODE: {
          const std::string_view ns = n->ns != nullptr ? sv(n->ns->href) : std::string_view();
          if (!ns.empty() && ns != kSvgNs) break;  // foreign content is left out
          Element e;
          e.tag = std::string(sv(n->name));
          attributes(n, e);
          const std::uint32_t id = add(std::move(e), parent);
          if (id == kNone) return;
          walk(n->children, id, depth + 1);
          break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
          if (parent == kNone) break;
          Element e;
          e.text = std::string(sv(n->content));
          text_bytes += e.text.size();
          add(std::move(e), parent);
          break;
        }
        case XML_ENTITY_REF_NODE:
          if (n->children != nullptr && n->children->type == XML_ENTITY_DECL)
            walk(reinterpret_cast<xmlEntity*>(n->children)->children, parent, depth + 1);
          break;
        default:
          break;
      }
    }
  }
};

// The reader's first error: libxml2 keeps only the last, which after a mismatched tag
// is a less telling one about the end of the data.
struct FirstError {
  bool set = false;
  int code = 0, line = 0, col = 0;
  std::string message, str1, str2;
};

void on_error(void* user, xmlErrorPtr e) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  auto* first = static_cast<FirstError*>(ctxt->_private);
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
  attrs.push_back({std::string(name), std::move(value)});
}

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
  std::string inflated;
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F &&
      static_cast<unsigned char>(data[1]) == 0x8B) {
    auto r = inflate_gzip(data);
    if (!r) return std::unexpected(r.error());
    inflated = std::move(*r);
    data = inflated;
  }
  if (data.size() > kMaxInflated) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
  if (!valid_utf8(data)) return std::unexpected(Error{Error::Kind::NotUtf8, {}});
  if (data.size() > INT32_MAX) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});

  // No network, no DTD loading, entities left as references (so external ones are never
  // fetched); libxml2's own amplification limits stay on.
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!ctxt) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
  FirstError first;
  ctxt->_private = &first;
  ctxt->sax->serror = on_error;
  const int flags = XML_PARSE_NONET | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> xdoc(
      xmlCtxtReadMemory(ctxt.get(), data.data(), static_cast<int>(data.size()), nullptr, "UTF-8", flags),
      xmlFreeDoc);
  if (!xdoc || !ctxt->wellFormed) {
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
    if (e->code == XML_ERR_ENTITY_LOOP)
      return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
    xe.message = std::move(msg);
    switch (e->code) {
      case XML_ERR_TAG_NAME_MISMATCH:
        xe.kind = XmlError::Kind::TagMismatch;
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
  xmlNode* root = xmlDocGetRootElement(xdoc.get());
  const std::string_view root_ns = root != nullptr && root->ns != nullptr ? sv(root->ns->href) : "";
  if (root == nullptr || sv(root->name) != "svg" || (!root_ns.empty() && root_ns != kSvgNs)) {
    return std::unexpected(Error{Error::Kind::Xml, {XmlError::Kind::Other, 1, 1, "the root element is not svg", {}, {}, {}}});
  }
  Reader reader;
  Element top;
  top.tag = "svg";
  reader.attributes(root, top);
  reader.add(std::move(top), kNone);
  reader.walk(root->children, 0, 0);
  if (reader.too_large) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
  Document doc = std::move(reader.doc);
  for (std::uint32_t i = 0; i < doc.nodes.size(); ++i) {
    if (const auto* id = doc.nodes[i].attr("id")) doc.ids.try_emplace(*id, i);
  }
  apply_styles(doc, options);
  return doc;
}

}  // namespace morvane::svg::detail
