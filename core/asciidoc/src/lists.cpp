// Lists: unordered, ordered, callout and description lists, nested by their markers, with
// list continuations.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/util/bytes16.hpp"
#include "state.hpp"
#include "text.hpp"

namespace quarnel::asciidoc::detail {

namespace {

// Only the letters are checked, not their order or value, so "iiii" passes as well as "iv". An
// empty word is refused, and so is one of mixed case.
bool roman(std::string_view s, bool upper) {
  const std::string_view set = upper ? "IVXLCDM" : "ivxlcdm";
  return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
}

// The first place from `from` on where a mark is doubled ("::" or ";;"), or npos. A single
// mark never makes a term, and the walk below passes each one by: it comes to the first
// doubled one as to the first that may.
std::size_t first_doubled_mark(std::string_view line, std::size_t from) {
  namespace b16 = util::bytes16;
  // Sixteen neighbouring pairs are tested at once by comparing the bytes at i with the same bytes
  // shifted by one. That reads seventeen bytes from i on, which is why callers check for i + 17. A
  // result below 16 is the offset of the first doubled mark.
  const auto doubled_at = [&](std::size_t i) {
    const b16::Bytes a = b16::load(line.data() + i), b = b16::load(line.data() + i + 1);
    return b16::first_set(((a == ':') & (b == ':')) | ((a == ';') & (b == ';')));
  };
  std::size_t i = from;
  if (i + 17 <= line.size()) {
    // Steps are 16 although 17 bytes are read, so a pair lying across two steps is still seen.
    // With 40 bytes from 0, the loop reads at 0 and 16 and stops at 32; the read at 23 then covers
    // the pairs up to the last one, at 38.
    for (; i + 17 <= line.size(); i += 16)
      if (const unsigned k = doubled_at(i); k < 16) return i + k;
    // The last bytes, read with the sixteen before them, which have none.
    if (i + 1 < line.size())
      if (const unsigned k = doubled_at(line.size() - 17); k < 16) return line.size() - 17 + k;
    return std::string_view::npos;
  }
  for (; i + 1 < line.size(); ++i)
    if ((line[i] == ':' || line[i] == ';') && line[i + 1] == line[i]) return i;
  return std::string_view::npos;
}

// A term's marker is two to four colons or exactly two semicolons, with some text before it and a
// space or the line's end after it. For "CPU:: The brain" the signature becomes "::" and text_at
// 6. When nothing follows the marker, text_at is the line's size and the call still succeeds. Both
// outputs are left alone on failure.
bool definition_marker(std::string_view line, std::size_t indent, std::string& signature,
                       std::size_t& text_at) {
  // This runs on every line of a paragraph in a list, and most have neither mark doubled.
  // Past the first doubled one, each mark is looked for with memchr, from where the last
  // one of its kind was found.
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t start = first_doubled_mark(line, indent);
  if (start == npos) return false;
  std::size_t colon = line.find(':', start), semicolon = line.find(';', start);
  // Each mark's position is searched for again only once the walk has passed it, and a mark found
  // to be absent stays at npos. This needs `from` never to go back. As npos is the largest value,
  // min picks the other mark while there is one.
  const auto next_mark = [&](std::size_t from) {
    if (colon != npos && colon < from) colon = line.find(':', from);
    if (semicolon != npos && semicolon < from) semicolon = line.find(';', from);
    return std::min(colon, semicolon);
  };
  for (std::size_t at = next_mark(start); at != std::string_view::npos; at = next_mark(at + 1)) {
    const char c = line[at];
    std::size_t n = 0;
    while (at + n < line.size() && line[at + n] == c && n < 5) ++n;
    const bool ok = c == ':' ? (n >= 2 && n <= 4) : n == 2;
    const std::size_t after = at + n;
    // The space or line end asked for after the run keeps "std::vector" in running text from being
    // read as a term.
    if (ok && at > indent && (after == line.size() || text::is_space(line[after])) &&
        !text::is_blank(line.substr(indent, at - indent))) {
      signature.assign(n, c);
      text_at = after;
      while (text_at < line.size() && text::is_space(line[text_at])) ++text_at;
      return true;
    }
    // The whole counted run is stepped over, so its tail is not tried as a marker of its own: in
    // "a;;; b" the last two semicolons would otherwise match.
    at += n - 1;
  }
  return false;
}

// What a numbered marker's word may be, given one of its characters: digits, lower or
// upper roman numerals.
constexpr std::uint8_t kDigits = 1, kLowerRoman = 2, kUpperRoman = 4;
constexpr std::array<std::uint8_t, 256> word_kinds = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c = '0'; c <= '9'; ++c) t[c] = kDigits;
  for (unsigned char c : std::string_view("ivxlcdm")) t[c] = kLowerRoman;
  for (unsigned char c : std::string_view("IVXLCDM")) t[c] = kUpperRoman;
  return t;
}();

}  // namespace

