// The block structure: header, sections, delimited blocks, paragraphs, breaks and macros.

#include <algorithm>
#include <array>
#include <bit>

#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/util/bytes16.hpp"
#include "state.hpp"
#include "text.hpp"

namespace quarnel::asciidoc {

namespace detail {

namespace {

// Turns AsciiDoc source into a tree of blocks. The Parser constructor cuts the source into
// numbered lines, dropping those that conditional directives switch off; run() then reads the
// header and hands the rest to parse_blocks, which gathers metadata lines and gives the block
// after them to parse_block. Sections and delimited blocks call parse_blocks again with a Context
// of their own, whose end, section level and depth bound what they may take. A line index i,
// passed by reference, carries the position through these calls. Texts are views into the source
// or into strings that the document owns.
constexpr std::array<std::string_view, 5> kAdmonitions = {"NOTE", "TIP", "IMPORTANT", "WARNING",
                                                          "CAUTION"};

// The comparison is case sensitive: "NOTE" matches and "note" does not. Callers lower the name
// themselves when they store it in the block.
bool is_admonition(std::string_view style) {
  return std::find(kAdmonitions.begin(), kAdmonitions.end(), style) != kAdmonitions.end();
}

// True for an empty view, so callers check the length before they ask.
bool all_of(std::string_view s, char c) {
  return std::all_of(s.begin(), s.end(), [c](char x) { return x == c; });
}

// Three slashes are ruled out so that a "////" delimiter is not skipped as a single comment line,
// which would leave the lines after it to be parsed as content.
bool is_comment_line(std::string_view line) {
  return line.starts_with("//") && !line.starts_with("///");
}

// "=" to "======" (or "#" to "######") and a space: the level (0 to 5) and where the
// title starts.
bool section_title(std::string_view line, std::uint32_t& level, std::size_t& text_at) {
  // For "=== Title" the count n is 3, which gives level 2 and text_at 4. The outputs are written
  // just before the true return, so a refused line leaves them as they were.
  if (line.empty() || (line[0] != '=' && line[0] != '#')) return false;
  const char mark = line[0];
  std::size_t n = 0;
  while (n < line.size() && line[n] == mark) ++n;
  if (n > 6 || n >= line.size() || !text::is_space(line[n])) return false;
  std::size_t at = n;
  while (at < line.size() && text::is_space(line[at])) ++at;
  // Marks followed by nothing but spaces are not a title, so a caller that gets true can count on
  // text at text_at.
  if (at >= line.size()) return false;
  level = static_cast<std::uint32_t>(n - 1);
  text_at = at;
  return true;
}

// A title over a line of one of "=-~^+" about as long (two fewer to two more characters
// than the title differ by less than two), the older form of section titles.
bool setext_title(std::string_view line, std::string_view under, std::uint32_t& level) {
  // Asked of most lines: the checks of single bytes come first, the walks along the
  // lines last.
  if (line.empty() || under.size() < 2) return false;
  std::uint32_t kind = 0;
  // The underline's character sets the level, from 0 for "=" to 4 for "+". It is held in kind
  // until the remaining checks pass, so level is untouched on failure.
  switch (under[0]) {
    case '=':
      kind = 0;
      break;
    case '-':
      kind = 1;
      break;
    case '~':
      kind = 2;
      break;
    case '^':
      kind = 3;
      break;
    case '+':
      kind = 4;
      break;
    default:
      return false;
  }
  const char c = line[0];
  // A title must open with a word character, a parenthesis or a quote. That keeps lines such as "*
  // item" or ".Title" from being read as titles when a row of dashes follows them.
  if (!(text::is_word(c) || c == '(' || c == '"' || c == '\'') || line.starts_with("//"))
    return false;
  under = text::trim_end(under);
  if (under.size() < 2 || !all_of(under, under[0])) return false;
  // Measured with text::chars and not in bytes, after trimming both lines. A title "Intro" of 5
  // characters accepts an underline of 4, 5 or 6 marks.
  const std::int64_t diff = static_cast<std::int64_t>(text::chars(text::trim_end(line))) -
                            static_cast<std::int64_t>(under.size());
  if (diff < -1 || diff > 1) return false;
  level = kind;
  return true;
}

// "name::target[attributes]" on a line of its own.
bool block_macro(std::string_view line, std::string_view& name, std::string_view& target,
                 std::string_view& inside) {
  // "image::a.png[Alt,100]" gives the name "image", the target "a.png" and the inside "Alt,100".
  // The line has to come trimmed, since a space after the closing bracket would fail the ends_with
  // test. name and target may already be written when false is returned, so they count only on
  // true.
  const std::size_t colons = line.find("::");
  if (colons == std::string_view::npos || colons == 0 || !line.ends_with(']')) return false;
  name = line.substr(0, colons);
  if (!std::all_of(name.begin(), name.end(), [](char c) { return text::is_alnum(c) || c == '-'; }))
    return false;
  // The first bracket after the colons opens the attributes and the line's last character closes
  // them, so brackets in between stay part of inside. The target may be empty, as in "toc::[]".
  const std::size_t open = line.find('[', colons + 2);
  if (open == std::string_view::npos) return false;
  target = line.substr(colons + 2, open - colons - 2);
  if (std::any_of(target.begin(), target.end(), [](char c) { return text::is_space(c); }))
    return false;
  inside = line.substr(open + 1, line.size() - open - 2);
  return true;
}

// Expects a trimmed line. "[]" counts as an empty list, while "[[" is left to anchor_line. The
// test of the first character keeps bracketed text such as "[ ]" or "[*]" in its paragraph, which
// matters because paragraph() stops at a line this accepts.
bool attribute_list_line(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  if (line.size() == 2) return true;
  const char c = line[1];
  if (c == '[') return false;
  return text::is_word(c) || c == '.' || c == '#' || c == '%' || c == '{' || c == ',' || c == '"' ||
         c == '\'';
}

// "[[intro,Introduction]]" gives the id "intro"; what follows the comma is dropped. Five
// characters is the least that leaves room for an id of one, and id is written only when its
// characters have all passed.
bool anchor_line(std::string_view line, std::string_view& id) {
  if (!line.starts_with("[[") || !line.ends_with("]]") || line.size() < 5 ||
      line.starts_with("[[["))
    return false;
  std::string_view inside = line.substr(2, line.size() - 4);
  inside = inside.substr(0, inside.find(','));
  if (inside.empty() || !(text::is_alpha(inside[0]) || inside[0] == '_' || inside[0] == ':' ||
                          static_cast<unsigned char>(inside[0]) >= 0x80))
    return false;
  for (char ch : inside)
    if (!(text::is_word(ch) || ch == ':' || ch == '.' || ch == '-')) return false;
  id = inside;
  return true;
}

// A second dot or a space after the first rules the line out, so "..", "...." and ". item" are
// left to the delimiter and list tests.
bool block_title_line(std::string_view line) {
  return line.size() >= 2 && line[0] == '.' && line[1] != '.' && !text::is_space(line[1]);
}

// Three or more apostrophes, or one of the exact spellings below. Those are compared whole, so the
// caller trims the line first.
bool thematic_break(std::string_view line) {
  if (line.size() >= 3 && all_of(line, '\'')) return true;
  return line == "---" || line == "***" || line == "- - -" || line == "* * *" || line == "___";
}

}  // namespace

// Tells which delimited block a line opens, or None. Spaces at the end are ignored.
// table_separator is written for Table alone, so callers must not read it after any other result.
Delimiter delimiter(std::string_view raw, char& table_separator) {
  // Every line of every paragraph is asked: a delimiter's first character is one of a few,
  // and most lines begin with another.
  static constexpr std::array<bool, 256> opens = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("-`|,:!.=*_+/")) t[c] = true;
    return t;
  }();
  if (raw.empty() || !opens[static_cast<unsigned char>(raw[0])]) return Delimiter::None;
  const std::string_view line = text::trim_end(raw);
  if (line == "--") return Delimiter::Open;
  // Whatever follows the three backticks is accepted here; parse_block reads the language from it.
  if (line.starts_with("```")) return Delimiter::Fence;
  // One separator character and then nothing but "=", at least three of them: "|===" sets the
  // separator to "|". This has to come before the test for a line of one repeated character, which
  // "|===" would fail.
  if (line.size() >= 4 && line.substr(1).find_first_not_of('=') == std::string_view::npos &&
      (line[0] == '|' || line[0] == ',' || line[0] == ':' || line[0] == '!')) {
    table_separator = line[0];
    return Delimiter::Table;
  }
  if (line.size() < 4 || !all_of(line, line[0])) return Delimiter::None;
  switch (line[0]) {
    case '-':
      return Delimiter::Listing;
    case '.':
      return Delimiter::Literal;
    case '=':
      return Delimiter::Example;
    case '*':
      return Delimiter::Sidebar;
    case '_':
      return Delimiter::Quote;
    case '+':
      return Delimiter::Pass;
    case '/':
      return Delimiter::Comment;
    default:
      return Delimiter::None;
  }
}

