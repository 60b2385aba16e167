/*
 * Renders small styles against small JSON entries and compares the text, HTML or tree that comes
 * out. Helpers wrap a layout fragment in a complete style and parse the entries, then a run turns
 * citation requests into output. The table test covers one rendering rule per row, while later
 * tests build their requests by hand to reach locators, hidden items, purposes and bibliographies.
 * The last tests feed in oversized names, pages and macros to check the limits on work and output.
 * Request items hold pointers to entries, so the entry vector has to outlive the run.
 */
#include <gtest/gtest.h>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

// Puts the fragment inside a complete style. The extra text goes in before the citation, which is
// where callers pass locales and macros, and the bibliography goes in after it. A parse failure is
// recorded together with the whole style text, and the caller then gets a null pointer.
std::shared_ptr<const Style> style_of(std::string_view citation_layout,
                                      std::string_view bibliography = "",
                                      std::string_view extra = "", std::string_view root_attrs = "",
                                      std::string_view layout_attrs = "") {
  const std::string text =
      "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\" " +
      std::string(root_attrs) + ">" + std::string(extra) + "<citation><layout " +
      std::string(layout_attrs) + ">" + std::string(citation_layout) + "</layout></citation>" +
      std::string(bibliography) + "</style>";
  // The failure is recorded with EXPECT because ASSERT can't be used in a function that returns a
  // value.
  auto s = parse_style(text);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message) << "\n" << text;
  return s ? *s : nullptr;
}

// Takes a JSON array. On failure it records the error and returns an empty vector, so a caller
// that indexes into the result relies on its JSON being valid.
std::vector<Entry> entries_of(std::string_view json) {
  auto e = read_csl_json(json);
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().message);
  return e ? *e : std::vector<Entry>{};
}

// One entry cited alone, as text.
std::string cite(std::string_view layout, std::string_view entry, std::string_view locale = "en-US",
                 std::string_view extra = "", std::string_view root_attrs = "") {
  auto style = style_of(layout, "", extra, root_attrs);
  if (!style) return "<no style>";
  // Adds the array brackets, so a test row holds just one JSON object.
  auto entries = entries_of("[" + std::string(entry) + "]");
  if (entries.empty()) return "<no entry>";
  CitationRequest r;
  r.locale = std::string(locale);
  // The fields are the entry, the locator flag, the hidden flag and the purpose. No locator, not
  // hidden and the normal purpose make this a plain cite.
  r.items.push_back({&entries.front(), false, false, Purpose::Normal, {}});
  auto out = run(*style, {r}, std::nullopt);
  if (!out) return "<error: " + out.error().message + ">";
  return plain_text(out->citations.front());
}

// One table row: a layout fragment, one entry as a JSON object, and the plain text expected for
// the locale.
struct Case {
  std::string_view name;
  std::string_view layout;
  std::string_view entry;
  std::string_view want;
  // Last and with a default, so that only rows about another language have to name one.
  std::string_view locale = "en-US";
};

