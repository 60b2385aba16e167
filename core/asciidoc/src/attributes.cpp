// Attribute lists, attribute entries and attribute references.

#include <algorithm>
#include <charconv>

#include "quarnel/asciidoc/parser.hpp"
#include "state.hpp"
#include "text.hpp"

namespace quarnel::asciidoc {

// Goes through every `options` or `opts` entry, where `get` would stop at the last one. Shorthand
// options (`%header`) are found too, since `attribute_list` stores them under the name `options`.
// Entries are trimmed, so "header, footer" holds `footer`.
bool AttributeList::has_option(std::string_view option) const {
  for (const auto& [name, value] : named) {
    if (name != "options" && name != "opts") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      if (text::trim(rest.substr(0, comma)) == option) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

namespace detail {

namespace {

// The character attributes every document has. None of them comes from the system: the
// secure mode gives a document nothing of its host (no docdir, user-home, env or dates).
const std::map<std::string_view, std::string_view>& builtins() {
  // Built on the first call and kept. `reference` looks here last, so a document can override or
  // unset any of these names.
  static const std::map<std::string_view, std::string_view> table = {
      {"amp", "&"},
      {"apos", "'"},
      {"asterisk", "*"},
      {"backend", "html5"},
      {"backslash", "\\"},
      {"backtick", "`"},
      {"blank", ""},
      {"brvbar", "\xC2\xA6"},
      {"caret", "^"},
      {"cpp", "C++"},
      {"cxx", "C++"},
      {"deg", "\xC2\xB0"},
      {"empty", ""},
      {"endsb", "]"},
      {"gt", ">"},
      {"ldquo", "\xE2\x80\x9C"},
      {"lsquo", "\xE2\x80\x98"},
      {"lt", "<"},
      {"nbsp", "\xC2\xA0"},
      {"plus", "+"},
      {"pp", "++"},
      {"quot", "\""},
      {"rdquo", "\xE2\x80\x9D"},
      {"rsquo", "\xE2\x80\x99"},
      {"sp", " "},
      {"startsb", "["},
      {"tilde", "~"},
      {"two-colons", "::"},
      {"two-semicolons", ";;"},
      {"vbar", "|"},
      {"wj", "\xE2\x81\xA0"},
      {"zwsp", "\xE2\x80\x8B"},
      {"safe-mode-name", "secure"},
      {"safe-mode-secure", ""},
      {"safe-mode-level", "20"},
      {"doctype", "article"},
      {"basebackend", "html"},
  };
  return table;
}

bool name_char(char c) { return text::is_alnum(c) || c == '_' || c == '-'; }

// A hyphen may not come first, and the empty name is refused.
bool valid_name(std::string_view s) {
  if (s.empty() || !(text::is_alnum(s[0]) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), name_char);
}

// The next value of a counter: numbers count up, a single letter steps through the alphabet.
std::string next_counter(const std::string* current, std::string_view start) {
  // `start` counts only on a counter's first use; later calls ignore it.
  if (!current) return start.empty() ? "1" : std::string(start);
  const std::string& v = *current;
  if (v.size() == 1 && text::is_alpha(v[0])) {
    if (v[0] == 'z' || v[0] == 'Z') return v;
    return std::string(1, static_cast<char>(v[0] + 1));
  }
  std::int64_t n = 0;
  // The whole value must be a number: "41" gives "42", while "4x" starts again at "1". The maximum
  // is tested before adding, since n + 1 would overflow.
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc{} || p != v.data() + v.size() || n == INT64_MAX) return "1";
  return std::to_string(n + 1);
}

}  // namespace

std::string Meta::style() const {
  const std::string* first = attributes.at(1);
  return first ? *first : std::string();
}

// Each turn of the loop takes one value, an optional name and `=` first, and leaves `rest` empty
// or at the next comma.
AttributeList Parser::attribute_list(std::string_view inside) {
  AttributeList list;
  list.present = true;
  // References are replaced before the list is split, so a comma or quote from an attribute's
  // value counts as list syntax. `rest` views into this string, which must outlive the loop.
  const std::string expanded =
      inside.find('{') == std::string_view::npos ? std::string(inside) : substitute(inside);
  std::string_view rest = expanded;
  bool first = true;
  while (true) {
    rest = text::trim(rest);
    std::string name;
    std::size_t eq = 0;
    while (eq < rest.size() && name_char(rest[eq])) ++eq;
    std::string_view value_text;
    bool is_named = false;
    // The `=` must follow the name directly: `a b=c` is one positional value.
    if (eq > 0 && eq < rest.size() && rest[eq] == '=') {
      name = rest.substr(0, eq);
      rest.remove_prefix(eq + 1);
      rest = text::trim(rest);
      is_named = true;
    }
    std::string value;
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
      const char q = rest[0];
      std::size_t k = 1;
      for (; k < rest.size() && rest[k] != q; ++k) {
        // A backslash before the enclosing quote is dropped and the quote kept; any other
        // backslash stays in the value.
        if (rest[k] == '\\' && k + 1 < rest.size() && rest[k + 1] == q) ++k;
        value += rest[k];
      }
      // Without a closing quote, k ends at rest.size(), and k + 1 would remove more than there is.
      // Text between the closing quote and the next comma is dropped.
      rest.remove_prefix(std::min(k + 1, rest.size()));
      const std::size_t comma = rest.find(',');
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma);
    } else {
      const std::size_t comma = rest.find(',');
      value = text::trim(rest.substr(0, comma));
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma);
    }
    if (is_named) {
      list.named.emplace_back(std::move(name), std::move(value));
    } else if (first) {
      // The first value may carry shorthands: style#id.role%option.
      std::string_view v = value;
      // For `quote#x.a.b%c` the style is `quote`, and the loop adds id `x`, role `a b` and options
      // `c`. Only a value in the list's first place is split like this.
      const std::size_t cut = v.find_first_of("#.%");
      std::string style(v.substr(0, cut));
      std::string roles;
      std::string options;
      while (cut != std::string_view::npos && !v.empty()) {
        std::size_t at = v.find_first_of("#.%");
        if (at == std::string_view::npos) break;
        const char mark = v[at];
        v.remove_prefix(at + 1);
        const std::size_t next = v.find_first_of("#.%");
        const std::string part(v.substr(0, next));
        // Marks with nothing between them, as in `#.a`, add no entry for the empty part.
        if (!part.empty()) {
          if (mark == '#')
            list.named.emplace_back("id", part);
          else if (mark == '.')
            roles += (roles.empty() ? "" : " ") + part;
          else
            options += (options.empty() ? "" : ",") + part;
        }
        if (next == std::string_view::npos) break;
        v.remove_prefix(next);
      }
      if (!roles.empty()) list.named.emplace_back("role", roles);
      if (!options.empty()) list.named.emplace_back("options", options);
      // Pushed even when empty, so later positions keep their numbers: `#x,b` has "" at 1 and `b`
      // at 2.
      list.positional.push_back(std::move(style));
    } else {
      list.positional.push_back(std::move(value));
    }
    first = false;
    // A trailing comma takes one more turn, so `a,` gives two positional values, the second empty.
    if (rest.empty() || rest[0] != ',') break;
    rest.remove_prefix(1);
  }
  // An empty list gave one empty value above; it is removed, and `present` alone tells that a list
  // was written.
  if (list.positional.size() == 1 && list.positional[0].empty() && list.named.empty())
    list.positional.clear();
  return list;
}