// The same line is asked about several times, by the test for where an item's text ends and again
// by the list loops, so recent answers are kept. An entry is matched by the line's address and
// length, not its characters, so the text must not change in place while entries refer to it. On
// failure the caller's outputs are untouched.
bool Parser::list_marker(std::string_view line, std::string& signature,
                         std::size_t& text_at) const {
  for (const MarkerRead& r : marker_reads) {
    if (r.line == line.data() && r.size == line.size() && r.line != nullptr) {
      if (r.found) {
        signature = r.signature;
        text_at = r.text_at;
      }
      return r.found;
    }
  }
  // Slots are reused in turn. A failed read can leave an earlier line's signature in the slot, so
  // `found` has to be checked before the other fields are used.
  MarkerRead& r = marker_reads[next_marker_read++ % marker_reads.size()];
  r.line = line.data();
  r.size = line.size();
  r.found = read_list_marker(line, r.signature, r.text_at);
  if (r.found) {
    signature = r.signature;
    text_at = r.text_at;
  }
  return r.found;
}

// The signature is what decides whether two items belong to one list. Bullets, dots and term marks
// keep their own characters, so "*" and "**" differ, while numbers and letters are reduced to a
// common form: "1." and "7." both give "1.". A line that fails the earlier forms can still be a
// term, as "*bold*:: text" is.
bool Parser::read_list_marker(std::string_view line, std::string& signature,
                              std::size_t& text_at) const {
  std::size_t indent = 0;
  while (indent < line.size() && text::is_space(line[indent])) ++indent;
  if (indent >= line.size()) return false;
  const std::string_view rest = line.substr(indent);
  // These markers need both a space and some text after them, so a lone "*" or "1." is no item.
  // text_at is set only on success and counts from the start of the line, indent included.
  const auto after_marker = [&](std::size_t n) {
    if (n >= rest.size() || !text::is_space(rest[n])) return false;
    std::size_t t = n;
    while (t < rest.size() && text::is_space(rest[t])) ++t;
    if (t >= rest.size()) return false;
    text_at = indent + t;
    return true;
  };
  const char c = rest[0];
  if (c == '*' || c == '.' || c == '-') {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == c) ++n;
    // One to five stars or dots make a marker, but only a single dash does.
    if ((c == '-' ? n == 1 : n <= 5) && after_marker(n)) {
      signature.assign(n, c);
      return true;
    }
  }
  if (c == '<') {
    const std::size_t close = rest.find('>');
    // One to six characters may stand between the brackets, so "<>" is refused. All callouts share
    // one signature whatever their number.
    if (close != std::string_view::npos && close > 1 && close < 8) {
      const std::string_view n = rest.substr(1, close - 1);
      if ((n == "." || std::all_of(n.begin(), n.end(), text::is_digit)) &&
          after_marker(close + 1)) {
        signature = "<1>";
        return true;
      }
    }
  }
  if (text::is_alnum(c)) {
    // A numbered marker's word is all digits, one letter, or roman numerals of one case:
    // the word of a line of prose is given up at its first character that makes it none of
    // them (then a word character, which no marker's word ends at).
    std::uint8_t can = word_kinds[static_cast<unsigned char>(c)];
    std::size_t n = 1;
    // The kinds still possible are narrowed at each character. "iv)" keeps the lower roman bit and
    // stops at the bracket with n at 2, while "in" loses it at "n" and stops on a letter, which
    // fails the test below.
    while (n < rest.size() && n < 20 && text::is_alnum(rest[n]) &&
           (can &= word_kinds[static_cast<unsigned char>(rest[n])]) != 0)
      ++n;
    if (n < rest.size() && (rest[n] == '.' || rest[n] == ')')) {
      const std::string_view word = rest.substr(0, n);
      if (rest[n] == '.' && std::all_of(word.begin(), word.end(), text::is_digit) &&
          after_marker(n + 1)) {
        signature = "1.";
        return true;
      }
      // A single letter with a dot is alphabetic even if it is also a numeral: "i." gives "a.",
      // and only "i)" is roman.
      if (rest[n] == '.' && n == 1 && text::is_alpha(word[0]) && after_marker(n + 1)) {
        signature = word[0] >= 'a' ? "a." : "A.";
        return true;
      }
      if (rest[n] == ')' && (roman(word, false) || roman(word, true)) && after_marker(n + 1)) {
        signature = roman(word, false) ? "i)" : "I)";
        return true;
      }
    }
  }
  // A comment line is ruled out before the search for a term, or "// note:: x" would become one.
  if (c == '/' && rest.starts_with("//")) return false;
  return definition_marker(line, indent, signature, text_at);
}

