/*
 * Reads the text between the braces of an attribute list into an Attrs value and keeps it on a
 * node of the document tree. list_at() finds the braces, read() has parse_reporting() split and
 * check the content and turns whatever was refused into one problem, and attach() writes the
 * result to the node, from where of() gets it back. Html() writes values as they stand, without
 * escaping, so the checks made while parsing decide which characters can reach the markup.
 */
#include "quarnel/structure/attrs.hpp"

#include <algorithm>

namespace quarnel::structure::attrs {
namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool sep(char c) { return c == ' ' || c == '\t'; }

bool allowed_class(std::string_view c) {
  return std::find(std::begin(kAllowedClasses), std::end(kAllowedClasses), c) !=
         std::end(kAllowedClasses);
}

// One to five digits with at most one percent sign after them: "640" and "100%" pass, while "%",
// "12px" and "123456" do not.
bool valid_width(std::string_view w) {
  if (w.ends_with('%')) w.remove_suffix(1);
  return !w.empty() && w.size() <= 5 && std::all_of(w.begin(), w.end(), ascii_digit);
}

// A class that was already added is skipped without a report. One that is not allowed is noted
// with its dot, once however often it is written.
void add_class(Attrs& a, std::vector<std::string>& dropped, std::string_view c) {
  if (allowed_class(c)) {
    if (std::find(a.classes.begin(), a.classes.end(), c) == a.classes.end()) {
      a.classes.emplace_back(c);
    }
    return;
  }
  std::string item = "." + std::string(c);
  if (std::find(dropped.begin(), dropped.end(), item) == dropped.end()) {
    dropped.push_back(std::move(item));
  }
}

// The last id written counts even when it is refused: "#a #1" leaves no id at all and reports
// "#1".
void set_id(Attrs& a, std::vector<std::string>& refused_ids, std::string_view id) {
  if (valid_id(id)) {
    a.id = std::string(id);
  } else {
    a.id.reset();
    refused_ids.push_back("#" + std::string(id));
  }
}

std::string joined(const std::vector<std::string>& items, std::string_view between) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += between;
    out += s;
  }
  return out;
}

}  // namespace

bool valid_id(std::string_view id) {
  // The test for empty has to come first, because id[0] is read in the same condition.
  if (id.empty() || id.size() > kMaxIdBytes || !ascii_alpha(id[0])) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return ascii_alpha(c) || ascii_digit(c) || c == '_' || c == '-';
  });
}

// The length returned counts from the opening brace through the closing one, so callers can cut
// the list off with it. For "{: .wide }x" the content is ".wide" and the length 10. Lists without
// content and lists broken by a line feed are refused, and the first closing brace ends the list
// even inside quotes.
std::optional<ListAt> list_at(std::string_view text) {
  if (!text.starts_with('{')) return std::nullopt;
  std::size_t i = 1;
  if (i < text.size() && text[i] == ':') ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || text[i] == '}' || text[i] == '\n') return std::nullopt;
  std::size_t start = i;
  while (i < text.size() && text[i] != '}' && text[i] != '\n') ++i;
  if (i >= text.size() || text[i] == '\n') return std::nullopt;
  std::string_view content = text.substr(start, i - start);
  while (!content.empty() && content.back() == ' ') content.remove_suffix(1);
  return ListAt{content, i + 1};
}

std::pair<Attrs, std::vector<std::string>> parse_reporting(std::string_view content) {
  Attrs a;
  std::vector<std::string> dropped_classes;
  std::vector<std::string> refused_ids;
  std::size_t i = 0;
  while (i < content.size()) {
    while (i < content.size() && sep(content[i])) ++i;
    if (i >= content.size()) break;
    std::size_t key_start = i;
    while (i < content.size() && !sep(content[i]) && content[i] != '=') ++i;
    std::string_view key = content.substr(key_start, i - key_start);
    // Each round of the loop moves on: a word has at least one character, and a stray "=" gives an
    // empty key but is itself stepped over here.
    if (i < content.size() && content[i] == '=') {
      ++i;
      std::string_view value;
      if (i < content.size() && (content[i] == '"' || content[i] == '\'')) {
        char quote = content[i++];
        std::size_t end = content.find(quote, i);
        // A quote that is not closed takes the rest of the content as its value; the step past the
        // closing quote is then left out, so that i stays within the content.
        if (end == std::string_view::npos) end = content.size();
        value = content.substr(i, end - i);
        i = end == content.size() ? end : end + 1;
      } else {
        std::size_t start = i;
        while (i < content.size() && !sep(content[i])) ++i;
        value = content.substr(start, i - start);
      }
      if (key == "id") {
        set_id(a, refused_ids, value);
      } else if (key == "class") {
        // `class=` replaces the classes read before it, while ".name" adds to them. Classes
        // refused earlier stay in the report.
        a.classes.clear();
        std::size_t j = 0;
        while (j < value.size()) {
          while (j < value.size() && (sep(value[j]) || value[j] == '\n' || value[j] == '\r')) ++j;
          std::size_t s = j;
          while (j < value.size() && !sep(value[j]) && value[j] != '\n' && value[j] != '\r') ++j;
          if (j > s) add_class(a, dropped_classes, value.substr(s, j - s));
        }
      } else if (key == "align") {
        if (value == "left" || value == "right" || value == "center") {
          a.align = std::string(value);
        } else {
          // A wrong value takes back an earlier right one, as with ids, but it is not reported.
          // The width below is treated the same way.
          a.align.reset();
        }
      } else if (key == "width") {
        if (valid_width(value)) {
          a.width = std::string(value);
        } else {
          a.width.reset();
        }
      }
      continue;
    }
    // "#" or "." with nothing after it names nothing and is ignored like a stray word.
    if (key.size() > 1 && key.starts_with('#')) {
      set_id(a, refused_ids, key.substr(1));
    } else if (key.size() > 1 && key.starts_with('.')) {
      add_class(a, dropped_classes, key.substr(1));
    }
  }
  // The report lists classes before ids, whatever their order in the text.
  std::vector<std::string> dropped = std::move(dropped_classes);
  dropped.insert(dropped.end(), refused_ids.begin(), refused_ids.end());
  return {std::move(a), std::move(dropped)};
}

