/*
 * Renders a document's citations and bibliography from a parsed CSL style. run() numbers the cited
 * entries, sorts them if the style asks, works out cite positions, adds what tells equal cites
 * apart, and then renders the citations and the bibliography. Each rendering has its own Ctx,
 * holding the entry, the mode and the state that changes on the way; render() dispatches on the
 * element and returns pieces with two flags that let groups vanish. Failures are noted in
 * Ctx::fail and turned into errors by run(). The piece and step counters are shared across a run,
 * so their limits cover the whole request.
 */
#include <algorithm>
#include <cctype>
#include <optional>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include <unicode/uchar.h>

#include "morvane/csl/locale.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/utils/utf8.hpp"
#include "sort.hpp"
#include "text_case.hpp"

namespace morvane::csl {

namespace {

using Pieces = std::vector<Piece>;

// Errors travel through Ctx::fail and not as exceptions: the rendering functions return early once
// it is set, and run() turns the message into a RunError.
struct Fail {
  std::string message;
};

// What one element rendered, and whether it asked for variables and found any: a group
// whose variables were all empty renders nothing.
struct Out {
  Pieces pieces;
  bool called = false;
  bool found = false;
  bool empty() const { return pieces.empty(); }
};

// The two special modes split a cite at the first names element that renders something. AuthorOnly
// moves those names to Ctx::author and SuppressAuthor discards them; in both they are missing from
// the returned pieces, so a caller that wants the names must read Ctx::author.
enum class Mode : std::uint8_t { Normal, AuthorOnly, SuppressAuthor };

// Counts nested calls, not elements in the style: a macro call raises the depth in render() and
// again in render_text(). A macro that calls itself therefore ends in an error.
constexpr int kMaxDepth = 1024;
constexpr std::size_t kMaxSteps = 10'000'000;

// The kinds overlap when tested: IbidWithLocator also satisfies "ibid" and "subsequent", and Ibid
// also satisfies "subsequent". test_one spells this out.
enum class Pos : std::uint8_t { First, Subsequent, Ibid, IbidWithLocator };

struct CitePosition {
  Pos kind = Pos::First;
  bool near = false;  // a subsequent cite within near-note-distance notes of the last one
};

// What disambiguation gave one entry: names shown beyond et-al-use-first, given names
// (1 initials, 2 whole) for the first or every name, a year suffix, and the answer of
// the `disambiguate` condition.
struct Disambiguation {
  std::size_t extra_names = 0;
  // Zero switches the added given names off whatever given_names holds, so resetting this one
  // field undoes them.
  std::uint8_t given_level = 0;
  std::size_t given_names = 0;  // how many names, from the first, show given names
  std::string year_suffix;
  bool flag = false;
};

// The state of one rendering of one entry. suppressed, author_done, suffix_placed and the like
// must start fresh, so run() builds a new context for each cite, each trial rendering and each
// entry's sort keys. Style, locale chain, entry and hooks are borrowed and have to outlive it;
// pieces and steps refer to the run's counters and keep adding up from one context to the next.
struct Ctx {
  // p: the run's counts of pieces made and elements rendered.
  Ctx(const Style& s, const LocaleChain& l, const Entry& e, const Hooks& h, std::size_t (&p)[2])
      : style(s), loc(l), entry(e), hooks(h), pieces(p[0]), steps(p[1]) {}
  const Style& style;
  const LocaleChain& loc;
  const Entry& entry;
  const Hooks& hooks;
  std::size_t& pieces;
  std::size_t& steps;
  std::size_t request = 0;
  std::size_t item = 0;
  std::uint32_t citation_number = 0;
  bool locator = false;
  bool bibliography = false;
  const Node* section = nullptr;  // `citation` or `bibliography`, for inherited options
  // While a macro sort key renders: its names-min, names-use-first and names-use-last stand
  // for the et-al options, and dates render as their sort values.
  const Node* sort_key = nullptr;
  CitePosition position;
  const Disambiguation* dis = nullptr;
  // The style renders no year-suffix variable: the suffix follows the first year.
  bool implicit_suffix = false;
  bool suffix_placed = false;
  // In the bibliography: the first names the previous entry rendered, and this entry's.
  const std::string* previous_names = nullptr;
  std::string* current_names = nullptr;
  // For the name-by-name rules: the previous entry's first name list and this entry's,
  // and how many leading names the substitute replaces.
  const std::vector<Name>* previous_list = nullptr;
  const std::vector<Name>** current_list = nullptr;
  std::size_t substituted = 0;
  // Variables a substitute has printed. field(), render_date() and render_names() treat them as
  // absent for the rest of the entry, so an editor shown in the author's place isn't printed a
  // second time.
  std::set<std::string, std::less<>> suppressed;
  std::vector<std::string>* rendered = nullptr;  // variables that rendered, while substituting
  Mode mode = Mode::Normal;
  // The citation label made for an entry that has none, once asked for.
  mutable std::optional<RichText> made_label;
  // A cite of a note style opens a sentence: a term that comes before anything else it
  // renders ("ibid") starts with a capital.
  bool opens_note = false;
  bool author_done = false;
  Pieces author;
  int depth = 0;
  int quote_depth = 0;
  std::optional<Fail> fail;

