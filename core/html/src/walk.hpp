#pragma once
// The pieces of the sanitising walk shared by the tree walk over the parser's output and
// the single pass over markup whose tree needs no parser: how text and attributes are
// written, and which nestings the parser would split on reading the output again.

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marks.hpp"
#include "quarnel/html/sanitize.hpp"
#include "tables.hpp"

namespace quarnel::html::walk {

inline constexpr std::string_view kNbsp = "\xC2\xA0";

// The bytes that may need a reference: markup, the quote, 0xC2 (no-break space and C1
// controls) and the controls; the rest are passed over with one look-up each.
inline constexpr auto kMaybeEscaped = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t[0x7F] = t['&'] = t['<'] = t['>'] = t['"'] = t[0xC2] = true;
  return t;
}();

// Whether append_escaped() writes `text` as it is, in a text or an attribute.
inline bool written_as_is(std::string_view text) {
  for (const char c : text)
    if (kMaybeEscaped[static_cast<unsigned char>(c)]) return false;
  return true;
}

inline void append_escaped(std::string& out, std::string_view text, bool attribute) {
  constexpr const auto& kMaybe = kMaybeEscaped;
  char control[] = "&#x00;";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (i < text.size() && !kMaybe[static_cast<unsigned char>(text[i])]) ++i;
    if (i == text.size()) break;
    const char c = text[i];
    std::string_view ref;
    switch (c) {
      case '&':
        ref = "&amp;";
        break;
      case '<':
        ref = "&lt;";
        break;
      case '>':
        ref = "&gt;";
        break;
      case '"':
        if (attribute) ref = "&quot;";
        break;
      case '\xC2':
        if (i + 1 < text.size() && text[i + 1] == '\xA0') ref = "&nbsp;";
        // C1 controls: the parser turns them into U+FFFD when read raw, and as
        // references most mean other characters, so they are written as U+FFFD.
        else if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F)
          ref = "\xEF\xBF\xBD";
        break;
      default:
        // Control characters (a carriage return too) would be changed by the next
        // parse; as references they come back as themselves.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\f') ||
            c == '\x7F') {
          static constexpr char kHex[] = "0123456789ABCDEF";
          control[3] = kHex[(c >> 4) & 0xF];
          control[4] = kHex[c & 0xF];
          ref = std::string_view(control, 6);
        }
        break;
    }
    if (ref.empty()) continue;
    out.append(text.substr(run, i - run));
    out.append(ref);
    run = i + (c == '\xC2' ? 2 : 1);
    if (c == '\xC2') ++i;
  }
  out.append(text.substr(run));
}

inline bool is_void(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
      return true;
    default:
      return false;
  }
}

inline void lower_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// The element's name as the configurations write it: ASCII lower case, SVG names in
// their camel case.
inline std::string_view element_name(const GumboElement& el, std::string& buffer) {
  std::string_view name;
  if (el.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(el.tag);
  } else {
    GumboStringPiece piece = el.original_tag;
    if (piece.data == nullptr || piece.length == 0) return {};
    // The name as the HTML standard's tokenizer reads it, up to a tab, LF, FF, space, "/"
    // or ">". gumbo's own cut (gumbo_tag_from_original_text) also stops at a vertical tab,
    // so "<h2\v>" would be written as an h2 that the browser nests differently.
    if (piece.length < 2 || piece.data[0] != '<') return {};
    const std::size_t skip = piece.length > 2 && piece.data[1] == '/' ? 2 : 1;
    buffer.assign(piece.data + skip, piece.length - skip);
    const auto cut = buffer.find_first_of(" \t\n\f\r/>");
    if (cut != std::string::npos) buffer.resize(cut);
    lower_ascii(buffer);
    name = buffer;
  }
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
    const GumboStringPiece piece{name.data(), name.size()};
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
  }
  return name;
}

// Written names are restricted so that no attribute can reshape the tag around it.
inline bool safe_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  });
}

inline std::string_view qualified_name(const GumboAttribute& a, std::string& buffer) {
  std::string_view prefix;
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      prefix = "xlink:";
      break;
    case GUMBO_ATTR_NAMESPACE_XML:
      prefix = "xml:";
      break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      if (std::strcmp(a.name, "xmlns") != 0) prefix = "xmlns:";
      break;
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
  }
  if (prefix.empty()) return a.name;
  buffer.assign(prefix);
  buffer.append(a.name);
  return buffer;
}