// The line at i must hold a list marker, as the result of the read below is not checked. On return
// i is at the first line the list did not take. `open` holds the signatures of the lists being
// parsed, outermost first, and is how a nested list knows a marker that belongs further out.
void Parser::parse_list(std::size_t& i, const Context& cx, Meta& meta, Gathered& out,
                        std::vector<std::string>& open) {
  std::string signature;
  std::size_t text_at = 0;
  list_marker(lines[i].text, signature, text_at);
  const bool definitions = signature[0] == ':' || signature[0] == ';';

  Block list;
  if (!meta.title.empty()) list.title = keep_some(title_html(meta.title, lines[i].number, 1));
  list.set_id(std::move(meta.id));
  list.style = keep_some(meta.style());
  list.set_attributes(std::move(meta.attributes));
  if (list.id()) ids.insert(*list.id());
  if (definitions) {
    list.kind = BlockKind::Definitions;
    list.context = "dlist";
  } else {
    list.kind = BlockKind::List;
    list.list = signature == "<1>"                             ? ListKind::Callout
                : (signature[0] == '*' || signature[0] == '-') ? ListKind::Unordered
                                                               : ListKind::Ordered;
    list.context = list.list == ListKind::Callout   ? "colist"
                   : list.list == ListKind::Ordered ? "olist"
                                                    : "ulist";
  }
  if (const std::string* s = list.attributes().get("start")) {
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
    // The attribute counts only if its whole value is a number: "3x" is ignored.
    if (ec == std::errc{} && p == s->data() + s->size()) list.own_details().start = n;
  }
  // A start attribute that could be read takes precedence over the first marker's number.
  if (!list.details().start && signature == "1.") {
    // An explicit first number other than 1 starts the list there.
    const std::string_view first = text::trim(lines[i].text);
    std::int64_t n = 1;
    auto [p, ec] = std::from_chars(first.data(), first.data() + first.size(), n);
    // "4. Four" gives a start of 4. Digits too many for 64 bits set an error and leave the start
    // unset. The marker was already matched as digits and a dot, so p is inside the line.
    if (ec == std::errc{} && *p == '.' && n != 1) list.own_details().start = n;
  }
  const std::size_t list_first = i;
  // This must be matched by the pop at the end, or later lists would stop at a marker whose list
  // is already closed.
  open.push_back(signature);

  Context item_cx;
  item_cx.end = cx.end;
  item_cx.in_list = true;
  item_cx.depth = cx.depth + 1;

  std::size_t last_line = i;
  Gathered& items = block_levels.enter();
  while (i < cx.end) {
    std::string sig;
    // Only an equal signature continues the list. The call also sets text_at for this item.
    if (!list_marker(lines[i].text, sig, text_at) || sig != signature) break;
    const std::size_t first = i;
    std::size_t marker_at = 0;
    while (text::is_space(lines[i].text[marker_at])) ++marker_at;

    Block item;
    Gathered& inside = block_levels.enter();
    item.kind = BlockKind::ListItem;
    item.context = definitions ? "dlist_item" : "list_item";

    // The item's own text: the rest of the marker line and the lines after it.
    std::size_t last = i;
    // A line that fails all of these tests is taken into the item's paragraph, whatever its
    // indent. The last test stops at a line wholly in brackets, such as "[source]".
    const auto ends_text = [&](std::size_t k) {
      const std::string_view l = lines[k].text;
      std::string s;
      std::size_t t = 0;
      char sep = 0;
      return text::is_blank(l) || text::trim_end(l) == "+" || list_marker(l, s, t) ||
             delimiter(l, sep) != Delimiter::None ||
             (text::trim_end(l).starts_with('[') && text::trim_end(l).ends_with(']'));
    };
    std::size_t text_line = i;
    std::size_t text_from = text_at;
    bool has_text = text_at < lines[i].text.size();
    if (definitions) {
      const std::string_view l = lines[i].text;
      // The marker is found again by walking back from the text: for "CPU:: The brain" from 6 over
      // the space to 5, then less two to 3, which leaves "CPU". This works because a term's
      // signature is the very run of marks in the line.
      std::size_t marker_start = text_at;
      while (marker_start > 0 && text::is_space(l[marker_start - 1])) --marker_start;
      marker_start -= signature.size();
      const std::string_view term = text::trim(l.substr(marker_at, marker_start - marker_at));
      std::vector<Segment>& segs = fresh_segments();
      // marker_at is at the first character that is not a space, so trimming shortened the term
      // only at its end and its length can be used to cut the same piece from this content.
      const std::string_view c = content(i, i, segs, marker_at, 0, false);
      const std::string_view term_text = c.substr(0, term.size());
      segs.front().offset = 0;
      BlockDetails& details = item.own_details();
      details.marker = inlines(term_text, segs);
      details.marker_location = Location{term, lines[i].number, column_at(i, marker_at)};
      if (!has_text) {
        // The description may start on a later line.
        std::size_t k = i + 1;
        while (k < cx.end && text::is_blank(lines[k].text)) ++k;
        std::string s;
        std::size_t t = 0;
        // If the next line with text is a marker or a delimiter, the item has no paragraph and
        // `last` stays on the term's line. The loop further down can then attach a nested list.
        if (k < cx.end && !ends_text(k) && !list_marker(lines[k].text, s, t)) {
          text_line = k;
          text_from = 0;
          while (text_from < lines[k].text.size() && text::is_space(lines[k].text[text_from]))
            ++text_from;
          has_text = true;
          last = k;
        }
      }
    } else if (list.list == ListKind::Unordered) {
      const std::string_view t = lines[i].text.substr(text_at);
      // In "* [x] Ship" text_at is 2, so the item's text starts at 6, after the box and its space.
      // Without that space the brackets stay part of the text.
      if (t.size() > 3 && t[0] == '[' && t[2] == ']' && text::is_space(t[3]) &&
          (t[1] == ' ' || t[1] == 'x' || t[1] == 'X' || t[1] == '*')) {
        item.task = t[1] == ' ' ? Task::Open : Task::Done;
        text_from = text_at + 4;
        while (text_from < lines[i].text.size() && text::is_space(lines[i].text[text_from]))
          ++text_from;
      }
    }
    if (has_text) {
      while (last + 1 < cx.end && !ends_text(last + 1)) ++last;
      Block para;
      para.kind = BlockKind::Paragraph;
      para.context = "paragraph";
      place(para, text_line, last, text_from);
      std::vector<Segment>& segs = fresh_segments();
      const std::string_view c = content(text_line, last, segs, text_from, 0, true);
      para.inlines = inlines(c, segs);
      inside.push_back(std::move(para));
    }
    i = last + 1;

    // What attaches to the item: continued blocks, nested lists, an indented paragraph.
    bool next_item = false;
    bool list_done = false;
    // next_item means i is at a marker of this list, and list_done that the list ends here.
    // Leaving by break with neither set also ends the list.
    while (i < cx.end && !next_item && !list_done) {
      if (text::trim_end(lines[i].text) == "+") {
        ++i;
        while (i < cx.end && text::is_blank(lines[i].text)) ++i;
        if (i >= cx.end) break;
        Meta m;
        while (i < cx.end && read_meta(i, m)) {
        }
        if (i >= cx.end) break;
        const std::size_t before = i;
        std::string s;
        std::size_t t = 0;
        if (list_marker(lines[i].text, s, t)) {
          // A continuation left dangling before the next item of this list or of an
          // enclosing one attaches nothing.
          if (s == signature) {
            next_item = true;
            continue;
          }
          // A marker of an enclosing list is left at i for that list to read. The depth limit ends
          // the list in the same way, rather than recursing further.
          if (std::find(open.begin(), open.end(), s) != open.end() ||
              item_cx.depth + 1 >= kMaxBlockDepth) {
            list_done = true;
            continue;
          }
          parse_list(i, item_cx, m, inside, open);
        } else {
          parse_block(i, item_cx, m, inside);
        }
        // This guarantees progress when the call took no line; otherwise the loop could stay on
        // the same one.
        if (i == before) ++i;
        last = i - 1;
        continue;
      }
      // Blank lines are looked past with k while i stays put, so that if nothing more attaches
      // they are not counted as part of the item.
      std::size_t k = i;
      while (k < cx.end && text::is_blank(lines[k].text)) ++k;
      if (k >= cx.end) break;
      std::string s;
      std::size_t t = 0;
      if (list_marker(lines[k].text, s, t)) {
        if (s == signature) {
          next_item = true;
          i = k;
        } else if (std::find(open.begin(), open.end(), s) != open.end()) {
          // With "* a", "** b", "* c", the inner list finds "*" in `open` and stops at the third
          // line. The outer one then sees its own signature there and goes on to its next item.
          list_done = true;
          i = k;
        } else if (item_cx.depth + 1 < kMaxBlockDepth) {
          i = k;
          Meta m;
          parse_list(i, item_cx, m, inside, open);
          last = i - 1;
        } else {
          list_done = true;
        }
        continue;
      }
      // k > i means at least one blank line was passed. Line k is not blank, so it has a first
      // character to test.
      if (k > i && text::is_space(lines[k].text[0])) {
        // An indented paragraph after a blank line is the item's literal text.
        i = k;
        Meta m;
        paragraph(i, item_cx, m, inside, true);
        last = i - 1;
        continue;
      }
      // Other text, such as an unindented paragraph after a blank line, belongs to whatever
      // encloses the list.
      break;
    }
    place(item, first, last, marker_at);
    last_line = last;
    // Levels are left in the reverse of the order they were entered: the item's here, the list's
    // after the loop.
    block_levels.leave(inside, item.children);
    items.push_back(std::move(item));
    if (list_done || !next_item) break;
  }
  block_levels.leave(items, list.children);
  open.pop_back();
  std::size_t lead = 0;
  while (text::is_space(lines[list_first].text[lead])) ++lead;
  // The list's extent runs from its first marker, not the indent before it, to the last line of
  // its last item.
  place(list, list_first, last_line, lead);
  out.push_back(std::move(list));
}

}  // namespace quarnel::asciidoc::detail
