/*
 * Drives the BibLaTeX reader with short inputs, mostly tables of cases, from single LaTeX commands
 * up to whole files. Small helpers read one entry and hand back the entry or its title. Dates and
 * mapped fields are compared after `write_csl_json`, so those cases also rest on the writer's
 * spacing and member order. Error cases compare kind, message and start offset, and the bounds
 * test builds inputs big enough to reach the reader's caps. Last, two bibliographies of a TeX
 * installation are read where they are installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "morvane/csl/biblatex.hpp"

namespace morvane::csl {
namespace {

// Reads text that must hold exactly one entry. Failures are recorded with `ADD_FAILURE` because
// the `ASSERT_` macros return without a value and cannot be used in a function that returns one;
// the empty entry handed back then lets the caller go on.
Entry one(const std::string& text) {
  auto r = read_biblatex(text);
  if (!r) {
    ADD_FAILURE() << r.error().front().display();
    return {};
  }
  if (r->size() != 1) {
    ADD_FAILURE() << r->size() << " entries";
    return {};
  }
  return r->front();
}

std::string title_of(const std::string& field) {
  // German, so that titles keep their case.
  const Entry e = one("@book{k, langid = {german}, title = {" + field + "}}");
  // A missing title gives an empty string, so a case fails on the comparison and not on a null
  // pointer.
  const RichText* t = e.field("title");
  return t ? t->plain() : "";
}

// Each row is the content of a title field and the plain text it must become. The rows also fix
// what happens to markup without a text form: an unknown command disappears and its argument
// stays, `\noopsort` goes with its argument, and a link keeps its text but not its target. Quotes
// inside `\mkbibquote` turn single, as they are one level down.
TEST(BibLatex, TurnsLatexIntoText) {
  struct Case {
    const char* latex;
    const char* text;
  } cases[] = {
      {R"(Caf\'e and \"{u}ber {\'E}t\'{e})", "Café and über Été"},
      {R"(\v{C}apek \c{c}a \H{o} \k{a} \r{a} \u{g} \={o} \.{z})", "Čapek ça ő ą å ğ ō ż"},
      {R"(na\"{\i}ve \^\i)", "naïve î"},
      {R"(\ss{} \o \O\ \ae{}\AE{} \l\L)", "ß øØ æÆ łŁ"},
      {R"(1--2 and 3---4 -5)", "1\u20132 and 3\u20144 -5"},
      {R"(A~B ``quoted'' `single')", "A\u00A0B \u201Cquoted\u201D \u2018single\u2019"},
      {R"(100\% \& \$ \# \_ \{x\})", "100% & $ # _ {x}"},
      {R"(  spread   over
 lines  )",
       "spread over lines"},
      {R"({\noopsort{b}}Second \mbox{Box} \url{a/b})", "Second Box a/b"},
      {R"(\href{https://x.org}{Link text})", "Link text"},
      {R"(\unknown{kept} arguments)", "kept arguments"},
      {R"(\mkbibquote{A \enquote{B} {c} \"o} \textquote{D})",
       "\u201CA \u2018B\u2019 c ö\u201D \u201CD\u201D"},
      {R"(methodology\hyphen independent)", "methodology-independent"},
  };
  // The LaTeX source is printed on failure, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(title_of(c.latex), c.text) << c.latex;
}

TEST(BibLatex, EmphasisMathAndProtectedCase) {
  const Entry e =
      one(R"(@book{k, title = {A \emph{b \textbf{c}} {\em d} {DNA} $x^2$ \textsc{e} {\"o}}})");
  const auto& s = e.field("title")->segments;
  // Writes each segment as a bracket with its text and then its flags, so the expected string
  // shows where segments split as well as how they are set.
  std::string shape;
  for (const auto& seg : s) {
    shape += "[" + seg.text;
    if (seg.formatting.font_style == FontStyle::Italic) shape += " i";
    if (seg.formatting.font_weight == FontWeight::Bold) shape += " b";
    if (seg.formatting.font_variant == FontVariant::SmallCaps) shape += " sc";
    if (seg.nocase) shape += " nocase";
    if (seg.math) shape += " math";
    shape += "]";
  }
  // Braces protect the case of `{DNA}`, but not when the group opens with a command: the segments
  // from `{\em d}` and `{\"o}` carry no `nocase`. The `ö` shares a segment with the space before
  // it because both are plain. `c` is bold and italic, as `\textbf` sits inside `\emph`.
  EXPECT_EQ(shape, "[A ][b  i][c i b][ ][d i][ ][DNA nocase][ ][x^2 nocase math][ ][e sc][ ö]");
}

// An entry without `langid` is treated as English, so its title is lowered; a German one stays as
// written. Kept in English are the first letter, the word after a colon or question mark, words in
// capitals such as DNA, braced text and math. In `{Ü}ber Alles Über` only the braced opening
// letter keeps its capital, which also shows that lowering works beyond ASCII.
TEST(BibLatex, EnglishTitlesInSentenceCase) {
  struct Case {
    const char* fields;
    const char* title;
  } cases[] = {
      {"title = {The Art of {TeX}: A Guide to DNA and {NASA} $X$ Ideas}",
       "The art of TeX: A guide to DNA and NASA $X$ ideas"},
      {"title = {{Ü}ber Alles Über}", "Über alles über"},
      {"title = {Why? Because}", "Why? Because"},
      {"langid = {german}, title = {Die Kunst Der Fuge}", "Die Kunst Der Fuge"},
      {"langid = {british}, title = {Colour Theory}", "Colour theory"},
  };
  for (const auto& c : cases) {
    const Entry e = one(std::string("@book{k, ") + c.fields + "}");
    std::string got;
    // Dollar signs mark the math segments, so a formula that came back as ordinary text would fail
    // even with the same letters.
    for (const auto& seg : e.field("title")->segments)
      got += seg.math ? "$" + seg.text + "$" : seg.text;
    EXPECT_EQ(got, c.title) << c.fields;
  }
  // Journal names keep their capitals.
  EXPECT_EQ(one("@article{k, journal = {Physical Review}}").field("container-title")->plain(),
            "Physical Review");
}

// Lower-case words before the family name become the particle, whether the name is written with
// commas or without. Braces keep words together: `{de la Vall{\'e}e Poussin}` is all family name,
// and a name that is wholly braced becomes a literal. With `, Inc.` after the braces it is split
// at the comma like any other name. `and` separates names in either case, and a final `and others`
// becomes a literal `others`.
TEST(BibLatex, SplitsNames) {
  struct Case {
    const char* list;
    const char* parts;  // given|particle|family|suffix|literal, names joined by " / "
  } cases[] = {
      {"Donald E. Knuth", "Donald E.||Knuth||"},
      {"Knuth, Donald E.", "Donald E.||Knuth||"},
      {"Ludwig van Beethoven", "Ludwig|van|Beethoven||"},
      {"van Beethoven, Ludwig", "Ludwig|van|Beethoven||"},
      {"Jean de la Fontaine", "Jean|de la|Fontaine||"},
      {"de la Fontaine, Jr., Jean", "Jean|de la|Fontaine|Jr.|"},
      {"King, Jr, Martin Luther", "Martin Luther||King|Jr|"},
      {"{World Health Organization}", "||||World Health Organization"},
      {"{Barnes and Noble}, Inc.", "Inc.||Barnes and Noble||"},
      {"Doe, Jane and Roe, Rita and others", "Jane||Doe|| / Rita||Roe|| / ||||others"},
      {"A. Smith AND B. Jones", "A.||Smith|| / B.||Jones||"},
      {"Ulrich {\\\"{U}}nderwood", "Ulrich||Ünderwood||"},
      {"Charles Louis Xavier Joseph {de la Vall{\\'e}e Poussin}",
       "Charles Louis Xavier Joseph||de la Vallée Poussin||"},
      {"family=Doe, given=Jane, prefix=von", "Jane|von|Doe||"},
      {"Plato", "||Plato||"},
  };
  for (const auto& c : cases) {
    const Entry e = one(std::string("@book{k, author = {") + c.list + "}}");
    std::string got;
    // The list is dereferenced unchecked, so each row has to give an `author` list. Names are
    // joined in order, which makes a wrong split show up as an extra or missing ` / `.
    for (const Name& n : *e.name_list("author")) {
      if (!got.empty()) got += " / ";
      got += n.given + "|" + n.non_dropping_particle + "|" + n.family + "|" + n.suffix + "|" +
             n.literal;
    }
    EXPECT_EQ(got, c.parts) << c.list;
  }
}

// Dates are compared in written form, which shows parts, `circa` and literal at once. An open
// range keeps an empty second point, `2001-22` is held as month 14, and a time of day is dropped.
// `date` wins when `year` is given too. A year that is not a number, such as `in press`, becomes a
// literal, while `soon` in a `date` field is an error, tested in `ReportsErrorsWithRanges`.
TEST(BibLatex, ReadsDates) {
  struct Case {
    const char* fields;
    const char* json;  // the issued date as written back
  } cases[] = {
      {"date = {2020-05-17}", R"("issued": {"date-parts": [[2020, 5, 17]]})"},
      {"date = {2020-05}", R"("issued": {"date-parts": [[2020, 5]]})"},
      {"date = {1990/1995-03}", R"("issued": {"date-parts": [[1990], [1995, 3]]})"},
      {"date = {2019/}", R"("issued": {"date-parts": [[2019], []]})"},
      {"date = {-0044-03-15}", R"("issued": {"date-parts": [[-44, 3, 15]]})"},
      {"date = {1850~}", R"("issued": {"date-parts": [[1850]], "circa": true})"},
      {"date = {2001-22}", R"("issued": {"date-parts": [[2001, 14]]})"},
      {"date = {2004-01-02T10:00:00}", R"("issued": {"date-parts": [[2004, 1, 2]]})"},
      {"year = 1984, month = oct", R"("issued": {"date-parts": [[1984, 10]]})"},
      {"year = {1984}, month = {October}", R"("issued": {"date-parts": [[1984, 10]]})"},
      {"year = {{\\noopsort{a}}1977}", R"("issued": {"date-parts": [[1977]]})"},
      {"date = {{\\noopsort{1973b}}1973}", R"("issued": {"date-parts": [[1973]]})"},
      {"date = {\\swap{--90}{1968}}", "\"issued\": {\"literal\": \"\u2013901968\"}"},
      {"year = {in press}", R"("issued": {"literal": "in press"})"},
      {"date = {2000}, year = {1999}", R"("issued": {"date-parts": [[2000]]})"},
  };
  for (const auto& c : cases) {
    const std::string json = write_csl_json({one(std::string("@book{k, ") + c.fields + "}")});
    // Searches for the member inside the whole entry, so other members may change without touching
    // these rows. The expected text must match the writer's spacing exactly.
    EXPECT_NE(json.find(c.json), std::string::npos) << c.fields << "\n" << json;
  }
}

// One source covers what has to work across entries: abbreviations, `crossref` and `xdata`. `part`
// names its parent as `WHOLE` and the parent is `whole`, so keys match without regard to case;
// both the parent and the `xdata` entry come later in the text than the entry that uses them.
TEST(BibLatex, AbbreviationsCommentsAndInheritance) {
  auto r = read_biblatex(R"(
% a comment line
@comment{ not read @book{x} }
@preamble{ "\newcommand{\x}{}" # "y" }
@String{ pub = "North" # { }, place = {West} }
@string(acm = "ACM")
Text between entries is ignored.
@InCollection{part, crossref = {WHOLE}, title = {The part}, pages = {3--9}, xdata = {common}}
@collection{whole, title = {The Whole}, subtitle = {Second}, editor = {Ed Itor},
  publisher = pub # place, date = {2001}, shorttitle = {W}}
@xdata{common, note = {Shared} # " " # acm, language = {english}}
@article{art, journal = {J}, number = {4}, month = feb, year = 1999,
  title = "Quoted {"} value", entrysubtype = {magazine}, doi = {10.1/a_b}, url = {http://x.org/%7Ea}}
)");
  ASSERT_TRUE(r.has_value()) << r.error().front().display();
  // `part`, `whole` and `art`, in the order of the text. The `@xdata` entry only lends its fields
  // and is not returned, nor is the `@book{x}` inside the comment.
  ASSERT_EQ(r->size(), 3u);
  const Entry& part = (*r)[0];
  EXPECT_EQ(part.type, "chapter");
  EXPECT_EQ(part.field("title")->plain(), "The part");
  // The parent's title and subtitle become the container title, joined by a colon and put in
  // sentence case.
  EXPECT_EQ(part.field("container-title")->plain(), "The whole: Second");
  // The parent's `shorttitle` must not come down: `W` shortens the title of the whole, not of the
  // part.
  EXPECT_EQ(part.field("title-short"), nullptr);
  // `pub` is `North` joined with a single space, and `place` adds `West`, so the space in a braced
  // piece has to survive the joining.
  EXPECT_EQ(part.field("publisher")->plain(), "North West");
  EXPECT_EQ(part.field("page")->plain(), "3-9");
  EXPECT_EQ(part.field("note")->plain(), "Shared ACM");
  EXPECT_EQ(part.name_list("editor")->front().family, "Itor");
  EXPECT_EQ(part.date("issued")->parts[0].year, 2001);
  const Entry& art = (*r)[2];
  EXPECT_EQ(art.type, "article-magazine");
  EXPECT_EQ(art.field("container-title")->plain(), "J");
  EXPECT_EQ(art.field("issue")->plain(), "4");
  // Braces inside a quoted value hide the quote mark, which would otherwise end the value after
  // `Quoted `.
  EXPECT_EQ(art.field("title")->plain(), "Quoted \" value");
  EXPECT_EQ(art.field("DOI")->plain(), "10.1/a_b");
  // The percent sign in the address is kept, not taken as the start of a comment.
  EXPECT_EQ(art.field("URL")->plain(), "http://x.org/%7Ea");
  EXPECT_EQ(art.date("issued")->parts[0].month, 2);
  // What is written back reads again as the same entries.
  auto back = read_csl_json(write_csl_json(*r));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[0].field("container-title")->plain(), "The whole: Second");
  EXPECT_EQ((*back)[2].field("title")->plain(), "Quoted \" value");
  // Text without any entry is a success with an empty list, not an error.
  EXPECT_TRUE(read_biblatex("no entries at all").value().empty());
}

// Some rows expect two neighbouring members in one string, so they also depend on the order in
// which the writer puts the fields. Lists of places and publishers are split at `and` and joined
// with a semicolon; a braced `{and}` is part of the name and keeps its case protection in the
// output. In the `inproceedings` row the publisher is taken over the organization.
TEST(BibLatex, MapsFieldsByTheDataModel) {
  struct Case {
    const char* entry;
    const char* json;  // a member of the entry written back
  } cases[] = {
      {"@book{k, location = {Westport, Conn. and London}}",
       R"("publisher-place": "Westport, Conn.; London")"},
      {"@book{k, publisher = {Routledge {and} Kegan Paul and Others}}",
       R"("publisher": "Routledge <span class=\"nocase\">and</span> Kegan Paul; Others")"},
      {"@report{k, institution = {A}, type = {resreport}}",
       R"("genre": "Research report", "publisher": "A")"},
      {"@book{k, series = {newseries}}", R"("collection-title": "New series")"},
      {"@online{k, eprint = {math/0307200}, eprinttype = {arxiv}}",
       R"("URL": "https://arxiv.org/abs/math/0307200")"},
      {"@article{k, eprint = {123}, eprinttype = {pubmed}}", R"("PMID": "123")"},
      {"@book{k, langid = {ngerman}}", R"("language": "de-DE")"},
      {"@book{k, langid = {english}, langidopts = {variant=british}}", R"("language": "en-GB")"},
      {"@book{k, language = {Klingon}}", R"("language": "Klingon")"},
      {"@periodical{k, title = {J}, issuetitle = {Special}}",
       R"("container-title": "J", "title": "Special")"},
      {"@article{k, journaltitle = {J}, number = {3}}", R"("container-title": "J", "issue": "3")"},
      {"@book{k, series = {S}, number = {3}}",
       R"("collection-number": "3", "collection-title": "S")"},
      {"@phdthesis{k, school = {U}}", R"("genre": "PhD thesis", "publisher": "U")"},
      {"@inproceedings{k, organization = {ACM}, publisher = {Academic Press}}",
       R"("publisher": "Academic Press")"},
      {"@inbook{k, bookauthor = {A. B}, booktitle = {Whole}}",
       R"("container-author": [{"family": "B", "given": "A."}])"},
      {"@unknowntype{k, note = {n}, addendum = {a}}", R"("type": "document", "note": "n. a")"},
  };
  for (const auto& c : cases) {
    const std::string json = write_csl_json({one(c.entry)});
    EXPECT_NE(json.find(c.json), std::string::npos) << c.entry << "\n" << json;
  }
}

// Offsets count from the start of the text: `@book{k, ` is 9 bytes, so a bad date is reported at
// 9, where its field name starts, and a faulty value of `title = ` at 17, where the value starts.
// Cycles point at the entry, here at 0.
TEST(BibLatex, ReportsErrorsWithRanges) {
  struct Case {
    const char* text;
    BibError::Kind kind;
    const char* message;
    std::size_t start;
  } cases[] = {
      {"@book{k, title = {open", BibError::Kind::Parse, "unterminated field value", 17},
      {"@book{k, title = nope}", BibError::Kind::Parse, "unknown abbreviation `nope`", 17},
      {"@book{k, title = {a}} }", BibError::Kind::Parse, "", 0},  // a stray brace outside is text
      {"@book{k, title {a}}", BibError::Kind::Parse, "expected `=`", 15},
      {"@book{k, title = {a} {b}}", BibError::Kind::Parse, "expected `,` or the end of the entry",
       21},
      {"@book{k title = {a}}", BibError::Kind::Parse, "expected `,` after the entry key", 8},
      {"@book", BibError::Kind::Parse, "expected `{` or `(` after `@book`", 0},
      {"@string{a = b}", BibError::Kind::Parse, "unknown abbreviation `b`", 12},
      {"@book{a, crossref = {b}}\n@book{b, crossref = {a}}", BibError::Kind::Parse,
       "cross-reference cycle through `a`", 0},
      {"@book{a, xdata = {a}}", BibError::Kind::Parse, "cross-reference cycle through `a`", 0},
      {"@book{k, date = {2020-13}}", BibError::Kind::Type, "invalid date `2020-13`", 9},
      {"@book{k, date = {soon}}", BibError::Kind::Type, "invalid date `soon`", 9},
  };
  for (const auto& c : cases) {
    auto r = read_biblatex(c.text);
    // An empty message marks a row that must read without error; its kind and start are not looked
    // at.
    if (c.message[0] == 0) {
      EXPECT_TRUE(r.has_value()) << c.text;
      continue;
    }
    // Ends the test if the text was accepted, because the next line takes the error out of the
    // result.
    ASSERT_FALSE(r.has_value()) << c.text;
    const BibError& e = r.error().front();
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.start, c.start) << c.text;
    // The end is checked only for not lying before the start; no row fixes its value.
    EXPECT_LE(e.start, e.end);
  }
  auto r = read_biblatex("@book{k, date = {x}}");
  // `display` puts the kind in front of the message, which the table above compares without it.
  EXPECT_EQ(r.error().front().display(), "type error: invalid date `x`");
}

TEST(BibLatex, BoundsHoldOnHostileInput) {
  // A chain of 70 cross-references stops at the chain bound.
  std::string chain;
  // `e0` leads to `e1` and so on up to `e70`: 70 steps with no cycle, so it is the length alone
  // that stops it, at 64.
  for (int i = 0; i < 70; ++i)
    chain += "@book{e" + std::to_string(i) + ", crossref = {e" + std::to_string(i + 1) + "}}\n";
  chain += "@book{e70, title = {End}}";
  auto c = read_biblatex(chain);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().front().message, "cross-references nest more than 64 deep");
  // Abbreviations doubling themselves run into the expansion cap.
  std::string bomb = "@string{s0 = \"xxxxxxxxxxxxxxxx\"}\n";
  // Each abbreviation is twice the one before: `s0` has 16 bytes, `s1` 32, and `s39` would have 16
  // times 2 to the 39th, over 8 terabytes. The cap therefore has to act while the text is being
  // expanded, not on the finished result.
  for (int i = 1; i < 40; ++i)
    bomb += "@string{s" + std::to_string(i) + " = s" + std::to_string(i - 1) + " # s" +
            std::to_string(i - 1) + "}\n";
  auto b = read_biblatex(bomb);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().front().message, "abbreviations expand too far");
  // Many entries borrowing a large one run into the same kind of cap, and 200,000 fields
  // of one name in one entry keep the first.
  std::string lender = "@xdata{big, note = {" + std::string(1 << 20, 'x') + "}}\n";
  // One mebibyte of note lent to 100 books would make about 100 mebibytes of fields from a text
  // just over one mebibyte long.
  for (int i = 0; i < 100; ++i) lender += "@book{b" + std::to_string(i) + ", xdata = {big}}\n";
  auto l = read_biblatex(lender);
  ASSERT_FALSE(l.has_value());
  EXPECT_EQ(l.error().front().message, "inherited fields expand too far");
  std::string fields = "@book{k";
  for (int i = 0; i < 200000; ++i) fields += ", title = {t" + std::to_string(i) + "}";
  // `t0` is the first title written, so later fields of the same name do not replace it.
  EXPECT_EQ(one(fields + "}").field("title")->plain(), "t0");
  // Braces 100,000 deep and 100,000 authors read without recursion.
  const std::string deep =
      "@book{k, title = {" + std::string(100000, '{') + "x" + std::string(100000, '}') + "}}";
  EXPECT_EQ(one(deep).field("title")->plain(), "x");
  std::string authors;
  // Builds `A0, B and A1, B` and so on; the count below shows that no name is lost or merged.
  for (int i = 0; i < 100000; ++i) authors += (i ? " and A" : "A") + std::to_string(i) + ", B";
  EXPECT_EQ(one("@book{k, author = {" + authors + "}}").name_list("author")->size(), 100000u);
}

// Gives an empty string for a file that cannot be opened, which the corpus test takes as not
// installed.
std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both paths belong to a TeX Live installation. A machine without it prints a line for each and
// still passes, so a pass alone does not show that the files were read.
TEST(BibLatex, ReadsTheTexCorpora) {
  struct Case {
    const char* path;
    std::size_t entries;
  } cases[] = {
      {"/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib", 36},
      {"/usr/share/texlive/texmf-dist/bibtex/bib/biblatex/biblatex/biblatex-examples.bib", 92},
  };
  for (const auto& c : cases) {
    const std::string text = slurp(c.path);
    if (text.empty()) {
      std::cout << "not installed: " << c.path << "\n";
      continue;
    }
    auto r = read_biblatex(text);
    ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().front().display() << " at "
                               << r.error().front().start;
    // The counts belong to the installed copies of the files, so another edition with more or
    // fewer entries fails here without any change in the reader.
    EXPECT_EQ(r->size(), c.entries) << c.path;
    // Shows only that what is written can be read again; the entries are not compared.
    EXPECT_TRUE(read_csl_json(write_csl_json(*r)).has_value()) << c.path;
  }
}

}  // namespace
}  // namespace morvane::csl