inline bool is_url_attribute(std::string_view name) {
  return std::find(tables::kUrlAttributes.begin(), tables::kUrlAttributes.end(), name) !=
         tables::kUrlAttributes.end();
}

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The listed classes of a class value, in their order, joined by single spaces, into
// `kept` (a buffer kept across tags, so that a page's many class values allocate once).
inline void listed_classes(std::string_view value, const Names& allowed, std::string& kept) {
  kept.clear();
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && is_space(value[i])) ++i;
    const std::size_t start = i;
    while (i < value.size() && !is_space(value[i])) ++i;
    const std::string_view token = value.substr(start, i - start);
    if (!token.empty() && allowed.contains(token)) {
      if (!kept.empty()) kept += ' ';
      kept.append(token);
    }
  }
}

// Whether url_scheme() of `url` is one the configuration refuses. A scheme written in lower
// case without tabs, newlines, escapes or non-ASCII characters inside is a piece of the URL
// itself and is looked up in place; only the rare other shapes pay for url_scheme()'s copy.
inline bool refused_scheme(const Config& config, std::string_view url) {
  std::size_t b = 0;
  while (b < url.size() && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
  for (std::size_t i = b; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') {
      if (i == b) return false;
      return !config.url_schemes.contains(url.substr(b, i - b));
    }
    if ((c >= 'A' && c <= 'Z') || c == '\t' || c == '\n' || c == '\r' || c == '%' ||
        static_cast<unsigned char>(c) >= 0x80) {
      const std::string scheme = url_scheme(url);
      return !scheme.empty() && !config.url_schemes.contains(scheme);
    }
    const bool alpha = c >= 'a' && c <= 'z';
    const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!(alpha || (i != b && more))) return false;
  }
  return false;
}

inline bool is_heading(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

// Start tags that close an open paragraph.
inline bool closes_paragraph(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_LI:
      return true;
    default:
      return is_heading(t);
  }
}

// Elements that bound the search for an open paragraph ("button scope").
inline bool bounds_paragraph_search(GumboTag t) {
  return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH || t == GUMBO_TAG_CAPTION;
}

// Elements that stop the search for an open list item or definition part.
inline bool stops_item_search(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_I:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RTC:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_UNKNOWN:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
      return false;
    default:
      return true;
  }
}

// Whether the parser, reading the output, would close an open element at this start tag
// instead of nesting it there.
// `Stack` holds the open elements, innermost last, each with its `tag` and the `close` name
// it was written with (empty when it was unwrapped). `link_open`, `paragraph_open`: false
// when the caller knows that no link, or no paragraph, is open, which spares the searches.
template <typename Stack>
bool splits_on_reparse(const Stack& stack, GumboTag tag, bool link_open = true,
                       bool paragraph_open = true) {
  if (tag == GUMBO_TAG_A && link_open) {
    for (const auto& f : stack)
      if (f.tag == GUMBO_TAG_A) return true;
  }
  const auto* current = static_cast<decltype(&stack[0])>(nullptr);
  for (std::size_t i = stack.size(); i-- > 0;)
    if (!stack[i].close.empty()) {
      current = &stack[i];
      break;
    }
  if (current == nullptr) return false;
  if (is_heading(tag) && is_heading(current->tag)) return true;
  if (paragraph_open && closes_paragraph(tag)) {
    for (std::size_t i = stack.size(); i-- > 0;) {
      if (stack[i].close.empty()) continue;
      if (stack[i].tag == GUMBO_TAG_P) return true;
      if (bounds_paragraph_search(stack[i].tag)) break;
    }
  }
  if (tag == GUMBO_TAG_RT || tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RTC) {
    for (std::size_t i = stack.size(); i-- > 0;) {
      const GumboTag t = stack[i].tag;
      if (stack[i].close.empty()) continue;
      if (t == GUMBO_TAG_RUBY) break;
      if (t == GUMBO_TAG_RT || t == GUMBO_TAG_RP || (tag == GUMBO_TAG_RTC && t == GUMBO_TAG_RTC))
        return true;
    }
  }
  if (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
    for (std::size_t i = stack.size(); i-- > 0;) {
      const GumboTag t = stack[i].tag;
      if (stack[i].close.empty()) continue;
      if (tag == GUMBO_TAG_LI ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT))
        return true;
      if (stops_item_search(t)) break;
    }
  }
  return false;
}

// Whether the lists keep an attribute of the name `key`, whatever its value: the same for
// every attribute of that name on elements with the same per-element list.
inline bool listed_name(const Config& config, const Names* per_element, std::string_view key) {
  bool listed =
      config.generic_attributes.contains(key) || (per_element && per_element->contains(key));
  if (!listed)
    for (const auto& prefix : config.generic_prefixes)
      if (key.starts_with(prefix)) listed = true;
  return listed;
}

