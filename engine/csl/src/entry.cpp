/*
 * Reads CSL-JSON text into entries and turns inline markup into styled text segments.
 * read_csl_json hands each object of the parsed document to entry_from, which routes a member by
 * its key: the date list first, then the name list, and what is left is stored as rich text if it
 * is a string or number. Dates and names go through date_from and name_from, which tolerate odd
 * input by leaving parts unset. An entry that is not an object or lacks an id is an error, and one
 * such entry fails the whole read.
 */
#include "morvane/csl/entry.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <array>
#include <charconv>

#include "json.hpp"

namespace morvane::csl {

namespace {

// A key listed here is read as a date and never falls through to the plain fields, even when its
// value yields no date.
constexpr std::array kDateVariables{"accessed", "available-date", "event-date",
                                    "issued",   "original-date",  "submitted"};
// A key listed here must hold an array; entry_from skips the member otherwise.
constexpr std::array kNameVariables{"author",
                                    "chair",
                                    "collection-editor",
                                    "compiler",
                                    "composer",
                                    "container-author",
                                    "contributor",
                                    "curator",
                                    "director",
                                    "editor",
                                    "editorial-director",
                                    "editor-translator",
                                    "executive-producer",
                                    "guest",
                                    "host",
                                    "illustrator",
                                    "interviewer",
                                    "narrator",
                                    "organizer",
                                    "original-author",
                                    "performer",
                                    "producer",
                                    "recipient",
                                    "reviewed-author",
                                    "script-writer",
                                    "series-creator",
                                    "translator"};
// entry_from does not consult this list: "edition": 3 and "edition": "3" both end up as text in
// the entry's fields, and callers ask is_number_variable when the difference matters.
constexpr std::array kNumberVariables{"chapter-number",
                                      "citation-number",
                                      "collection-number",
                                      "edition",
                                      "first-reference-note-number",
                                      "issue",
                                      "locator",
                                      "number",
                                      "number-of-pages",
                                      "number-of-volumes",
                                      "page",
                                      "page-first",
                                      "part-number",
                                      "printing-number",
                                      "section",
                                      "supplement-number",
                                      "version",
                                      "volume"};
// The reader stores an entry's type as written; membership here is a separate question, answered
// by is_item_type.
constexpr std::array kItemTypes{"article",
                                "article-journal",
                                "article-magazine",
                                "article-newspaper",
                                "bill",
                                "book",
                                "broadcast",
                                "chapter",
                                "classic",
                                "collection",
                                "dataset",
                                "document",
                                "entry",
                                "entry-dictionary",
                                "entry-encyclopedia",
                                "event",
                                "figure",
                                "graphic",
                                "hearing",
                                "interview",
                                "legal_case",
                                "legislation",
                                "manuscript",
                                "map",
                                "motion_picture",
                                "musical_score",
                                "pamphlet",
                                "paper-conference",
                                "patent",
                                "performance",
                                "periodical",
                                "personal_communication",
                                "post",
                                "post-weblog",
                                "regulation",
                                "report",
                                "review",
                                "review-book",
                                "software",
                                "song",
                                "speech",
                                "standard",
                                "thesis",
                                "treaty",
                                "webpage"};

// N is deduced, so lists of different lengths share this one scan. Comparing through string_view
// matches characters rather than pointers, and case counts.
template <std::size_t N>
bool among(const std::array<const char*, N>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const char* s) { return name == s; });
}

}  // namespace

bool is_date_variable(std::string_view name) { return among(kDateVariables, name); }
bool is_name_variable(std::string_view name) { return among(kNameVariables, name); }
bool is_number_variable(std::string_view name) { return among(kNumberVariables, name); }
bool is_item_type(std::string_view name) { return among(kItemTypes, name); }

// True with no segments at all and also when the segments hold no text, as "<math></math>"
// produces one segment with an empty string.
bool RichText::empty() const {
  return std::all_of(segments.begin(), segments.end(),
                     [](const RichSegment& s) { return s.text.empty(); });
}

// Styling and flags are dropped; math segments contribute their source without the surrounding
// tags.
std::string RichText::plain() const {
  std::string out;
  for (const auto& s : segments) out += s.text;
  return out;
}

// Takes the string literally, so a "<i>" in it stays visible text. An empty string gives no
// segment rather than an empty one.
RichText RichText::plain_text(std::string s) {
  RichText r;
  if (!s.empty()) r.segments.push_back(RichSegment{std::move(s), {}, false, false});
  return r;
}

