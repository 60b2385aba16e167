// The sanitising walk and the serialiser over the HTML5 parser's tree.
#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "budget.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"
#include "tables.hpp"

namespace quarnel::sanitize {

namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";

void append_escaped(std::string& out, std::string_view text, bool attribute) {
    char control[] = "&#x00;";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string_view ref;
        switch (c) {
        case '&': ref = "&amp;"; break;
        case '<': ref = "&lt;"; break;
        case '>': ref = "&gt;"; break;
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
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\f') || c == '\x7F') {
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

bool is_void(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_FRAME: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
        return true;
    default: return false;
    }
}

void lower_ascii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// The element's name as the configurations write it: ASCII lower case, SVG names in
// their camel case.
std::string_view element_name(const GumboElement& el, std::string& buffer) {
    std::string_view name;
    if (el.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(el.tag);
    } else {
        GumboStringPiece piece = el.original_tag;
        if (piece.data == nullptr || piece.length == 0) return {};
        gumbo_tag_from_original_text(&piece);
        buffer.assign(piece.data, piece.length);
        // The raw tag text runs to its first blank, "/" or ">".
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
bool safe_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    });
}

std::string_view qualified_name(const GumboAttribute& a, std::string& buffer) {
    std::string_view prefix;
    switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: prefix = "xlink:"; break;
    case GUMBO_ATTR_NAMESPACE_XML: prefix = "xml:"; break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        if (std::strcmp(a.name, "xmlns") != 0) prefix = "xmlns:";
        break;
    case GUMBO_ATTR_NAMESPACE_NONE: break;
    }
    if (prefix.empty()) return a.name;
    buffer.assign(prefix);
    buffer.append(a.name);
    return buffer;
}

bool is_url_attribute(std::string_view name) {
    return std::find(tables::kUrlAttributes.begin(), tables::kUrlAttributes.end(), name) !=
           tables::kUrlAttributes.end();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The listed classes of a class value, in their order, joined by single spaces.
std::string listed_classes(std::string_view value, const Names& allowed) {
    std::string kept;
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
    return kept;
}

struct Frame {
    const GumboVector* children;
    unsigned next;
    std::string close;  // the written element's name; empty when unwrapped
    GumboTag tag;       // the written element's tag
};

bool is_heading(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

// Start tags that close an open paragraph.
bool closes_paragraph(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_NAV: case GUMBO_TAG_OL:
    case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL: case GUMBO_TAG_PRE:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_HR: case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_LI:
        return true;
    default: return is_heading(t);
    }
}

// Elements that bound the search for an open paragraph ("button scope").
bool bounds_paragraph_search(GumboTag t) {
    return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH || t == GUMBO_TAG_CAPTION;
}

// Elements that stop the search for an open list item or definition part.
bool stops_item_search(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_ACRONYM: case GUMBO_TAG_B: case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE: case GUMBO_TAG_DATA: case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN: case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_INS: case GUMBO_TAG_KBD:
    case GUMBO_TAG_MARK: case GUMBO_TAG_Q: case GUMBO_TAG_RP: case GUMBO_TAG_RT: case GUMBO_TAG_RTC:
    case GUMBO_TAG_RUBY: case GUMBO_TAG_S: case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_VAR: case GUMBO_TAG_UNKNOWN: case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
        return false;
    default: return true;
    }
}

// Whether the parser, reading the output, would close an open element at this start tag
// instead of nesting it there.
bool splits_on_reparse(const std::vector<Frame>& stack, GumboTag tag) {
    if (tag == GUMBO_TAG_A) {
        for (const auto& f : stack)
            if (f.tag == GUMBO_TAG_A) return true;
    }
    const Frame* current = nullptr;
    for (std::size_t i = stack.size(); i-- > 0;)
        if (!stack[i].close.empty()) {
            current = &stack[i];
            break;
        }
    if (current == nullptr) return false;
    if (is_heading(tag) && is_heading(current->tag)) return true;
    if (closes_paragraph(tag)) {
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
            if (t == GUMBO_TAG_RT || t == GUMBO_TAG_RP || (tag == GUMBO_TAG_RTC && t == GUMBO_TAG_RTC)) return true;
        }
    }
    if (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
        for (std::size_t i = stack.size(); i-- > 0;) {
            const GumboTag t = stack[i].tag;
            if (stack[i].close.empty()) continue;
            if (tag == GUMBO_TAG_LI ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT)) return true;
            if (stops_item_search(t)) break;
        }
    }
    return false;
}

