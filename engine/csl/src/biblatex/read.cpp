// From parsed entries to the processor's: `xdata` and `crossref` inherited (chains and
// cycles checked), the entry type and fields mapped to CSL's by biblatex's data model.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "latex.hpp"
#include "morvane/csl/biblatex.hpp"
#include "names.hpp"
#include "raw.hpp"

namespace morvane::csl {

// Only the kind and the message are printed; the byte range stays in the error for the caller to
// use.
std::string BibError::display() const {
  return (kind == Kind::Parse ? "parse error: " : "type error: ") + message;
}

namespace {

using biblatex::RawEntry;
using biblatex::RawField;

// The views own nothing, so their text must outlive the tables, as the string literals below do.
struct Pair {
  std::string_view from;
  std::string_view to;
};

// Compared with the lower-cased entry type by exact match. A type that is not listed becomes
// `document`, the value `convert` starts from.
constexpr std::array kTypes{Pair{"article", "article-journal"},
                            Pair{"book", "book"},
                            Pair{"mvbook", "book"},
                            Pair{"bookinbook", "chapter"},
                            Pair{"inbook", "chapter"},
                            Pair{"suppbook", "chapter"},
                            Pair{"booklet", "pamphlet"},
                            Pair{"collection", "book"},
                            Pair{"mvcollection", "book"},
                            Pair{"incollection", "chapter"},
                            Pair{"suppcollection", "chapter"},
                            Pair{"dataset", "dataset"},
                            Pair{"manual", "report"},
                            Pair{"misc", "document"},
                            Pair{"online", "webpage"},
                            Pair{"electronic", "webpage"},
                            Pair{"www", "webpage"},
                            Pair{"patent", "patent"},
                            Pair{"periodical", "periodical"},
                            Pair{"suppperiodical", "article-journal"},
                            Pair{"proceedings", "book"},
                            Pair{"mvproceedings", "book"},
                            Pair{"inproceedings", "paper-conference"},
                            Pair{"conference", "paper-conference"},
                            Pair{"reference", "book"},
                            Pair{"mvreference", "book"},
                            Pair{"inreference", "entry-encyclopedia"},
                            Pair{"report", "report"},
                            Pair{"techreport", "report"},
                            Pair{"software", "software"},
                            Pair{"thesis", "thesis"},
                            Pair{"phdthesis", "thesis"},
                            Pair{"mastersthesis", "thesis"},
                            Pair{"unpublished", "manuscript"},
                            Pair{"artwork", "graphic"},
                            Pair{"image", "graphic"},
                            Pair{"audio", "song"},
                            Pair{"music", "song"},
                            Pair{"movie", "motion_picture"},
                            Pair{"video", "motion_picture"},
                            Pair{"performance", "performance"},
                            Pair{"jurisdiction", "legal_case"},
                            Pair{"legislation", "legislation"},
                            Pair{"legal", "treaty"},
                            Pair{"letter", "personal_communication"},
                            Pair{"review", "review"},
                            Pair{"standard", "standard"}};

// Fields whose text is taken as it stands (addresses, identifiers).
constexpr std::array<std::string_view, 9> kVerbatim{"url",   "doi",   "eprint", "file",  "verba",
                                                    "verbb", "verbc", "pdf",    "urlraw"};

// Order matters where two names share a target, because the first non-empty value stands:
// `journaltitle` goes before `journal`, `location` before `address`, `langid` before `language`.
// Targets that `convert` fills by its own rules before it reaches this table are left alone.
constexpr std::array kFields{Pair{"shorttitle", "title-short"},
                             Pair{"journaltitle", "container-title"},
                             Pair{"journal", "container-title"},
                             Pair{"shortjournal", "container-title-short"},
                             Pair{"series", "collection-title"},
                             Pair{"volume", "volume"},
                             Pair{"volumes", "number-of-volumes"},
                             Pair{"issue", "issue"},
                             Pair{"edition", "edition"},
                             Pair{"chapter", "chapter-number"},
                             Pair{"part", "part-number"},
                             Pair{"pagetotal", "number-of-pages"},
                             Pair{"publisher", "publisher"},
                             Pair{"location", "publisher-place"},
                             Pair{"address", "publisher-place"},
                             Pair{"eventtitle", "event-title"},
                             Pair{"venue", "event-place"},
                             Pair{"doi", "DOI"},
                             Pair{"isbn", "ISBN"},
                             Pair{"issn", "ISSN"},
                             Pair{"url", "URL"},
                             Pair{"abstract", "abstract"},
                             Pair{"annotation", "annote"},
                             Pair{"annote", "annote"},
                             Pair{"keywords", "keyword"},
                             Pair{"langid", "language"},
                             Pair{"language", "language"},
                             Pair{"version", "version"},
                             Pair{"type", "genre"},
                             Pair{"pubstate", "status"},
                             Pair{"origtitle", "original-title"},
                             Pair{"origpublisher", "original-publisher"},
                             Pair{"origlocation", "original-publisher-place"},
                             Pair{"shorthand", "citation-label"},
                             Pair{"howpublished", "medium"},
                             Pair{"library", "call-number"},
                             Pair{"note", "note"}};

// `author` precedes `holder`, so a patent that names both keeps its author and the holder is used
// only in its absence.
constexpr std::array kNameFields{
    Pair{"author", "author"},         Pair{"editor", "editor"},
    Pair{"translator", "translator"}, Pair{"bookauthor", "container-author"},
    Pair{"holder", "author"},         Pair{"origauthor", "original-author"}};

// The targets all differ, so unlike in the field table the order here has no effect.
constexpr std::array kDateFields{Pair{"date", "issued"}, Pair{"urldate", "accessed"},
                                 Pair{"origdate", "original-date"},
                                 Pair{"eventdate", "event-date"}};

// Fields a child never takes from the entry it cross-references.
constexpr std::array<std::string_view, 14> kNotInherited{
    "ids",   "crossref", "xref",    "xdata",   "entryset",  "entrysubtype", "execute",
    "label", "options",  "presort", "related", "shorthand", "sortkey",      "sortname"};

bool among(std::string_view s, auto const& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Keys name their entries without regard to case, as in BibTeX.
std::string folded(std::string_view key) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Walks the references depth first and writes inherited fields straight into the entries. A parent
// is finished before its heirs copy from it, so a grandparent's values arrive through the parent,
// one link at a time. The vector of entries must not change size meanwhile, since the index and
// the references taken in `resolve` rely on fixed positions.
class Resolver {
 public:
  Resolver(std::vector<RawEntry>& entries, std::size_t budget)
      : entries_(entries), state_(entries.size(), 0), budget_(budget) {
    // When two keys differ only in case or not at all, `try_emplace` keeps the first, so
    // references lead to that one. The later entry still stays in the list and is resolved itself.
    for (std::size_t i = 0; i < entries.size(); ++i) index_.try_emplace(folded(entries[i].key), i);
  }

  std::optional<BibError> all() {
    // Entries already finished as someone's parent return at once, so each one is worked through a
    // single time.
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (auto e = resolve(i, 0)) return e;
    return std::nullopt;
  }

 private:
  // Inherited values count against a cap, as abbreviations do: many entries lending to
  // many could otherwise multiply a file many times over.
  bool add(RawEntry& e, std::string_view name, const std::string& value) {
    // A field the child already has costs nothing and counts as success, which is how its own
    // values win over inherited ones.
    if (e.get(name)) return true;
    // The extra 1 makes empty values cost something too: ten bytes cost 11, none cost 1. The test
    // comes first because the subtraction would wrap round.
    if (value.size() + 1 > budget_) return false;
    budget_ -= value.size() + 1;
    // An inherited field has no place of its own in the child's source, so its range is 0 to 0.
    e.add(RawField{std::string(name), value, 0, 0});
    return true;
  }

  BibError too_much(const RawEntry& e) const {
    return BibError{BibError::Kind::Parse, "inherited fields expand too far", e.start, e.end};
  }

  std::optional<BibError> resolve(std::size_t i, std::size_t depth) {
    if (state_[i] == 2) return std::nullopt;
    RawEntry& e = entries_[i];
    // State 1 means the walk has come back to an entry that is still open. If A refers to B and B
    // to A, resolving A opens B, which asks for A again and ends here.
    if (state_[i] == 1)
      return BibError{BibError::Kind::Parse, "cross-reference cycle through `" + e.key + "`",
                      e.start, e.end};
    // Finished entries have returned above, so only links still unresolved add to the depth. The
    // cap also bounds the recursion, and with it the stack.
    if (depth > kMaxCrossrefChain)
      return BibError{BibError::Kind::Parse, "cross-references nest more than 64 deep", e.start,
                      e.end};
    // Has to be set before any recursive call, or a cycle would not be noticed until the depth
    // cap.
    state_[i] = 1;
    // `xdata` comes before `crossref`, and a field once present is not replaced. So the entry's
    // own value wins, then that of the first `xdata` entry to supply it, then the parent's.
    if (const RawField* x = e.get("xdata")) {
      // A copy, because `add` pushes into this same entry's `fields` and may move the storage `x`
      // points to.
      std::string keys = x->value;
      std::unordered_set<std::size_t> seen;
      std::size_t start = 0;
      // With `a, b` the first turn takes `a` and sets `start` to 2; the second finds no comma,
      // takes ` b` up to position 4 and sets `start` to 5, which ends the loop.
      while (start <= keys.size()) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string::npos) comma = keys.size();
        std::string key = keys.substr(start, comma - start);
        key.erase(0, key.find_first_not_of(" \t\n"));
        // On a blank key the line above has already erased everything; `find_last_not_of` then
        // returns `npos`, and adding 1 wraps to 0, which is a valid position in an empty string.
        key.erase(key.find_last_not_of(" \t\n") + 1);
        start = comma + 1;
        const auto it = index_.find(folded(key));
        // A key that names no entry is skipped without an error, and one listed twice lends its
        // fields once.
        if (it == index_.end() || !seen.insert(it->second).second) continue;
        if (auto err = resolve(it->second, depth + 1)) return err;
        if (it->second == i)
          return BibError{BibError::Kind::Parse, "cross-reference cycle through `" + e.key + "`",
                          e.start, e.end};
        const std::vector<RawField> lent = entries_[it->second].fields;
        for (const RawField& f : lent)
          if (!among(f.name, kNotInherited) && !add(entries_[i], f.name, f.value))
            return too_much(entries_[i]);
      }
    }
    // Looked up afresh through the index, since the `xdata` step may have reallocated the fields.
    // A parent that is not found leaves the entry as it is, without an error.
    if (const RawField* c = entries_[i].get("crossref")) {
      const auto it = index_.find(folded(c->value));
      if (it != index_.end()) {
        if (auto err = resolve(it->second, depth + 1)) return err;
        if (!inherit(entries_[i], entries_[it->second])) return too_much(entries_[i]);
      }
    }
    // Reached only when both sources are merged. After an error the state stays at 1, but then the
    // whole read is given up.
    state_[i] = 2;
    return std::nullopt;
  }