  // Records the failure but doesn't stop by itself; the caller carries on until render() or
  // render_children() sees fail.
  void count(std::size_t n = 1) {
    pieces += n;
    if (pieces > kMaxPieces && !fail) fail = Fail{"the request renders more than 1,000,000 pieces"};
  }
  void used(std::string_view var) {
    if (rendered) rendered->emplace_back(var);
  }
  // An option set on the element, else on `citation` or `bibliography`, else on `style`.
  std::string_view inherited(const Node& n, std::string_view name, std::string_view alias,
                             std::string_view fallback) const {
    // The element is asked for name, while the section and the root are asked for alias, because
    // an option can be spelled differently there: `delimiter` on the element, `name-delimiter`
    // above it. An attribute set to an empty string still counts as set and ends the search.
    if (const std::string* v = n.attr(name)) return *v;
    if (section)
      if (const std::string* v = section->attr(alias)) return *v;
    if (const std::string* v = style.root.attr(alias)) return *v;
    return fallback;
  }
};

// ---- formatting and affixes

Formatting formatting_of(const Node& n) {
  // A missing or unknown value leaves the property Unset, to be filled from outside by inherit().
  // "normal", "none" and "baseline" are values of their own and hold against the surroundings.
  Formatting f;
  const std::string_view fs = n.attr_or("font-style", "");
  if (fs == "italic")
    f.font_style = FontStyle::Italic;
  else if (fs == "oblique")
    f.font_style = FontStyle::Oblique;
  else if (fs == "normal")
    f.font_style = FontStyle::Normal;
  const std::string_view fv = n.attr_or("font-variant", "");
  if (fv == "small-caps")
    f.font_variant = FontVariant::SmallCaps;
  else if (fv == "normal")
    f.font_variant = FontVariant::Normal;
  const std::string_view fw = n.attr_or("font-weight", "");
  if (fw == "bold")
    f.font_weight = FontWeight::Bold;
  else if (fw == "light")
    f.font_weight = FontWeight::Light;
  else if (fw == "normal")
    f.font_weight = FontWeight::Normal;
  const std::string_view td = n.attr_or("text-decoration", "");
  if (td == "underline")
    f.text_decoration = TextDecoration::Underline;
  else if (td == "none")
    f.text_decoration = TextDecoration::None;
  const std::string_view va = n.attr_or("vertical-align", "");
  if (va == "sup")
    f.vertical_align = VerticalAlign::Superscript;
  else if (va == "sub")
    f.vertical_align = VerticalAlign::Subscript;
  else if (va == "baseline")
    f.vertical_align = VerticalAlign::Baseline;
  return f;
}

// Formatting is pushed down to the leaves and not kept on elements. A leaf keeps what it already
// has, so inner settings must be applied before outer ones; the renderers get that order by
// formatting their pieces after the children are done.
void apply_formatting(Pieces& ps, const Formatting& f) {
  if (f.empty()) return;
  for (Piece& p : ps) {
    if (p.kind == Piece::Kind::Element)
      apply_formatting(p.children, f);
    else
      p.formatting.inherit(f);
  }
}

template <typename F>
void each_text(Pieces& ps, F&& f) {
  // Math and transparent pieces are passed over, so changes of case and the stripping of periods
  // don't reach them.
  for (Piece& p : ps) {
    if (p.kind == Piece::Kind::Element)
      each_text(p.children, f);
    else if (p.kind == Piece::Kind::Text || p.kind == Piece::Kind::Link)
      f(p);
  }
}

void apply_case(Pieces& ps, std::string_view tc, const Ctx& ctx) {
  if (tc.empty()) return;
  bool start = true;
  bool first = true;
  bool all_upper = true;
  // Sentence case has to know first whether the whole text is in capitals, hence a pass of its
  // own. "DNA REPAIR" is lowered and then capitalized, while "Repair of DNA" keeps its capitals.
  // Protected pieces don't count against it.
  if (tc == "sentence")
    each_text(ps,
              [&](Piece& p) { all_upper = all_upper && (p.nocase || !detail::has_lower(p.text)); });
  each_text(ps, [&](Piece& p) {
    if (p.nocase || p.text.empty()) {
      // Protected text stays as it is but still takes the opening position, so the piece after it
      // isn't capitalized as if it began the text.
      if (!p.text.empty()) start = false, first = false;
      return;
    }
    if (tc == "lowercase")
      p.text = detail::lower(p.text);
    else if (tc == "uppercase")
      p.text = detail::upper(p.text);
    else if (tc == "capitalize-first" && first)
      p.text = detail::capitalize_first(p.text);
    else if (tc == "capitalize-all")
      p.text = detail::capitalize_words(p.text, false, start);
    else if (tc == "sentence" && first) {
      p.text = detail::capitalize_first(all_upper ? detail::lower(p.text) : p.text);
    } else if (tc == "sentence" && all_upper) {
      p.text = detail::lower(p.text);
    } else if (tc == "title" && ctx.loc.english()) {
      // Title case applies to English alone; in other languages the text is left as it stands.
      p.text = detail::capitalize_words(p.text, true, start);
    }
    first = false;
  });
}

void strip_periods(Pieces& ps) {
  each_text(ps, [](Piece& p) { std::erase(p.text, '.'); });
}

// Empty content gets no affixes, which is how a style's punctuation disappears along with a
// missing variable. Callers apply the element's own formatting first, so the affixes stay outside
// it and pick up just that of enclosing elements.
void affix(Pieces& ps, const Node& n, Ctx& ctx) {
  if (ps.empty()) return;
  if (const std::string* pre = n.attr("prefix"); pre && !pre->empty()) {
    ps.insert(ps.begin(), Piece::make_text(*pre));
    ctx.count();
  }
  if (const std::string* suf = n.attr("suffix"); suf && !suf->empty()) {
    ps.push_back(Piece::make_text(*suf));
    ctx.count();
  }
}

void display(Pieces& ps, const Node& n, Ctx& ctx) {
  const std::string_view d = n.attr_or("display", "");
  if (d.empty() || ps.empty()) return;
  Piece e = Piece::make_element(std::move(ps));
  if (d == "block")
    e.display = Display::Block;
  else if (d == "left-margin")
    e.display = Display::LeftMargin;
  else if (d == "right-inline")
    e.display = Display::RightInline;
  else if (d == "indent")
    e.display = Display::Indent;
  // The list was moved from, so clear() brings it to a known state before the wrapper goes in.
  ps.clear();
  ps.push_back(std::move(e));
  ctx.count();
}

// Formatting, then affixes outside it, then the display wrapper.
void finish(Pieces& ps, const Node& n, Ctx& ctx) {
  if (ps.empty()) return;
  apply_formatting(ps, formatting_of(n));
  affix(ps, n, ctx);
  display(ps, n, ctx);
}

// The delimiter goes between two non-empty parts: an empty addition returns before anything is
// written, so none leads, trails or doubles.
void join(Pieces& out, Pieces&& add, std::string_view delimiter, Ctx& ctx) {
  if (add.empty()) return;
  if (!out.empty() && !delimiter.empty()) {
    out.push_back(Piece::make_text(std::string(delimiter)));
    ctx.count();
  }
  for (Piece& p : add) out.push_back(std::move(p));
}

Pieces text_pieces(const RichText& rt, Ctx& ctx) {
  Pieces out;
  for (const RichSegment& s : rt.segments) {
    Piece p = Piece::make_text(s.text, s.formatting);
    if (s.math) p.kind = Piece::Kind::Math;
    p.nocase = s.nocase || s.math;
    out.push_back(std::move(p));
  }
  ctx.count(out.size());
  return out;
}

// ---- numbers

bool digits_only(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "12", "2nd", "L2", "1-3", "1, 4 & 7": numbers, possibly with letters, in ranges and lists.
bool is_numeric(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  bool any = false;
  while (i < s.size()) {
    std::size_t j = i;
    bool digit = false;
    while (j < s.size() && s[j] != '-' && s[j] != ',' && s[j] != '&' && s[j] != ' ') {
      const char c = s[j];
      if (c >= '0' && c <= '9')
        digit = true;
      else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return false;
      ++j;
    }
    if (j > i) {
      // Each token between separators needs a digit of its own: "2nd" passes, "12 and 14" fails on
      // "and". A text made of separators alone leaves `any` false and isn't numeric either.
      if (!digit) return false;
      any = true;
    }
    while (j < s.size() && (s[j] == '-' || s[j] == ',' || s[j] == '&' || s[j] == ' ')) ++j;
    i = j;
  }
  return any;
}

// Digits only: the empty string and a signed number such as "-5" give nullopt.
std::optional<std::int64_t> to_int(std::string_view s) {
  if (!digits_only(s)) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;  // beyond 64 bits: text
  return v;
}

// The number agrees with the noun it counts: the term named like the variable supplies the gender.
// Without such a term the genderless ordinals serve.
std::optional<Gender> gender_of_term(const Ctx& ctx, std::string_view variable) {
  if (const Term* t = ctx.loc.term(variable)) return t->gender;
  return std::nullopt;
}

// Roman numerals cover 1 to 3999. Outside that range, and for an unknown form, plain digits come
// back.
std::string format_number(std::int64_t n, std::string_view form, const Ctx& ctx,
                          std::string_view variable) {
  if (form == "ordinal") return ctx.loc.ordinal(n, gender_of_term(ctx, variable));
  if (form == "long-ordinal") return ctx.loc.long_ordinal(n, gender_of_term(ctx, variable));
  if (form == "roman" && n >= 1 && n <= 3999) return detail::roman(n);
  return std::to_string(n);
}

// Each whole number of a range or list in its form; hyphens between numbers become the
// range delimiter.
std::string format_numbers(std::string_view s, std::string_view form, const Ctx& ctx,
                           std::string_view variable) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > i) {
      const std::string_view tok = s.substr(i, j - i);
      // A number touching a letter is copied as typed. With English ordinals "2-4" becomes
      // "2nd–4th" while "2a" stays "2a"; a number beyond 64 bits is copied as well.
      const bool alone = (i == 0 || !std::isalpha(static_cast<unsigned char>(s[i - 1]))) &&
                         (j == s.size() || !std::isalpha(static_cast<unsigned char>(s[j])));
      auto v = to_int(tok);
      if (v && alone)
        out += format_number(*v, form, ctx, variable);
      else
        out += tok;
      i = j;
      continue;
    }
    // Looks at the source text and not at out, where the number before may already end in a
    // suffix. A hyphen between two digits becomes an en dash; the one in "A-1" stays.
    if (s[i] == '-' && i > 0 && i + 1 < s.size() &&
        std::isdigit(static_cast<unsigned char>(s[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += "\u2013";
    } else {
      out += s[i];
    }
    ++i;
  }
  return out;
}

// ---- page ranges

std::string expand_range(std::string_view first, std::string_view last) {
  // A shorter second number is read as an abbreviation and borrows its leading digits from the
  // first: 321 and 28 give 328, while 42 and 107 keep 107.
  if (last.size() >= first.size()) return std::string(last);
  return std::string(first.substr(0, first.size() - last.size())) + std::string(last);
}

// Drops the leading digits b shares with a but keeps at least `keep` digits: 321 and 328 give "8"
// for 1 and "28" for 2. Numbers of different length come back whole.
std::string minimal(const std::string& a, const std::string& b, std::size_t keep) {
  if (a.size() != b.size()) return b;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i] && a.size() - i > keep) ++i;
  return b.substr(i);
}

// The end is expanded to full length first, so "321-28" and "321-328" give the same result in the
// formats handled here. An unknown format keeps the end as it was written.
std::string format_range(std::string_view first, std::string_view last, std::string_view format) {
  const std::string a(first);
  const std::string b = expand_range(first, last);
  if (format == "expanded") return b;
  if (format == "minimal") return minimal(a, b, 1);
  if (format == "minimal-two") return minimal(a, b, 2);
  if (format.starts_with("chicago")) {
    auto v = to_int(a);
    // The first number decides. Below 100 or at a multiple of 100 the end is written in full
    // (100–104); with a remainder of 1 to 9 just the changed digits stay (107 to 108 gives 8);
    // otherwise at least two digits stay (321 to 328 gives 28).
    if (!v || *v < 100 || *v % 100 == 0) return b;
    if (*v % 100 < 10) return minimal(a, b, 1);
    // When more than two digits of a four-digit number would be left, chicago-15 writes the end in
    // full: 1496 to 1504 gives 1504, where the other Chicago rules give 504.
    if (format == "chicago-15" && a.size() == 4 && minimal(a, b, 2).size() > 2) return b;
    return minimal(a, b, 2);
  }
  return std::string(last);
}

std::string format_pages(std::string_view s, std::string_view format, const Ctx& ctx) {
  std::string delim = ctx.loc.term_text("page-range-delimiter");
  if (delim.empty()) delim = "\u2013";
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) {
      std::size_t k = j;
      while (k < s.size() && s[k] == ' ') ++k;
      std::size_t dash = k;
      // The en dash takes three bytes in UTF-8. Hyphens may come in a run, as in "12--15", and
      // spaces around the dash are swallowed with it once a range is recognized.
      if (s.substr(k).starts_with("\u2013"))
        k += 3;
      else if (k < s.size() && s[k] == '-') {
        while (k < s.size() && s[k] == '-') ++k;
      }
      // A dash makes a range when another number follows it. In "12-A" the 12 is copied alone and
      // the loop goes on at the dash.
      if (k > dash) {
        std::size_t m = k;
        while (m < s.size() && s[m] == ' ') ++m;
        std::size_t e = m;
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
        if (e > m) {
          out += s.substr(i, j - i);
          out += delim;
          out += format.empty() ? std::string(s.substr(m, e - m))
                                : format_range(s.substr(i, j - i), s.substr(m, e - m), format);
          i = e;
          continue;
        }
      }
      out += s.substr(i, j - i);
      i = j;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// ---- variables

// The first `n` letters and digits of a text (all of them when n is 0).
std::string letters(std::string_view text, std::size_t n) {
  std::string out;
  std::size_t taken = 0;
  // Steps by code point, so a letter of several bytes isn't cut. Punctuation and invalid bytes are
  // passed over without counting: "O'Neil" with n = 3 gives "ONe".
  for (std::size_t i = 0; i < text.size() && (n == 0 || taken < n);) {
    const utils::Decoded d = utils::decode_utf8(text, i);
    if (d.valid && u_isalnum(static_cast<UChar32>(d.scalar))) {
      out.append(text.substr(i, d.length));
      ++taken;
    }
    i += d.length;
  }
  return out;
}

// A label made from the authors (else the editors) and the year, for an entry that has
// none: the first three letters of a sole name ("Knu84"), the initials of two to four
// ("KP84"), three initials and "+" for more ("ABC+84"); without names, the title's first
// three letters. The year's last two digits follow.
RichText make_label(const Entry& e) {
  const std::vector<Name>* names = e.name_list("author");
  if (!names || names->empty()) names = e.name_list("editor");
  const auto key = [](const Name& n) { return n.family.empty() ? n.literal : n.family; };
  std::string label;
  if (names && names->size() == 1) {
    label = letters(key(names->front()), 3);
  } else if (names && !names->empty()) {
    const std::size_t shown = names->size() > 4 ? 3 : names->size();
    for (std::size_t i = 0; i < shown; ++i) label += letters(key((*names)[i]), 1);
    if (names->size() > 4) label += '+';
  } else if (const RichText* title = e.field("title")) {
    label = letters(title->plain(), 3);
  }
  if (const Date* d = e.date("issued"); d && !d->parts.empty() && d->parts.front().has_year) {
    const std::int32_t y = d->parts.front().year;
    // The remainder of a negative year is negative in C++, so its sign is turned before the digits
    // are built from '0'. 2005 gives 5 and then "05".
    const std::int32_t two = (y < 0 ? -(y % 100) : y % 100);
    label += static_cast<char>('0' + two / 10);
    label += static_cast<char>('0' + two % 10);
  }
  return RichText::plain_text(std::move(label));
}

// A variable of the entry; the citation label is made when the entry has none.
const RichText* entry_field(const Ctx& ctx, std::string_view name) {
  // The made label is stored in the context and built once. The returned pointer may lead into
  // that store, so it must not outlive ctx.
  const RichText* t = ctx.entry.field(name);
  if ((t && !t->empty()) || name != "citation-label") return t;
  if (!ctx.made_label) ctx.made_label = make_label(ctx.entry);
  return ctx.made_label->empty() ? t : &*ctx.made_label;
}

// The lookup behind rendering: suppressed variables and empty texts both come back as null, so
// callers need one test. With form "short", `title` tries `title-short` first and falls back to
// the full field.
const RichText* field(const Ctx& ctx, std::string_view name, std::string_view form) {
  if (ctx.suppressed.contains(name)) return nullptr;
  if (form == "short") {
    const std::string short_name = std::string(name) + "-short";
    if (const RichText* t = ctx.entry.field(short_name); t && !t->empty()) return t;
  }
  const RichText* t = entry_field(ctx, name);
  return t && !t->empty() ? t : nullptr;
}

Pieces render_children(const Node& n, Ctx& ctx, bool& called, bool& found,
                       std::string_view delimiter);
Out render(const Node& n, Ctx& ctx);
bool test(const Node& cond, Ctx& ctx);

Pieces quote(Pieces ps, Ctx& ctx) {
  const bool inner = ctx.quote_depth > 0;
  std::string open = ctx.loc.term_text(inner ? "open-inner-quote" : "open-quote");
  std::string close = ctx.loc.term_text(inner ? "close-inner-quote" : "close-quote");
  ps.insert(ps.begin(), Piece::make_text(open));
  ps.push_back(Piece::make_text(close));
  ctx.count(2);
  return ps;
}

Out render_variable_text(const Node& n, std::string_view var, Ctx& ctx) {
  Out out;
  out.called = true;
  const std::string_view form = n.attr_or("form", "long");
  if (var == "citation-number") {
    // Zero means that the entry has no number. called is set and found isn't, so a group that
    // holds nothing else drops out.
    if (ctx.citation_number == 0) return out;
    // The flagged element keeps the number recognizable among other text after rendering.
    Piece e = Piece::make_element({Piece::make_text(std::to_string(ctx.citation_number))});
    e.citation_number = true;
    out.pieces.push_back(std::move(e));
    out.found = true;
    ctx.count(2);
    return out;
  }
  // The year suffix comes with disambiguation; until it is given, asking for it does not
  // make a group depend on it.
  if (var == "year-suffix" && ctx.dis && !ctx.dis->year_suffix.empty()) {
    out.found = true;
    out.pieces.push_back(Piece::make_text(ctx.dis->year_suffix));
    ctx.count();
    return out;
  }
  if (var == "year-suffix" && !ctx.entry.field(var)) {
    out.called = false;
    return out;
  }
  if (var == "locator") {
    if (!ctx.locator) return out;
    // The locator's words aren't known here. The piece carries the item's index, and the
    // Supplement callback fills in the words when the output is written.
    Piece t;
    t.kind = Piece::Kind::Transparent;
    t.item = static_cast<std::uint32_t>(ctx.item);
    out.pieces.push_back(std::move(t));
    out.found = true;
    ctx.count();
    return out;
  }
  const RichText* t = field(ctx, var, form);
  if (!t) return out;
  out.found = true;
  ctx.used(var);
  // Identifiers become links. A DOI already given as a web address is kept, a bare one is put
  // behind the resolver's address; in each case the visible text is the field's own.
  if (var == "URL" || var == "DOI" || var == "PMID" || var == "PMCID") {
    const std::string s = t->plain();
    Piece link;
    link.kind = Piece::Kind::Link;
    link.text = s;
    if (var == "URL")
      link.url = s;
    else if (var == "DOI")
      link.url = s.starts_with("http") ? s : "https://doi.org/" + s;
    else if (var == "PMID")
      link.url = "https://www.ncbi.nlm.nih.gov/pubmed/" + s;
    else
      link.url = "https://www.ncbi.nlm.nih.gov/pmc/articles/" + s;
    out.pieces.push_back(std::move(link));
    ctx.count();
    return out;
  }
  if (var == "page" || var == "page-first") {
    std::string s = t->plain();
    if (var == "page-first")
      s = s.substr(0, s.find_first_of("-\u2013, &"));
    else
      s = format_pages(s, ctx.style.root.attr_or("page-range-format", ""), ctx);
    out.pieces.push_back(Piece::make_text(std::move(s)));
    ctx.count();
    return out;
  }
  out.pieces = text_pieces(*t, ctx);
  return out;
}

// The source is the first of variable, macro, term and fixed value that is there. What follows
// works from the inside out: periods, case, formatting, quotes, affixes, display. Quotes therefore
// stay outside the element's formatting, and affixes outside the quotes.
Out render_text(const Node& n, Ctx& ctx) {
  Out out;
  if (const std::string* var = n.attr("variable")) {
    out = render_variable_text(n, *var, ctx);
  } else if (n.macro >= 0) {
    if (ctx.depth > kMaxDepth) {
      if (!ctx.fail) ctx.fail = Fail{"the style nests too deeply"};
      return out;
    }
    ++ctx.depth;
    // The flags of the macro's contents go into this Out, so a variable missing inside the macro
    // counts for the group around the call.
    out.pieces = render_children(ctx.style.macros[static_cast<std::size_t>(n.macro)].node, ctx,
                                 out.called, out.found, "");
    --ctx.depth;
    // What a macro renders counts as found for the group around its call, as a nested
    // group's output does.
    if (!out.pieces.empty()) out.found = true;
  } else if (const std::string* term = n.attr("term")) {
    TermForm form = TermForm::Long;
    const std::string_view f = n.attr_or("form", "long");
    if (f == "short")
      form = TermForm::Short;
    else if (f == "verb")
      form = TermForm::Verb;
    else if (f == "verb-short")
      form = TermForm::VerbShort;
    else if (f == "symbol")
      form = TermForm::Symbol;
    const bool plural = n.attr_or("plural", "false") == "true";
    std::string s = ctx.loc.term_text(*term, form, plural);
    if (ctx.opens_note && !s.empty()) s = detail::capitalize_first(s);
    if (!s.empty()) {
      out.pieces.push_back(Piece::make_text(std::move(s)));
      ctx.count();
    }
  } else if (const std::string* value = n.attr("value")) {
    if (!value->empty()) {
      out.pieces.push_back(Piece::make_text(*value));
      ctx.count();
    }
  }
  if (out.pieces.empty()) return out;
  if (n.attr_or("strip-periods", "false") == "true") strip_periods(out.pieces);
  apply_case(out.pieces, n.attr_or("text-case", ""), ctx);
  apply_formatting(out.pieces, formatting_of(n));
  if (n.attr_or("quotes", "false") == "true") out.pieces = quote(std::move(out.pieces), ctx);
  // A DOI written after its resolver's address links as one address.
  const std::string* pre = n.attr("prefix");
  if (pre && out.pieces.size() == 1 && out.pieces[0].kind == Piece::Kind::Link &&
      n.attr_or("variable", "") == "DOI" && pre->starts_with("http") &&
      pre->ends_with("doi.org/")) {
    Piece& link = out.pieces[0];
    link.text = *pre + link.text;
    link.url = link.text;
    // The prefix has become part of the link, so affix() gets a copy of the node without it and
    // adds just the suffix.
    Node plain = n;
    std::erase_if(plain.attrs, [](const auto& a) { return a.first == "prefix"; });
    affix(out.pieces, plain, ctx);
    display(out.pieces, n, ctx);
    return out;
  }
  affix(out.pieces, n, ctx);
  display(out.pieces, n, ctx);
  return out;
}

Out render_number(const Node& n, Ctx& ctx) {
  Out out;
  out.called = true;
  const std::string var(n.attr_or("variable", ""));
  if (var == "locator" || var == "citation-number") return render_variable_text(n, var, ctx);
  const RichText* t = field(ctx, var, "long");
  if (!t) return out;
  out.found = true;
  ctx.used(var);
  const std::string s = t->plain();
  const std::string_view form = n.attr_or("form", "numeric");
  // A value such as "Special issue" isn't numeric and keeps its segments and their formatting; a
  // numeric one is rebuilt as a single piece of text.
  if (is_numeric(s))
    out.pieces.push_back(Piece::make_text(format_numbers(s, form, ctx, var)));
  else
    out.pieces = text_pieces(*t, ctx);
  ctx.count();
  apply_case(out.pieces, n.attr_or("text-case", ""), ctx);
  finish(out.pieces, n, ctx);
  return out;
}

// ---- labels

bool plural_content(std::string_view s) {
  // A separator right after a letter or digit makes the content plural: "1-3" and "1, 4" are, "12"
  // isn't. The loop stops before the last character, so a trailing separator doesn't count.
  if (!is_numeric(s)) return false;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const char c = s[i];
    if ((c == '-' || c == ',' || c == '&') &&
        std::isalnum(static_cast<unsigned char>(s[i - 1])) != 0)
      return true;
  }
  return s.find("\u2013") != std::string_view::npos;
}

TermForm term_form(std::string_view f) {
  if (f == "short") return TermForm::Short;
  if (f == "verb") return TermForm::Verb;
  if (f == "verb-short") return TermForm::VerbShort;
  if (f == "symbol") return TermForm::Symbol;
  return TermForm::Long;
}

// "always" and "contextual" are the two ways to a plural; other values such as "never" give the
// singular. called and found stay false, since a label by itself doesn't tell whether a group
// found its variable.
Out label_for(const Node& n, std::string_view term, bool plural_by_content, Ctx& ctx) {
  Out out;
  const std::string_view pl = n.attr_or("plural", "contextual");
  const bool plural = pl == "always" || (pl == "contextual" && plural_by_content);
  std::string s = ctx.loc.term_text(term, term_form(n.attr_or("form", "long")), plural);
  if (s.empty()) return out;
  out.pieces.push_back(Piece::make_text(std::move(s)));
  ctx.count();
  if (n.attr_or("strip-periods", "false") == "true") strip_periods(out.pieces);
  apply_case(out.pieces, n.attr_or("text-case", ""), ctx);
  finish(out.pieces, n, ctx);
  return out;
}

Out render_label(const Node& n, Ctx& ctx) {
  const std::string var(n.attr_or("variable", ""));
  // The supplement stands for the locator with its own wording: no label of its own.
  if (var == "locator") return {};
  const RichText* t = field(ctx, var, "long");
  if (!t) return {};
  const std::string s = t->plain();
  bool plural = plural_content(s);
  // These variables hold a count, so the value itself decides: "250" is plural although it is one
  // number, and "1" is not.
  if (var == "number-of-pages" || var == "number-of-volumes") {
    auto v = to_int(s);
    plural = v && *v > 1;
  }
  return label_for(n, var, plural, ctx);
}

// ---- dates

std::string date_part_text(const Node& part, const DateParts& d, const Date& date, Ctx& ctx) {
  // An empty result means that the part has nothing to show; date_parts() then leaves out its
  // affixes and delimiter too.
  const std::string_view name = part.attr_or("name", "");
  if (name == "year") {
    if (!d.has_year) return {};
    const std::string_view form = part.attr_or("form", "long");
    // Widened to 64 bits, so that turning the sign of a year before zero below can't overflow.
    std::int64_t y = d.year;
    std::string out;
    if (y < 0) return std::to_string(-y) + ctx.loc.term_text("bc");
    if (form == "short") {
      // The remainder loses a leading zero: 2005 gives "5", which is padded to "05".
      out = std::to_string(y % 100);
      if (out.size() < 2) out.insert(0, "0");
    } else {
      out = std::to_string(y);
    }
    if (y > 0 && y < 1000) out += ctx.loc.term_text("ad");
    // suffix_placed confines the suffix to one year of the entry, so a later year, such as that of
    // an access date, stays plain.
    if (ctx.implicit_suffix && ctx.dis && !ctx.suffix_placed && !ctx.sort_key) {
      out += ctx.dis->year_suffix;
      ctx.suffix_placed = true;
    }
    return out;
  }
  if (name == "month") {
    std::uint8_t m = d.month;
    // A season takes the place of a missing month: 1 to 4 become 13 to 16, which the lookup below
    // turns into season-01 to season-04.
    if (m == 0 && date.season > 0) m = static_cast<std::uint8_t>(12 + date.season);
    if (m == 0) return {};
    const std::string_view form = part.attr_or("form", "long");
    if (m > 12) return ctx.loc.term_text("season-0" + std::to_string(m - 12));
    if (form == "numeric") return std::to_string(m);
    if (form == "numeric-leading-zeros") return (m < 10 ? "0" : "") + std::to_string(m);
    const std::string term = std::string("month-") + (m < 10 ? "0" : "") + std::to_string(m);
    std::string s = ctx.loc.term_text(term, form == "short" ? TermForm::Short : TermForm::Long);
    if (part.attr_or("strip-periods", "false") == "true") std::erase(s, '.');
    return s;
  }
  if (name == "day") {
    // A month above 12 stands for a season, and no day is shown with one.
    if (d.day == 0 || d.month > 12) return {};
    const std::string_view form = part.attr_or("form", "numeric");
    if (form == "numeric-leading-zeros") return (d.day < 10 ? "0" : "") + std::to_string(d.day);
    if (form == "ordinal") {
      if (d.day != 1 && ctx.loc.limit_day_ordinals_to_day_1()) return std::to_string(d.day);
      const Term* month =
          ctx.loc.term(std::string("month-") + (d.month < 10 ? "0" : "") + std::to_string(d.month));
      return ctx.loc.ordinal(d.day, month ? std::optional<Gender>(month->gender) : std::nullopt);
    }
    return std::to_string(d.day);
  }
  return {};
}

// Larger units rank higher, so render_date() can compare a part with the largest unit in which a
// range's ends differ. 0 marks something that isn't a date part.
int unit_rank(std::string_view name) {
  return name == "year" ? 3 : name == "month" ? 2 : name == "day" ? 1 : 0;
}

// Parts rendered from one date, with their affixes; `drop_first_prefix` and
// `drop_last_suffix` cut at a range's joint.
Pieces date_parts(const std::vector<const Node*>& parts, std::size_t from, std::size_t to,
                  const DateParts& d, const Date& date, std::string_view delimiter,
                  bool drop_first_prefix, bool drop_last_suffix, Ctx& ctx) {
  // Covers the parts from `from` up to but not including `to`. Each part is formatted before its
  // affixes are added, so these stay outside the part's formatting.
  Pieces out;
  for (std::size_t i = from; i < to; ++i) {
    const Node& p = *parts[i];
    std::string s = date_part_text(p, d, date, ctx);
    if (s.empty()) continue;
    Pieces one{Piece::make_text(std::move(s))};
    ctx.count();
    apply_case(one, p.attr_or("text-case", ""), ctx);
    apply_formatting(one, formatting_of(p));
    const std::string* pre = p.attr("prefix");
    const std::string* suf = p.attr("suffix");
    if (pre && !pre->empty() && !(drop_first_prefix && i == from))
      one.insert(one.begin(), Piece::make_text(*pre));
    if (suf && !suf->empty() && !(drop_last_suffix && i + 1 == to))
      one.push_back(Piece::make_text(*suf));
    join(out, std::move(one), delimiter, ctx);
  }
  return out;
}

// Years, months and days as fixed-width digits (missing parts as zeros, so a less precise
// date sorts first; years BC before AD), a range's end after its start.
std::string date_sort_text(const Date& d) {
  if (d.parts.empty()) return d.literal;
  std::string out;
  for (const DateParts& p : d.parts) {
    char buf[32];
    // The shift keeps years BC from going negative, so comparing digits puts them in order: -44
    // becomes 0499956 and 2005 becomes 0502005. March 2005 as a whole gives 05020050300. A season
    // counts as no month.
    const long long year = static_cast<long long>(p.year) + 500000;
    const int month = p.month > 12 ? 0 : p.month;
    std::snprintf(buf, sizeof buf, "%07lld%02d%02d", year < 0 ? 0 : year, month, p.day);
    out += buf;
  }
  return out;
}

// The cases are taken in turn: a sort value, a date that is just literal text, a range, a single
// date. Parts carry their own affixes and formatting; those of the date element go around the
// whole at the end.
Out render_date(const Node& n, Ctx& ctx) {
  Out out;
  out.called = true;
  const std::string var(n.attr_or("variable", ""));
  if (ctx.suppressed.contains(var)) return out;
  const Date* date = ctx.entry.date(var);
  if (!date || date->empty()) return out;
  out.found = true;
  ctx.used(var);
  if (ctx.sort_key) {
    out.pieces.push_back(Piece::make_text(date_sort_text(*date)));
    ctx.count();
    return out;
  }
  if (date->parts.empty()) {
    out.pieces.push_back(Piece::make_text(date->literal));
    ctx.count();
    finish(out.pieces, n, ctx);
    return out;
  }
  // The parts in order: the locale's for a localized date (the style's `date-part`
  // elements overriding their attributes), else the style's own.
  std::vector<Node> merged;
  std::string_view delimiter = n.attr_or("delimiter", "");
  const std::string* form = n.attr("form");
  if (form) {
    const Node* base = ctx.loc.date_format(*form == "numeric");
    if (base) {
      const std::string_view which = n.attr_or("date-parts", "year-month-day");
      for (const Node& p : base->children) {
        const std::string_view name = p.attr_or("name", "");
        // "year" keeps the year alone and "year-month" leaves out the day; other values keep the
        // parts as the locale lists them.
        if (which == "year" && name != "year") continue;
        if (which == "year-month" && name == "day") continue;
        // Works on a copy, so the style's overrides don't reach the locale's node, which other
        // dates use too. Prefixes and suffixes remain the locale's; other attributes replace or
        // join those of the part.
        Node part = p;
        for (const Node& o : n.children) {
          if (o.attr_or("name", "") != name) continue;
          for (const auto& [k, v] : o.attrs) {
            if (k == "prefix" || k == "suffix") continue;
            auto it = std::find_if(part.attrs.begin(), part.attrs.end(),
                                   [&](const auto& a) { return a.first == k; });
            if (it != part.attrs.end())
              it->second = v;
            else
              part.attrs.emplace_back(k, v);
          }
        }
        merged.push_back(std::move(part));
      }
      delimiter = base->attr_or("delimiter", "");
    }
  } else {
    merged = n.children;
  }
  // These pointers lead into merged, which must not change from here on.
  std::vector<const Node*> parts;
  for (const Node& p : merged) parts.push_back(&p);
  const DateParts& a = date->parts[0];
  if (date->parts.size() == 2) {
    const DateParts& b = date->parts[1];
    int differ = 0;
    if (a.year != b.year)
      differ = 3;
    else if (a.month != b.month)
      differ = 2;
    else if (a.day != b.day)
      differ = 1;
    if (differ > 0) {
      // The run of parts at or below the largest differing unit renders twice, around
      // that part's range delimiter; the rest once.
      std::size_t lo = parts.size(), hi = 0;
      std::string range_delimiter = "\u2013";
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const int r = unit_rank(parts[i]->attr_or("name", ""));
        // For 3 to 5 May 2005 in the order day, month, year, differ is 1: the day alone qualifies
        // and renders twice, giving "3–5", and month and year follow once.
        if (r > 0 && r <= differ) {
          // lo and hi enclose the stretch that holds all qualifying parts; a larger unit lying
          // between two of them is rendered twice with them.
          lo = std::min(lo, i), hi = i + 1;
          if (r == differ)
            range_delimiter = std::string(parts[i]->attr_or("range-delimiter", "\u2013"));
        }
      }
      if (lo < hi) {
        Pieces before = date_parts(parts, 0, lo, a, *date, delimiter, false, false, ctx);
        Pieces first = date_parts(parts, lo, hi, a, *date, delimiter, false, true, ctx);
        Pieces second = date_parts(parts, lo, hi, b, *date, delimiter, true, false, ctx);
        Pieces after = date_parts(parts, hi, parts.size(), a, *date, delimiter, false, false, ctx);
        join(out.pieces, std::move(before), delimiter, ctx);
        join(out.pieces, std::move(first), delimiter, ctx);
        // The range delimiter alone stands at the joint, so the second half is appended without
        // join(). For the same reason the last suffix before the joint and the first prefix after
        // it were dropped above.
        if (!second.empty()) {
          out.pieces.push_back(Piece::make_text(range_delimiter));
          for (Piece& p : second) out.pieces.push_back(std::move(p));
        }
        join(out.pieces, std::move(after), delimiter, ctx);
        apply_case(out.pieces, n.attr_or("text-case", ""), ctx);
        finish(out.pieces, n, ctx);
        return out;
      }
    }
  }
  // Single dates end here, as do ranges whose ends are equal or whose parts all rank above the
  // differing unit; these show their start.
  out.pieces = date_parts(parts, 0, parts.size(), a, *date, delimiter, false, false, ctx);
  apply_case(out.pieces, n.attr_or("text-case", ""), ctx);
  finish(out.pieces, n, ctx);
  return out;
}