// What an attribute's name alone decides of it, the same for every attribute of that name.
struct NameTraits {
  bool safe = false;      // safe_name() of the written name
  bool is_class = false;  // the key is "class"
  bool url = false;       // is_url_attribute() of the key
  bool filtered = true;   // the configuration's filter judges the key
  NameTraits() = default;
  NameTraits(std::string_view written, std::string_view key)
      : safe(safe_name(written)), is_class(key == "class"), url(is_url_attribute(key)) {}
  NameTraits(const Config& config, std::string_view written, std::string_view key)
      : NameTraits(written, key) {
    filtered = config.filtered_attributes.empty() || config.filtered_attributes.contains(key);
  }
};

// append_listed_attribute() with the name's traits already taken.
inline void append_judged_attribute(const Config& config, std::string_view element,
                                    const Names* class_list, std::string_view written,
                                    std::string_view key, std::string_view value, bool listed,
                                    NameTraits traits, bool as_is, std::string& out,
                                    std::string& classes) {
  if (!traits.safe) return;
  if (traits.is_class && class_list) {
    listed_classes(value, *class_list, classes);
    if (classes.empty()) return;
    value = classes;
    listed = true;
  }
  if (!listed) return;
  if (traits.url && refused_scheme(config, value)) return;
  if (traits.filtered && config.filter && !config.filter(element, key, value)) return;
  // The listed classes are the value's own words: written as is when it is, in one
  // copy of each part rather than an append apiece.
  if (as_is) {
    const std::size_t at = out.size();
    const std::size_t size = at + written.size() + value.size() + 4;
    out.resize_and_overwrite(size, [&](char* p, std::size_t) {
      p += at;
      *p++ = ' ';
      std::memcpy(p, written.data(), written.size());
      p += written.size();
      *p++ = '=';
      *p++ = '"';
      if (!value.empty()) std::memcpy(p, value.data(), value.size());
      p[value.size()] = '"';
      return size;
    });
    return;
  }
  out += ' ';
  out += written;
  out += "=\"";
  append_escaped(out, value, true);
  out += '"';
}

// append_attribute() with listed_name() already taken.
inline void append_listed_attribute(const Config& config, std::string_view element,
                                    const Names* class_list, std::string_view written,
                                    std::string_view key, std::string_view value, bool listed,
                                    std::string& out, std::string& classes) {
  append_judged_attribute(config, element, class_list, written, key, value, listed,
                          NameTraits(written, key), false, out, classes);
}

// Writes one attribute of a start tag when the configuration keeps it. `written` is the
// name as written (with a foreign prefix), `key` the name the lists are matched by.
inline void append_attribute(const Config& config, std::string_view element,
                             const Names* per_element, const Names* class_list,
                             std::string_view written, std::string_view key, std::string_view value,
                             std::string& out, std::string& classes) {
  append_listed_attribute(config, element, class_list, written, key, value,
                          listed_name(config, per_element, key), out, classes);
}

// The lists that apply to an element's attributes, looked up once per tag.
struct ElementLists {
  const Names* attributes = nullptr;
  const Names* classes = nullptr;
  ElementLists() = default;
  ElementLists(const Config& config, std::string_view element) {
    if (auto it = config.element_attributes.find(element); it != config.element_attributes.end())
      attributes = &it->second;
    if (auto it = config.class_lists.find(element); it != config.class_lists.end())
      classes = &it->second;
  }
};

// Where a failed pass left off: the first `in` bytes of the text were cleaned into the
// first `out` bytes of the output, ending where no element was open.
struct Finished {
  std::size_t in = 0;
  std::size_t out = 0;
};

// Whole documents whose tree needs no parser are cleaned in one pass: false when `html`
// holds something only the parser can read, `out` then holding the finished part that
// `finished` measures. Segments the pass cannot write itself go to `parse_clean`.
// With `mark`, the tags are written marked as the finishing pass's last phase would mark
// them (see Config::clean_marked), and `complete` tells whether all were; `annotations`
// tells whether the tags of annotated code are written as the annotations phase writes them,
// `left` (when given, and the pass wrote the whole page) what the page may still hold.
// `raw`: the ranges of `html` that are raw HTML (all of it for a text of unknown making); the
// rest is a writer's own markup.
bool clean_well_formed(const Config& config, std::string_view html, std::span<const TextRange> raw,
                       std::string& out,
                       std::string (*parse_clean)(const Config&, std::string_view),
                       Finished& finished, bool mark, bool& complete, MarkedLeft* left = nullptr,
                       marks::Annotations annotations = marks::Annotations::Kept);

}  // namespace quarnel::html::walk
