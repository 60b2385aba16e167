/*
 * Cuts the block between the "---" lines off the top of a Markdown text and reads it line by line,
 * into entries of key and value or into table display options. block() gives a view into the
 * caller's text, entries() carries an open key from line to line, and parse() reduces its result
 * to a map. The table options come from a separate pass over the same block, because their
 * problems need line and column. While the closing line is still missing, hold_unclosed() replaces
 * the text by its line breaks.
 */
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/util/text.hpp"

#include <algorithm>

#include "quarnel/util/utf8.hpp"
#include "unicode.hpp"

namespace quarnel::structure::frontmatter {

// A "#" starts a comment only after a space, so "a#b" stays whole. One at the very start of a line
// is not cut, which is why the callers test for it themselves.
std::string_view cut_comment_view(std::string_view line) {
  std::size_t at = line.find(" #");
  return at == std::string_view::npos ? line : line.substr(0, at);
}

namespace {

// Lines split at line feeds, a carriage return before the feed dropped.
template <class F>
void each_line(std::string_view text, F&& f) {
  // A final line feed does not give an extra empty line, and a last line without one is still
  // passed on.
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    f(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

std::string_view cut_comment(std::string_view line) { return cut_comment_view(line); }

// The line passes as a front-matter line while the block is still open.
bool reads_as_front_matter(std::string_view line) {
  std::string_view end_trimmed = util::text::trim_end(line, util::text::Space::Ascii);
  // Blank and indented lines pass whatever they hold, since they may continue an entry above.
  if (end_trimmed.empty() || end_trimmed.front() == ' ' || end_trimmed.front() == '\t') return true;
  std::string_view t = util::text::trim(line, util::text::Space::Ascii);
  if (t.starts_with('#')) return true;
  if (t.size() > 1 && t.starts_with("- ")) return true;
  std::size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view key = t.substr(0, colon);
  // A key with spaces must be quoted, which keeps prose apart: "Note to self: x" fails, `"my key":
  // x` passes.
  if (key.find(' ') != std::string_view::npos && !key.starts_with('"') && !key.starts_with('\'')) {
    return false;
  }
  return colon + 1 == t.size() || t[colon + 1] == ' ';
}

}  // namespace

std::optional<std::string_view> block(std::string_view text) {
  // A UTF-8 byte order mark may stand before the opening line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.size() < 4) return std::nullopt;
  std::string_view rest;
  if (text.starts_with("---\n")) {
    rest = text.substr(4);
  } else if (text.starts_with("---\r\n")) {
    rest = text.substr(5);
  } else {
    return std::nullopt;
  }
  std::size_t close = rest.find("\n---");
  if (close == std::string_view::npos) return std::nullopt;
  // The line feed before the closing line stays in the block, so its last line is terminated like
  // the others.
  return rest.substr(0, close + 1);
}

std::string unquote(std::string_view text) {
  // The size test keeps a single quote character from serving as both ends of a pair.
  if (text.size() < 2 || text.front() != text.back() ||
      (text.front() != '"' && text.front() != '\'')) {
    return std::string(text);
  }
  std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // Both escapes, `\"` and a doubled single quote, are undone in either kind of quotes; other
    // backslashes are copied as they are.
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
      out += '"';
      ++i;
    } else if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else {
      out += inner[i];
    }
  }
  return out;
}

std::vector<Entry> entries(std::string_view blk) {
  std::vector<Entry> out;
  // The last unindented key without a value. Items and indented keys below belong to it, until
  // another unindented key takes its place or clears it.
  std::optional<std::string> pending;
  each_line(blk, [&](std::string_view raw) {
    std::string_view line = util::text::trim(cut_comment(raw), util::text::Space::Ascii);
    if (line.empty() || line.starts_with('#')) return;
    if (line == "-" || line.starts_with("- ")) {
      if (!pending) return;
      std::string value = unquote(util::text::trim(line.substr(1), util::text::Space::Ascii));
      // Items in a row grow one entry: "tags:", "- a", "- b" gives the single entry tags with the
      // value "a, b".
      if (!out.empty() && out.back().key == *pending && out.back().list) {
        out.back().value += ", ";
        out.back().value += value;
      } else {
        out.push_back(Entry{*pending, std::move(value), true});
      }
      return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string key(util::text::trim(line.substr(0, colon), util::text::Space::Ascii));
    std::string_view written = util::text::trim(line.substr(colon + 1), util::text::Space::Ascii);
    // Indentation is read from the raw line, as the other one is already trimmed. "  wide: true"
    // below "tables:" becomes the key "tables.wide". Only one level is tracked, so an indented key
    // without a value is skipped.
    if (raw.starts_with(' ') || raw.starts_with('\t')) {
      if (!written.empty() && pending) {
        out.push_back(Entry{*pending + "." + key, unquote(written), false});
      }
      return;
    }
    if (written.empty()) {
      pending = std::move(key);
      return;
    }
    // A key with its own value ends the open one, so items after it belong to nothing and are
    // dropped.
    pending.reset();
    if (written.size() >= 2 && written.front() == '[' && written.back() == ']') {
      std::string joined;
      std::string_view inner = written.substr(1, written.size() - 2);
      bool first = true;
      // The body runs before the test for a comma, so "[]" still gives a list entry, with an empty
      // value. Commas split inside quotes too.
      while (true) {
        std::size_t comma = inner.find(',');
        if (!first) joined += ", ";
        first = false;
        joined += unquote(util::text::trim(inner.substr(0, comma), util::text::Space::Ascii));
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
      }
      out.push_back(Entry{std::move(key), std::move(joined), true});
    } else {
      out.push_back(Entry{std::move(key), unquote(written), false});
    }
  });
  return out;
}

std::map<std::string, std::string> parse(std::string_view blk) {
  std::map<std::string, std::string> map;
  for (Entry& e : entries(blk)) {
    // The entries are a temporary of this loop, so their strings can be moved out. Assignment
    // rather than insertion is what lets a later key replace an earlier one.
    if (!e.list) map[std::move(e.key)] = std::move(e.value);
  }
  return map;
}

bool is_unclosed(std::string_view text) {
  std::size_t first_lf = text.find('\n');
  if (util::text::trim_end(text.substr(0, first_lf), util::text::Space::Ascii) != "---")
    return false;
  // An opening line with nothing after it is not held back.
  if (first_lf == std::string_view::npos || first_lf + 1 == text.size()) return false;
  // The first closing line or line of other text settles it: a long document is not read
  // to its end.
  std::string_view later = text.substr(first_lf + 1);
  while (!later.empty()) {
    std::size_t lf = later.find('\n');
    std::string_view line = later.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view t = util::text::trim_end(line, util::text::Space::Ascii);
    // "..." closes the block here as well as "---".
    if (t == "---" || t == "..." || !reads_as_front_matter(line)) return false;
    if (lf == std::string_view::npos) break;
    later.remove_prefix(lf + 1);
  }
  return true;
}

std::string hold_unclosed(std::string_view text) {
  if (!is_unclosed(text)) return std::string(text);
  // As many line feeds as before keep the line count of the document: "---\ntitle: a\n" becomes
  // two line feeds.
  return std::string(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), '\n');
}

}  // namespace quarnel::structure::frontmatter