// With borrow set and nothing to repair, src and so the document's views point into the caller's
// text. Otherwise a repaired copy is stored first in doc.texts and the views point into that,
// which the document carries with it.
Parser::Parser(std::string_view source, bool borrow) {
  if (borrow && !text::needs_repair(source)) {
    src = source;
  } else {
    doc.texts.push_back(std::make_unique<std::string>(text::repair(source)));
    src = *doc.texts.front();
  }
  doc.source = src;
  // The line feeds are found once: the lines are cut at them, and the document keeps
  // them for its readers, which look up where long texts end.
  std::vector<std::uint32_t>& feeds = doc.line_feeds;
  // The feed offsets are kept in 32 bits. A source too long for them leaves line_feeds empty, and
  // its lines are found by searching again in the second branch below.
  const bool indexed = src.size() <= UINT32_MAX;
  std::size_t count = 0;
  std::size_t from = 0;
  if (indexed) {
    // Sixteen bytes at a time, each line feed of them taken from the compare: a call to
    // find each one cost more than the short line it ends.
    namespace b16 = util::bytes16;
    // Prose has a line feed every forty bytes or so: room for that many is taken at once.
    feeds.reserve(src.size() / 32 + 16);
    for (; from + 16 <= src.size(); from += 16) {
      const auto feed_lanes = b16::load(src.data() + from) == '\n';
      // The lanes' bits taken once, and each feed of them cleared from the word.
      for (unsigned bits = b16::lane_bits(feed_lanes); bits != 0; bits &= bits - 1)
        feeds.push_back(static_cast<std::uint32_t>(from + std::countr_zero(bits)));
    }
    count = feeds.size();
  }
  // Continues where the block loop stopped, with fewer than 16 bytes left. For a source that is
  // not indexed, from is still 0 and this loop does the whole count.
  for (std::size_t at = src.find('\n', from); at != std::string_view::npos;
       at = src.find('\n', at + 1)) {
    if (indexed) feeds.push_back(static_cast<std::uint32_t>(at));
    ++count;
  }
  // Every line is written in place of a slot made beforehand: a check of room and a
  // store of the vector's end for each of hundreds of thousands of lines cost more than
  // the line itself.
  lines.resize(count + 1);
  Line* kept_lines = lines.data();
  std::uint32_t number = 1;
  Conditionals conditionals;
  const auto add = [&](std::string_view line) {
    std::string_view kept = line;
    // The number goes up for dropped lines too, so a kept line still carries its number in the
    // source and locations stay right after a conditional.
    if (conditionals.keep(line, kept)) *kept_lines++ = {kept, number};
    ++number;
  };
  std::size_t at = 0;
  if (indexed) {
    for (const std::uint32_t end : feeds) {
      add(std::string_view(src.data() + at, end - at));
      at = end + 1;
    }
    // Text after the last feed is a line as well, but a source that ends in a feed does not get an
    // empty line added.
    if (at < src.size()) add(src.substr(at));
  } else {
    while (at < src.size()) {
      std::size_t end = src.find('\n', at);
      if (end == std::string_view::npos) end = src.size();
      add(src.substr(at, end - at));
      at = end + 1;
    }
  }
  // Drops the slots that lines left out by conditionals did not fill.
  lines.resize(static_cast<std::size_t>(kept_lines - lines.data()));
  budget = kMaxExpansion;
}