// Null means the entry has no such field. The pointer refers into the entry itself, so do not keep
// it past the entry's life or a change to its fields.
const RichText* Entry::field(std::string_view name) const {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}
const Date* Entry::date(std::string_view name) const {
  auto it = dates.find(name);
  return it == dates.end() ? nullptr : &it->second;
}
// A non-null result may still be an empty list, because an empty array in the input is stored as
// such.
const std::vector<Name>* Entry::name_list(std::string_view name) const {
  auto it = names.find(name);
  return it == names.end() ? nullptr : &it->second;
}

namespace {

// One open markup tag: what it set, to undo at its end.
struct Open {
  // Views a string literal from kTags, so it needs no owner.
  std::string_view close;
  Formatting formatting;
  bool nocase = false;
};

// One row of markup: the exact opening text, the text that ends it, and what it changes. The
// lambdas capture nothing, which is what lets them convert to a plain function pointer.
struct Tag {
  std::string_view open;
  std::string_view close;
  void (*apply)(Formatting&);
  bool nocase;
};

// Tags match byte for byte, so another spacing or letter case is left as text; that is why small
// caps has two span spellings. No opening text is a prefix of another, so the row order does not
// matter. Several rows share "</span>", hence closing is decided by the stack and not by this
// table.
const Tag kTags[] = {
    {"<i>", "</i>", [](Formatting& f) { f.font_style = FontStyle::Italic; }, false},
    {"<em>", "</em>", [](Formatting& f) { f.font_style = FontStyle::Italic; }, false},
    {"<b>", "</b>", [](Formatting& f) { f.font_weight = FontWeight::Bold; }, false},
    {"<strong>", "</strong>", [](Formatting& f) { f.font_weight = FontWeight::Bold; }, false},
    {"<sup>", "</sup>", [](Formatting& f) { f.vertical_align = VerticalAlign::Superscript; },
     false},
    {"<sub>", "</sub>", [](Formatting& f) { f.vertical_align = VerticalAlign::Subscript; }, false},
    {"<sc>", "</sc>", [](Formatting& f) { f.font_variant = FontVariant::SmallCaps; }, false},
    {"<span style=\"font-variant:small-caps;\">", "</span>",
     [](Formatting& f) { f.font_variant = FontVariant::SmallCaps; }, false},
    {"<span style=\"font-variant: small-caps;\">", "</span>",
     [](Formatting& f) { f.font_variant = FontVariant::SmallCaps; }, false},
    {"<span class=\"nocase\">", "</span>", [](Formatting&) {}, true},
};

}  // namespace

// Collects text in run and cuts a segment whenever the styling changes: "a <i>b</i>" gives "a "
// unstyled and "b" in italics. Malformed markup is not an error: a stray closing tag stays as
// text, and a tag left open styles everything to the end.
RichText parse_rich_text(std::string_view text) {
  RichText out;
  std::vector<Open> stack;
  std::string run;
  // Folds the open tags from outermost to innermost, each inheriting from the result so far. Once
  // one open tag sets nocase, it holds for all text nested inside.
  const auto current = [&] {
    Open o;
    for (const auto& s : stack) {
      Formatting f = s.formatting;
      f.inherit(o.formatting);
      o.formatting = f;
      o.nocase = o.nocase || s.nocase;
    }
    return o;
  };
  // Must run before the stack is pushed or popped, since the pending text belongs to the tags open
  // until now. An empty run adds nothing, so "<i></i>" leaves no segment.
  const auto flush = [&] {
    if (run.empty()) return;
    const Open o = current();
    out.segments.push_back(RichSegment{std::move(run), o.formatting, o.nocase, false});
    // The string was moved from and its content is unspecified, so it is cleared before reuse.
    run.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      const std::size_t next = text.find('<', i);
      const std::size_t end = next == std::string_view::npos ? text.size() : next;
      run.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    const std::string_view rest = text.substr(i);
    // Math is taken raw up to its closing tag: "<math>x<i></math>" gives the text "x<i>" and opens
    // no italics. The 6 and 7 are the lengths of the opening and closing tags. Without a closing
    // tag this falls through, no row of kTags matches, and the "<" becomes ordinary text.
    if (rest.starts_with("<math>")) {
      const std::size_t end = rest.find("</math>");
      if (end != std::string_view::npos) {
        flush();
        const Open o = current();
        out.segments.push_back(
            RichSegment{std::string(rest.substr(6, end - 6)), o.formatting, true, true});
        i += end + 7;
        continue;
      }
    }
    bool matched = false;
    // Just the innermost tag can be closed. In "<i>a<b>b</i>c" the "</i>" meets an open "<b>", so
    // it stays as text and "b</i>c" is one segment under both tags.
    if (!stack.empty() && rest.starts_with(stack.back().close)) {
      flush();
      i += stack.back().close.size();
      stack.pop_back();
      continue;
    }
    for (const Tag& tag : kTags) {
      if (rest.starts_with(tag.open)) {
        flush();
        Open o;
        o.close = tag.close;
        tag.apply(o.formatting);
        o.nocase = tag.nocase;
        stack.push_back(o);
        i += tag.open.size();
        matched = true;
        break;
      }
    }
    // Consumes the "<" alone; the next round picks up what follows as normal text, so "a < b"
    // comes out unchanged in a single run.
    if (!matched) {
      run += '<';
      ++i;
    }
  }
  flush();
  return out;
}