// On success `i` is left on the last line the entry took, not past it. On failure `i`, `name` and
// `value` are unchanged, but `unset` may have been written.
bool Parser::attribute_entry(std::size_t& i, std::string& name, std::string& value, bool& unset) {
  std::string_view line = lines[i].text;
  if (line.size() < 3 || line[0] != ':') return false;
  const std::size_t close = line.find(':', 1);
  if (close == std::string_view::npos) return false;
  std::string_view n = line.substr(1, close - 1);
  unset = false;
  if (n.starts_with('!')) {
    unset = true;
    n.remove_prefix(1);
  } else if (n.ends_with('!')) {
    unset = true;
    n.remove_suffix(1);
  }
  if (!valid_name(n)) return false;
  std::string_view rest = line.substr(close + 1);
  // A space or the line's end must follow the closing colon, so `:a:b` is no entry.
  if (!rest.empty() && !text::is_space(rest[0])) return false;
  name = text::lower(n);
  std::string raw(text::trim(rest));
  // A value ending in " \" goes on at the next line.
  while (raw.ends_with(" \\") && i + 1 < lines.size()) {
    // The marker's two characters give way to one space: "one \" followed by "  two" becomes "one
    // two".
    raw.resize(raw.size() - 2);
    ++i;
    raw += ' ';
    raw += text::trim(lines[i].text);
    if (raw.size() > kMaxAttributeValue) break;
  }
  // References are resolved now, so later changes to the attributes named do not alter this value.
  // The cut comes after, because replacement can lengthen the text.
  value = substitute(raw);
  if (value.size() > kMaxAttributeValue) value.resize(kMaxAttributeValue);
  return true;
}