// Decides whether a line stays, and keeps two pieces of state: a stack of open conditionals and
// the set of attribute names defined so far. A directive line itself is dropped, except in the
// one-line form, where kept becomes its content. Lines must come in source order, since each
// answer depends on the ones before it.
bool Conditionals::keep_directive(std::string_view line, std::string_view& kept) {
  // on_count is the number of true entries in open. Lines are kept when the two sizes agree, that
  // is, when no enclosing conditional is false; this saves a walk over the stack.
  const bool on = open.size() == on_count;
  const bool ifdef = line.starts_with("ifdef::"), ifndef = line.starts_with("ifndef::");
  const bool ifeval = line.starts_with("ifeval::"), endif = line.starts_with("endif::");
  if ((ifdef || ifndef || ifeval || endif) && text::trim_end(line).ends_with(']')) {
    const std::string_view t = text::trim_end(line);
    const std::size_t open_at = t.find('[');
    if (open_at == std::string_view::npos) return on;
    // The length of the directive with its colons: "ifdef::" and "endif::" have 7 characters,
    // "ifndef::" and "ifeval::" have 8.
    const std::size_t prefix = ifdef || endif ? 7 : 8;
    if (open_at < prefix) return on;
    const std::string_view names = t.substr(prefix, open_at - prefix);
    const std::string_view content = t.substr(open_at + 1, t.size() - open_at - 2);
    // Closes the innermost conditional whatever name the endif gives. With nothing open, the line
    // is just dropped.
    if (endif) {
      if (!open.empty()) {
        if (open.back()) --on_count;
        open.pop_back();
      }
      return false;
    }
    bool value = true;  // an expression is taken as true: its terms may need what is not there
    if (!ifeval) {
      const std::string_view list = text::trim(names);
      // "a+b" asks for both names and "a,b" for at least one. ifndef turns the result round, so
      // "ifndef::a,b[]" keeps its lines when neither is set. An empty list counts as not set.
      const bool all = list.find('+') != std::string_view::npos;
      bool any = false, every = true;
      std::string_view rest = list;
      while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of(all ? "+" : ",");
        const bool set = defined.contains(text::lower(rest.substr(0, cut)));
        any = any || set;
        every = every && set;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
      }
      value = all ? every : any;
      if (ifndef) value = !value;
    }
    // This form opens no level, so it takes no endif. ifeval is left out because its brackets hold
    // the expression and not a line of content.
    if (!content.empty() && !ifeval) {
      // The one-line form: the content is the line.
      if (on && value) {
        kept = content;
        return true;
      }
      return false;
    }
    // Deeper nesting than any document needs stays counted, so every endif still pairs.
    open.push_back(on && value);
    if (on && value) ++on_count;
    return false;
  }
  if (!on) return false;
  // Attribute entries are followed here, while the lines are being cut, so that later conditionals
  // see them. Both ":!name:" and ":name!:" unset a name. Entries in dropped regions do not get
  // this far and change nothing.
  if (line.size() > 2 && line[0] == ':') {
    const std::size_t close = line.find(':', 1);
    if (close != std::string_view::npos) {
      std::string_view name = line.substr(1, close - 1);
      const bool unset = name.starts_with('!') || name.ends_with('!');
      if (name.starts_with('!')) name.remove_prefix(1);
      if (name.ends_with('!')) name.remove_suffix(1);
      if (unset)
        defined.erase(text::lower(name));
      else
        defined.insert(text::lower(name));
    }
  }
  return true;
}

// Stores a text in the document and returns a view of it. Each string has its own allocation, so
// the view stays valid when doc.texts grows and moves its pointers.
std::string_view Parser::keep(std::string t) {
  doc.texts.push_back(std::make_unique<std::string>(std::move(t)));
  return *doc.texts.back();
}

std::uint32_t Parser::column_at(std::size_t line, std::size_t byte) const {
  // The cells of a table row and the lines after markers ask for columns further and
  // further along one line: the count goes on from the last one on the same line, so a
  // line of a hundred thousand cells costs one count, not one per cell.
  const std::string_view t = lines[line].text;
  byte = std::min(byte, t.size());
  // The cached count serves only the same line at the same byte or further on; anything else
  // starts again from column 1. Asked for bytes 10 and then 20 of one line, the second call counts
  // just the ten bytes between.
  if (line != column_cache.line || byte < column_cache.byte) column_cache = {line, 0, 1};
  column_cache.column += text::chars(t.substr(column_cache.byte, byte - column_cache.byte));
  column_cache.byte = byte;
  return column_cache.column;
}

// Gives the source text from from_byte of line first to the end of line last. It is one slice of
// src, so lines that a conditional dropped in between are part of it. This rests on the line texts
// being views into src, as the pointer differences show. last is cut to the final line, and a
// first past the end gives an empty text on the following line number.
Location Parser::span(std::size_t first, std::size_t last, std::size_t from_byte) const {
  if (first >= lines.size())
    return {std::string_view(), lines.empty() ? 1u : lines.back().number + 1, 1};
  last = std::min(last, lines.size() - 1);
  const std::size_t begin =
      static_cast<std::size_t>(lines[first].text.data() - src.data()) + from_byte;
  const std::size_t end =
      static_cast<std::size_t>(lines[last].text.data() - src.data()) + lines[last].text.size();
  return {src.substr(begin, end > begin ? end - begin : 0), lines[first].number,
          column_at(first, from_byte)};
}

// Sets the block's location and, where it is cheap to know, its end. The end fields stay 0 when
// the span is empty or its last line is empty or ends in a carriage return, so a reader has to
// treat 0 as not recorded.
void Parser::place(Block& b, std::size_t first, std::size_t last, std::size_t from_byte) const {
  const Location l = span(first, last, from_byte);
  b.location = l;
  b.end_line = 0;
  b.end_column = 0;
  // The end (document.hpp), recorded when the lines tell it without a count of line
  // feeds: the text ends with its last line, which no carriage return ends, and each
  // source line between (those a conditional left out too) has one feed.
  if (l.text.empty() || first >= lines.size()) return;
  last = std::min(last, lines.size() - 1);
  const std::string_view tail = lines[last].text;
  if (from_byte > lines[first].text.size() || tail.empty() || tail.back() == '\r') return;
  if (first == last) {
    // Counted apart from column_at, whose count along the line later columns go on from.
    const std::uint32_t n = text::chars(tail.substr(from_byte));
    b.end_line = l.line;
    // The end column is that of the last character and not one past it: text from column 3 with 4
    // characters ends at column 6.
    b.end_column = n == 0 ? l.column : l.column + n - 1;
  } else if (tail.data() == src.data() || tail.data()[-1] == '\n') {
    // A line a one-line conditional left its content of starts inside its source line.
    b.end_line = lines[last].number;
    b.end_column = text::chars(tail);
  }
}