namespace {

using json::Value;
using K = Value::Kind;

// Numbers come back exactly as written, so "1.10" does not turn into "1.1". Null, arrays and
// objects give an empty string.
std::string scalar_text(const Value& v) {
  if (v.kind == K::String || v.kind == K::Number) return v.text;
  if (v.kind == K::Bool) return v.boolean ? "true" : "false";
  return {};
}

// Looks at the first byte alone and knows ASCII letters, plus the apostrophe for words such as
// "'t". An empty word, as between two spaces, is refused and so ends a particle scan.
bool lower_word(std::string_view w) {
  return !w.empty() && ((w[0] >= 'a' && w[0] <= 'z') || w[0] == '\'');
}

// "van Gogh" keeps "van" as a particle before the family name; "Ludwig van" keeps it
// after the given names. Explicit particles and literal names are left as written.
void split_particles(Name& n) {
  if (n.non_dropping_particle.empty() && !n.family.empty()) {
    // cut is where the remaining family name starts. For "van der Berg" it moves to 4, then 8,
    // giving the particle "van der" and the family "Berg". The last word is never tested, because
    // no space follows it, so a family that is just "van" is kept.
    std::size_t cut = 0, pos = 0;
    while (true) {
      const std::size_t sp = n.family.find(' ', pos);
      if (sp == std::string::npos) break;
      if (!lower_word(std::string_view(n.family).substr(pos, sp - pos))) break;
      cut = sp + 1;
      pos = sp + 1;
    }
    // The upper bound covers a trailing space: "van " puts cut at the end, and splitting there
    // would leave no family name.
    if (cut > 0 && cut < n.family.size()) {
      n.non_dropping_particle = n.family.substr(0, cut - 1);
      n.family = n.family.substr(cut);
    }
  }
  if (n.dropping_particle.empty() && !n.given.empty()) {
    // Scans from the right, with cut as the end of the given names still kept. "Ludwig van" moves
    // cut from 10 to 6, giving "Ludwig" and the particle "van". The first word has no space before
    // it, so a lone "van" stays a given name.
    std::size_t cut = n.given.size();
    while (true) {
      // The test for zero keeps the unsigned cut - 1 from wrapping. The check below stops at a
      // trailing or doubled space, where the word would be empty.
      const std::size_t sp = n.given.rfind(' ', cut == 0 ? 0 : cut - 1);
      if (sp == std::string::npos || sp + 1 >= cut) break;
      if (!lower_word(std::string_view(n.given).substr(sp + 1, cut - sp - 1))) break;
      cut = sp;
    }
    if (cut < n.given.size() && cut > 0) {
      n.dropping_particle = n.given.substr(cut + 1);
      n.given = n.given.substr(0, cut);
    }
  }
}

// Reads the leading digits and ignores what follows, so "2001a" gives 2001. Text that does not
// start with a number, or one too large for 64 bits, gives nothing.
std::optional<std::int64_t> integer(const Value& v) {
  const std::string s = scalar_text(v);
  if (s.empty()) return std::nullopt;
  std::int64_t out = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  auto [p, ec] = std::from_chars(b, e, out);
  if (ec != std::errc{} || p == b) return std::nullopt;
  return out;
}

// Reads one [year, month, day] array. Without a usable year has_year stays unset, and date_from
// then drops the result.
DateParts parts_from(const Value& v) {
  DateParts d;
  if (v.kind != K::Array || v.items.empty()) return d;
  if (auto y = integer(v.items[0]); y && *y > -100000 && *y < 100000) {
    d.year = static_cast<std::int32_t>(*y);
    d.has_year = true;
  }
  if (v.items.size() > 1) {
    // Months 13 to 16 are accepted as they are, and 21 to 24 are folded onto them, 21 becoming 13,
    // so both codings meet in one range.
    if (auto m = integer(v.items[1])) {
      if (*m >= 1 && *m <= 16)
        d.month = static_cast<std::uint8_t>(*m);
      else if (*m >= 21 && *m <= 24)
        d.month = static_cast<std::uint8_t>(*m - 8);
    }
  }
  // A day is kept only beside a real calendar month, not beside the codes above 12.
  if (v.items.size() > 2 && d.month >= 1 && d.month <= 12) {
    if (auto day = integer(v.items[2]); day && *day >= 1 && *day <= 31)
      d.day = static_cast<std::uint8_t>(*day);
  }
  return d;
}

// "2001-05-03", "2001-05/2002", "2001": the forms plain date strings take.
std::optional<DateParts> iso_parts(std::string_view s) {
  DateParts d;
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') neg = true, ++i;
  std::int64_t field[3] = {0, 0, 0};
  int n = 0;
  while (n < 3) {
    const std::size_t start = i;
    // Six digits at most keep the value within 999999, which fits the 32-bit year. A seventh digit
    // stays unread and makes the whole string fail at the end check.
    std::int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6) v = v * 10 + (s[i++] - '0');
    // Catches an empty field, as in "2001-" or an empty string.
    if (i == start) return std::nullopt;
    field[n++] = v;
    if (i < s.size() && s[i] == '-') {
      ++i;
      continue;
    }
    break;
  }
  // Leftover characters reject the string, so "2001 May" is not half read as a year;
  // date_from_string then keeps it as a literal.
  if (i != s.size()) return std::nullopt;
  d.year = static_cast<std::int32_t>(neg ? -field[0] : field[0]);
  d.has_year = true;
  // A month outside both ranges is dropped while the year stays: "2001-17" is just 2001.
  if (n > 1 && field[1] >= 1 && field[1] <= 16)
    d.month = static_cast<std::uint8_t>(field[1]);
  else if (n > 1 && field[1] >= 21 && field[1] <= 24)
    d.month = static_cast<std::uint8_t>(field[1] - 8);
  if (n > 2 && d.month >= 1 && d.month <= 12 && field[2] >= 1 && field[2] <= 31)
    d.day = static_cast<std::uint8_t>(field[2]);
  return d;
}