// Keeps either `name` or `name!` in the map, not both. The `!` entry records an explicit unset,
// and cannot clash with an attribute because `!` is not a name character.
void Parser::set_attribute(const std::string& name, std::string value, bool unset) {
  ++attributes_version;
  if (unset) {
    attributes.erase(name);
    attributes.emplace(name + "!", "");
    return;
  }
  attributes.erase(name + "!");
  attributes.insert_or_assign(name, std::move(value));
}

// No value means the reference stays as written; an empty string makes it vanish. Calls can change
// counters and attributes, so references must be evaluated once each, in text order.
std::optional<std::string> Parser::reference(std::string_view inside) {
  std::string_view rest = inside;
  if (rest.starts_with("counter:") || rest.starts_with("counter2:")) {
    const bool silent = rest.starts_with("counter2:");
    rest.remove_prefix(silent ? 9 : 8);
    const std::size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    const std::string_view start =
        colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!valid_name(name)) return std::nullopt;
    auto it = counters.find(name);
    std::string next = next_counter(it == counters.end() ? nullptr : &it->second, start);
    counters.insert_or_assign(std::string(name), next);
    // The count is also stored as an attribute: `{counter:n:5} {counter:n:5} {n}` gives "5 6 6".
    set_attribute(std::string(name), next, false);
    return silent ? std::string() : next;
  }
  if (rest.starts_with("set:")) {
    rest.remove_prefix(4);
    const std::size_t colon = rest.find(':');
    std::string_view name = rest.substr(0, colon);
    const bool unset = name.ends_with('!');
    if (unset) name.remove_suffix(1);
    if (!valid_name(name)) return std::nullopt;
    // `{set:a:1}` stores "1", `{set:a}` an empty value, and `{set:a!}` unsets.
    set_attribute(text::lower(name),
                  colon == std::string_view::npos ? "" : std::string(rest.substr(colon + 1)),
                  unset);
    return std::string();
  }
  if (!valid_name(rest)) return std::nullopt;
  const std::string key = text::lower(rest);
  if (auto it = attributes.find(key); it != attributes.end()) return it->second;
  // Must come before the built-in table: after `:!amp:`, `{amp}` stays as text.
  if (attributes.contains(key + "!")) return std::nullopt;
  if (auto it = builtins().find(key); it != builtins().end()) return std::string(it->second);
  return std::nullopt;
}

// One pass from left to right; inserted values are not scanned again, so a value containing braces
// cannot start another replacement here.
std::string Parser::substitute(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // The next "}" or line feed from a position, remembered: a line of many "{" and no "}"
  // costs one scan, not one per brace.
  std::size_t cached_from = 0;
  std::size_t cached_at = std::string_view::npos;
  bool cached = false;
  const auto next_close = [&](std::size_t from) {
    // The remembered answer holds while `from` lies between the start of that scan and the
    // position found. If nothing was found, it holds for every later start.
    if (!cached || from < cached_from ||
        (cached_at != std::string_view::npos && cached_at < from)) {
      cached_at = s.find_first_of("}\n", from);
      cached_from = from;
      cached = true;
    }
    return cached_at;
  };
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '{') {
      const std::size_t close = next_close(i + 2);
      if (close != std::string_view::npos && s[close] == '}') {
        // Drops the backslash and copies the braces with what they enclose: `\{a}` becomes `{a}`,
        // unevaluated.
        out.append(s.substr(i + 1, close - i));
        i = close + 1;
        continue;
      }
    }
    if (s[i] == '{') {
      const std::size_t close = next_close(i + 1);
      if (close != std::string_view::npos && s[close] == '}') {
        // `budget` is not reset here, so it shrinks across calls; a value larger than what is left
        // is not inserted.
        if (auto v = reference(s.substr(i + 1, close - i - 1)); v && v->size() <= budget) {
          budget -= v->size();
          out += *v;
          i = close + 1;
          continue;
        }
      }
    }
    // An unresolved `{` is copied alone and scanning resumes right after it, so in `{x {a}` the
    // inner `{a}` is still replaced.
    out += s[i++];
  }
  return out;
}

}  // namespace detail
}  // namespace quarnel::asciidoc