// Makes a section's id from its rendered title, unique among the ids taken so far. With the
// default settings "Hello, <em>World</em>!" becomes "_hello_world". An empty result means that
// section ids are switched off.
std::string Parser::section_id(std::string_view html) {
  // The attributes that shape ids, looked up again only once one of the attributes has
  // changed: a document sets few, and has a section every few lines.
  if (id_settings.version != attributes_version) {
    const auto prefix_it = attributes.find("idprefix");
    const auto sep_it = attributes.find("idseparator");
    id_settings = {attributes_version, attributes.contains("sectids!"),
                   prefix_it == attributes.end() ? "_" : prefix_it->second,
                   sep_it == attributes.end() ? "_" : sep_it->second.substr(0, 1)};
  }
  if (id_settings.off) return {};
  const std::string& prefix = id_settings.prefix;
  const std::string& sep = id_settings.separator;
  std::string id = prefix;
  bool pending = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t close = html.find('>', i);
      // A "<" without a closing ">" ends the scan; the id is made from what came before it.
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (c == '&') {
      const std::size_t semi = html.find(';', i);
      // A character reference adds nothing to the id. The limit of 8 keeps a plain "&" from
      // swallowing text up to some far semicolon; such an "&" is passed over like other
      // punctuation.
      if (semi != std::string_view::npos && semi - i <= 8) {
        i = semi;
        continue;
      }
    }
    if (text::is_word(c)) {
      // A separator is written only once another word character arrives, and not directly after
      // the prefix. So runs of spaces, dots and dashes give one separator, and none stands at
      // either end.
      if (pending && id.size() > prefix.size()) id += sep;
      pending = false;
      id += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (c == ' ' || c == '-' || c == '.') {
      pending = !sep.empty();
    }
  }
  if (id.empty()) id = "_";
  // Numbers already tried for an id are not tried again, so many equal titles cost one
  // lookup each; nor is the id itself once a title made it before (ids are never given
  // back). The id is taken here, by the lookup that finds it free.
  std::uint32_t& n = next_number[id];
  const bool made_before = n != 0;
  if (n < 2) n = 2;
  std::string unique = made_before ? id + sep + std::to_string(n++) : id;
  while (!ids.insert(unique).second) unique = id + sep + std::to_string(n++);
  return unique;
}

// Reads the header, then the body, then moves the document out. The parser's state is spent
// afterwards, so run() is for one call per parser.
Document Parser::run() {
  std::size_t i = 0;
  // The header: attribute entries and comments may come before the title; the author and
  // revision lines follow it directly, then the header's attribute entries.
  bool in_header = true;
  while (i < lines.size() && in_header) {
    const std::string_view line = lines[i].text;
    std::string name, value;
    bool unset = false;
    char sep = 0;
    // Blank lines are skipped only while there is no title. After the title, the test at the end
    // of the loop takes a blank line as the end of the header.
    if (text::is_blank(line) && doc.header.title.empty()) {
      ++i;
    } else if (is_comment_line(line)) {
      ++i;
    } else if (delimiter(line, sep) == Delimiter::Comment) {
      const std::string_view delim = text::trim_end(line);
      // An unclosed comment block runs to the end of the lines, and then the whole document is
      // header.
      ++i;
      while (i < lines.size() && text::trim_end(lines[i].text) != delim) ++i;
      if (i < lines.size()) ++i;
    } else if (attribute_entry(i, name, value, unset)) {
      set_attribute(name, std::move(value), unset);
      // attribute_entry leaves i on the entry's last line, so one step more reaches the next line.
      ++i;
    } else if (std::uint32_t level = 9;
               doc.header.title.empty() &&
               ((line.starts_with("= ") && !text::is_blank(line.substr(2))) ||
                (i + 1 < lines.size() && setext_title(line, lines[i + 1].text, level) &&
                 level == 0))) {
      std::size_t at = level == 0 ? 0 : 2;
      while (text::is_space(line[at])) ++at;
      const std::string_view title = text::trim_end(line.substr(at));
      doc.header.title_location = Location{title, lines[i].number, column_at(i, at)};
      doc.header.title = title_html(title, lines[i].number, column_at(i, at));
      i += level == 0 ? 2 : 1;
      // At most two lines directly under the title are taken, the first as authors and the second
      // as revision. A blank line, an attribute entry or a comment stops this early.
      for (int k = 0; k < 2 && i < lines.size(); ++k) {
        const std::string_view next = lines[i].text;
        if (text::is_blank(next) || next.starts_with(':') || is_comment_line(next)) break;
        if (k == 0)
          doc.header.authors.emplace_back(text::trim(next));
        else
          doc.header.revision = text::trim(next);
        ++i;
      }
    } else {
      in_header = false;
    }
    if (!doc.header.title.empty() && i < lines.size() && text::is_blank(lines[i].text))
      in_header = false;
  }
  // Set before the body is parsed, so that the blocks can refer to the title as an attribute.
  if (!doc.header.title.empty()) set_attribute("doctitle", doc.header.title, false);

  Context cx;
  cx.end = lines.size();
  cx.sections = true;
  parse_blocks(i, cx, doc.blocks);

  // Content before the first section of a titled document is its preamble.
  const auto first_section = std::find_if(doc.blocks.begin(), doc.blocks.end(), [](const Block& b) {
    return b.kind == BlockKind::Section;
  });
  // A preamble is made only if the document has a title, has a section, and has something before
  // that section. Without a section the blocks stay directly in the document.
  if (!doc.header.title.empty() && first_section != doc.blocks.end() &&
      first_section != doc.blocks.begin()) {
    Block preamble;
    preamble.kind = BlockKind::Preamble;
    preamble.context = "preamble";
    preamble.location = doc.blocks.front().location;
    for (auto it = doc.blocks.begin(); it != first_section; ++it)
      preamble.children.push_back(std::move(*it));
    // The children have been moved out already; what is erased here are their emptied shells.
    doc.blocks.erase(doc.blocks.begin(), first_section);
    doc.blocks.insert(doc.blocks.begin(), std::move(preamble));
  }
  // Keys that end in "!" record that an attribute was unset, as "sectids!" does for section_id,
  // and are not given to the document.
  for (const auto& [k, v] : attributes)
    if (!k.ends_with('!')) doc.attributes.emplace_back(k, v);
  // doc is a member, not a local, so a plain return would not move it.
  return std::move(doc);
}

