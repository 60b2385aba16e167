#pragma once
// Every decision about which HTML may leave the core: the sanitiser configurations, the
// checks of style text, and two tag scanners that read text without parsing it.

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/html/services.hpp"
#include "quarnel/html/style.hpp"

namespace quarnel::html {

using Names = std::set<std::string, std::less<>>;

// Bytes [begin, end) of a text; the cleaner's raw ranges are in text order and apart.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Called for every attribute that survived the lists; false drops it.
using AttributeFilter = std::function<bool(std::string_view element, std::string_view attribute,
                                           std::string_view value)>;

// What a marked page may still hold for the finishing pass, as its cleaner wrote it: a tag
// of a custom element ("<qnv-" or "</qnv-" in its bytes), a cell tag with a value or a
// symbol (left unmarked for the cell step).
struct MarkedLeft {
  bool custom = true;
  bool cells = true;
};

// A sanitiser configuration. Links never get an added rel; comments are always dropped.
struct Config {
  Names elements;
  Names removed_with_content;
  Names generic_attributes;
  std::vector<std::string> generic_prefixes;
  std::map<std::string, Names, std::less<>> element_attributes;
  // An element with a class list (even an empty one) keeps only listed classes.
  std::map<std::string, Names, std::less<>> class_lists;
  Names url_schemes;
  // Foreign attributes are matched by their local name ("href" for xlink:href).
  bool match_local_names = false;
  // Elements count only in this namespace. Foreign elements of an unwrapped svg or
  // math element would be read as HTML next time (nested links split), and an HTML style
  // outside an svg would be read raw.
  enum class Namespace : unsigned char { Html, Svg };
  Namespace element_namespace = Namespace::Html;
  AttributeFilter filter;
  // When not empty, the only attribute names `filter` judges: the others pass it unasked.
  Names filtered_attributes;

  // Parses the HTML fragment and writes back what the configuration allows. The input
  // must already be bounded (see `within_parse_budget`); it cannot fail.
  std::string clean(std::string_view html) const;
  // clean(), its start tags written as the finishing pass's last phase (checkbox labels, code
  // languages, text direction) would rewrite them, for finish_marked(). `complete` is set
  // when every such tag was: the finishing pass then need not walk the page's tags.
  std::string clean_marked(std::string_view html, bool& complete) const;
  // clean() and clean_marked() of a writer's page, given the ranges it wrote from the
  // document as they were (its raw HTML). The other bytes are taken for the writer's own
  // markup, whose tags are read on a shorter road while no element of the raw HTML is open;
  // the output is the same as when the whole page is taken for raw HTML.
  std::string clean_written(std::string_view html, std::span<const TextRange> raw) const;
  std::string clean_marked_written(std::string_view html, std::span<const TextRange> raw,
                                   bool& complete) const;
  // The same, telling too what of the finishing pass's the page may still hold.
  std::string clean_marked_written(std::string_view html, std::span<const TextRange> raw,
                                   bool& complete, MarkedLeft& left) const;
  // clean_marked_written() of a page whose empty classes are dropped after cleaning, the
  // tags of its annotated code written as the finishing pass writes them in `annotations`.
  // A tag with an empty class counts as not marked.
  std::string clean_marked_written(std::string_view html, std::span<const TextRange> raw,
                                   bool& complete, MarkedLeft& left, Style annotations) const;
  // The same, always reading the whole text with the HTML5 parser: what `clean` gives,
  // at many times the cost on well-formed markup.
  std::string clean_by_parsing(std::string_view html) const;
};

// The preview configuration; material adds the site theme's ids and classes.
Config builder(bool material, const html::Services& services = html::services());

// One of the four configurations shared by the whole process, built on first use.
class Shared {
 public:
  enum class Kind : unsigned char { Preview, Material, Svg, TextOnly };
  constexpr explicit Shared(Kind kind) : kind_(kind) {}
  const Config& get() const;
  const Config* operator->() const { return &get(); }
  std::string clean(std::string_view html) const { return get().clean(html); }

 private:
  Kind kind_;
};

inline constexpr Shared SANITIZER{Shared::Kind::Preview};
inline constexpr Shared MATERIAL_SANITIZER{Shared::Kind::Material};
inline constexpr Shared SVG_SANITIZER{Shared::Kind::Svg};
inline constexpr Shared TEXT_ONLY{Shared::Kind::TextOnly};

// The HTML5 parser beneath the sanitiser is quadratic in nesting depth: every text is
// held to the preview's raw-HTML budget before it is parsed.
inline constexpr std::size_t kMaxTagStarts = 10'000;
inline constexpr std::size_t kMaxOpenElements = 512;

// True when the text has at most 10,000 tag starts, never more than 512 elements open and
// no tag with thousands of attributes.
bool within_parse_budget(std::string_view html);

// TEXT_ONLY for text within the budget; past it, the tags are cut out by a scanner.
std::string text_only(std::string_view html);

// SVG_SANITIZER for an SVG within the budget; past it, nothing.
std::string clean_svg(std::string_view svg);

// True when the style text cannot load anything from outside.
bool css_loads_nothing(std::string_view style);

// True when the style sheet loads nothing and every rule applies only inside the element
// with the given id.
bool scoped_css_ok(std::string_view sheet, std::string_view id);

// The "scheme:" of a URL as a browser reads it, ASCII lower case; empty when relative.
// Invisible characters (default-ignorable ones, and Unicode white space before it) do
// not hide a scheme: "\u2028javascript:" and "java\u00ADscript:" read as "javascript".
std::string url_scheme(std::string_view url);

struct RawAttr {
  std::string tag;
  std::string name;
  std::string value;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const RawAttr&) const = default;
};

// The opening tags written in a text, in text order.
std::vector<std::pair<std::string, std::vector<RawAttr>>> raw_tags(std::string_view text);

struct Tag {
  std::string_view name;
  std::string_view rest;
  std::size_t start = 0;
  std::size_t end = 0;
  bool closing = false;
};

// Every tag of an HTML text in order; slices point into the scanned text.
class Tags {
 public:
  explicit Tags(std::string_view text) : text_(text) {}
  class iterator {
   public:
    using value_type = Tag;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const Tag& operator*() const { return tag_; }
    const Tag* operator->() const { return &tag_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(std::default_sentinel_t) const { return done_; }

   private:
    friend class Tags;
    iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { advance(); }
    void advance();
    std::string_view text_;
    std::size_t pos_ = 0;
    Tag tag_;
    bool done_ = true;
  };
  iterator begin() const { return iterator(text_, 0); }
  std::default_sentinel_t end() const { return {}; }
  // The tag that the walk finds from the "<" at `start` to `end`.
  static Tag read(std::string_view text, std::size_t start, std::size_t end);

 private:
  std::string_view text_;
};

inline Tags tags(std::string_view html) { return Tags(html); }

}  // namespace quarnel::html