// The first rows pin down when a group vanishes. With volume missing, the group of "in" and volume
// prints nothing, not even its brackets, leaving "A". With volume 3 it prints "in 3". A group that
// calls no variable at all is kept, so the term alone prints "in".
TEST(Render, Cases) {
  // Some rows sit on an edge. 1994 is m + cm + xc + iv, and 4000 is past the roman range, so it
  // stays in digits. Twenty nines don't fit in 64 bits, so the field is printed as text. Date
  // ranges drop what both ends share: 3 and 9 May 2001 give "May 3–9, 2001", while two different
  // years are both printed. An editor and translator with the same name print once with both
  // labels.
  const Case cases[] = {
      {"empty group suppressed",
       R"(<text value="A"/><group prefix="[" suffix="]"><text term="in"/><text variable="volume"/></group>)",
       R"({"id":"a"})", "A"},
      {"group with a found variable",
       R"(<group delimiter=" "><text term="in"/><text variable="volume"/></group>)",
       R"({"id":"a","volume":"3"})", "in 3"},
      {"group of terms alone stays", R"(<group><text term="in"/></group>)", R"({"id":"a"})", "in"},
      {"substituted variable suppressed later",
       R"(<names variable="author"><substitute><text variable="title"/></substitute></names><text variable="title" prefix=" / "/>)",
       R"({"id":"a","title":"Only once"})", "Only once"},
      {"pp. by plural",
       R"(<group delimiter=" "><label variable="page" form="short"/><text variable="page"/></group>)",
       R"({"id":"a","page":"12-19"})", "pp. 12–19"},
      {"p. for one page",
       R"(<group delimiter=" "><label variable="page" form="short"/><text variable="page"/></group>)",
       R"({"id":"a","page":"12"})", "p. 12"},
      {"title case stop words", R"(<text variable="title" text-case="title"/>)",
       R"({"id":"a","title":"the lord of the rings: and the return of the king"})",
       "The Lord of the Rings: And the Return of the King"},
      {"title case leaves capitals and nocase", R"(<text variable="title" text-case="title"/>)",
       R"({"id":"a","title":"on <span class=\"nocase\">eBay</span> and iPods"})",
       "On eBay and iPods"},
      {"title case is for English only", R"(<text variable="title" text-case="title"/>)",
       R"({"id":"a","title":"la vie en rose"})", "la vie en rose", "fr-FR"},
      {"sentence case of capitals", R"(<text variable="title" text-case="sentence"/>)",
       R"({"id":"a","title":"A LOUD TITLE"})", "A loud title"},
      {"capitalize-first", R"(<text variable="title" text-case="capitalize-first"/>)",
       R"({"id":"a","title":"quiet title"})", "Quiet title"},
      {"strip-periods", R"(<text term="page" form="short" strip-periods="true"/>)", R"({"id":"a"})",
       "p"},
      {"punctuation in quotes, en-US", R"(<text variable="title" quotes="true" suffix="."/>)",
       R"({"id":"a","title":"Quoted"})", "\u201cQuoted.\u201d"},
      {"punctuation outside quotes, en-GB", R"(<text variable="title" quotes="true" suffix="."/>)",
       R"({"id":"a","title":"Quoted"})", "\u2018Quoted\u2019.", "en-GB"},
      {"roman", R"(<number variable="volume" form="roman"/>)", R"({"id":"a","volume":"1994"})",
       "mcmxciv"},
      {"4000 in roman is arabic", R"(<number variable="volume" form="roman"/>)",
       R"({"id":"a","volume":"4000"})", "4000"},
      {"ordinal", R"(<number variable="edition" form="ordinal"/>)", R"({"id":"a","edition":"22"})",
       "22nd"},
      {"long ordinal", R"(<number variable="edition" form="long-ordinal"/>)",
       R"({"id":"a","edition":3})", "third"},
      {"not numeric stays text", R"(<number variable="edition" form="ordinal"/>)",
       R"({"id":"a","edition":"revised"})", "revised"},
      {"beyond 64 bits stays text", R"(<number variable="volume" form="ordinal"/>)",
       R"({"id":"a","volume":"99999999999999999999"})", "99999999999999999999"},
      {"date range across years",
       R"(<date variable="issued"><date-part name="month" suffix=" "/><date-part name="year"/></date>)",
       R"({"id":"a","issued":{"date-parts":[[2001,11],[2002,2]]}})", "November 2001–February 2002"},
      {"date range within a year", R"(<date variable="issued" form="text"/>)",
       R"({"id":"a","issued":{"date-parts":[[2001,5,3],[2001,6,5]]}})", "May 3–June 5, 2001"},
      {"date range of days", R"(<date variable="issued" form="text"/>)",
       R"({"id":"a","issued":{"date-parts":[[2001,5,3],[2001,5,9]]}})", "May 3–9, 2001"},
      {"season", R"(<date variable="issued" form="text" date-parts="year-month"/>)",
       R"({"id":"a","issued":{"date-parts":[[2001]],"season":2}})", "Summer 2001"},
      {"literal date", R"(<date variable="issued" form="text"/>)",
       R"({"id":"a","issued":{"literal":"ca. 1900"}})", "ca. 1900"},
      {"uncertain date",
       R"(<choose><if is-uncertain-date="issued"><text term="circa" form="short" suffix=" "/></if></choose><date variable="issued"><date-part name="year"/></date>)",
       R"({"id":"a","issued":{"date-parts":[[1900]],"circa":true}})", "c. 1900"},
      {"missing date", R"(<date variable="issued" form="text"/><text value="x"/>)", R"({"id":"a"})",
       "x"},
      {"numeric date", R"(<date variable="issued" form="numeric"/>)",
       R"({"id":"a","issued":{"date-parts":[[2001,5,3]]}})", "05/03/2001"},
      {"German date", R"(<date variable="issued" form="text"/>)",
       R"({"id":"a","issued":{"date-parts":[[2001,5,3]]}})", "3. Mai 2001", "de-DE"},
      {"names with and and et al.",
       R"(<names variable="author"><name and="text" et-al-min="4" et-al-use-first="1"/></names>)",
       R"({"id":"a","author":[{"family":"A","given":"Ann"},{"family":"B","given":"Bo"},{"family":"C","given":"Cy"}]})",
       "Ann A, Bo B, and Cy C"},
      {"et al.", R"(<names variable="author"><name et-al-min="3" et-al-use-first="1"/></names>)",
       R"({"id":"a","author":[{"family":"A"},{"family":"B"},{"family":"C"}]})", "A et al."},
      {"inverted with initials and particles",
       R"(<names variable="author"><name name-as-sort-order="all" initialize-with=". " delimiter="; "/></names>)",
       R"({"id":"a","author":[{"family":"Gogh","given":"Vincent Willem","non-dropping-particle":"van"},{"family":"Fontaine","given":"Jean-Paul","dropping-particle":"de la"}]})",
       "Gogh, V. W. van; Fontaine, J.-P. de la"},
      {"particles kept in front",
       R"(<names variable="author"><name name-as-sort-order="all"/></names>)",
       R"({"id":"a","author":[{"family":"Gogh","given":"Vincent","non-dropping-particle":"van"}]})",
       "Gogh, Vincent van"},
      {"literal name", R"(<names variable="author"><name form="short"/></names>)",
       R"({"id":"a","author":[{"literal":"World Health Organization"}]})",
       "World Health Organization"},
      {"editor equal to translator",
       R"(<names variable="editor translator" delimiter="; "><name/><label prefix=", " form="short"/></names>)",
       R"({"id":"a","editor":[{"family":"E","given":"Ed"}],"translator":[{"family":"E","given":"Ed"}]})",
       "Ed E, ed. & tran."},
      {"name count", R"(<names variable="author"><name form="count"/></names>)",
       R"({"id":"a","author":[{"family":"A"},{"family":"B"}]})", "2"},
      {"choose by type, any and none",
       R"(<choose><if type="book thesis" match="any"><text value="B"/></if><else-if variable="title volume" match="none"><text value="N"/></else-if><else><text value="E"/></else></choose>)",
       R"({"id":"a","type":"article"})", "N"},
      {"is-numeric",
       R"(<choose><if is-numeric="volume"><text value="yes"/></if><else><text value="no"/></else></choose>)",
       R"({"id":"a","volume":"2nd"})", "yes"},
      {"position answers first",
       R"(<choose><if position="subsequent"><text value="S"/></if><else-if position="first"><text value="F"/></else-if></choose>)",
       R"({"id":"a"})", "F"},
      {"URL as a link", R"(<text variable="URL"/>)", R"({"id":"a","URL":"https://example.org"})",
       "https://example.org"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row name tells which rule broke.
  for (const auto& c : cases) EXPECT_EQ(cite(c.layout, c.entry, c.locale), c.want) << c.name;
}