// ---- names

struct NameOpts {
  std::string and_word;
  std::string delimiter = ", ";
  std::string_view precedes_et_al = "contextual";
  std::string_view precedes_last = "contextual";
  std::size_t et_al_min = 0;
  std::size_t et_al_use_first = 0;
  bool et_al_use_last = false;
  std::string_view form = "long";
  bool initialize = true;
  // Null leaves given names whole. A pointer to an empty string is different: it makes bare
  // initials with nothing after them.
  const std::string* initialize_with = nullptr;
  std::string_view sort_order;  // "", "first" or "all"
  std::string sort_separator = ", ";
  std::string_view demote = "display-and-sort";
  bool hyphen = true;
  const Node* family = nullptr;
  const Node* given = nullptr;
  const Node* name_node = nullptr;
};

// Text that doesn't start with a number leaves 0, which render_name_list() takes as no et-al
// limit.
std::size_t to_count(std::string_view s) {
  std::size_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// A missing `name` element is read as an empty one, so options set on the section or the style
// still apply. Among the et-al limits the later blocks win: those for subsequent cites over the
// inherited ones, and those of a sort key over both.
NameOpts name_opts(const Node* name, Ctx& ctx) {
  static const Node kEmpty;
  const Node& n = name ? *name : kEmpty;
  NameOpts o;
  o.name_node = name;
  const std::string_view a = ctx.inherited(n, "and", "and", "");
  if (a == "text")
    o.and_word = ctx.loc.term_text("and");
  else if (a == "symbol")
    o.and_word = "&";
  o.delimiter = std::string(ctx.inherited(n, "delimiter", "name-delimiter", ", "));
  o.precedes_et_al =
      ctx.inherited(n, "delimiter-precedes-et-al", "delimiter-precedes-et-al", "contextual");
  o.precedes_last =
      ctx.inherited(n, "delimiter-precedes-last", "delimiter-precedes-last", "contextual");
  o.et_al_min = to_count(ctx.inherited(n, "et-al-min", "et-al-min", "0"));
  o.et_al_use_first = to_count(ctx.inherited(n, "et-al-use-first", "et-al-use-first", "0"));
  o.et_al_use_last = ctx.inherited(n, "et-al-use-last", "et-al-use-last", "false") == "true";
  if (ctx.dis && !ctx.bibliography) o.et_al_use_first += ctx.dis->extra_names;
  if (!ctx.bibliography && ctx.position.kind != Pos::First) {
    if (const std::string* v = ctx.style.citation.attr("et-al-subsequent-min"))
      o.et_al_min = to_count(*v);
    if (const std::string* v = ctx.style.citation.attr("et-al-subsequent-use-first"))
      o.et_al_use_first = to_count(*v);
  }
  if (ctx.sort_key) {
    if (const std::string* v = ctx.sort_key->attr("names-min")) o.et_al_min = to_count(*v);
    if (const std::string* v = ctx.sort_key->attr("names-use-first"))
      o.et_al_use_first = to_count(*v);
    if (const std::string* v = ctx.sort_key->attr("names-use-last"))
      o.et_al_use_last = *v == "true";
  }
  o.form = ctx.inherited(n, "form", "name-form", "long");
  o.initialize = ctx.inherited(n, "initialize", "initialize", "true") != "false";
  // Looked up by hand and not through inherited(), because a missing attribute and an empty one
  // have to stay apart here.
  if (const std::string* iw = n.attr("initialize-with"))
    o.initialize_with = iw;
  else if (ctx.section && ctx.section->attr("initialize-with"))
    o.initialize_with = ctx.section->attr("initialize-with");
  else
    o.initialize_with = ctx.style.root.attr("initialize-with");
  o.sort_order = ctx.inherited(n, "name-as-sort-order", "name-as-sort-order", "");
  o.sort_separator = std::string(ctx.inherited(n, "sort-separator", "sort-separator", ", "));
  o.demote = ctx.style.root.attr_or("demote-non-dropping-particle", "display-and-sort");
  o.hyphen = ctx.style.root.attr_or("initialize-with-hyphen", "true") != "false";
  for (const Node& c : n.children) {
    if (c.kind != El::NamePart) continue;
    if (c.attr_or("name", "") == "family") o.family = &c;
    if (c.attr_or("name", "") == "given") o.given = &c;
  }
  return o;
}

// With ". " as the joint, "Jean-Luc Marie" gives "J.-L. M.": each part gives a letter and the
// joint, the space before a hyphen is removed, and so is the one at the end. initialize_with is
// dereferenced, so callers must have checked it for null.
std::string initials(std::string_view given, const NameOpts& o) {
  const std::string& with = *o.initialize_with;
  std::string out;
  std::size_t i = 0;
  bool first = true;
  while (i < given.size()) {
    while (i < given.size() && given[i] == ' ') ++i;
    if (i >= given.size()) break;
    std::size_t j = i;
    while (j < given.size() && given[j] != ' ') ++j;
    std::string_view word = given.substr(i, j - i);
    // Hyphenated names give one initial per part.
    std::size_t k = 0;
    bool part_first = true;
    while (k < word.size()) {
      std::size_t h = word.find('-', k);
      if (h == std::string_view::npos) h = word.size();
      const std::string_view part = word.substr(k, h - k);
      if (!part.empty()) {
        // Recognizes an initial already in the data, "J" or "J.", which gets the style's joint
        // even when initialize is false.
        const bool already = part.size() <= 2 && (part.size() == 1 || part[1] == '.');
        if (!part_first) {
          while (!out.empty() && out.back() == ' ') out.pop_back();
          if (o.hyphen) out += '-';
        } else if (!first) {
          // the joint already holds `with`
        }
        if (o.initialize || already) {
          const auto d = utils::decode_utf8(part, 0);
          std::string letter(part.substr(0, d.length));
          if (std::islower(static_cast<unsigned char>(letter[0])) && !o.initialize)
            letter = std::string(part);
          out += letter;
          out += with;
        } else {
          out += part;
          out += ' ';
        }
        part_first = false;
      }
      k = h + 1;
    }
    first = false;
    i = j;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Pieces part_pieces(std::string text, const Node* part, Ctx& ctx) {
  Pieces ps{Piece::make_text(std::move(text))};
  ctx.count();
  if (part) {
    apply_case(ps, part->attr_or("text-case", ""), ctx);
    apply_formatting(ps, formatting_of(*part));
    affix(ps, *part, ctx);
  }
  return ps;
}

std::string name_sort_text(const Name& nm, std::string_view demote);

// The cases narrow down: sort key, literal or sole name, short form, no family name, nothing but
// the family side, and then the full name. By the last two layouts a family name is certain,
// together with a given name or a dropping particle.
Pieces render_name(const Name& nm, const NameOpts& o, bool inverted, Ctx& ctx) {
  // In a sort key a name sorts by its family name, the particles demoted as the style says.
  if (ctx.sort_key && nm.literal.empty() && !nm.family.empty()) {
    ctx.count();
    if (o.form != "short") return {Piece::make_text(name_sort_text(nm, o.demote))};
    std::string t = o.demote == "never" && !nm.non_dropping_particle.empty()
                        ? nm.non_dropping_particle + " " + nm.family
                        : nm.family;
    return {Piece::make_text(std::move(t))};
  }
  if (!nm.literal.empty() || (nm.given.empty() && nm.family.empty())) {
    Pieces ps = part_pieces(nm.literal.empty() ? nm.family : nm.literal, o.family, ctx);
    return ps;
  }
  std::string given = nm.given;
  if (o.initialize_with && !given.empty()) given = initials(given, o);
  // Joins the non-empty parts with spaces, but not after an apostrophe or a hyphen: "d'" and
  // "Alembert" become one word.
  const auto cat = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) {
      if (p.empty()) continue;
      if (!out.empty() && !out.ends_with('\'') && !out.ends_with("\u2019") && !out.ends_with('-'))
        out += ' ';
      out += p;
    }
    return out;
  };
  Pieces out;
  if (o.form == "short") {
    out = part_pieces(cat({nm.non_dropping_particle, nm.family}), o.family, ctx);
    return out;
  }
  if (nm.family.empty()) return part_pieces(given, o.given, ctx);
  if (given.empty() && nm.dropping_particle.empty()) {
    out = part_pieces(cat({nm.non_dropping_particle, nm.family}), o.family, ctx);
    if (!nm.suffix.empty()) out.push_back(Piece::make_text(" " + nm.suffix));
    return out;
  }
  if (!inverted) {
    out = part_pieces(cat({given, nm.dropping_particle}), o.given, ctx);
    out.push_back(Piece::make_text(" "));
    for (Piece& p : part_pieces(cat({nm.non_dropping_particle, nm.family}), o.family, ctx))
      out.push_back(std::move(p));
    if (!nm.suffix.empty())
      out.push_back(Piece::make_text((nm.comma_suffix ? ", " : " ") + nm.suffix));
    ctx.count(2);
    return out;
  }
  // With demotion the non-dropping particle moves behind the given name: "Gogh, Vincent van",
  // where it would otherwise be "van Gogh, Vincent".
  const bool demote = o.demote == "display-and-sort";
  out = part_pieces(demote ? nm.family : cat({nm.non_dropping_particle, nm.family}), o.family, ctx);
  out.push_back(Piece::make_text(o.sort_separator));
  for (Piece& p : part_pieces(demote ? cat({given, nm.dropping_particle, nm.non_dropping_particle})
                                     : cat({given, nm.dropping_particle}),
                              o.given, ctx))
    out.push_back(std::move(p));
  if (!nm.suffix.empty()) out.push_back(Piece::make_text(o.sort_separator + nm.suffix));
  ctx.count(2);
  return out;
}

Pieces render_name_list(const std::vector<Name>& names, const NameOpts& o, const Node* et_al,
                        Ctx& ctx) {
  Pieces out;
  std::size_t count = std::min(names.size(), kMaxNames);
  bool truncated = false;
  // Both limits must be positive and at least one name must be left to hide. With a minimum of 4
  // and use-first 1, five names show one; if use-first reaches the number of names, the list stays
  // whole.
  if (o.et_al_min > 0 && o.et_al_use_first > 0 && count >= o.et_al_min &&
      o.et_al_use_first < count) {
    truncated = true;
  }
  const std::size_t shown = truncated ? o.et_al_use_first : count;
  // Gives the number of names shown after the et-al cut, not the number the entry has.
  if (o.form == "count") {
    out.push_back(Piece::make_text(std::to_string(shown)));
    ctx.count();
    return out;
  }
  // Tells whether the name just written was inverted, for the "after-inverted-name" rules. After
  // the loop it speaks of the last name shown.
  bool last_inverted = false;
  for (std::size_t i = 0; i < shown && !ctx.fail; ++i) {
    const bool inverted = !names[i].static_ordering && o.form != "short" &&
                          (o.sort_order == "all" || (o.sort_order == "first" && i == 0));
    Pieces one;
    // Leading names that repeat those of the previous entry are replaced one by one.
    // render_names() sets the number before this call and clears it afterwards.
    if (i < ctx.substituted) {
      one.push_back(Piece::make_text(
          std::string(ctx.style.bibliography.attr_or("subsequent-author-substitute", ""))));
    } else if (ctx.dis && ctx.dis->given_level && !ctx.bibliography && i < ctx.dis->given_names) {
      // Given names added to tell cites apart: initials first, then whole names.
      static const std::string kDot = ".";
      // A copy, since the wider options are meant for this name alone. The short form has to
      // become long, or no given name would show.
      NameOpts more = o;
      if (more.form == "short") more.form = "long";
      // At level 2, or when initialize is off, a null initialize_with makes render_name() print
      // whole given names. At level 1 a style without a setting of its own gets the letter and a
      // point.
      if (ctx.dis->given_level >= 2 || !more.initialize)
        more.initialize_with = nullptr;
      else if (!more.initialize_with)
        more.initialize_with = &kDot;
      one = render_name(names[i], more, inverted, ctx);
    } else {
      one = render_name(names[i], o, inverted, ctx);
    }
    if (i > 0) {
      // The conjunction is for a complete list; a truncated one keeps the plain delimiter before
      // its last shown name.
      const bool last = i + 1 == shown && !truncated && !o.and_word.empty();
      std::string sep = o.delimiter;
      if (last) {
        bool delim = false;
        if (o.precedes_last == "always")
          delim = true;
        else if (o.precedes_last == "contextual")
          delim = shown >= 3;
        else if (o.precedes_last == "after-inverted-name")
          delim = last_inverted;
        // With "and" and ", " the contextual rule gives "A and B" for two names and "A, B, and C"
        // for three.
        sep = delim ? o.delimiter + o.and_word + " " : " " + o.and_word + " ";
      }
      out.push_back(Piece::make_text(sep));
      ctx.count();
    }
    if (o.name_node) apply_formatting(one, formatting_of(*o.name_node));
    for (Piece& p : one) out.push_back(std::move(p));
    last_inverted = inverted;
  }
  if (truncated) {
    // The final name follows an ellipsis when at least one name is skipped between: with four
    // shown, six names qualify and five don't, and those end in the et-al term.
    if (o.et_al_use_last && shown + 1 < count) {
      out.push_back(Piece::make_text(o.delimiter + "\u2026 "));
      const bool inverted =
          !names[count - 1].static_ordering && o.form != "short" && o.sort_order == "all";
      Pieces last = render_name(names[count - 1], o, inverted, ctx);
      if (o.name_node) apply_formatting(last, formatting_of(*o.name_node));
      for (Piece& p : last) out.push_back(std::move(p));
    } else {
      const std::string term(et_al ? et_al->attr_or("term", "et-al") : "et-al");
      std::string word = ctx.loc.term_text(term);
      if (!word.empty()) {
        // By the contextual rule a single name is followed by a space, as in "Knuth et al.", and
        // two or more by the delimiter.
        bool delim = false;
        if (o.precedes_et_al == "always")
          delim = true;
        else if (o.precedes_et_al == "contextual")
          delim = shown >= 2;
        else if (o.precedes_et_al == "after-inverted-name")
          delim = last_inverted;
        out.push_back(Piece::make_text(delim ? o.delimiter : " "));
        Pieces w{Piece::make_text(std::move(word))};
        if (et_al) apply_formatting(w, formatting_of(*et_al));
        for (Piece& p : w) out.push_back(std::move(p));
        ctx.count(2);
      }
    }
  }
  if (o.name_node) affix(out, *o.name_node, ctx);
  return out;
}

// Renders the variables in turn and tries the substitute's children when they give nothing.
// inherit_from is the outer element during such a try: a `names` without a `name` child takes its
// name, et-al and label from there.
Out render_names(const Node& n, Ctx& ctx, const Node* inherit_from = nullptr) {
  Out out;
  out.called = true;
  const Node* name = nullptr;
  const Node* et_al = nullptr;
  const Node* label = nullptr;
  const Node* substitute = nullptr;
  bool label_first = false;
  const Node& source =
      inherit_from && std::none_of(n.children.begin(), n.children.end(),
                                   [](const Node& c) { return c.kind == El::Name; })
          ? *inherit_from
          : n;
  for (const Node& c : source.children) {
    if (c.kind == El::Name) name = &c;
    if (c.kind == El::EtAl) et_al = &c;
    // The label is printed before the names when it stands before the `name` element in the style.
    if (c.kind == El::Label) label = &c, label_first = name == nullptr;
  }
  // Taken from n and not from source: a substitute that inherits the outer options must not
  // inherit the outer substitute as well, or it would try itself again.
  for (const Node& c : n.children)
    if (c.kind == El::Substitute) substitute = &c;
  const NameOpts opts = name_opts(name, ctx);
  std::vector<std::string> vars;
  {
    const std::string_view list = n.attr_or("variable", "");
    std::size_t i = 0;
    while (i < list.size()) {
      std::size_t j = list.find(' ', i);
      if (j == std::string_view::npos) j = list.size();
      if (j > i) vars.emplace_back(list.substr(i, j - i));
      i = j + 1;
    }
  }
  std::vector<std::pair<std::string, const std::vector<Name>*>> lists;
  for (const std::string& v : vars) {
    if (ctx.suppressed.contains(v)) continue;
    const auto* names = ctx.entry.name_list(v);
    if (names && !names->empty()) lists.emplace_back(v, names);
  }
  // An editor who is also the translator is named once, under the combined term.
  const auto find = [&](std::string_view v) {
    return std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == v; });
  };
  if (auto ed = find("editor"), tr = find("translator"); ed != lists.end() && tr != lists.end()) {
    const auto same = [](const Name& x, const Name& y) {
      return x.family == y.family && x.given == y.given && x.literal == y.literal;
    };
    // The two lists must agree name by name and in order. The editor's entry is renamed before the
    // erase, which invalidates iterators from the erased element on, and the translator is looked
    // up afresh.
    if (std::equal(ed->second->begin(), ed->second->end(), tr->second->begin(), tr->second->end(),
                   same)) {
      ed->first = "editortranslator";
      lists.erase(find("translator"));
    }
  }
  const std::string names_delimiter(ctx.inherited(n, "delimiter", "names-delimiter", ""));
  for (const auto& [var, names] : lists) {
    // The combined term is not a variable of the entry, so both real ones are reported.
    ctx.used(var == "editortranslator" ? "editor" : var);
    if (var == "editortranslator") ctx.used("translator");
    if (ctx.current_list && !*ctx.current_list) {
      *ctx.current_list = names;
      const std::string_view rule =
          ctx.style.bibliography.attr_or("subsequent-author-substitute-rule", "complete-all");
      const auto same = [](const Name& a, const Name& b) {
        return a.family == b.family && a.given == b.given && a.literal == b.literal &&
               a.non_dropping_particle == b.non_dropping_particle &&
               a.dropping_particle == b.dropping_particle && a.suffix == b.suffix;
      };
      // k counts the leading names equal to the previous entry's. After A, B, C an entry by A, B,
      // D has k = 2: "partial-each" replaces two names, "partial-first" one and "complete-each"
      // none, as the lists aren't equal throughout. "complete-all" is handled in render(), on the
      // finished names.
      std::size_t k = 0;
      if (ctx.previous_list)
        while (k < names->size() && k < ctx.previous_list->size() &&
               same((*names)[k], (*ctx.previous_list)[k]))
          ++k;
      const bool all = ctx.previous_list && k == names->size() && k == ctx.previous_list->size();
      if (rule == "complete-each")
        ctx.substituted = all ? k : 0;
      else if (rule == "partial-each")
        ctx.substituted = k;
      else if (rule == "partial-first")
        ctx.substituted = std::min<std::size_t>(k, 1);
    }
    Pieces one = render_name_list(*names, opts, et_al, ctx);
    ctx.substituted = 0;
    if (label && opts.form != "count") {
      Out l = label_for(*label, var, names->size() > 1, ctx);
      if (label_first) {
        for (Piece& p : one) l.pieces.push_back(std::move(p));
        one = std::move(l.pieces);
      } else {
        for (Piece& p : l.pieces) one.push_back(std::move(p));
      }
    }
    join(out.pieces, std::move(one), names_delimiter, ctx);
  }
  if (!out.pieces.empty()) {
    out.found = true;
  } else if (substitute) {
    for (const Node& c : substitute->children) {
      // Each try records into a list of its own, so a child that printed nothing suppresses
      // nothing. The outer recorder is put back before the used() calls below, which report to it
      // when substitutes are nested.
      std::vector<std::string> rendered;
      auto* saved = ctx.rendered;
      ctx.rendered = &rendered;
      Out s = c.kind == El::Names ? render_names(c, ctx, &n) : render(c, ctx);
      ctx.rendered = saved;
      if (!s.pieces.empty()) {
        for (const std::string& v : rendered) {
          ctx.suppressed.insert(v);
          ctx.used(v);
        }
        out.pieces = std::move(s.pieces);
        out.found = true;
        break;
      }
    }
  }
  if (out.pieces.empty()) return out;
  finish(out.pieces, n, ctx);
  return out;
}

