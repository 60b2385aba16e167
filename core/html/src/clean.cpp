// The sanitising walk and the serialiser over the HTML5 parser's tree.
#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "budget.hpp"
#include "parse_clean.hpp"
#include "walk.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "tables.hpp"

namespace quarnel::html {

namespace {

using namespace walk;

// The parser decodes a numeric reference past the range of its int ("&#399999999999;")
// into bytes that are not UTF-8; they are written as the parser reads such bytes, as
// U+FFFD, so that the output reads back as itself.
std::string_view as_utf8(const char* text, std::string& buffer) {
  const std::string_view t(text);
  if (util::utf8::is_valid(t)) return t;
  buffer = util::utf8::lossy(t);
  return buffer;
}

bool checkbox_input(const GumboElement& el) {
  const GumboAttribute* type = gumbo_get_attribute(&el.attributes, "type");
  return type != nullptr && std::strcmp(type->value, "checkbox") == 0;
}

struct Frame {
  const GumboVector* children;
  unsigned next;
  std::string close;  // the written element's name; empty when unwrapped
  GumboTag tag;       // the written element's tag
};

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
          append_escaped(out_, as_utf8(node->v.text.text, text_), false);
          break;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_DOCUMENT:
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& el = node->v.element;
          const std::string_view name = element_name(el, name_buffer);
          if (config_.removed_with_content.contains(name)) break;
          std::string close;
          // An input without a type is a text field: only check boxes are shown.
          const bool allowed =
              !name.empty() && config_.elements.contains(name) &&
              (el.tag != GUMBO_TAG_INPUT || checkbox_input(el)) &&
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
    const ElementLists lists(config_, name);
    const bool local = config_.match_local_names && el.tag_namespace != GUMBO_NAMESPACE_HTML;
    for (unsigned i = 0; i < el.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
      const std::string_view written = qualified_name(*a, qualified_);
      const std::string_view key = local ? std::string_view(a->name) : written;
      append_attribute(config_, name, lists.attributes, lists.classes, written, key,
                       as_utf8(a->value, text_), out_, classes_);
    }
    out_ += '>';
  }

  const Config& config_;
  std::string& out_;
  std::string qualified_;
  std::string classes_;
  std::string text_;
  std::size_t pre_content_ = std::string::npos;
};

// The parser makes many small allocations and frees them all with the tree: a bump arena
// that is dropped whole after the walk is several times faster than the general heap.
//
// The parser uses every block it is given without checking it for null, and an exception
// cannot pass through its C frames. When a block cannot be had, the arena therefore leaves
// the parse by a jump back to `guarded_parse`: the parser's frames hold nothing that needs
// undoing, and every byte of its unfinished tree is one of the arena's blocks.
class ParseArena {
 public:
  explicit ParseArena(std::size_t budget) : budget_(budget) {}
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    for (void* b : blocks_) std::free(b);
  }

  static void* allocate(void* self, std::size_t size) noexcept {
    auto* arena = static_cast<ParseArena*>(self);
    void* p = arena->take(size);
    if (p == nullptr) std::longjmp(arena->failed_, 1);
    return p;
  }
  static void release(void*, void*) noexcept {}

  // The parser's output, or null when the arena ran out during the parse.
  static GumboOutput* guarded_parse(ParseArena& arena, const GumboOptions& options,
                                    std::string_view text) {
    if (setjmp(arena.failed_) != 0) return nullptr;
    return gumbo_parse_with_options(&options, text.data(), text.size());
  }

 private:
  // Blocks grow from 4 KiB to 1 MiB, so that small fragments stay small.
  static constexpr std::size_t kMaxBlock = 1 << 20;
  void* take(std::size_t size) noexcept {
    if (size > kMaxBlock) return fresh(size);
    size = (size + 15) & ~std::size_t{15};
    if (size > kMaxBlock / 4) return fresh(size);
    if (left_ < size) {
      std::size_t block = std::min(kMaxBlock, block_ * 2);
      while (block < size * 4) block *= 2;
      char* b = static_cast<char*>(fresh(block));
      if (b == nullptr) return nullptr;
      block_ = block;
      current_ = b;
      left_ = block;
    }
    void* p = current_;
    current_ += size;
    left_ -= size;
    return p;
  }
  void* fresh(std::size_t size) noexcept {
    if (size > budget_) return nullptr;
    try {
      blocks_.reserve(blocks_.size() + 1);
    } catch (...) {
      return nullptr;
    }
    void* b = std::malloc(size);
    if (b == nullptr) return nullptr;
    budget_ -= size;
    blocks_.push_back(b);
    return b;
  }
  std::size_t budget_;
  std::vector<void*> blocks_;
  char* current_ = nullptr;
  std::size_t left_ = 0;
  std::size_t block_ = 2048;
  std::jmp_buf failed_;
};

}  // namespace