  // biblatex's default inheritance: a part inside a book, collection or proceedings takes
  // the parent's title as its book title, an article its periodical's title as journal.
  bool inherit(RawEntry& child, const RawEntry& parent) {
    const std::vector<RawField> fields = parent.fields;
    const bool in_book =
        among(child.type, std::array<std::string_view, 8>{
                              "inbook", "bookinbook", "suppbook", "incollection", "suppcollection",
                              "inproceedings", "inreference", "conference"});
    for (const RawField& f : fields) {
      if (among(f.name, kNotInherited)) continue;
      bool ok = true;
      // Under its own name the parent's title would meet the child's and be dropped. Renamed, it
      // survives: a paper titled `Y` in proceedings titled `X` keeps title `Y` and gains book
      // title `X`. A child without a title does not borrow the parent's as its own.
      if (in_book && f.name == "title") {
        ok = add(child, "booktitle", f.value);
      } else if (in_book && f.name == "subtitle") {
        ok = add(child, "booksubtitle", f.value);
      } else if (in_book && f.name == "titleaddon") {
        ok = add(child, "booktitleaddon", f.value);
      } else if (child.type == "inbook" && f.name == "author") {
        // The book's author is recorded as such and also becomes the author of the part, unless
        // the part names its own.
        ok = add(child, "bookauthor", f.value) && add(child, "author", f.value);
      } else if (parent.type == "periodical" && f.name == "title") {
        // Stored as `journaltitle`, the name `convert` checks when it decides whether a container
        // title keeps its capitals.
        ok = add(child, "journaltitle", f.value);
      } else if (!(in_book && (f.name == "shorttitle" || f.name == "sorttitle"))) {
        // A part in a book does not reach this line for `shorttitle` and `sorttitle`: they
        // describe the whole book and would give the part another work's short title.
        ok = add(child, f.name, f.value);
      }
      if (!ok) return false;
    }
    return true;
  }