// With no slash the first substr spans the whole string. "2001/2002" gives two parts.
Date date_from_string(std::string_view s) {
  Date d;
  const std::size_t slash = s.find('/');
  const auto a = iso_parts(s.substr(0, slash));
  // If the first half cannot be read, the full string, slash included, becomes the literal so that
  // nothing is lost.
  if (!a) {
    d.literal = std::string(s);
    return d;
  }
  d.parts.push_back(*a);
  if (slash != std::string_view::npos) {
    const auto b = iso_parts(s.substr(slash + 1));
    // An unreadable end is dropped and the start stands alone, as with "2001/".
    if (b) d.parts.push_back(*b);
  }
  return d;
}

// Accepts a string, a bare number taken as a year, or an object; other kinds give an empty date.
Date date_from(const Value& v) {
  if (v.kind == K::String) return date_from_string(v.text);
  Date d;
  if (v.kind == K::Number) {
    if (auto y = integer(v))
      d.parts.push_back(DateParts{static_cast<std::int32_t>(*y), 0, 0, true});
    return d;
  }
  if (v.kind != K::Object) return d;
  if (const Value* dp = v.get("date-parts"); dp && dp->kind == K::Array) {
    for (const Value& p : dp->items) {
      // A date holds a start and an end at most. Parts without a year are skipped and do not count
      // towards the two.
      if (d.parts.size() == 2) break;
      DateParts parts = parts_from(p);
      if (parts.has_year) d.parts.push_back(parts);
    }
  }
  // Both codings land on 1 to 4, so 22 is stored as 2. Other values leave the season unset.
  if (const Value* s = v.get("season")) {
    if (auto n = integer(*s); n && *n >= 1 && *n <= 4)
      d.season = static_cast<std::uint8_t>(*n);
    else if (n && *n >= 21 && *n <= 24)
      d.season = static_cast<std::uint8_t>(*n - 20);
  }
  // Besides a boolean, a non-empty scalar other than "0" counts as true, so 1 and "1" both work.
  if (const Value* c = v.get("circa")) {
    d.circa =
        c->kind == K::Bool ? c->boolean : (!scalar_text(*c).empty() && scalar_text(*c) != "0");
  }
  if (const Value* l = v.get("literal")) d.literal = scalar_text(*l);
  // The raw string is a fallback, used when neither parts nor a literal came out. Moving over just
  // those two members keeps the season and circa already read.
  if (d.parts.empty() && d.literal.empty()) {
    if (const Value* r = v.get("raw"); r && r->kind == K::String) {
      Date raw = date_from_string(r->text);
      d.parts = std::move(raw.parts);
      d.literal = std::move(raw.literal);
    }
  }
  return d;
}