TEST(Render, StyleTermsComeFirst) {
  // The style's term is for "en", so it reaches en-US but not de-CH, which answers "und" from its
  // own file.
  const std::string_view extra =
      R"(<locale xml:lang="en"><terms><term name="and">plus</term></terms></locale>)";
  EXPECT_EQ(cite(R"(<text term="and"/>)", R"({"id":"a"})", "en-US", extra), "plus");
  EXPECT_EQ(cite(R"(<text term="and"/>)", R"({"id":"a"})", "de-CH", extra), "und");
  // "xx" has no file: en-US serves, and the style's "en" locale is not on that road.
  EXPECT_EQ(cite(R"(<text term="and"/>)", R"({"id":"a"})", "xx", extra), "and");
  // Without a language the locale applies to any code, so here even "xx" gets "plus".
  const std::string_view own = R"(<locale><terms><term name="and">plus</term></terms></locale>)";
  EXPECT_EQ(cite(R"(<text term="and"/>)", R"({"id":"a"})", "xx", own), "plus");
}

TEST(Render, PageRangesAndParticles) {
  // All formats start from 321-328. Minimal keeps just the digit that changes, giving 8, while
  // minimal-two keeps at least two digits, giving 28. Chicago also gives 28 for this pair. With no
  // format the second number stays whole, but the hyphen still becomes an en dash.
  const std::pair<std::string_view, std::string_view> formats[] = {
      {"", "321\u2013328"},
      {"page-range-format=\"expanded\"", "321\u2013328"},
      {"page-range-format=\"minimal\"", "321\u20138"},
      {"page-range-format=\"minimal-two\"", "321\u201328"},
      {"page-range-format=\"chicago\"", "321\u201328"}};
  for (const auto& [attrs, want] : formats)
    EXPECT_EQ(
        cite(R"(<text variable="page"/>)", R"({"id":"a","page":"321-328"})", "en-US", "", attrs),
        want)
        << attrs;
  // Expanded also works the other way: the end "28" is shorter than "321", so it takes the leading
  // 3 and becomes 328.
  EXPECT_EQ(cite(R"(<text variable="page"/>)", R"({"id":"a","page":"321-28"})", "en-US", "",
                 "page-range-format=\"expanded\""),
            "321\u2013328");
  // With "never" the particle stays in front of the family name even when the name is inverted.
  // The table test has the same author without this attribute and expects "Gogh, Vincent van".
  EXPECT_EQ(
      cite(
          R"(<names variable="author"><name name-as-sort-order="all"/></names>)",
          R"({"id":"a","author":[{"family":"Gogh","given":"Vincent","non-dropping-particle":"van"}]})",
          "en-US", "", "demote-non-dropping-particle=\"never\""),
      "van Gogh, Vincent");
}