// Looks for a one-line title first, then for a title with an underline. The underline has to lie
// before cx.end, so a block's closing line is not taken for one. level may be written even when
// the answer is false, so callers use the outputs only on true.
bool Parser::section_at(std::size_t i, const Context& cx, std::uint32_t& level, std::size_t& at,
                        bool& two_lines) {
  two_lines = false;
  if (section_title(lines[i].text, level, at)) return true;
  if (i + 1 >= cx.end) return false;
  std::string signature;
  std::size_t text_at = 0;
  char sep = 0;
  const std::string_view line = lines[i].text;
  // A line that is itself a delimiter or a list item stays one, even when the line below it would
  // pass as an underline.
  if (!setext_title(line, lines[i + 1].text, level) || delimiter(line, sep) != Delimiter::None ||
      list_marker(line, signature, text_at) || line.starts_with(':'))
    return false;
  at = 0;
  two_lines = true;
  return true;
}

// Takes one line of metadata into meta and steps past it, or returns false and leaves i alone.
// Called line after line, it lets anchors, attribute lists and titles add up for the block that
// follows.
bool Parser::read_meta(std::size_t& i, Meta& meta) {
  const std::string_view line = text::trim_end(lines[i].text);
  std::string_view id;
  if (anchor_line(line, id)) {
    meta.id = std::string(id);
  } else if (attribute_list_line(line)) {
    AttributeList list = attribute_list(line.substr(1, line.size() - 2));
    if (const std::string* v = list.get("id")) meta.id = *v;
    // A later list replaces the positions it fills and leaves any beyond them. After "[quote,Ann]"
    // and then "[verse]", the positions hold "verse" and "Ann".
    for (std::size_t k = 0; k < list.positional.size(); ++k) {
      if (k < meta.attributes.positional.size())
        meta.attributes.positional[k] = std::move(list.positional[k]);
      else
        meta.attributes.positional.push_back(std::move(list.positional[k]));
    }
    for (auto& kv : list.named) meta.attributes.named.push_back(std::move(kv));
    meta.attributes.present = true;
  } else if (block_title_line(line)) {
    meta.title = line.substr(1);
  } else {
    return false;
  }
  meta.any = true;
  ++i;
  return true;
}

// Each nested call gathers its blocks in a list of its own from block_levels and hands them to out
// at the end, so enter and leave have to stay paired.
void Parser::parse_blocks(std::size_t& i, const Context& cx, Blocks& out) {
  Gathered& made = block_levels.enter();
  parse_blocks_into(i, cx, made);
  block_levels.leave(made, out);
}

void Parser::parse_blocks_into(std::size_t& i, const Context& cx, Gathered& out) {
  Meta meta;
  // Where the metadata waiting for a block began. It moves along only while meta is empty, so it
  // marks the first of several metadata lines.
  std::size_t meta_start = i;
  while (i < cx.end) {
    const std::string_view line = lines[i].text;
    if (text::is_blank(line)) {
      ++i;
      continue;
    }
    std::uint32_t level = 0;
    std::size_t at = 0;
    bool two_lines = false;
    // A title of the same or a higher rank ends the current section. Inside a section of level 2,
    // a title of level 1 or 2 returns to the caller, while one of level 3 goes on to parse_block
    // and nests.
    if (cx.section_level >= 0 && section_at(i, cx, level, at, two_lines) &&
        static_cast<int>(level) <= cx.section_level) {
      // A discrete heading does not end the section it stands in, whatever its level.
      const std::string style = meta.style();
      if (style != "discrete" && style != "float") {
        // Metadata above the title belongs to the section that starts there, so the position goes
        // back and the caller's loop reads those lines again.
        if (meta.any) i = meta_start;
        return;
      }
    }
    if (is_comment_line(line)) {
      ++i;
      continue;
    }
    if (!meta.any) meta_start = i;
    if (read_meta(i, meta)) continue;
    const std::size_t before = i;
    parse_block(i, cx, meta, out);
    if (i == before) ++i;  // every call moves on, whatever the input
    // Metadata serves one block and must not leak into the next. Blank and comment lines above do
    // not reach this, so they do not part metadata from its block.
    meta = Meta{};
  }
}

namespace {

// Gives the gathered metadata to a block. The id and attributes are moved out of meta, so the
// style is asked for before the move; the title is only read and can still be used by the caller.
void apply_meta(Parser& p, Block& b, Meta& meta, std::uint32_t line, std::uint32_t column) {
  if (!meta.title.empty()) b.title = p.keep_some(p.title_html(meta.title, line, column));
  b.set_id(std::move(meta.id));
  b.style = p.keep_some(meta.style());
  b.set_attributes(std::move(meta.attributes));
  // Recorded so that section_id does not give the same id to a later title.
  if (b.id()) p.ids.insert(*b.id());
}

}  // namespace