// A bare string is a literal name and is not split. A value that is neither string nor object
// gives an empty name, which entry_from still adds to the list.
Name name_from(const Value& v) {
  Name n;
  if (v.kind == K::String) {
    n.literal = v.text;
    return n;
  }
  if (v.kind != K::Object) return n;
  for (const auto& [k, f] : v.members) {
    if (k == "family")
      n.family = scalar_text(f);
    else if (k == "given")
      n.given = scalar_text(f);
    else if (k == "dropping-particle")
      n.dropping_particle = scalar_text(f);
    else if (k == "non-dropping-particle")
      n.non_dropping_particle = scalar_text(f);
    else if (k == "suffix")
      n.suffix = scalar_text(f);
    else if (k == "literal")
      n.literal = scalar_text(f);
    else if (k == "comma-suffix")
      n.comma_suffix = f.kind == K::Bool ? f.boolean : !scalar_text(f).empty();
    else if (k == "static-ordering")
      n.static_ordering = f.kind == K::Bool ? f.boolean : !scalar_text(f).empty();
  }
  // Splitting is on by default; nothing but an explicit false turns it off.
  const Value* parse = v.get("parse-names");
  const bool parse_names = !(parse && parse->kind == K::Bool && !parse->boolean);
  // Has to wait until all members are read, since an explicit particle may come after the family
  // name in the object and must win over a guessed one.
  if (n.literal.empty() && parse_names) split_particles(n);
  return n;
}

// The sole failures are a value that is not an object and a missing id. Members of unsuitable
// kinds, such as a boolean under an unlisted key, are passed over.
std::expected<Entry, std::string> entry_from(const Value& v) {
  if (v.kind != K::Object) return std::unexpected("not an object");
  Entry e;
  bool has_id = false;
  for (const auto& [key, field] : v.members) {
    if (key == "id") {
      e.id = scalar_text(field);
      // Tests the kind and not the text, so an empty string counts as an id while null does not.
      has_id = field.kind == K::String || field.kind == K::Number;
    } else if (key == "type") {
      e.type = scalar_text(field);
    } else if (is_date_variable(key)) {
      Date d = date_from(field);
      // An empty date is not stored, so Entry::date answers null instead of pointing to a blank
      // one.
      if (!d.empty()) e.dates.insert_or_assign(key, std::move(d));
    } else if (is_name_variable(key)) {
      if (field.kind != K::Array) continue;
      std::vector<Name> list;
      list.reserve(field.items.size());
      for (const Value& n : field.items) list.push_back(name_from(n));
      e.names.insert_or_assign(key, std::move(list));
    } else if (field.kind == K::String) {
      e.fields.insert_or_assign(key, parse_rich_text(field.text));
    } else if (field.kind == K::Number) {
      // Numbers cannot contain markup, so they skip the tag parser.
      e.fields.insert_or_assign(key, RichText::plain_text(field.text));
    }
  }
  if (!has_id) return std::unexpected("no `id`");
  return e;
}

}  // namespace

std::expected<Entry, std::string> entry_from_json(const json::Value& v) { return entry_from(v); }

// Takes an array of entries or one bare object. Positions in messages count from 1, so a missing
// id in the third element reads "entry 3: no `id`", and the entries read before it are discarded.
std::expected<std::vector<Entry>, ReadError> read_csl_json(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(ReadError{doc.error()});
  std::vector<Entry> out;
  if (doc->kind == K::Object) {
    auto e = entry_from(*doc);
    if (!e) return std::unexpected(ReadError{"entry 1: " + e.error()});
    out.push_back(std::move(*e));
    return out;
  }
  if (doc->kind != K::Array) return std::unexpected(ReadError{"expected an array of entries"});
  out.reserve(doc->items.size());
  for (std::size_t i = 0; i < doc->items.size(); ++i) {
    auto e = entry_from(doc->items[i]);
    if (!e) return std::unexpected(ReadError{"entry " + std::to_string(i + 1) + ": " + e.error()});
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace morvane::csl