TEST(Render, FormattingAndLinks) {
  auto style = style_of(
      R"(<text variable="title" font-style="italic" font-weight="bold"/><text variable="DOI" prefix=" "/>)");
  // The superscript splits the title into two pieces with different formatting, so the HTML can
  // show how formatting from the style combines with markup from the data.
  auto entries = entries_of(R"([{"id":"a","title":"x <sup>2</sup>","DOI":"10.1/y"}])");
  CitationRequest r;
  r.items.push_back({&entries[0], false, false, Purpose::Normal, {}});
  auto out = run(*style, {r}, std::nullopt);
  ASSERT_TRUE(out.has_value());
  // Each piece carries its own italic and bold tags, with the superscript innermost. The space
  // before the DOI is its prefix and stays outside the link.
  EXPECT_EQ(
      to_html(out->citations[0]),
      "<i><b>x </b></i><i><b><sup>2</sup></b></i> <a href=\"https://doi.org/10.1/y\">10.1/y</a>");
}

// The group's comma shows only when the item has a locator, so one layout covers cites with and
// without one.
constexpr std::string_view kNumeric =
    R"(<group delimiter=", "><text variable="citation-number"/><text variable="locator"/></group>)";

TEST(Render, Requests) {
  auto style = style_of(
      kNumeric,
      R"(<bibliography second-field-align="flush"><layout><text variable="citation-number" prefix="[" suffix="]"/><text variable="title" prefix=" "/></layout></bibliography>)",
      "", "", "delimiter=\"; \"");
  ASSERT_TRUE(style);
  auto entries =
      entries_of(R"([{"id":"a","title":"A"},{"id":"b","title":"B"},{"id":"c","title":"C"}])");
  // This citation lists b before a, against the order of the entries, so numbers that followed the
  // entry list would not match. Only b asks for a locator.
  CitationRequest one;
  one.items.push_back({&entries[1], true, false, Purpose::Normal, {}});
  one.items.push_back({&entries[0], false, false, Purpose::Normal, {}});
  // c is first cited by a hidden item and then by a visible one. It must take its number from the
  // hidden cite and still appear only once in the bibliography.
  CitationRequest hidden;
  hidden.items.push_back({&entries[2], false, true, Purpose::Normal, {}});
  CitationRequest again;
  again.items.push_back({&entries[2], false, false, Purpose::Normal, {}});
  // The offset of 5 makes numbering start at 6. In order of first citation b is 6, a is 7 and c is
  // 8.
  auto out = run(*style, {one, hidden, again}, BibliographyRequest{"en-US", 5});
  ASSERT_TRUE(out.has_value()) << out.error().message;
  ASSERT_EQ(out->citations.size(), 3u);
  // Each item's pieces under its mark; the citation number marked; the locator handed back.
  const auto& c = out->citations[0];
  // The delimiter between cites sits at the top level, outside both items, so it belongs to
  // neither. The locator is a placeholder that carries the item's index, and the ", " before it is
  // already in place.
  EXPECT_EQ(to_tree(c),
            "element item 0\n"
            "  element citation-number\n"
            "    text \"6\"\n"
            "  text \", \"\n"
            "  transparent item 0\n"
            "text \"; \"\n"
            "element item 1\n"
            "  element citation-number\n"
            "    text \"7\"\n");
  // The callback gets the index of the item inside the citation and supplies the locator text. For
  // item 0 it returns "p. 5". Item 1 has no placeholder, so nothing is added after 7.
  EXPECT_EQ(plain_text(c, [](std::uint32_t i) { return "p. " + std::to_string(i + 5); }),
            "6, p. 5; 7");
  EXPECT_TRUE(out->citations[1].empty());  // hidden, yet counted
  EXPECT_EQ(plain_text(out->citations[2]), "8");
  ASSERT_TRUE(out->bibliography.has_value());
  const auto& items = out->bibliography->items;
  // Four items were cited but c twice, so three entries remain. The style has no sort, so they
  // keep the order of first citation: b, a, c.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, "b");
  // The field alignment set on the bibliography splits off the first field, here "[6]". The space
  // before the title is the title's own prefix and so stays with the content.
  ASSERT_TRUE(items[0].first_field.has_value());
  EXPECT_EQ(plain_text({*items[0].first_field}), "[6]");
  EXPECT_EQ(plain_text(items[0].content), " B");
  EXPECT_EQ(items[2].key, "c");
}