// Tries the kinds of block in a fixed order, with the paragraph as the last resort, so a new kind
// has to be placed with care: an earlier test wins. On return, i is past the lines the block took.
bool Parser::parse_block(std::size_t& i, const Context& cx, Meta& meta, Gathered& out) {
  const std::string_view line = lines[i].text;
  const std::string_view trimmed = text::trim_end(line);
  const std::uint32_t number = lines[i].number;
  // Compared as a view: most blocks have no style, and a view's size is checked first.
  const std::string style_text = meta.style();
  const std::string_view style = style_text;

  // Attribute entry.
  {
    std::string name, value;
    bool unset = false;
    const std::size_t first = i;
    if (attribute_entry(i, name, value, unset)) {
      Block b;
      b.kind = BlockKind::AttributeEntry;
      b.context = "attribute";
      // Placed after attribute_entry has run, since i then stands on the last line of an entry
      // that may cover several.
      place(b, first, i);
      b.own_details().name = name;
      // The value is copied for the block first; the next line moves it away into the attribute
      // table.
      b.source = keep(value);
      set_attribute(name, std::move(value), unset);
      ++i;
      out.push_back(std::move(b));
      return true;
    }
  }

  // Section title, or a heading of its own.
  std::uint32_t level = 0;
  std::size_t at = 0;
  bool two_lines = false;
  if (section_at(i, cx, level, at, two_lines)) {
    Block b;
    b.kind = BlockKind::Section;
    b.context = "section";
    const std::string_view title = text::trim_end(line.substr(at));
    b.level = level;
    b.own_details().title_location = Location{title, number, column_at(i, at)};
    place(b, i, two_lines ? i + 1 : i);
    // A heading is discrete when its style says so, when the context takes no sections, or when
    // its level is not deeper than the section around it. Discrete headings get no children and no
    // generated id.
    b.discrete = style == "discrete" || style == "float" || !cx.sections ||
                 static_cast<int>(level) <= cx.section_level;
    Meta m = std::move(meta);
    // The section's title is its own line, so a block title gathered above it is dropped.
    m.title = {};
    apply_meta(*this, b, m, number, 1);
    b.title = keep_some(title_html(title, number, column_at(i, at)));
    if (!b.id()) {
      if (const std::string* v = b.attributes().get("id")) b.set_id(*v);
    }
    if (b.id()) {
      ids.insert(*b.id());
    } else if (!b.discrete) {
      std::string id = section_id(b.title);
      if (!id.empty()) b.set_id(std::move(id));
    }
    i += two_lines ? 2 : 1;
    // At the depth limit the section is kept without children, and the blocks after it are parsed
    // as its siblings by the caller's loop.
    if (!b.discrete && cx.depth + 1 < kMaxBlockDepth) {
      Context inner = cx;
      inner.section_level = static_cast<int>(level);
      inner.depth = cx.depth + 1;
      parse_blocks(i, inner, b.children);
    }
    if (b.discrete) b.context = "floating_title";
    out.push_back(std::move(b));
    return true;
  }

  char sep = 0;
  const Delimiter d = delimiter(line, sep);
  if (d != Delimiter::None) {
    // A fence closes at bare backticks although its opening line may name a language. The others
    // close at a line equal to the opening one, so "-----" does not close "----".
    const std::string_view delim = d == Delimiter::Fence ? std::string_view("```") : trimmed;
    Block b;
    apply_meta(*this, b, meta, number, 1);
    const std::size_t open = i;
    // Returns cx.end when no closing line is found; the block then takes all the lines left in its
    // context.
    const auto find_close = [&](std::size_t from) {
      std::size_t k = from;
      while (k < cx.end && text::trim_end(lines[k].text) != delim) ++k;
      return k;
    };
    const bool raw_style = b.style == "source" || b.style == "listing" || b.style == "literal" ||
                           b.style == "pass" || b.style == "comment" || b.style == "stem" ||
                           b.style == "latexmath";
    // Raw blocks keep their lines as text and are not parsed into blocks. A delimited block that
    // would nest past the limit is treated the same way, which bounds the recursion.
    const bool raw = d == Delimiter::Listing || d == Delimiter::Literal || d == Delimiter::Pass ||
                     d == Delimiter::Comment || d == Delimiter::Fence ||
                     (d == Delimiter::Open && raw_style) || cx.depth + 1 >= kMaxBlockDepth ||
                     (d == Delimiter::Quote && b.style == "verse");
    if (d == Delimiter::Table) {
      // Tables do not nest, but an inner table ("!===") may stand in a cell.
      const std::size_t close = find_close(open + 1);
      // apply_meta has moved the id and attributes into b, so they are put back into a Meta for
      // parse_table. The title rendered for b is then set on the table that parse_table appended
      // to out.
      Meta m;
      m.attributes = std::move(b.own_details().attributes);
      m.id = std::move(b.own_details().id);
      m.title = meta.title;
      parse_table(i, close, cx, m, out, sep);
      Block& t = out.back();
      t.title = b.title;
      return true;
    }
    if (raw) {
      const std::size_t close = find_close(open + 1);
      const bool closed = close < cx.end;
      place(b, open, closed ? close : close - 1);
      // With nothing between the delimiters, close is open + 1 and the source stays empty; the
      // span would otherwise run backwards.
      if (close > open + 1) {
        const Location inner = span(open + 1, close - 1);
        b.source = inner.text;
      }
      if (d == Delimiter::Quote && b.style == "verse") {
        b.kind = BlockKind::Quote;
        b.context = "verse";
        if (close > open + 1) {
          std::vector<Segment> segs;
          const std::string_view c = content(open + 1, close - 1, segs, 0, 0, false);
          b.inlines = inlines(c, segs);
        }
      } else {
        b.kind = BlockKind::Raw;
        switch (d) {
          case Delimiter::Listing:
          case Delimiter::Fence:
            b.context = "listing";
            break;
          case Delimiter::Literal:
            b.context = "literal";
            break;
          case Delimiter::Pass:
            b.context = "pass";
            break;
          case Delimiter::Comment:
            b.context = "comment";
            break;
          case Delimiter::Open:
            b.context = "open";
            break;
          default:
            b.context = "literal";
            break;  // nested past the limit: kept as text
        }
        if (d == Delimiter::Fence && !b.attributes().present) {
          // "```cpp title" gives the language "cpp": the text after the backticks is trimmed and
          // cut at the first space, tab or comma. An attribute list above the fence takes
          // precedence over this.
          const std::string_view lang = text::trim(line.substr(3));
          b.style = "source";
          if (!lang.empty()) {
            b.own_attributes().present = true;
            b.own_attributes().positional = {
                "source", std::string(lang.substr(0, lang.find_first_of(" \t,")))};
          }
        }
        // The document's source-language is a fallback, used when the block names no language
        // either by name or as its second positional value.
        if (b.style == "source" && !b.attributes().get("language") && !b.attributes().at(2)) {
          if (auto it = attributes.find("source-language"); it != attributes.end())
            b.own_attributes().named.emplace_back("language", it->second);
        }
      }
      i = closed ? close + 1 : close;
      if (b.style == "quote" && b.kind == BlockKind::Quote) b.context = "quote";
      if (const std::string* who = b.attributes().at(2); who && b.kind == BlockKind::Quote)
        b.own_details().attribution = title_html(*who, number, 1);
      out.push_back(std::move(b));
      return true;
    }
    // A compound block: its content is the blocks of the lines up to the first line like
    // its delimiter, even one that a block inside would have taken.
    const std::size_t close = find_close(open + 1);
    const bool closed = close < cx.end;
    // Built afresh and not copied from cx: the section level and list state around the block do
    // not apply inside it.
    Context inner;
    inner.end = close;
    inner.depth = cx.depth + 1;
    i = open + 1;
    parse_blocks(i, inner, b.children);
    place(b, open, closed ? close : close - 1);
    i = closed ? close + 1 : close;
    // The style can override the delimiter: "[NOTE]" above "====" gives an admonition named "note"
    // and not an example.
    if (is_admonition(b.style)) {
      b.kind = BlockKind::Admonition;
      b.context = "admonition";
      b.own_details().name = text::lower(b.style);
    } else if (d == Delimiter::Quote || b.style == "quote") {
      b.kind = BlockKind::Quote;
      b.context = "quote";
      if (const std::string* who = b.attributes().at(2))
        b.own_details().attribution = title_html(*who, number, 1);
    } else {
      b.kind = BlockKind::Compound;
      b.context = d == Delimiter::Example   ? "example"
                  : d == Delimiter::Sidebar ? "sidebar"
                                            : "open";
    }
    out.push_back(std::move(b));
    return true;
  }

  // Asked before the list test, because "* * *" and "- - -" begin like list items.
  if (thematic_break(trimmed) || trimmed == "<<<") {
    Block b;
    b.kind = BlockKind::Break;
    b.page = trimmed == "<<<";
    b.context = b.page ? "page_break" : "thematic_break";
    apply_meta(*this, b, meta, number, 1);
    place(b, i, i);
    ++i;
    out.push_back(std::move(b));
    return true;
  }

  {
    std::string_view name, target, inside;
    // A macro with another name is not taken here and goes on to the tests below, ending as a
    // paragraph if none of them matches.
    if (block_macro(trimmed, name, target, inside) &&
        (name == "image" || name == "video" || name == "audio" || name == "toc" ||
         name == "include")) {
      Block b;
      apply_meta(*this, b, meta, number, 1);
      place(b, i, i);
      const std::string expanded_target = substitute(target);
      AttributeList list = attribute_list(inside);
      if (name == "include") {
        // The secure mode reads no file: the directive stays as a link to its target.
        b.kind = BlockKind::Paragraph;
        b.context = "paragraph";
        Inline link;
        link.kind = InlineKind::Link;
        refs_of(link).target = keep(expanded_target);
        link.location = Location{b.location.text, number, 1};
        b.inlines.push_back(std::move(link));
      } else if (name == "toc") {
        b.kind = BlockKind::AttributeEntry;
        b.context = "toc";
        b.toc = true;
      } else {
        b.kind = BlockKind::Media;
        b.context = name == "image" ? "image" : name == "video" ? "video" : "audio";
        b.media = name == "image"   ? MediaKind::Image
                  : name == "video" ? MediaKind::Video
                                    : MediaKind::Audio;
        b.own_details().target = expanded_target;
        // The macro's own positional values (alt, width, height) come first.
        AttributeList& attributes = b.own_attributes();
        // The macro's positional values replace those of an attribute list above it. The style is
        // not lost by this, as apply_meta has already copied it into the block.
        if (!list.positional.empty()) attributes.positional = std::move(list.positional);
        for (auto& kv : list.named) attributes.named.push_back(std::move(kv));
        attributes.present = true;
        // An id given above the macro wins over one inside its brackets.
        if (!b.id()) {
          if (const std::string* v = attributes.get("id")) b.set_id(*v);
        }
      }
      ++i;
      out.push_back(std::move(b));
      return true;
    }
  }

  {
    std::string signature;
    std::size_t text_at = 0;
    if (list_marker(line, signature, text_at)) {
      if (cx.depth + 1 < kMaxBlockDepth) {
        std::vector<std::string> open;
        parse_list(i, cx, meta, out, open);
        return true;
      }
      // At the depth limit a list item is kept as a literal paragraph, so nested lists cannot
      // deepen the recursion further.
      paragraph(i, cx, meta, out, true);
      return true;
    }
  }

  // The line is not blank here, so it has a first character. One that starts with a space makes a
  // literal paragraph.
  paragraph(i, cx, meta, out, text::is_space(line[0]));
  return true;
}