class Writer {
  public:
    Writer(const Config& config, std::string& out) : config_(config), out_(out) {}

    void write_children(const GumboVector& root_children) {
        std::vector<Frame> stack;
        stack.push_back({&root_children, 0, {}, GUMBO_TAG_UNKNOWN});
        std::string name_buffer;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.children->length) {
                if (!top.close.empty()) {
                    out_ += "</";
                    out_ += top.close;
                    out_ += '>';
                }
                stack.pop_back();
                continue;
            }
            const auto* node = static_cast<const GumboNode*>(top.children->data[top.next++]);
            switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                // A newline right after a pre start tag is dropped by the parser, so a
                // text that begins with one there needs another in front.
                if (out_.size() == pre_content_ && node->v.text.text[0] == '\n') out_ += '\n';
                // Text is always escaped: no element whose content the browser reads raw
                // (script, style, xmp, ...) is ever written.
                append_escaped(out_, node->v.text.text, false);
                break;
            case GUMBO_NODE_COMMENT:
            case GUMBO_NODE_DOCUMENT: break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& el = node->v.element;
                const std::string_view name = element_name(el, name_buffer);
                if (config_.removed_with_content.contains(name)) break;
                std::string close;
                const bool allowed = !name.empty() && config_.elements.contains(name) &&
                                     el.tag_namespace == (config_.element_namespace == Config::Namespace::Svg
                                                              ? GUMBO_NAMESPACE_SVG
                                                              : GUMBO_NAMESPACE_HTML);
                // Foster parenting and misnested formatting can build trees that the
                // parser never reads back (a link in a link, a heading in a heading, a
                // block in a paragraph): such an inner element is unwrapped, so that
                // cleaning the output again gives the same output.
                const bool html = config_.element_namespace == Config::Namespace::Html;
                if (allowed && !(html && splits_on_reparse(stack, el.tag))) {
                    std::string tag_name(name);
                    write_start_tag(tag_name, el);
                    if (is_void(el.tag)) break;
                    if (el.tag == GUMBO_TAG_PRE) pre_content_ = out_.size();
                    close = std::move(tag_name);
                }
                const GumboTag written = close.empty() ? GUMBO_TAG_UNKNOWN : el.tag;
                stack.push_back({&el.children, 0, std::move(close), written});
                break;
            }
            }
        }
    }

  private:
    void write_start_tag(std::string_view name, const GumboElement& el) {
        out_ += '<';
        out_ += name;
        const auto per_element = config_.element_attributes.find(name);
        const auto class_list = config_.class_lists.find(name);
        const bool local = config_.match_local_names && el.tag_namespace != GUMBO_NAMESPACE_HTML;
        for (unsigned i = 0; i < el.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
            const std::string_view written = qualified_name(*a, qualified_);
            if (!safe_name(written)) continue;
            const std::string_view key = local ? std::string_view(a->name) : written;
            std::string_view value = a->value;
            bool listed = config_.generic_attributes.contains(key) ||
                          (per_element != config_.element_attributes.end() && per_element->second.contains(key));
            if (!listed)
                for (const auto& prefix : config_.generic_prefixes)
                    if (key.starts_with(prefix)) listed = true;
            if (key == "class" && class_list != config_.class_lists.end()) {
                classes_ = listed_classes(value, class_list->second);
                if (classes_.empty()) continue;
                value = classes_;
                listed = true;
            }
            if (!listed) continue;
            if (is_url_attribute(key)) {
                const std::string scheme = url_scheme(value);
                if (!scheme.empty() && !config_.url_schemes.contains(scheme)) continue;
            }
            if (config_.filter && !config_.filter(name, key, value)) continue;
            out_ += ' ';
            out_ += written;
            out_ += "=\"";
            append_escaped(out_, value, true);
            out_ += '"';
        }
        out_ += '>';
    }

    const Config& config_;
    std::string& out_;
    std::string qualified_;
    std::string classes_;
    std::size_t pre_content_ = std::string::npos;
};