namespace {

// Characters the Unicode standard marks Default_Ignorable_Code_Point: drawn as nothing,
// and dropped by some readers (EPUB reading systems, copy and paste), so that a link
// shown as "java\u00ADscript:" may reach one of them as "javascript:".
bool default_ignorable(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) ||
         (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unicode White_Space beyond ASCII (line and paragraph separators among them).
bool unicode_space(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string url_scheme(std::string_view url) {
  // As browsers read URLs: leading C0 controls and spaces are stripped, tabs and newlines
  // removed anywhere, then the scheme is read. Beyond that, white space of any kind before
  // the scheme and invisible characters inside it are passed over.
  std::string scheme;
  bool leading = true;
  for (std::size_t i = 0; i < url.size();) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte == '%') {
      // The Markdown writer escapes such characters in link destinations: "%C2%AD" is the
      // soft hyphen a reader may decode and drop. Any other escape starts no scheme.
      std::string bytes;
      std::size_t j = i;
      util::utf8::Decoded d;
      while (bytes.size() < 4 && j + 2 < url.size() && url[j] == '%' &&
             hex_value(url[j + 1]) >= 0 && hex_value(url[j + 2]) >= 0) {
        bytes += static_cast<char>(hex_value(url[j + 1]) * 16 + hex_value(url[j + 2]));
        j += 3;
        d = util::utf8::decode(bytes, 0);
        if (d.valid && d.length == bytes.size()) break;
      }
      if (!d.valid || d.length != bytes.size() || d.scalar < 0x80 ||
          !(default_ignorable(d.scalar) || (leading && unicode_space(d.scalar))))
        return {};
      i = j;
      continue;
    }
    if (byte >= 0x80) {
      const char32_t c = util::utf8::next(url, i);
      if (default_ignorable(c) || (leading && unicode_space(c))) continue;
      return {};
    }
    char c = url[i++];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (leading && byte <= 0x20) continue;
    if (c == ':') return scheme;
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!(alpha || (!leading && more))) return {};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    scheme += c;
    leading = false;
  }
  return {};
}

std::optional<std::string> parse_clean(const Config& config, std::string_view html,
                                       std::size_t memory) {
  std::string out;
  ParseArena arena(memory);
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
  GumboOutput* parsed = ParseArena::guarded_parse(arena, options, text);
  if (parsed == nullptr) return std::nullopt;
  const GumboNode* body = nullptr;
  const GumboVector& top = parsed->root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto* n = static_cast<const GumboNode*>(top.data[i]);
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY) body = n;
  }
  if (body == nullptr) return out;
  out.reserve(html.size() + html.size() / 8);
  Writer(config, out).write_children(body->v.element.children);
  // The arena frees the tree.
  return out;
}

namespace {

// A text the parser had no memory for is shown as text.
std::string parse_clean_or_text(const Config& config, std::string_view html) {
  auto out = parse_clean(config, html);
  return out ? std::move(*out) : util::text::escape_html(html);
}

// Nesting past what the render lets through, or thousands of attributes in a tag, make the
// parser quadratic: such a text is only shown as text.
std::string checked_parse_clean(const Config& config, std::string_view html) {
  if (exceeds_parse_limits(html, kMaxCleanDepth)) return util::text::escape_html(html);
  return parse_clean_or_text(config, html);
}

}  // namespace

namespace {

// The one-pass road and the parser's for the rest; with `mark`, the tags written marked.
std::string clean_with(const Config& config, std::string_view html, std::span<const TextRange> raw,
                       bool mark, bool& complete, MarkedLeft* left = nullptr,
                       marks::Annotations annotations = marks::Annotations::Kept) {
  complete = false;
  if (left != nullptr) *left = {};
  if (config.element_namespace != Config::Namespace::Html) return checked_parse_clean(config, html);
  // Most of what reaches here is the writer's own markup, whose tree is the one its tags
  // spell: written in one pass, the parser reads only the parts that need it (within the
  // limits above, which the pass keeps itself).
  std::string out;
  walk::Finished finished;
  if (walk::clean_well_formed(config, html, raw, out, checked_parse_clean, finished, mark, complete,
                              left, annotations))
    return out;
  // Past a point where no element is open the parser starts afresh, so one misnested
  // tag sends only the rest of the text to it; the limits still judge the whole text. The
  // tags written before the failure are marked, those after are left to the finishing pass
  // (clean_well_formed() left `complete` false).
  if (finished.in == 0 || exceeds_parse_limits(html, kMaxCleanDepth))
    return checked_parse_clean(config, html);
  out += parse_clean_or_text(config, html.substr(finished.in));
  return out;
}

}  // namespace

std::string Config::clean(std::string_view html) const {
  const TextRange all{0, html.size()};
  bool complete = false;
  return clean_with(*this, html, std::span(&all, 1), false, complete);
}

std::string Config::clean_marked(std::string_view html, bool& complete) const {
  const TextRange all{0, html.size()};
  return clean_with(*this, html, std::span(&all, 1), true, complete);
}

std::string Config::clean_written(std::string_view html, std::span<const TextRange> raw) const {
  bool complete = false;
  return clean_with(*this, html, raw, false, complete);
}

std::string Config::clean_marked_written(std::string_view html, std::span<const TextRange> raw,
                                         bool& complete) const {
  return clean_with(*this, html, raw, true, complete);
}

std::string Config::clean_marked_written(std::string_view html, std::span<const TextRange> raw,
                                         bool& complete, MarkedLeft& left) const {
  return clean_with(*this, html, raw, true, complete, &left);
}

std::string Config::clean_marked_written(std::string_view html, std::span<const TextRange> raw,
                                         bool& complete, MarkedLeft& left,
                                         Style annotations) const {
  return clean_with(
      *this, html, raw, true, complete, &left,
      annotations == Style::Preview ? marks::Annotations::Preview : marks::Annotations::Referenced);
}

std::string Config::clean_by_parsing(std::string_view html) const {
  return checked_parse_clean(*this, html);
}

}  // namespace quarnel::html