// ---- conditions

bool test_one(std::string_view attr, std::string_view value, Ctx& ctx) {
  if (attr == "type") return ctx.entry.type == value;
  if (attr == "variable") {
    if (value == "locator") return ctx.locator;
    if (value == "citation-number") return ctx.citation_number > 0;
    // Asks the entry and not field(), so a variable suppressed by a substitute still counts as
    // present in a condition.
    if (const RichText* t = entry_field(ctx, value)) return !t->empty();
    if (const Date* d = ctx.entry.date(value)) return !d->empty();
    if (const auto* n = ctx.entry.name_list(value)) return !n->empty();
    return false;
  }
  if (attr == "is-numeric") {
    const RichText* t = ctx.entry.field(value);
    return t && is_numeric(t->plain());
  }
  if (attr == "is-uncertain-date") {
    const Date* d = ctx.entry.date(value);
    return d && d->circa;
  }
  if (attr == "locator") return false;  // the supplement is a locator of its own kind
  if (attr == "position") {
    // When set, the hook replaces the computed positions altogether, in the bibliography too.
    if (ctx.hooks.position) return ctx.hooks.position(value, ctx.request, ctx.item);
    if (ctx.bibliography) return false;
    const Pos k = ctx.position.kind;
    if (value == "first") return k == Pos::First;
    if (value == "subsequent") return k != Pos::First;
    if (value == "ibid") return k == Pos::Ibid || k == Pos::IbidWithLocator;
    if (value == "ibid-with-locator") return k == Pos::IbidWithLocator;
    if (value == "near-note") return k != Pos::First && ctx.position.near;
    return false;
  }
  return false;
}