// Joins lines first to last into one text and adds a segment per line, which maps an offset in
// that text back to a source line and column. from_byte cuts the first line, dedent removes up to
// that many leading spaces, and strip_leading trims both ends of each line.
std::string_view Parser::content(std::size_t first, std::size_t last,
                                 std::vector<Segment>& segments, std::size_t from_byte,
                                 std::size_t dedent, bool strip_leading) {
  // The piece of line k that the content takes, and where in the line it starts.
  const auto piece_of = [&](std::size_t k, std::size_t& skip) {
    const std::string_view t = lines[k].text;
    skip = k == first ? from_byte : 0;
    // When the caller names a start in the first line, that line is not dedented as well.
    if (k != first || from_byte == 0) {
      std::size_t n = 0;
      while (n < dedent && n < t.size() && text::is_space(t[n])) ++n;
      skip = std::max(skip, n);
    }
    if (strip_leading)
      while (skip < t.size() && text::is_space(t[skip])) ++skip;
    skip = std::min(skip, t.size());
    std::string_view piece = t.substr(skip);
    if (strip_leading) piece = text::trim_end(piece);
    return piece;
  };
  last = std::min(last, lines.empty() ? 0 : lines.size() - 1);
  if (first >= lines.size() || first > last) return keep(std::string());
  // Each line's piece is read once, into the parser's buffer. Most contents are their lines
  // as written, one after another: then the source is the content, and nothing is copied.
  std::vector<Piece>& pieces = piece_buffer;
  pieces.clear();
  std::size_t total = 0;
  bool as_written = true;
  const char* end = nullptr;
  for (std::size_t k = first; k <= last; ++k) {
    std::size_t skip = 0;
    const std::string_view piece = piece_of(k, skip);
    if (k != first) {
      total += 1;
      // Pieces that lie exactly one byte apart have just the line feed between them. Any trimming,
      // dedent or dropped line widens the gap, and the text then has to be built anew.
      if (piece.data() != end + 1) as_written = false;
    }
    total += piece.size();
    end = piece.data() + piece.size();
    pieces.push_back({piece, skip});
  }
  segments.reserve(segments.size() + pieces.size());
  // A piece from its line's start is at column 1, without a count.
  const auto column = [&](std::size_t k, std::size_t skip) {
    return skip == 0 ? 1u : column_at(k, skip);
  };
  if (as_written) {
    const char* head = pieces.front().text.data();
    for (std::size_t k = first; k <= last; ++k) {
      const Piece& piece = pieces[k - first];
      segments.push_back({static_cast<std::size_t>(piece.text.data() - head), lines[k].number,
                          column(k, piece.skip)});
    }
    return std::string_view(head, total);
  }
  std::string c;
  c.reserve(total);
  for (std::size_t k = first; k <= last; ++k) {
    const Piece& piece = pieces[k - first];
    if (k != first) c += '\n';
    segments.push_back({c.size(), lines[k].number, column(k, piece.skip)});
    c.append(piece.text);
  }
  return keep(std::move(c));
}