TEST(Render, Purposes) {
  // The citation and bibliography layouts print different text for the same entry, so each
  // expected string shows which layout was used.
  auto style = style_of(
      R"(<group delimiter=", "><names variable="author"><name form="short"/></names><date variable="issued"><date-part name="year"/></date></group>)",
      R"(<bibliography><layout><names variable="author"/><text variable="title" prefix=". "/></layout></bibliography>)");
  ASSERT_TRUE(style);
  // The layout's affixes come from the style text: wrap it here.
  auto entries = entries_of(
      R"([{"id":"a","title":"T","author":[{"family":"Doe","given":"J."}],"issued":{"date-parts":[[2001]]}}])");
  // Author and year pick one part out of the citation. Prose has both but joins them with a space
  // in place of the group's comma. Full takes the bibliography layout, which prints the given name
  // and the title.
  const std::pair<Purpose, std::string_view> cases[] = {{Purpose::Normal, "Doe, 2001"},
                                                        {Purpose::Author, "Doe"},
                                                        {Purpose::Year, "2001"},
                                                        {Purpose::Prose, "Doe 2001"},
                                                        {Purpose::Full, "J. Doe. T"}};
  // Each purpose has its own run, so no earlier cite of the entry can affect the result.
  for (const auto& [purpose, want] : cases) {
    CitationRequest r;
    r.items.push_back({&entries[0], false, false, purpose, {}});
    auto out = run(*style, {r}, std::nullopt);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(plain_text(out->citations[0]), want) << static_cast<int>(purpose);
  }
}