// The results of all attributes and of their space-separated values are folded into two flags:
// `any` answers "any" and, negated, "none", and `all` answers the default. With no condition at
// all the default holds.
bool test(const Node& cond, Ctx& ctx) {
  const std::string_view match = cond.attr_or("match", "all");
  bool any = false, all = true;
  for (const auto& [k, v] : cond.attrs) {
    if (k == "match") continue;
    if (k == "disambiguate") {
      const bool want = v == "true";
      // The hook decides if there is one; otherwise the flag set by run() does, and in the
      // bibliography the answer is false.
      const bool got = ctx.hooks.disambiguate ? ctx.hooks.disambiguate(ctx.request, ctx.item)
                                              : ctx.dis && ctx.dis->flag && !ctx.bibliography;
      const bool r = want == got;
      any = any || r, all = all && r;
      continue;
    }
    std::size_t i = 0;
    while (i < v.size()) {
      std::size_t j = v.find(' ', i);
      if (j == std::string::npos) j = v.size();
      if (j > i) {
        const bool r = test_one(k, std::string_view(v).substr(i, j - i), ctx);
        any = any || r, all = all && r;
      }
      i = j + 1;
    }
  }
  if (match == "any") return any;
  if (match == "none") return !any;
  return all;
}

Out render_choose(const Node& n, Ctx& ctx) {
  for (const Node& branch : n.children) {
    if (branch.kind == El::Else || test(branch, ctx)) {
      Out out;
      out.pieces = render_children(branch, ctx, out.called, out.found, "");
      return out;
    }
  }
  return {};
}

Out render_group(const Node& n, Ctx& ctx) {
  Out out;
  out.pieces = render_children(n, ctx, out.called, out.found, n.attr_or("delimiter", ""));
  // Fixed text goes together with the missing variable: an "In: " before an absent container title
  // vanishes. A group that asked for no variable keeps its text, and to a group around it that
  // text counts as found.
  if (out.called && !out.found) out.pieces.clear();
  if (!out.pieces.empty()) out.found = true;
  finish(out.pieces, n, ctx);
  return out;
}

// After a failure the remaining calls return at once. The switch has no return of its own, so the
// depth raised before it is lowered again on the way out.
Out render(const Node& n, Ctx& ctx) {
  if (ctx.fail) return {};
  if (++ctx.steps > kMaxSteps) {
    ctx.fail = Fail{"the request renders more than 10,000,000 elements"};
    return {};
  }
  if (ctx.depth > kMaxDepth) {
    ctx.fail = Fail{"the style nests too deeply"};
    return {};
  }
  ++ctx.depth;
  Out out;
  switch (n.kind) {
    case El::Text:
      out = render_text(n, ctx);
      break;
    case El::Number:
      out = render_number(n, ctx);
      break;
    case El::Date:
      out = render_date(n, ctx);
      break;
    case El::Label:
      out = render_label(n, ctx);
      break;
    case El::Group:
      out = render_group(n, ctx);
      break;
    case El::Choose:
      out = render_choose(n, ctx);
      break;
    case El::Names:
      // run() sets current_names just for a bibliography whose style replaces repeated authors.
      // author_done limits this to the first names element that renders something.
      if (ctx.current_names && ctx.mode == Mode::Normal && !ctx.author_done) {
        // The same names as the entry before: the style's substitute stands for them.
        out = render_names(n, ctx);
        if (!out.pieces.empty()) {
          ctx.author_done = true;
          *ctx.current_names = plain_text(out.pieces);
          // The names were stored above before any replacement, so the next entry is compared with
          // the real names and the third of three equal entries gets the substitute as well. The
          // comparison is on plain text, so formatting plays no part.
          const std::string* sub = ctx.style.bibliography.attr("subsequent-author-substitute");
          const bool whole = ctx.style.bibliography.attr_or("subsequent-author-substitute-rule",
                                                            "complete-all") == "complete-all";
          if (sub && whole && ctx.previous_names && *ctx.previous_names == *ctx.current_names) {
            out.pieces.clear();
            if (!sub->empty()) out.pieces.push_back(Piece::make_text(*sub));
          }
        }
      } else if (ctx.mode != Mode::Normal && !ctx.author_done) {
        Out names = render_names(n, ctx);
        if (!names.pieces.empty()) {
          ctx.author_done = true;
          // Clearing called makes the element look as if it had asked for nothing, although its
          // names are gone from the output.
          if (ctx.mode == Mode::AuthorOnly) ctx.author = std::move(names.pieces);
          names.pieces.clear();
          names.called = false;
        }
        out = std::move(names);
      } else {
        out = render_names(n, ctx);
      }
      break;
    default:
      break;
  }
  if (!out.pieces.empty()) ctx.opens_note = false;
  --ctx.depth;
  return out;
}