// Takes the lines up to a blank line or, if not literal, up to one that starts something else,
// then makes a paragraph, admonition, quote or raw block according to its label and style.
void Parser::paragraph(std::size_t& i, const Context& cx, Meta& meta, Gathered& out, bool literal) {
  const std::size_t first = i;
  const std::uint32_t number = lines[i].number;
  const std::string style_text = meta.style();
  const std::string_view style = style_text;
  if (!style.empty() && style != "literal" && style != "normal") literal = false;
  std::size_t last = i;
  for (std::size_t k = i + 1; k < cx.end; ++k) {
    const std::string_view l = lines[k].text;
    if (text::is_blank(l)) break;
    if (literal && cx.in_list && text::trim_end(l) == "+") break;  // a continuation ends it
    if (!literal) {
      char sep = 0;
      // Literal text skips these tests, so an indented paragraph may contain lines that look like
      // delimiters or list items.
      if (delimiter(l, sep) != Delimiter::None || attribute_list_line(text::trim_end(l))) break;
      if (cx.in_list) {
        std::string sig;
        std::size_t at = 0;
        if (text::trim_end(l) == "+" || list_marker(l, sig, at)) break;
      }
    }
    last = k;
  }
  i = last + 1;

  Block b;
  apply_meta(*this, b, meta, number, 1);
  std::size_t lead = 0;
  while (lead < lines[first].text.size() && text::is_space(lines[first].text[lead])) ++lead;
  // The location starts at the first character that is not a space, and it includes an admonition
  // label even though the content leaves that out.
  place(b, first, last, lead);
  b.context = "paragraph";

  const std::string_view first_line = lines[first].text;
  std::size_t label_end = 0;
  std::string label;
  for (std::string_view a : kAdmonitions) {
    // For "NOTE: text" the colon is at index 4 and the space at 5, so label_end is 6, where the
    // text begins.
    if (first_line.starts_with(a) && first_line.size() > a.size() + 1 &&
        first_line[a.size()] == ':' && text::is_space(first_line[a.size() + 1])) {
      label = a;
      label_end = a.size() + 2;
    }
  }

  if (literal || style == "literal" || style == "listing" || style == "source") {
    // The smallest indent of the lines that are not blank is removed from each, which keeps their
    // relative indent: lines indented by 2 and 4 come out with 0 and 2.
    std::size_t indent = SIZE_MAX;
    for (std::size_t k = first; k <= last; ++k) {
      const std::string_view l = lines[k].text;
      std::size_t n = 0;
      while (n < l.size() && text::is_space(l[n])) ++n;
      if (n < l.size()) indent = std::min(indent, n);
    }
    if (indent == SIZE_MAX) indent = 0;
    std::string code;
    for (std::size_t k = first; k <= last; ++k) {
      if (k > first) code += '\n';
      const std::string_view l = lines[k].text;
      code.append(l.substr(std::min(indent, l.size())));
    }
    b.kind = BlockKind::Paragraph;
    b.verbatim = true;
    b.context = style == "source" || style == "listing" ? "listing" : "literal";
    b.source = keep(std::move(code));
    out.push_back(std::move(b));
    return;
  }

  if (style == "pass" || style == "comment" || style == "stem" || style == "latexmath") {
    b.kind = BlockKind::Raw;
    b.source = span(first, last).text;
    out.push_back(std::move(b));
    return;
  }

  std::vector<Segment>& segs = fresh_segments();
  // A label counts only without a style. With one, the style decides the kind and the label stays
  // in the text.
  const bool admonition_label = !label.empty() && style.empty();
  const std::string_view c =
      content(first, last, segs, admonition_label ? label_end : lead, 0, true);
  b.inlines = inlines(c, segs);
  if (b.attributes().has_option("hardbreaks") || attributes.contains("hardbreaks-option")) {
    // Splits each text at its line feeds: "a\nb" becomes the text "a", a line break and the text
    // "b". The inlines are moved aside first because the result is written into the same list.
    // Feeds inside nested inlines are left as they are.
    Inlines broken;
    for (Inline& in : b.inlines) broken.push_back(std::move(in));
    b.inlines.clear();
    for (Inline& in : broken) {
      if (in.kind != InlineKind::Text || in.text.find('\n') == std::string::npos) {
        b.inlines.push_back(std::move(in));
        continue;
      }
      std::string_view t = in.text;
      while (true) {
        const std::size_t nl = t.find('\n');
        Inline piece = in;
        piece.text = t.substr(0, nl);
        // An empty piece, as from a feed at the start or end of the text, adds no inline; the
        // break itself is still added.
        if (!piece.text.empty()) b.inlines.push_back(std::move(piece));
        if (nl == std::string_view::npos) break;
        Inline br;
        br.kind = InlineKind::LineBreak;
        br.location = in.location;
        b.inlines.push_back(std::move(br));
        t.remove_prefix(nl + 1);
      }
    }
  }

  if (is_admonition(style) || admonition_label) {
    b.kind = BlockKind::Admonition;
    b.context = "admonition";
    b.own_details().name =
        text::lower(admonition_label ? std::string_view(label) : std::string_view(style));
  } else if (style == "quote" || style == "verse") {
    b.kind = BlockKind::Quote;
    b.context = style == "quote" ? "quote" : "verse";
    if (const std::string* who = b.attributes().at(2))
      b.own_details().attribution = title_html(*who, number, 1);
  } else {
    b.kind = BlockKind::Paragraph;
  }
  out.push_back(std::move(b));
}

}  // namespace detail

// The parser copies the text, so the caller may free it once this returns. The memory scope is
// declared before the parser and so outlives it.
Document parse(std::string_view text) {
  const memory::Scope tree_memory;
  detail::Parser p(text, false);
  return p.run();
}

// Saves the copy when the text needs no repair. The document then holds views into the caller's
// text, which must stay alive and unchanged for as long as the document is used.
Document parse_borrowing(std::string_view text) {
  const memory::Scope tree_memory;
  detail::Parser p(text, true);
  return p.run();
}

}  // namespace quarnel::asciidoc