TEST(Render, ProseOfANumericStyleNamesTheAuthors) {
  // The citation layout prints a number and no names, so picking the author out of it would find
  // nothing. The expected prose still puts the author in front of the number.
  auto style =
      style_of(R"(<text variable="citation-number" prefix="[" suffix="]"/>)",
               R"(<bibliography><layout><names variable="author"/></layout></bibliography>)");
  ASSERT_TRUE(style);
  auto entries = entries_of(R"([{"id":"a","author":[{"family":"Doe","given":"J."}]}])");
  CitationRequest r;
  r.items.push_back({&entries[0], false, false, Purpose::Prose, {}});
  auto out = run(*style, {r}, std::nullopt);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(plain_text(out->citations[0]), "J. Doe [1]");
}

TEST(Render, NoBibliographyIsReported) {
  auto style = style_of(R"(<text value="x"/>)");
  // A style without a bibliography is not an error. The run succeeds and leaves the optional
  // empty, so a caller has to check it before reading any items.
  auto out = run(*style, {}, BibliographyRequest{});
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->bibliography.has_value());
}

TEST(Render, LargeInputsAreBounded) {
  // The page part plays no role for the first entry, which has no page, and the names part plays
  // none for the second, which has no author. One style can therefore test both limits.
  auto style = style_of(R"(<names variable="author"/><text variable="page" prefix=" "/>)");
  std::string authors = R"([{"id":"a","author":[)";
  // The comma goes before every name but the first, which keeps the JSON array valid.
  for (int i = 0; i < 100000; ++i)
    authors += std::string(i ? "," : "") + R"({"family":"F","given":"G"})";
  authors += "]}]";
  auto many = entries_of(authors);
  ASSERT_EQ(many.size(), 1u);
  CitationRequest r;
  r.items.push_back({&many[0], false, false, Purpose::Normal, {}});
  auto out = run(*style, {r}, std::nullopt);
  // At most 10,000 names render.
  ASSERT_TRUE(out.has_value()) << out.error().message;
  const std::string text = plain_text(out->citations[0]);
  // Each name prints one capital F, from the family name, so counting that letter counts the
  // names.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'F'), 10000);
  // A 10 MB page field renders as one piece.
  auto big = entries_of(R"([{"id":"a","page":")" + std::string(10'000'000, '7') + "\"}]");
  CitationRequest p;
  p.items.push_back({&big[0], false, false, Purpose::Normal, {}});
  auto page = run(*style, {p}, std::nullopt);
  ASSERT_TRUE(page.has_value());
  // Ten million digits plus the one space from the prefix.
  EXPECT_EQ(plain_text(page->citations[0]).size(), 10'000'001u);
  // Over a million pieces is an error.
  std::vector<CitationRequest> requests(200, r);
  auto over = run(*style, requests, std::nullopt);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "the request renders more than 1,000,000 pieces");
}

TEST(Render, DoublingMacrosAreBounded) {
  // Each macro calls the next twice: 2^60 calls of an empty variable unless work is bounded.
  std::string macros;
  // Builds m0 to m59, each calling its successor twice. The text of the style grows by one macro
  // per step, while the calls double.
  for (int i = 0; i < 60; ++i) {
    const std::string next = "m" + std::to_string(i + 1);
    macros += "<macro name=\"m" + std::to_string(i) + "\"><text macro=\"" + next +
              "\"/><text macro=\"" + next + "\"/></macro>";
  }
  // Ends the chain with a macro that calls no other.
  macros += "<macro name=\"m60\"><text variable=\"title\"/></macro>";
  auto style = style_of(R"(<text macro="m0"/>)", "", macros);
  ASSERT_TRUE(style);
  // The entry has no title, so all the calls print nothing. A limit on output pieces alone would
  // not stop this run, so the work itself has to be counted.
  auto entries = entries_of(R"([{"id":"a"}])");
  CitationRequest r;
  r.items.push_back({&entries[0], false, false, Purpose::Normal, {}});
  auto out = run(*style, {r}, std::nullopt);
  ASSERT_FALSE(out.has_value());
  // The message names elements, not pieces, which tells this limit from the one on output size.
  EXPECT_EQ(out.error().message, "the request renders more than 10,000,000 elements");
}

}  // namespace
}  // namespace morvane::csl