namespace quarnel::structure::tables {
namespace {

constexpr std::string_view kKeys = "wide, zebra, hover, sticky, tint";

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Points into `o`, so the caller sets the option through it; null means an unknown key. Keys must
// match in case, while the values true and false need not.
std::optional<bool>* option(TableOptions& o, std::string_view key) {
  if (key == "wide") return &o.wide;
  if (key == "zebra") return &o.zebra;
  if (key == "hover") return &o.hover;
  if (key == "sticky") return &o.sticky;
  if (key == "tint") return &o.tint;
  return nullptr;
}

std::string_view strip_quotes(std::string_view v) {
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace

std::pair<TableOptions, std::vector<Problem>> front_matter(std::string_view text) {
  auto blk = frontmatter::block(text);
  if (!blk) return {};
  return front_matter_block(*blk);
}

std::pair<TableOptions, std::vector<Problem>> front_matter_block(std::string_view blk) {
  std::pair<TableOptions, std::vector<Problem>> result;
  auto& [options, problems] = result;
  // Stands for the opening "---" line. It is raised before each line is read, so the first line of
  // the block is number 2 of the document.
  std::uint64_t number = 1;
  bool section = false;
  std::string_view rest = blk;
  while (!rest.empty()) {
    ++number;
    std::size_t lf = rest.find('\n');
    std::string_view raw = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    std::string_view cut =
        util::text::trim_end(frontmatter::cut_comment_view(raw), util::text::Space::Ascii);
    // Counted in bytes and turned into characters only for the report: "  wide: x" gives column 3
    // and length 7.
    std::size_t lead = 0;
    while (lead < cut.size() && util::text::is_space(cut[lead], util::text::Space::Ascii)) ++lead;
    std::string_view line = cut.substr(lead);
    if (line.empty() || line.starts_with('#')) continue;
    auto report = [&](std::string message) {
      problems.push_back(Problem{std::move(message), number,
                                 util::utf8::count_chars(cut.substr(0, lead)) + 1,
                                 util::utf8::count_chars(line)});
    };
    bool indented = lead > 0;
    if (!indented) {
      // Every unindented line ends the section, whether or not it opens a new one.
      section = false;
      if (line.starts_with("tables:")) {
        // After "tables: true" the section stays closed, so the indented lines below are skipped
        // and the mistake is reported once.
        if (!util::text::trim(line.substr(7), util::text::Space::Ascii).empty()) {
          report("front matter `tables:` takes indented keys (" + std::string(kKeys) +
                 ") set to true or false, not a value");
        } else {
          section = true;
        }
      }
      continue;
    }
    if (!section) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      report("front matter `tables:` expects `key: true` or `key: false` lines (" +
             std::string(kKeys) + ")");
      continue;
    }
    std::string_view key = util::text::trim(line.substr(0, colon), util::text::Space::Ascii);
    std::string_view value =
        strip_quotes(util::text::trim(line.substr(colon + 1), util::text::Space::Ascii));
    std::optional<bool>* slot = option(options, key);
    if (slot == nullptr) {
      report("unknown front matter key `tables." + std::string(key) +
             "`; known keys: " + std::string(kKeys));
      continue;
    }
    std::string low = lower_ascii(value);
    if (low == "true" || low == "yes" || low == "on") {
      *slot = true;
    } else if (low == "false" || low == "no" || low == "off") {
      *slot = false;
    } else {
      // The option keeps what it had, unset or from an earlier line, and reading goes on, so one
      // pass reports all the wrong lines.
      report("front matter `tables." + std::string(key) + "` is \"" + std::string(value) +
             "\"; use true or false");
    }
  }
  return result;
}

std::optional<CellValue> cell_value(std::string_view cell) {
  std::string_view t = util::text::trim(cell, util::text::Space::Ascii);
  // One full stop is ignored, and the blanks before it are trimmed next, so "Yes." and "yes ."
  // both match "yes". The whole cell must match: "yes, mostly" has no value.
  if (t.ends_with('.')) t.remove_suffix(1);
  t = util::text::trim_end(t, util::text::Space::Ascii);
  std::string low = structure::unicode::lower(t);
  struct Row {
    std::string_view text, value;
    bool symbol;
  };
  static constexpr Row kRows[] = {
      {"y", "yes", false},       {"yes", "yes", false},     {"true", "yes", false},
      {"\u2713", "yes", true},   {"\u2714", "yes", true},   {"n", "no", false},
      {"no", "no", false},       {"false", "no", false},    {"\u2717", "no", true},
      {"\u2718", "no", true},    {"?", "unknown", true},    {"unknown", "unknown", false},
      {"n/a", "unknown", false}, {"tbd", "unknown", false}, {"\u2014", "unknown", true},
  };
  for (const Row& row : kRows) {
    if (low == row.text) return CellValue{row.value, row.symbol};
  }
  return std::nullopt;
}

std::optional<std::string_view> attr(std::string_view attributes) {
  // The leading space makes the name match from its start, so a longer name that merely ends the
  // same way is not found. It also means that the attribute text must have a space before this
  // attribute.
  constexpr std::string_view kAttr = " data-qnv-value=\"";
  std::size_t at = attributes.find(kAttr);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + kAttr.size();
  std::size_t end = attributes.find('"', start);
  // Without a closing quote there is no value; otherwise the result is a view into the caller's
  // text.
  if (end == std::string_view::npos) return std::nullopt;
  return attributes.substr(start, end - start);
}

}  // namespace quarnel::structure::tables