// called and found are or-ed into the caller's flags and not reset, so a branch opened by the
// recursion below adds to what its neighbours found.
Pieces render_children(const Node& n, Ctx& ctx, bool& called, bool& found,
                       std::string_view delimiter) {
  Pieces out;
  for (const Node& c : n.children) {
    if (ctx.fail) break;
    // A chosen branch's elements stand in the enclosing list, each delimited.
    if (c.kind == El::Choose && !delimiter.empty() && ctx.depth <= kMaxDepth) {
      const Node* branch = nullptr;
      for (const Node& b : c.children) {
        if (b.kind == El::Else || test(b, ctx)) {
          branch = &b;
          break;
        }
      }
      if (!branch) continue;
      // render() is bypassed for this element, so the depth is counted here.
      ++ctx.depth;
      Pieces part = render_children(*branch, ctx, called, found, delimiter);
      --ctx.depth;
      join(out, std::move(part), delimiter, ctx);
      continue;
    }
    Out o = render(c, ctx);
    called = called || o.called;
    found = found || o.found;
    join(out, std::move(o.pieces), delimiter, ctx);
  }
  return out;
}

// ---- punctuation across pieces

void leaves(Pieces& ps, std::vector<Piece*>& out) {
  // The pointers hold as long as no list of pieces grows or shrinks, so users may change texts but
  // not lists until they are done.
  for (Piece& p : ps) {
    if (p.kind == Piece::Kind::Element)
      leaves(p.children, out);
    else
      out.push_back(&p);
  }
}

// Doubled periods collapse, and with the locale's punctuation-in-quote a period or comma
// after a closing quote moves inside it.
void punctuate(Pieces& ps, const LocaleChain& loc) {
  // Compares neighbours across element borders and edits their texts in place. A piece that loses
  // its last character stays in its list with an empty text, which keeps the pointers in ls valid;
  // prev is the last leaf that still has text.
  std::vector<Piece*> ls;
  leaves(ps, ls);
  const std::string close = loc.term_text("close-quote");
  const std::string close_inner = loc.term_text("close-inner-quote");
  const bool inside = loc.punctuation_in_quote();
  Piece* prev = nullptr;
  for (Piece* p : ls) {
    if (p->kind == Piece::Kind::Transparent || p->text.empty()) {
      // The words of a transparent piece aren't known yet, so what follows it isn't compared with
      // what stands before it.
      if (p->kind == Piece::Kind::Transparent) prev = nullptr;
      continue;
    }
    // A suffix's space and a delimiter's space make one.
    while (prev && p->kind == Piece::Kind::Text && !p->text.empty() && p->text[0] == ' ' &&
           prev->text.ends_with(' '))
      p->text.erase(0, 1);
    if (p->text.empty()) continue;
    // After a semicolon or colon, a second mark of the kind adds nothing.
    if (prev && p->kind == Piece::Kind::Text &&
        (prev->text.ends_with(';') || prev->text.ends_with(':')) &&
        std::string_view(";:,.").find(p->text[0]) != std::string_view::npos) {
      p->text.erase(0, 1);
      if (p->text.empty()) continue;
    }
    if (prev && p->kind == Piece::Kind::Text && (p->text[0] == '.' || p->text[0] == ',')) {
      std::string& t = prev->text;
      const char c = p->text[0];
      // The mark in the later piece goes: "Jr." followed by ". " leaves "Jr. ", and a title ending
      // in "?" or "!" absorbs the period too. A comma there stays.
      if (c == '.' && (t.ends_with('.') || t.ends_with('?') || t.ends_with('!'))) {
        p->text.erase(0, 1);
      } else if (inside && prev->kind == Piece::Kind::Text) {
        for (const std::string& q : {close, close_inner}) {
          if (q.empty() || !t.ends_with(q)) continue;
          // The byte where the closing quote begins. The mark is inserted before it, so a quoted
          // title followed by ", " takes the comma inside and leaves the space outside.
          std::size_t at = t.size() - q.size();
          // ."” already: drop the one outside.
          if (at > 0 && t[at - 1] == c) {
            p->text.erase(0, 1);
          } else {
            t.insert(at, 1, c);
            p->text.erase(0, 1);
          }
          break;
        }
      }
    }
    if (!p->text.empty()) prev = p;
  }
}

// ---- sorting

// A name as it sorts: family name first; a non-dropping particle joins the family name
// only when the style never demotes it.
std::string name_sort_text(const Name& nm, std::string_view demote) {
  // A family name "Beethoven" with the non-dropping particle "van" gives "van Beethoven Ludwig"
  // when the style never demotes it and "Beethoven van Ludwig" otherwise.
  if (!nm.literal.empty()) return nm.literal;
  std::string out;
  const auto add = [&](std::string_view s) {
    if (s.empty()) return;
    if (!out.empty()) out += ' ';
    out += s;
  };
  const bool keep = demote == "never";
  if (keep) add(nm.non_dropping_particle);
  add(nm.family);
  add(nm.dropping_particle);
  if (!keep) add(nm.non_dropping_particle);
  add(nm.given);
  add(nm.suffix);
  return out;
}

detail::SortValue text_or_number(std::string t, bool numeric) {
  detail::SortValue v;
  if (t.empty()) return v;
  // Fewer than 18 digits fit in 64 bits; longer strings of digits compare as text. An empty text
  // has already been returned as a value without a kind set.
  if (numeric && digits_only(t) && t.size() < 18) {
    v.kind = detail::SortValue::Kind::Number;
    std::from_chars(t.data(), t.data() + t.size(), v.number);
    return v;
  }
  v.kind = detail::SortValue::Kind::Text;
  v.text = std::move(t);
  return v;
}

detail::SortValue key_value(const Node& key, Ctx& ctx) {
  if (key.macro >= 0) {
    // While this is set, dates render as digits, names in sort order, and the key's own limits on
    // names apply. It is cleared right after the macro, so the next key starts without it.
    ctx.sort_key = &key;
    bool called = false, found = false;
    Pieces ps = render_children(ctx.style.macros[static_cast<std::size_t>(key.macro)].node, ctx,
                                called, found, "");
    ctx.sort_key = nullptr;
    // A macro that renders a number alone (or a date) compares numerically.
    return text_or_number(plain_text(ps), true);
  }
  const std::string_view var = key.attr_or("variable", "");
  if (var == "citation-number")
    return text_or_number(ctx.citation_number ? std::to_string(ctx.citation_number) : "", true);
  if (is_name_variable(var)) {
    const std::vector<Name>* names = ctx.entry.name_list(var);
    if (!names) return {};
    const std::string_view demote =
        ctx.style.root.attr_or("demote-non-dropping-particle", "display-and-sort");
    // The names become one text, so a second author decides between entries whose first authors
    // agree.
    std::string t;
    for (const Name& nm : *names) {
      if (!t.empty()) t += ", ";
      t += name_sort_text(nm, demote);
    }
    return text_or_number(std::move(t), false);
  }
  if (is_date_variable(var)) {
    const Date* d = ctx.entry.date(var);
    if (!d || d->empty()) return {};
    return text_or_number(date_sort_text(*d), false);
  }
  const RichText* f = entry_field(ctx, var);
  if (!f) return {};
  std::string t = f->plain();
  // Compares by value, which puts 9 before 10; something like "12a" goes on as text.
  if (is_number_variable(var) && to_int(t)) {
    detail::SortValue v;
    v.kind = detail::SortValue::Kind::Number;
    v.number = *to_int(t);
    return v;
  }
  return text_or_number(std::move(t), false);
}

const Node* sort_of(const Node& section) {
  for (const Node& c : section.children)
    if (c.kind == El::Sort) return &c;
  return nullptr;
}

// One flag per `key`, true for descending. sort_values() walks the same children in the same
// order, so flags and values match by index.
std::vector<bool> directions(const Node& sort) {
  std::vector<bool> out;
  for (const Node& k : sort.children)
    if (k.kind == El::Key) out.push_back(k.attr_or("sort", "ascending") == "descending");
  return out;
}

// The sort values of one entry; false when rendering a macro key failed.
bool sort_values(const Node& sort, Ctx& ctx, std::vector<detail::SortValue>& out) {
  for (const Node& k : sort.children) {
    if (k.kind != El::Key) continue;
    out.push_back(key_value(k, ctx));
    if (ctx.fail) return false;
  }
  return true;
}

// ---- positions

// Each request is one note; a cite repeats the one just before it (ibid) when it follows
// in the same note, or leads a note after a note that cited only that entry.
std::vector<std::vector<CitePosition>> positions_of(const Style& style,
                                                    const std::vector<CitationRequest>& requests) {
  const std::size_t distance = to_count(style.citation.attr_or("near-note-distance", "5"));
  std::vector<std::vector<CitePosition>> out(requests.size());
  std::map<const Entry*, std::size_t> last_note;
  const CitationItem* alone = nullptr;  // the one cite of the previous note
  for (std::size_t ri = 0; ri < requests.size(); ++ri) {
    const auto& items = requests[ri].items;
    out[ri].resize(items.size());
    const CitationItem* prev = nullptr;
    std::size_t visible = 0;
    for (std::size_t ii = 0; ii < items.size(); ++ii) {
      const CitationItem& it = items[ii];
      // Skipped items keep the default position and leave no trace: they don't break an ibid, and
      // they don't make a later cite a subsequent one.
      if (!it.entry || it.hidden) continue;
      ++visible;
      CitePosition& pos = out[ri][ii];
      auto last = last_note.find(it.entry);
      if (last != last_note.end()) {
        // Within a note the cite just before counts; for a note's first cite, the sole cite of the
        // previous note. After a note with two cites `alone` is null, so the next note can't open
        // with ibid.
        const CitationItem* before = prev ? prev : alone;
        pos.kind = Pos::Subsequent;
        if (before && before->entry == it.entry) {
          // A locator after a cite without one gives IbidWithLocator, and the same locator text
          // again gives Ibid. A cite without a locator after one that had it stays Subsequent.
          if (!it.locator && !before->locator)
            pos.kind = Pos::Ibid;
          else if (it.locator && !before->locator)
            pos.kind = Pos::IbidWithLocator;
          else if (it.locator)
            pos.kind = !it.locator_text.empty() && it.locator_text == before->locator_text
                           ? Pos::Ibid
                           : Pos::IbidWithLocator;
        }
        // The subtraction can't wrap, as the recorded note is this one or an earlier one. The
        // limit is inclusive: with 5, a cite five notes later is still near.
        pos.near = ri - last->second <= distance;
        last->second = ri;
      } else {
        last_note.emplace(it.entry, ri);
      }
      prev = &it;
    }
    alone = visible == 1 ? prev : nullptr;
  }
  return out;
}

// ---- disambiguation

bool uses_attr(const Node& n, std::string_view attr, std::string_view value) {
  if (const std::string* v = n.attr(attr); v && (value.empty() || *v == value)) return true;
  for (const Node& c : n.children)
    if (uses_attr(c, attr, value)) return true;
  return false;
}

// Looks through the macros as well, whether or not the citation calls them. If the variable occurs
// nowhere, run() has the suffix follow the first year.
bool renders_year_suffix(const Style& style) {
  if (uses_attr(style.citation, "variable", "year-suffix")) return true;
  for (const Macro& m : style.macros)
    if (uses_attr(m.node, "variable", "year-suffix")) return true;
  return false;
}

// "a" ... "z", then "aa", "ab", ...
std::string suffix_letters(std::size_t i) {
  // Base 26 without a zero digit, hence the shift by one on entry and in each round: 0 gives "a",
  // 25 gives "z", 26 gives "aa", 27 gives "ab".
  std::string out;
  ++i;
  while (i > 0) {
    --i;
    out.insert(out.begin(), static_cast<char>('a' + i % 26));
    i /= 26;
  }
  return out;
}

std::size_t name_count(const Entry& e) {
  std::size_t n = 0;
  for (const auto& [var, names] : e.names) n = std::max(n, names.size());
  return std::min(n, kMaxNames);
}

// ---- grouping and collapsing

// One cite of a citation as rendered, with what grouping and collapsing compare.
struct Grouped {
  Piece full;
  std::optional<Piece> year;  // without the names
  std::string names;          // the names it shows, for grouping
  std::string year_value;     // the year, for year-suffix collapsing
  std::string suffix;
  std::uint32_t item = 0;
  std::uint32_t number = 0;
  bool locator = false;
};

struct CollapseOpts {
  std::string_view collapse;  // "", "citation-number", "year", "year-suffix", "year-suffix-ranged"
  std::string_view delimiter;
  std::string_view group_delimiter;
  std::string_view suffix_delimiter;
  std::string_view after_collapse;
  bool grouping = false;
};