// With Keep::No the accepted attributes are still returned; it is the caller that must not attach
// them.
Attrs read(std::string_view content, Keep keep, const markdown::SourcePos& pos,
           std::vector<dialect::Problem>& problems) {
  auto [a, dropped] = parse_reporting(content);
  std::string explanation;
  if (keep == Keep::Yes) {
    if (dropped.empty()) return a;
    std::vector<std::string> allowed(std::begin(kAllowedClasses), std::end(kAllowedClasses));
    explanation = "only the classes " + joined(allowed, ", ") +
                  " and ids of a letter then letters, digits, - or _ (at most " +
                  std::to_string(kMaxIdBytes) + ") are kept";
  } else {
    // Here even accepted classes and the id count as dropped, since the element keeps none. An
    // align or width is not mentioned, so a list of only these gives no problem.
    for (const std::string& c : a.classes) dropped.push_back("." + c);
    if (a.id) dropped.push_back("#" + *a.id);
    if (dropped.empty()) return a;
    explanation = "attributes on table cells, emphasis and code spans are not kept";
  }
  // Columns are inclusive, so a list from column 5 to 9 has length 5. Across several lines the
  // columns cannot be subtracted, and the length stays 1.
  std::int64_t length = 1;
  if (pos.start_line == pos.end_line) {
    length =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(pos.end_column) - pos.start_column + 1);
  }
  problems.push_back(dialect::Problem{
      "attribute list drops " + joined(dropped, " ") + ": " + explanation, "attr-class-not-allowed",
      pos.start_line, std::max<std::uint64_t>(pos.start_column, 1),
      static_cast<std::uint64_t>(length)});
  return a;
}

std::string Attrs::html(Layout layout) const {
  std::string out;
  // Each attribute brings its own leading space, so the result can directly follow a tag name, and
  // no attributes give an empty string.
  auto attr = [&](std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
  };
  if (!classes.empty()) attr("class", joined(classes, " "));
  if (id) attr("id", *id);
  if (layout == Layout::Yes) {
    if (align) attr("align", *align);
    if (width) attr("width", *width);
  }
  return out;
}

void attach(markdown::Arena& arena, markdown::Node* node, const Attrs& attrs,
            const markdown::SourcePos& list_pos) {
  // Starts from what the node already has, so pairs with other keys survive, while id, classes,
  // align and width are replaced by those of the new list, even where it has none.
  markdown::Attributes next = node->attrs ? *node->attrs : markdown::Attributes{};
  // These are views into attrs.classes, so attrs has to stay alive until keep() has run.
  std::vector<std::string_view> classes(attrs.classes.begin(), attrs.classes.end());
  std::vector<markdown::AttrPair> pairs;
  for (const markdown::AttrPair& p : next.pairs)
    if (p.key != "align" && p.key != "width") pairs.push_back(p);
  if (attrs.align) pairs.push_back({"align", *attrs.align});
  if (attrs.width) pairs.push_back({"width", *attrs.width});
  // An empty id stands for none, which is how of() reads it back.
  next.id = attrs.id ? std::string_view(*attrs.id) : std::string_view();
  next.classes = classes;
  next.pairs = pairs;
  next.listed = true;
  next.list_pos = list_pos;
  node->attrs = arena.keep(next);
}

std::optional<Attrs> of(const markdown::Node* node) {
  if (!has_list(node)) return std::nullopt;
  const markdown::Attributes& r = *node->attrs;
  Attrs a;
  a.classes.assign(r.classes.begin(), r.classes.end());
  if (!r.id.empty()) a.id = std::string(r.id);
  if (const markdown::AttrPair* p = r.pair("align")) a.align = std::string(p->value);
  if (const markdown::AttrPair* p = r.pair("width")) a.width = std::string(p->value);
  return a;
}

// The language is the first word of the info string, as a view into it: "  cpp x" gives "cpp". An
// info string that is empty or blank gives an empty language.
InfoParts split_info(const markdown::Node* code) {
  std::string_view info = code->code.info;
  std::size_t w = 0;
  while (w < info.size() && (info[w] == ' ' || info[w] == '\t')) ++w;
  std::size_t e = w;
  while (e < info.size() && info[e] != ' ' && info[e] != '\t' && info[e] != '\n') ++e;
  InfoParts parts{info.substr(w, e - w), markdown::pair_of(code, kTitleKey)};
  // The comparison is exact, so "Math" keeps its title where "math" loses it.
  const std::string_view word = parts.language;
  if (word == "math" || word == "mermaid" || word == "vegalite" || word == "vega-lite")
    parts.title.reset();
  return parts;
}

}  // namespace quarnel::structure::attrs