// The parser makes many small allocations and frees them all with the tree: a bump arena
// that is dropped whole after the walk is several times faster than the general heap.
class ParseArena {
  public:
    ParseArena() = default;
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;
    ~ParseArena() {
        for (void* b : blocks_) std::free(b);
    }

    static void* allocate(void* self, std::size_t size) { return static_cast<ParseArena*>(self)->take(size); }
    static void release(void*, void*) {}

  private:
    // Blocks grow from 4 KiB to 1 MiB, so that small fragments stay small.
    static constexpr std::size_t kMaxBlock = 1 << 20;
    void* take(std::size_t size) {
        size = (size + 15) & ~std::size_t{15};
        if (size > kMaxBlock / 4) return fresh(size);
        if (left_ < size) {
            block_ = std::min(kMaxBlock, block_ * 2);
            while (block_ < size * 4) block_ *= 2;
            current_ = static_cast<char*>(fresh(block_));
            left_ = block_;
        }
        void* p = current_;
        current_ += size;
        left_ -= size;
        return p;
    }
    void* fresh(std::size_t size) {
        void* b = std::malloc(size);
        if (b == nullptr) throw std::bad_alloc();
        blocks_.push_back(b);
        return b;
    }
    std::vector<void*> blocks_;
    char* current_ = nullptr;
    std::size_t left_ = 0;
    std::size_t block_ = 2048;
};

}  // namespace

std::string url_scheme(std::string_view url) {
    // As browsers read URLs: leading and trailing C0 controls and spaces are stripped,
    // tabs and newlines removed anywhere, then the scheme is read.
    std::size_t b = 0, e = url.size();
    while (b < e && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(url[e - 1]) <= 0x20) --e;
    std::string scheme;
    bool first = true;
    for (std::size_t i = b; i < e; ++i) {
        char c = url[i];
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ':') return first ? std::string() : scheme;
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(alpha || (!first && more))) return {};
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        scheme += c;
        first = false;
    }
    return {};
}

std::string Config::clean(std::string_view html) const {
    std::string out;
    // Nesting past what the render lets through, or thousands of attributes in a tag, make
    // the parser quadratic: such a text is only shown as text.
    if (exceeds_parse_limits(html, kMaxCleanDepth)) return text::escape_html(html);
    ParseArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseArena::allocate;
    options.deallocator = &ParseArena::release;
    options.userdata = &arena;
    // With errors recorded, every parse error copies the open-element stack.
    options.max_errors = 0;
    // Parsed as the body of a document rather than as a fragment: the same tree for
    // everything the configurations allow, at a third of the parser's fragment-mode time.
    constexpr std::string_view kPrefix = "<!DOCTYPE html><html><head></head><body>";
    std::string text;
    text.reserve(kPrefix.size() + html.size());
    text.append(kPrefix);
    text.append(html);
    GumboOutput* parsed = gumbo_parse_with_options(&options, text.data(), text.size());
    if (parsed == nullptr) return out;
    const GumboNode* body = nullptr;
    const GumboVector& top = parsed->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto* n = static_cast<const GumboNode*>(top.data[i]);
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY) body = n;
    }
    if (body == nullptr) return out;
    out.reserve(html.size() + html.size() / 8);
    Writer(*this, out).write_children(body->v.element.children);
    // The arena frees the tree.
    return out;
}

}  // namespace quarnel::sanitize