// The short text still carries its item number, so a collapsed cite can be traced to the item it
// stands for.
Piece marked_text(std::string text, std::uint32_t item) {
  Piece e = Piece::make_element({Piece::make_text(std::move(text))});
  e.item = item;
  return e;
}

// Cites joined by the layout's delimiter, ranges of three or more consecutive citation
// numbers collapsed, and cites by the same names brought together and shortened.
Pieces collapse_cites(std::vector<Grouped> cites, const CollapseOpts& o, Ctx& ctx) {
  Pieces out;
  const auto add = [&](Piece p, std::string_view delim) {
    if (!out.empty() && !delim.empty()) {
      out.push_back(Piece::make_text(std::string(delim)));
      ctx.count();
    }
    out.push_back(std::move(p));
  };
  if (o.collapse == "citation-number") {
    std::string_view next = o.delimiter;
    for (std::size_t i = 0; i < cites.size();) {
      std::size_t j = i;
      // Extends the run while numbers rise by one and no locator is involved. Cites 1, 2, 3, 5
      // give 1–3 and then 5; two neighbours stay separate, as a range needs j - i of at least 2.
      while (j + 1 < cites.size() && !cites[j].locator && !cites[j + 1].locator &&
             cites[j].number > 0 && cites[j + 1].number == cites[j].number + 1)
        ++j;
      if (j - i >= 2) {
        add(std::move(cites[i].full), next);
        out.push_back(Piece::make_text("\u2013"));
        // The cites between the two ends are left out, and the end follows the dash directly. The
        // next cite then takes the after-collapse delimiter.
        out.push_back(std::move(cites[j].full));
        ctx.count();
        next = o.after_collapse;
      } else {
        for (std::size_t k = i; k <= j; ++k) {
          add(std::move(cites[k].full), next);
          next = o.delimiter;
        }
      }
      i = j + 1;
    }
    return out;
  }
  if (o.grouping) {
    // Cites by the same names follow the first of them (cites without names stay put).
    std::map<std::string, std::vector<std::size_t>, std::less<>> by_names;
    // Holds the first cite of each group and the cites without names, in their order; the map
    // alone would arrange the groups by name.
    std::vector<std::size_t> heads;
    for (std::size_t i = 0; i < cites.size(); ++i) {
      if (cites[i].names.empty()) {
        heads.push_back(i);
        continue;
      }
      auto [it, fresh] = by_names.try_emplace(cites[i].names);
      if (fresh) heads.push_back(i);
      it->second.push_back(i);
    }
    std::vector<Grouped> ordered;
    ordered.reserve(cites.size());
    // Smith, Jones, Smith becomes Smith, Smith, Jones. Names are read before their element is
    // moved, and an index belongs to one group, so nothing is moved twice.
    for (std::size_t h : heads) {
      if (cites[h].names.empty()) {
        ordered.push_back(std::move(cites[h]));
        continue;
      }
      const std::vector<std::size_t>& group = by_names.find(cites[h].names)->second;
      for (std::size_t k : group) ordered.push_back(std::move(cites[k]));
    }
    cites = std::move(ordered);
  }
  // The year-suffix modes are year modes too: a cite whose suffix can't stand alone still shrinks
  // to its part without the names.
  const bool by_year = o.collapse.starts_with("year");
  const bool by_suffix = o.collapse.starts_with("year-suffix");
  std::string_view next = o.delimiter;
  for (std::size_t i = 0; i < cites.size();) {
    std::size_t j = i;
    while (o.grouping && !cites[i].names.empty() && j + 1 < cites.size() &&
           cites[j + 1].names == cites[i].names)
      ++j;
    add(std::move(cites[i].full), next);
    for (std::size_t k = i + 1; k <= j; ++k) {
      // A bare suffix may follow when the cite before it has the same year and a suffix, and
      // neither has a locator: 2005a and 2005b become "2005a,b" with "," as the suffix delimiter.
      const bool suffix_only = by_suffix && !cites[k].suffix.empty() &&
                               !cites[k - 1].suffix.empty() &&
                               cites[k].year_value == cites[k - 1].year_value &&
                               !cites[k].locator && !cites[k - 1].locator;
      if (suffix_only && o.collapse == "year-suffix-ranged") {
        // Three or more consecutive suffixes as a range.
        std::size_t m = k;
        // The cite at k - 1 is already printed, so m - k of 1 makes three in a row: with "a"
        // printed and "b", "c" to come, m ends on "c" and the result is "a–c".
        while (m + 1 <= j && !cites[m + 1].locator &&
               cites[m + 1].year_value == cites[k].year_value && cites[m + 1].suffix.size() == 1 &&
               cites[m].suffix.size() == 1 && cites[m + 1].suffix[0] == cites[m].suffix[0] + 1)
          ++m;
        if (m - k >= 1 && cites[k - 1].suffix.size() == 1 &&
            cites[k].suffix[0] == cites[k - 1].suffix[0] + 1) {
          out.push_back(Piece::make_text("\u2013"));
          out.push_back(marked_text(cites[m].suffix, cites[m].item));
          ctx.count(2);
          // The loop's own increment then steps past the range.
          k = m;
          continue;
        }
      }
      if (suffix_only) {
        add(marked_text(cites[k].suffix, cites[k].item), o.suffix_delimiter);
      } else if (by_year && cites[k].year) {
        add(std::move(*cites[k].year), o.group_delimiter);
      } else {
        add(std::move(cites[k].full), o.group_delimiter);
      }
    }
    // A group that was drawn together is followed by the after-collapse delimiter, a cite on its
    // own by the layout's.
    next = j > i ? o.after_collapse : o.delimiter;
    i = j + 1;
  }
  return out;
}

// ---- requests

struct Cited {
  const Entry* entry;
  std::uint32_t number;
};

// The layout's own delimiter, formatting and affixes are not applied here; run() puts them around
// the joined cites or the whole entry.
Pieces layout(const Node& section, Ctx& ctx) {
  const Node* lay = nullptr;
  for (const Node& c : section.children)
    if (c.kind == El::Layout) lay = &c;
  if (!lay) return {};
  bool called = false, found = false;
  return render_children(*lay, ctx, called, found, "");
}

// Falls back to the section itself, so callers can read attributes without a null test.
const Node& layout_node(const Node& section) {
  for (const Node& c : section.children)
    if (c.kind == El::Layout) return c;
  return section;
}

}  // namespace