  std::vector<RawEntry>& entries_;
  std::vector<std::uint8_t> state_;  // 0 unvisited, 1 being resolved, 2 done
  std::unordered_map<std::string, std::size_t> index_;
  // Shared by all entries, so what one child inherits leaves less for the rest.
  std::size_t budget_;
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The whole text must be a number that fits an `int`: `12a`, an empty string, a leading `+` and an
// overflowing value are all refused. A leading `-` is accepted, so callers check the range
// themselves.
std::optional<int> number(std::string_view s) {
  int v = 0;
  if (s.empty()) return std::nullopt;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// One EDTF date: [-]YYYY[-MM[-DD]] with a season for a month of 21-24 and `?`, `~` or
// `%` as uncertain; a time after `T` is ignored.
std::optional<DateParts> edtf_point(std::string_view s, bool& circa) {
  if (const std::size_t t = s.find('T'); t != std::string_view::npos) s = s.substr(0, t);
  // Takes off several marks if they are stacked, as in `1984?~`. `circa` is set but not cleared
  // here, so one uncertain end marks a whole range.
  while (!s.empty() && (s.back() == '?' || s.back() == '~' || s.back() == '%')) {
    circa = true;
    s.remove_suffix(1);
  }
  DateParts d;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  std::size_t n = 0;
  while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
  // At most six digits fit an `int` with ease, which is why the result of `number` can be
  // dereferenced below without a check.
  if (n < 4 || n > 6) return std::nullopt;
  d.year = *number(s.substr(0, n)) * (negative ? -1 : 1);
  d.has_year = true;
  s.remove_prefix(n);
  if (s.empty()) return d;
  if (s.size() < 3 || s[0] != '-') return std::nullopt;
  const auto month = number(s.substr(1, 2));
  if (!month || !((*month >= 1 && *month <= 12) || (*month >= 21 && *month <= 24)))
    return std::nullopt;
  // Seasons are stored just above the months, 21 to 24 becoming 13 to 16. For `2020-21` the year
  // leaves `-21`, and the month is set to 13.
  d.month = static_cast<std::uint8_t>(*month > 12 ? *month - 8 : *month);
  s.remove_prefix(3);
  if (s.empty()) return d;
  // What is left must be exactly `-DD`, and a season cannot carry a day, so `2020-21-05` is
  // refused.
  if (s.size() != 3 || s[0] != '-' || *month > 12) return std::nullopt;
  const auto day = number(s.substr(1, 2));
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  d.day = static_cast<std::uint8_t>(*day);
  return d;
}

// Yields one part for a single date and two for a range: `2001/2003` gives both years. An
// unreadable end makes the whole value fail.
std::optional<Date> edtf(std::string_view s) {
  Date d;
  const std::size_t slash = s.find('/');
  if (slash == std::string_view::npos) {
    auto p = edtf_point(s, d.circa);
    if (!p) return std::nullopt;
    d.parts.push_back(*p);
    return d;
  }
  const std::string_view a = s.substr(0, slash);
  const std::string_view b = s.substr(slash + 1);
  // The result has one part, just as the plain date would: `../2003` reads like `2003`. Since the
  // end must itself be a date, `../..` is refused.
  if (a.empty() || a == "..") {
    // An open start: only the end is known.
    auto q = edtf_point(b, d.circa);
    if (!q) return std::nullopt;
    d.parts.push_back(*q);
    return d;
  }
  auto p = edtf_point(a, d.circa);
  if (!p) return std::nullopt;
  d.parts.push_back(*p);
  if (b.empty() || b == "..") {
    // The blank second part marks the range as open; without it `2001/..` could not be told from
    // `2001`.
    d.parts.push_back(DateParts{});
    return d;
  }
  auto q = edtf_point(b, d.circa);
  if (!q) return std::nullopt;
  d.parts.push_back(*q);
  return d;
}

// A number is tried first, as that is what the month abbreviations expand to. Otherwise the first
// three letters decide, so `September` gives 9. The result 0 means no month.
std::uint8_t month_of(std::string_view s) {
  if (auto n = number(s); n && *n >= 1 && *n <= 12) return static_cast<std::uint8_t>(*n);
  static constexpr std::array<std::string_view, 12> kNames{
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string low;
  for (char c : s.substr(0, 3))
    low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (low == kNames[i]) return static_cast<std::uint8_t>(i + 1);
  return 0;
}

// biblatex's literal lists (publishers, places): items at a top-level "and", joined
// with "; " as one text.
constexpr std::array<std::string_view, 8> kLists{"publisher",    "location",     "address",
                                                 "institution",  "school",       "organization",
                                                 "origlocation", "origpublisher"};

// Braces protect their content, so `{Barnes and Noble}` remains one item. An unmatched `}` is
// ignored, as the unsigned depth would wrap below zero.
std::string list_latex(std::string_view v) {
  std::string out;
  std::size_t depth = 0;
  std::size_t start = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '{') ++depth;
    if (v[i] == '}' && depth > 0) --depth;
    if (depth == 0 && blank(v[i]) && i + 4 < v.size() && v.substr(i + 1, 3) == "and" &&
        blank(v[i + 4])) {
      out.append(v.substr(start, i - start));
      out += ";";
      // The next item starts at the blank after `and`, which becomes the space after the
      // semicolon: in `A and B` the match is at 1, `start` becomes 5 and the result is `A; B`. The
      // scan goes on from that same blank.
      start = i + 4;
      i += 3;
    }
  }
  out.append(v.substr(start));
  return out;
}

// biblatex's localisation keys that stand for words in `type` and `series`.
constexpr std::array kKeys{Pair{"mathesis", "Master's thesis"},
                           Pair{"phdthesis", "PhD thesis"},
                           Pair{"candthesis", "Candidate thesis"},
                           Pair{"techreport", "Technical report"},
                           Pair{"resreport", "Research report"},
                           Pair{"software", "Computer software"},
                           Pair{"datacd", "CD-ROM"},
                           Pair{"audiocd", "Audio CD"},
                           Pair{"patent", "Patent"},
                           Pair{"patentde", "German patent"},
                           Pair{"patenteu", "European patent"},
                           Pair{"patentfr", "French patent"},
                           Pair{"patentuk", "British patent"},
                           Pair{"patentus", "U.S. patent"},
                           Pair{"patreq", "Patent request"},
                           Pair{"patreqde", "German patent request"},
                           Pair{"patreqeu", "European patent request"},
                           Pair{"patreqfr", "French patent request"},
                           Pair{"patrequk", "British patent request"},
                           Pair{"patrequs", "U.S. patent request"},
                           Pair{"newseries", "New series"},
                           Pair{"oldseries", "Old series"}};

// Babel's language names as the language tags styles read.
constexpr std::array kLanguages{
    Pair{"english", "en-US"},     Pair{"american", "en-US"},     Pair{"USenglish", "en-US"},
    Pair{"british", "en-GB"},     Pair{"UKenglish", "en-GB"},    Pair{"german", "de-DE"},
    Pair{"ngerman", "de-DE"},     Pair{"austrian", "de-AT"},     Pair{"naustrian", "de-AT"},
    Pair{"swissgerman", "de-CH"}, Pair{"nswissgerman", "de-CH"}, Pair{"french", "fr-FR"},
    Pair{"italian", "it-IT"},     Pair{"spanish", "es-ES"},      Pair{"portuguese", "pt-PT"},
    Pair{"brazil", "pt-BR"},      Pair{"brazilian", "pt-BR"},    Pair{"dutch", "nl-NL"},
    Pair{"swedish", "sv-SE"},     Pair{"danish", "da-DK"},       Pair{"norsk", "nb-NO"},
    Pair{"nynorsk", "nn-NO"},     Pair{"finnish", "fi-FI"},      Pair{"polish", "pl-PL"},
    Pair{"czech", "cs-CZ"},       Pair{"russian", "ru-RU"},      Pair{"greek", "el-GR"},
    Pair{"latin", "la"},          Pair{"japanese", "ja-JP"},     Pair{"chinese", "zh-CN"},
    Pair{"catalan", "ca-AD"},     Pair{"croatian", "hr-HR"},     Pair{"hungarian", "hu-HU"},
    Pair{"turkish", "tr-TR"},     Pair{"ukrainian", "uk-UA"},    Pair{"hebrew", "he-IL"}};

// Joins the LaTeX source, before any conversion. Separators appear only after earlier text: `A`,
// `B` and `C` give `A: B. C`, and without a title the result is `B. C`.
std::string join_title(const RawEntry& e, std::string_view title, std::string_view sub,
                       std::string_view addon) {
  std::string out;
  if (const RawField* t = e.get(title)) out = t->value;
  if (const RawField* s = e.get(sub)) out += (out.empty() ? "" : ": ") + s->value;
  if (const RawField* a = e.get(addon)) out += (out.empty() ? "" : ". ") + a->value;
  return out;
}

// The order of the steps is the order of precedence, since `set` keeps the first value. Rules that
// depend on the entry type or on other fields come first, and the plain table fills what is left.
// The entry must already be resolved, because only its own fields are read. Bad dates are added to
// `errors` and the conversion goes on.
void convert(const RawEntry& raw, Entry& e, std::vector<BibError>& errors) {
  e.id = raw.key;
  e.type = "document";
  for (const Pair& t : kTypes)
    if (raw.type == t.from) e.type = std::string(t.to);
  const RawField* subtype = raw.get("entrysubtype");
  // Only an article is refined by its subtype; one that is neither of these two leaves it a
  // journal article.
  if (raw.type == "article" && subtype) {
    const std::string s = biblatex::latex_to_plain(subtype->value);
    if (s == "magazine") e.type = "article-magazine";
    if (s == "newspaper") e.type = "article-newspaper";
  }
  // An empty value does not claim its target, so a later source can still fill it.
  const auto set = [&](std::string_view name, RichText value) {
    if (!value.empty() && !e.fields.contains(name))
      e.fields.emplace(std::string(name), std::move(value));
  };
  if (std::string t = join_title(raw, "title", "subtitle", "titleaddon"); !t.empty())
    set(raw.type == "periodical" ? "container-title" : "title", biblatex::latex_to_rich(t));
  if (std::string t = join_title(raw, "booktitle", "booksubtitle", "booktitleaddon"); !t.empty())
    set("container-title", biblatex::latex_to_rich(t));
  if (std::string t = join_title(raw, "maintitle", "mainsubtitle", "maintitleaddon"); !t.empty())
    set(e.fields.contains("container-title") ? "volume-title" : "container-title",
        biblatex::latex_to_rich(t));
  // What a number means depends on its setting: the issue for an article or periodical, the place
  // in the series for a work with one, otherwise a plain number. It is set ahead of the table, so
  // in an article with `number = 3` and `issue = Spring` the issue is 3.
  if (const RawField* n = raw.get("number")) {
    const bool periodical = raw.type == "article" || raw.type == "periodical";
    set(periodical          ? "issue"
        : raw.get("series") ? "collection-number"
                            : "number",
        RichText::plain_text(biblatex::latex_to_plain(n->value)));
  }
  if (const RawField* p = raw.get("pages")) {
    std::string pages = biblatex::latex_to_plain(p->value);
    // The en dash takes three bytes in UTF-8, hence the length in the replacement. Each pass
    // removes one and adds none, so the loop ends.
    for (std::size_t at; (at = pages.find("\u2013")) != std::string::npos;)
      pages.replace(at, 3, "-");
    set("page", RichText::plain_text(std::move(pages)));
  }
  // The periodical's own title went to `container-title` above, which leaves `title` free for the
  // name of the single issue.
  if (raw.type == "periodical")
    if (std::string t = join_title(raw, "issuetitle", "issuesubtitle", "issuetitleaddon");
        !t.empty())
      set("title", biblatex::latex_to_rich(t));
  for (const char* lang : {"langid", "language"}) {
    const RawField* f = raw.get(lang);
    if (!f) continue;
    std::string name = trimmed(biblatex::latex_to_plain(f->value));
    // The dialect is given apart from the language here: `english` with `variant=british` becomes
    // `british` and so `en-GB`, not `en-US`.
    if (const RawField* o = raw.get("langidopts"); o && name == "english") {
      if (o->value.find("variant=british") != std::string::npos ||
          o->value.find("variant=uk") != std::string::npos)
        name = "british";
    }
    // The comparison respects case. A name that is not listed sets nothing here, and the field
    // table later passes the file's own text through.
    for (const Pair& l : kLanguages)
      if (name == l.from) set("language", RichText::plain_text(std::string(l.to)));
  }
  // Only a value that is exactly a key is replaced: `phdthesis` becomes `PhD thesis`, while free
  // wording waits for the field table.
  for (const char* key : {"type", "series"}) {
    const RawField* f = raw.get(key);
    if (!f) continue;
    const std::string name = trimmed(biblatex::latex_to_plain(f->value));
    for (const Pair& k : kKeys)
      if (name == k.from)
        set(std::string_view(key) == "type" ? "genre" : "collection-title",
            RichText::plain_text(std::string(k.to)));
  }
  // The body that issued a work stands in for its publisher; a named publisher (a
  // proceedings' press beside its organisation) comes first.
  for (std::string_view inst : {"publisher", "institution", "school", "organization"})
    if (const RawField* f = raw.get(inst))
      set("publisher", biblatex::latex_to_rich(list_latex(f->value)));
  // An explicit `type` outranks the wording implied by the entry type. A plain `thesis` implies no
  // degree and gets none.
  if (!raw.get("type")) {
    if (raw.type == "phdthesis") set("genre", RichText::plain_text("PhD thesis"));
    if (raw.type == "mastersthesis") set("genre", RichText::plain_text("Master's thesis"));
  }
  if (const RawField* f = raw.get("eprint"); f && raw.get("eprinttype")) {
    const std::string kind = biblatex::latex_to_plain(raw.get("eprinttype")->value);
    // Taken from the source without a LaTeX pass, as identifiers are in the field table.
    const std::string id = trimmed(f->value);
    if (kind == "pubmed") set("PMID", RichText::plain_text(id));
    if (kind == "pmcid") set("PMCID", RichText::plain_text(id));
    // An eprint of a known archive is also its address.
    if (!raw.get("url")) {
      // The comparison respects case, so both spellings are listed. With other archives no address
      // is formed.
      if (kind == "arxiv" || kind == "arXiv")
        set("URL", RichText::plain_text("https://arxiv.org/abs/" + id));
      if (kind == "jstor") set("URL", RichText::plain_text("https://www.jstor.org/stable/" + id));
      if (kind == "hdl") set("URL", RichText::plain_text("https://hdl.handle.net/" + id));
    }
  }
  // The treatment is chosen by the source name first, then by the target. Verbatim fields must
  // skip the LaTeX reader, which could alter characters such as `_` and `~` that are part of an
  // address.
  for (const Pair& m : kFields) {
    const RawField* f = raw.get(m.from);
    if (!f) continue;
    if (among(m.from, kVerbatim))
      set(m.to, RichText::plain_text(trimmed(f->value)));
    else if (among(m.from, kLists))
      set(m.to, biblatex::latex_to_rich(list_latex(f->value)));
    else if (is_number_variable(m.to))
      set(m.to, RichText::plain_text(biblatex::latex_to_plain(f->value)));
    else
      set(m.to, biblatex::latex_to_rich(f->value));
  }
  // Has to follow the table, which is what fills `note`. With the note `Reprint` and the addendum
  // `Signed`, the text becomes `Reprint. Signed`.
  if (const RawField* f = raw.get("addendum")) {
    if (const auto it = e.fields.find("note"); it != e.fields.end()) {
      it->second.segments.push_back(RichSegment{". ", {}, false, false});
      for (auto& s : biblatex::latex_to_rich(f->value).segments) it->second.segments.push_back(s);
    } else {
      set("note", biblatex::latex_to_rich(f->value));
    }
  }
  // English titles in sentence case, the form styles start from.
  const auto lang = e.fields.find("language");
  // Has to follow the language steps. An entry without a language is treated as English, and the
  // prefix covers both `en-US` and `en-GB`.
  if (lang == e.fields.end() || lang->second.plain().starts_with("en")) {
    for (const char* f :
         {"title", "title-short", "container-title", "collection-title", "volume-title"}) {
      if (std::string_view(f) == "container-title" &&
          (raw.get("journaltitle") || raw.get("journal")))
        continue;  // journal names keep their capitals
      if (const auto it = e.fields.find(f); it != e.fields.end())
        biblatex::to_sentence_case(it->second);
    }
  }
  for (const Pair& m : kNameFields) {
    const RawField* f = raw.get(m.from);
    // The first source to yield a list keeps the target. A field that yields no names stores
    // nothing and leaves the target open for the next one.
    if (!f || e.names.contains(m.to)) continue;
    auto list = biblatex::parse_names(f->value);
    if (!list.empty()) e.names.emplace(std::string(m.to), std::move(list));
  }
  for (const Pair& m : kDateFields) {
    const RawField* f = raw.get(m.from);
    if (!f) continue;
    // Sorting hints (`{\noopsort{1973b}}1973`, as biber writes a year into a date) print
    // nothing; other text keeps `~` and `-`, which are the date's own.
    const bool latex = f->value.find('\\') != std::string::npos;
    // Without a backslash only the braces go, so `{1999}~` becomes `1999~` and still counts as
    // uncertain.
    std::string text;
    if (latex)
      text = biblatex::latex_to_plain(f->value);
    else
      for (char ch : f->value)
        if (ch != '{' && ch != '}') text += ch;
    text = trimmed(text);
    auto d = edtf(text);
    if (!d && latex && !text.empty()) {
      // A date made by the file's own macros cannot be read as one; what TeX would print
      // stands as its text, as a year field's does.
      Date literal;
      literal.literal = text;
      e.dates.insert_or_assign(std::string(m.to), std::move(literal));
      continue;
    }
    if (!d) {
      // An empty date ends here too. Going on to the next field lets one run report every bad date
      // in the file.
      errors.push_back(
          BibError{BibError::Kind::Type, "invalid date `" + text + "`", f->start, f->end});
      continue;
    }
    e.dates.insert_or_assign(std::string(m.to), std::move(*d));
  }
  // `year` is consulted only when `date` gave nothing, so a date kept as literal text also rules
  // it out.
  if (!e.dates.contains("issued")) {
    if (const RawField* y = raw.get("year")) {
      const std::string text = trimmed(biblatex::latex_to_plain(y->value));
      Date d;
      std::string_view digits = text;
      // The sign is set aside and put back on the year below. This path has no minimum length, so
      // `800` is accepted here, while `date` needs four digits.
      const bool negative = digits.starts_with('-');
      if (negative) digits.remove_prefix(1);
      if (auto n = number(digits); n && !digits.empty() && digits[0] != '+') {
        DateParts p;
        p.year = negative ? -*n : *n;
        p.has_year = true;
        if (const RawField* m = raw.get("month"))
          p.month = month_of(trimmed(biblatex::latex_to_plain(m->value)));
        // A day means nothing without its month, so it is dropped when the month is absent or
        // `month_of` gave 0.
        if (const RawField* dd = raw.get("day"); dd && p.month != 0) {
          if (auto day = number(trimmed(dd->value)); day && *day >= 1 && *day <= 31)
            p.day = static_cast<std::uint8_t>(*day);
        }
        d.parts.push_back(p);
      } else if (!text.empty()) {
        // Whatever `number` cannot take whole comes here, such as `1999-2000`; month and day are
        // then not read.
        d.literal = text;  // "in press", "forthcoming"
      }
      if (!d.empty()) e.dates.emplace("issued", std::move(d));
    }
  }
}

}  // namespace

// Works in three stages: parse, resolve the references, convert. The result is all or nothing: a
// syntax or reference error is returned alone, while date errors are gathered from all entries and
// then replace the list.
std::expected<std::vector<Entry>, std::vector<BibError>> read_biblatex(std::string_view text) {
  auto raw = biblatex::parse(text);
  if (!raw) return std::unexpected(std::vector{raw.error()});
  // Changes the raw entries in place, and has to run before `convert`, which does not follow
  // references. Its budget is separate from the one the parser spent, though equal in size.
  if (auto err = Resolver(*raw, text.size() + kMaxExpansion).all())
    return std::unexpected(std::vector{*err});
  std::vector<Entry> out;
  std::vector<BibError> errors;
  out.reserve(raw->size());
  for (const RawEntry& r : *raw) {
    // These entries exist only to lend fields, which they have done by now. They are dropped here
    // and not earlier, because the resolver needs them in the list.
    if (r.type == "xdata") continue;
    Entry e;
    convert(r, e, errors);
    out.push_back(std::move(e));
  }
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return out;
}

}  // namespace morvane::csl