// The order of the steps matters: numbers must be final before a cite is rendered, disambiguation
// compares whole cites that may show them, and citations and bibliography both use its results. A
// failure or a cancellation returns an error and no partial output.
std::expected<RunOutput, RunError> run(const Style& style,
                                       const std::vector<CitationRequest>& citations,
                                       const std::optional<BibliographyRequest>& bibliography,
                                       const Hooks& hooks) {
  const auto stopped = [&] {
    return hooks.cancel != nullptr && hooks.cancel->load(std::memory_order_relaxed);
  };
  if (stopped()) return std::unexpected(RunError{"compilation was cancelled"});
  RunOutput out;
  const std::uint32_t offset = bibliography ? bibliography->offset : 0;
  std::vector<Cited> order;
  std::map<const Entry*, std::uint32_t> numbers;
  for (const CitationRequest& r : citations) {
    for (const CitationItem& it : r.items) {
      if (!it.entry || numbers.contains(it.entry)) continue;
      // Numbering starts at offset + 1, which leaves 0 free to mean "no number" in Ctx.
      const std::uint32_t n = offset + static_cast<std::uint32_t>(order.size()) + 1;
      numbers.emplace(it.entry, n);
      order.push_back({it.entry, n});
    }
  }
  // Pieces made and elements rendered: macros that call each other twice over can render
  // little and still take exponential time, so the elements count too.
  std::size_t counts[2] = {0, 0};
  std::size_t& pieces = counts[0];
  // The bibliography's order numbers the entries, hidden ones too; without a sort the
  // order of first citation stands.
  if (const Node* sort = style.has_bibliography ? sort_of(style.bibliography) : nullptr) {
    LocaleChain loc(style, bibliography ? std::string_view(bibliography->locale) : "");
    const detail::Collator collator(loc.code());
    std::vector<std::vector<detail::SortValue>> values(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      Ctx c(style, loc, *order[i].entry, hooks, counts);
      // A sort key that uses the citation number sees the one by first citation, as the final
      // numbers come out of this sort.
      c.citation_number = order[i].number;
      c.bibliography = true;
      c.section = &style.bibliography;
      if (!sort_values(*sort, c, values[i])) return std::unexpected(RunError{c.fail->message});
    }
    const std::vector<std::size_t> sorted =
        detail::sorted_order(values, directions(*sort), collator);
    std::vector<Cited> reordered;
    reordered.reserve(order.size());
    for (std::size_t i : sorted) {
      // Numbers are given out anew in sorted order and written back to the map, from which the
      // citations take them later.
      const std::uint32_t n = offset + static_cast<std::uint32_t>(reordered.size()) + 1;
      reordered.push_back({order[i].entry, n});
      numbers[order[i].entry] = n;
    }
    order = std::move(reordered);
  }
  const Node* cite_sort = sort_of(style.citation);
  const std::vector<std::vector<CitePosition>> positions = positions_of(style, citations);
  CollapseOpts collapse;
  {
    const Node& lay = layout_node(style.citation);
    collapse.collapse = style.citation.attr_or("collapse", "");
    collapse.delimiter = lay.attr_or("delimiter", "");
    const std::string* gd = style.citation.attr("cite-group-delimiter");
    // A group delimiter or collapsing by year switches grouping on; ", " serves when the style
    // gives no delimiter.
    collapse.grouping = gd || collapse.collapse.starts_with("year");
    collapse.group_delimiter = gd ? std::string_view(*gd) : std::string_view(", ");
    collapse.suffix_delimiter = style.citation.attr_or("year-suffix-delimiter", collapse.delimiter);
    collapse.after_collapse =
        style.citation.attr_or("after-collapse-delimiter", collapse.delimiter);
  }
  const bool implicit_suffix = !renders_year_suffix(style);
  // Stays empty unless the style asks for some method. A map keeps its values in place as it
  // grows, and text_of relies on that when it stores the address of one.
  std::map<const Entry*, Disambiguation> dis;
  {
    const Node& cn = style.citation;
    const bool add_names = cn.attr_or("disambiguate-add-names", "false") == "true";
    const bool add_given = cn.attr_or("disambiguate-add-givenname", "false") == "true";
    const bool add_suffix = cn.attr_or("disambiguate-add-year-suffix", "false") == "true";
    const bool condition =
        uses_attr(cn, "disambiguate", "true") ||
        std::any_of(style.macros.begin(), style.macros.end(),
                    [](const Macro& m) { return uses_attr(m.node, "disambiguate", "true"); });
    if (!order.empty() && (add_names || add_given || add_suffix || condition)) {
      // One locale serves for comparing all entries, that of the first citation.
      LocaleChain loc(style, citations.empty() ? std::string_view() : citations.front().locale);
      std::optional<Fail> failed;
      // The entry's cite as it stands, with no locator, as a first cite.
      const auto text_of = [&](const Entry* e) {
        // Uses what dis holds for the entry at that moment, so a second call after a change shows
        // its effect. Whoever changes dis must rerender before asking ambiguous() or distinct(),
        // which read the stored texts.
        Ctx c(style, loc, *e, hooks, counts);
        c.citation_number = numbers[e];
        c.section = &style.citation;
        c.dis = &dis[e];
        c.implicit_suffix = implicit_suffix;
        Pieces ps = layout(style.citation, c);
        if (c.fail && !failed) failed = c.fail;
        return plain_text(ps);
      };
      std::vector<std::string> texts(order.size());
      for (std::size_t i = 0; i < order.size() && !failed; ++i) texts[i] = text_of(order[i].entry);
      // Sets of entries (in bibliography order) whose cites read the same.
      const auto ambiguous = [&](const std::vector<std::size_t>& among) {
        std::map<std::string, std::vector<std::size_t>, std::less<>> by_text;
        for (std::size_t i : among) by_text[texts[i]].push_back(i);
        std::vector<std::vector<std::size_t>> found;
        for (auto& [t, v] : by_text)
          if (v.size() > 1) found.push_back(std::move(v));
        // The map yields the sets in the order of their texts; sorting by index brings back the
        // order of the bibliography.
        std::sort(found.begin(), found.end());
        return found;
      };
      const auto distinct = [&](const std::vector<std::size_t>& set) {
        std::set<std::string_view> d;
        for (std::size_t i : set) d.insert(texts[i]);
        return d.size();
      };
      const auto rerender = [&](const std::vector<std::size_t>& set) {
        for (std::size_t i : set) texts[i] = text_of(order[i].entry);
      };
      std::vector<std::size_t> all(order.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      std::vector<std::vector<std::size_t>> sets = ambiguous(all);
      const std::string_view rule = cn.attr_or("givenname-disambiguation-rule", "by-cite");
      // Each set goes through the methods in a fixed order: added names, given names, suffix,
      // condition. After each method the set is split again, so the next one handles just the
      // cites that still read the same.
      for (const std::vector<std::size_t>& set : sets) {
        if (failed) break;
        std::size_t most = 0;
        for (std::size_t i : set) most = std::max(most, name_count(*order[i].entry));
        if (add_names) {
          // The fewest added names that tell the most cites apart; none when none help.
          std::size_t best = 0, best_distinct = distinct(set);
          // Take two entries by Smith, Jones and Lee and by Smith, Jones and Kim that show one
          // name. One extra name changes nothing, two make the cites differ, so best becomes 2 and
          // the loop ends because all are distinct.
          for (std::size_t extra = 1; extra < most && best_distinct < set.size() && !failed;
               ++extra) {
            for (std::size_t i : set) dis[order[i].entry].extra_names = extra;
            rerender(set);
            if (const std::size_t d = distinct(set); d > best_distinct)
              best = extra, best_distinct = d;
          }
          // The last trial need not be the best, so best is set for the whole set and the texts
          // are made again. With 0 the trial names are taken back.
          for (std::size_t i : set) dis[order[i].entry].extra_names = best;
          rerender(set);
        }
        std::vector<std::vector<std::size_t>> rest = ambiguous(set);
        if (add_given) {
          // Initials, then whole given names, name by name from the first, each cite only
          // as far as it takes; kept only where they tell some cites apart.
          const bool primary = rule.starts_with("primary-name");
          // The "with-initials" rules stop before whole given names, and the "primary-name" rules
          // touch the first name alone.
          const std::uint8_t top = rule.ends_with("with-initials") ? 1 : 2;
          const std::size_t upto = primary ? std::min<std::size_t>(most, 1) : most;
          for (const std::vector<std::size_t>& sub : rest) {
            const std::size_t before = distinct(sub);
            // Holds the cites that still equal another one. Those told apart leave it and keep the
            // level and count reached by then, while the rest go on.
            std::vector<std::size_t> pending = sub;
            for (std::uint8_t level = 1; level <= top && !pending.empty() && !failed; ++level) {
              for (std::size_t count = 1; count <= upto && !pending.empty() && !failed; ++count) {
                for (std::size_t i : pending) {
                  dis[order[i].entry].given_level = level;
                  dis[order[i].entry].given_names = count;
                }
                rerender(pending);
                std::vector<std::size_t> still;
                for (const auto& v : ambiguous(pending))
                  still.insert(still.end(), v.begin(), v.end());
                pending = std::move(still);
              }
            }
            if (distinct(sub) == before) {
              for (std::size_t i : sub) dis[order[i].entry].given_level = 0;
              rerender(sub);
            }
          }
          rest = ambiguous(set);
        }
        if (add_suffix) {
          for (const std::vector<std::size_t>& sub : rest) {
            std::size_t n = 0;
            // The indexes in sub ascend, so suffixes follow the bibliography: its first entry gets
            // "a", the next "b".
            for (std::size_t i : sub) dis[order[i].entry].year_suffix = suffix_letters(n++);
            rerender(sub);
          }
          rest = ambiguous(set);
        }
        if (condition) {
          for (const std::vector<std::size_t>& sub : rest) {
            for (std::size_t i : sub) dis[order[i].entry].flag = true;
            rerender(sub);
          }
        }
      }
      if (failed) return std::unexpected(RunError{failed->message});
    }
  }
  // Uses find() and not [], so a lookup doesn't add an entry.
  const auto dis_of = [&](const Entry* e) -> const Disambiguation* {
    auto it = dis.find(e);
    return it == dis.end() ? nullptr : &it->second;
  };
  for (std::size_t ri = 0; ri < citations.size(); ++ri) {
    if (stopped()) return std::unexpected(RunError{"compilation was cancelled"});
    const CitationRequest& r = citations[ri];
    LocaleChain loc(style, r.locale);
    const Node& lay = layout_node(style.citation);
    const std::string_view delimiter = lay.attr_or("delimiter", "");
    Pieces result;
    Pieces group;  // normal and year-only items inside the layout's affixes
    std::vector<Grouped> batch;
    // Collapses the cites gathered so far, puts the layout's formatting and affixes around them as
    // one unit and appends them to result. It must run before a standalone item is joined, or that
    // item would come out ahead of cites that precede it.
    const auto close_group = [&](Ctx& c) {
      if (!batch.empty()) {
        group = collapse_cites(std::move(batch), collapse, c);
        batch.clear();
      }
      if (group.empty()) return;
      apply_formatting(group, formatting_of(lay));
      affix(group, lay, c);
      join(result, std::move(group), delimiter.empty() ? "; " : delimiter, c);
      group.clear();
    };
    std::vector<std::size_t> item_order(r.items.size());
    for (std::size_t i = 0; i < item_order.size(); ++i) item_order[i] = i;
    if (cite_sort && r.items.size() > 1) {
      const detail::Collator collator(loc.code());
      std::vector<std::vector<detail::SortValue>> values(r.items.size());
      // Stands in for items without an entry, so values keeps one row per item and the sorted
      // indexes fit r.items.
      static const Entry kNone;
      for (std::size_t i = 0; i < r.items.size(); ++i) {
        const Entry* e = r.items[i].entry;
        Ctx c(style, loc, e ? *e : kNone, hooks, counts);
        c.request = ri;
        c.item = i;
        c.citation_number = e ? numbers[e] : 0;
        c.section = &style.citation;
        c.dis = e ? dis_of(e) : nullptr;
        if (!sort_values(*cite_sort, c, values[i]))
          return std::unexpected(RunError{c.fail->message});
      }
      item_order = detail::sorted_order(values, directions(*cite_sort), collator);
    }
    for (const std::size_t ii : item_order) {
      const CitationItem& it = r.items[ii];
      if (!it.entry || it.hidden) continue;
      const auto make_ctx = [&](Mode mode, bool bib) {
        Ctx c(style, loc, *it.entry, hooks, counts);
        c.request = ri;
        c.item = ii;
        c.citation_number = numbers[it.entry];
        c.position = positions[ri][ii];
        c.dis = dis_of(it.entry);
        c.implicit_suffix = implicit_suffix;
        c.locator = it.locator;
        c.bibliography = bib;
        c.section = bib ? &style.bibliography : &style.citation;
        c.mode = mode;
        c.opens_note = !bib && style.style_class == StyleClass::Note;
        return c;
      };
      Pieces item;
      std::optional<Fail> fail;
      bool standalone = false;
      // The bibliography's entry placed in the text, with the affixes of the bibliography's layout
      // and outside those of the citation's.
      if (it.purpose == Purpose::Full && style.has_bibliography) {
        Ctx c = make_ctx(Mode::Normal, true);
        item = layout(style.bibliography, c);
        finish(item, layout_node(style.bibliography), c);
        fail = c.fail;
        standalone = true;
      } else if (it.purpose == Purpose::Author || it.purpose == Purpose::Prose) {
        Ctx a = make_ctx(Mode::AuthorOnly, false);
        (void)layout(style.citation, a);
        item = std::move(a.author);
        fail = a.fail;
        // A numeric citation names no one: the bibliography's names serve.
        if (item.empty() && !fail && style.has_bibliography) {
          Ctx b = make_ctx(Mode::AuthorOnly, true);
          (void)layout(style.bibliography, b);
          item = std::move(b.author);
          fail = b.fail;
        }
        // The names stand outside the layout's affixes and the rest inside them, as in "Doe
        // (2005)".
        if (it.purpose == Purpose::Prose && !fail) {
          Ctx y = make_ctx(Mode::SuppressAuthor, false);
          Pieces rest = layout(style.citation, y);
          fail = y.fail;
          if (!rest.empty()) {
            apply_formatting(rest, formatting_of(lay));
            affix(rest, lay, y);
            join(item, std::move(rest), " ", y);
          }
        }
        standalone = true;
      } else {
        Ctx c = make_ctx(it.purpose == Purpose::Year ? Mode::SuppressAuthor : Mode::Normal, false);
        item = layout(style.citation, c);
        fail = c.fail;
      }
      if (fail) return std::unexpected(RunError{fail->message});
      if (item.empty()) continue;
      Piece marked = Piece::make_element(std::move(item));
      // The mark is the item's index in the request and not its place after sorting, which is also
      // what the Supplement callback is given.
      marked.item = static_cast<std::uint32_t>(ii);
      Ctx c = make_ctx(Mode::Normal, false);
      if (standalone) {
        close_group(c);
        join(result, {std::move(marked)}, delimiter.empty() ? "; " : delimiter, c);
      } else {
        Grouped g;
        g.item = marked.item.value();
        g.number = numbers[it.entry];
        g.locator = it.locator;
        // Two further renderings feed collapse_cites(): the names alone, compared as plain text,
        // and the cite without them, which can replace the full form after the first of a group. A
        // style without grouping is spared both.
        if (collapse.grouping) {
          Ctx a = make_ctx(Mode::AuthorOnly, false);
          (void)layout(style.citation, a);
          g.names = plain_text(a.author);
          Ctx y = make_ctx(Mode::SuppressAuthor, false);
          Pieces yp = layout(style.citation, y);
          if (a.fail || y.fail)
            return std::unexpected(RunError{(a.fail ? a.fail : y.fail)->message});
          if (!yp.empty()) {
            Piece ym = Piece::make_element(std::move(yp));
            ym.item = marked.item;
            g.year = std::move(ym);
          }
          if (const Disambiguation* d = dis_of(it.entry)) g.suffix = d->year_suffix;
          if (const Date* d = it.entry->date("issued"); d && !d->parts.empty())
            g.year_value = std::to_string(d->parts.front().year);
        }
        g.full = std::move(marked);
        batch.push_back(std::move(g));
      }
    }
    // Cites still in the batch after the last item. The context serves for counting here, so an
    // empty entry will do.
    if (!group.empty() || !batch.empty()) {
      static const Entry kNone;
      Ctx c(style, loc, kNone, hooks, counts);
      close_group(c);
    }
    // Comes after all joining, since marks can meet across cites, delimiters and affixes.
    punctuate(result, loc);
    out.citations.push_back(std::move(result));
    if (pieces > kMaxPieces)
      return std::unexpected(RunError{"the request renders more than 1,000,000 pieces"});
  }
  if (bibliography && style.has_bibliography) {
    LocaleChain loc(style, bibliography->locale);
    RenderedBibliography bib;
    bib.hanging_indent = style.bibliography.attr_or("hanging-indent", "false") == "true";
    const bool second_field = style.bibliography.attr("second-field-align") != nullptr;
    const Node& lay = layout_node(style.bibliography);
    const bool substitute = style.bibliography.attr("subsequent-author-substitute") != nullptr;
    std::string previous_names, current_names;
    const std::vector<Name>* previous_list = nullptr;
    const std::vector<Name>* current_list = nullptr;
    bool first_entry = true;
    for (const Cited& cited : order) {
      if (stopped()) return std::unexpected(RunError{"compilation was cancelled"});
      Ctx c(style, loc, *cited.entry, hooks, counts);
      if (substitute) {
        // The string was moved from after the previous entry; clear() gives it a known, empty
        // state.
        current_names.clear();
        c.current_names = &current_names;
        c.previous_names = first_entry ? nullptr : &previous_names;
        current_list = nullptr;
        c.current_list = &current_list;
        c.previous_list = previous_list;
      }
      first_entry = false;
      c.citation_number = cited.number;
      c.bibliography = true;
      c.section = &style.bibliography;
      c.dis = dis_of(cited.entry);
      c.implicit_suffix = implicit_suffix;
      bool called = false, found = false;
      RenderedItem item;
      item.key = cited.entry->id;
      // With second-field-align the first child that renders becomes the separate first field and
      // takes the layout's prefix, while the others go to the content, which takes the suffix. All
      // children share one context, so a substitute in one still suppresses its variables in the
      // next.
      if (second_field) {
        std::size_t first = 0;
        Pieces content;
        for (const Node& child : lay.children) {
          Out o = render(child, c);
          if (o.pieces.empty()) continue;
          if (first++ == 0) {
            if (const std::string* pre = lay.attr("prefix"); pre && !pre->empty())
              o.pieces.insert(o.pieces.begin(), Piece::make_text(*pre));
            apply_formatting(o.pieces, formatting_of(lay));
            Piece f = Piece::make_element(std::move(o.pieces));
            item.first_field = std::move(f);
          } else {
            join(content, std::move(o.pieces), lay.attr_or("delimiter", ""), c);
          }
        }
        apply_formatting(content, formatting_of(lay));
        if (const std::string* suf = lay.attr("suffix"); suf && !suf->empty() && !content.empty())
          content.push_back(Piece::make_text(*suf));
        // The rest of the entry stands in a block of its own: no space trails it.
        std::vector<Piece*> ls;
        leaves(content, ls);
        // Goes back over the leaves until one keeps some text or isn't plain text; leaves made of
        // spaces alone are emptied on the way.
        for (auto it = ls.rbegin(); it != ls.rend(); ++it) {
          std::string& t = (*it)->text;
          while (!t.empty() && t.back() == ' ') t.pop_back();
          if (!t.empty() || (*it)->kind != Piece::Kind::Text) break;
        }
        item.content = std::move(content);
      } else {
        item.content = render_children(lay, c, called, found, lay.attr_or("delimiter", ""));
        apply_formatting(item.content, formatting_of(lay));
        affix(item.content, lay, c);
      }
      if (c.fail) return std::unexpected(RunError{c.fail->message});
      if (substitute) {
        // An entry without names hands on an empty text and a null list, so the entry after it
        // shows its names in full.
        previous_names = std::move(current_names);
        previous_list = current_list;
      }
      punctuate(item.content, loc);
      if (item.first_field) {
        // punctuate() works on a list, so the field is wrapped for the call and taken out again.
        // It gets a pass of its own, and its last mark isn't weighed against the start of the
        // content.
        Pieces f{std::move(*item.first_field)};
        punctuate(f, loc);
        item.first_field = std::move(f.front());
      }
      bib.items.push_back(std::move(item));
      if (pieces > kMaxPieces)
        return std::unexpected(RunError{"the request renders more than 1,000,000 pieces"});
    }
    out.bibliography = std::move(bib);
  }
  return out;
}

}  // namespace morvane::csl
