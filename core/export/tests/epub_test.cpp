/*
 * Checks finished EPUB archives from end to end, for a single document and for a folder turned
 * into a book, along with the dates and the diagram list. Tests write source files into a scratch
 * folder, run the export, then unpack the resulting ZIP bytes and look inside the entries. Output
 * depends on the modification time, so tests that compare archives pin it, through
 * SOURCE_DATE_EPOCH for documents and through the timestamp option for books.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "quarnel/export/epub.hpp"
#include "quarnel/export/epub_book.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/testing/scratch.hpp"
#include "zip_read.hpp"

namespace quarnel::exports::epub {
namespace {

namespace fs = std::filesystem;

// Maps entry names to their unpacked content. The map sorts by name, so archive order is lost
// here; names() keeps it.
std::map<std::string, std::string> entries(const std::string& zip) {
  std::map<std::string, std::string> out;
  for (const auto& e : zip::local_entries(zip)) out[e.name] = zip::content(e);
  return out;
}

std::vector<std::string> names(const std::string& zip) {
  std::vector<std::string> out;
  for (const auto& e : zip::local_entries(zip)) out.push_back(e.name);
  return out;
}

// Sets or clears the variable for one scope and puts the former state back on exit, a missing
// variable included. The environment belongs to the whole process, so a leftover value would
// change the dates in later tests.
class SourceDateEpoch {
 public:
  explicit SourceDateEpoch(const char* value) {
    // Copied before the variable changes, since the pointer from getenv may no longer be valid
    // after setenv.
    if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) old_ = old;
    if (value)
      ::setenv("SOURCE_DATE_EPOCH", value, 1);
    else
      ::unsetenv("SOURCE_DATE_EPOCH");
  }
  ~SourceDateEpoch() {
    if (old_)
      ::setenv("SOURCE_DATE_EPOCH", old_->c_str(), 1);
    else
      ::unsetenv("SOURCE_DATE_EPOCH");
  }

 private:
  std::optional<std::string> old_;
};

TEST(EpubDates, CivilTimeOfSeconds) {
  // Times before 1970 must round towards the past: -1 is the last second of 1969, not the first of
  // 1970. The case in 2000 is a leap day in a century year that is divisible by 400.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00Z"},
      {5, "1970-01-01T00:00:05Z"},
      {-86400, "1969-12-31T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {-62135596800, "0001-01-01T00:00:00Z"},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(detail::utc_stamp(s), text) << s;
  // Neither end of the range may overflow.
  EXPECT_FALSE(detail::utc_stamp(INT64_MIN).empty());
  EXPECT_FALSE(detail::utc_stamp(INT64_MAX).empty());
}

TEST(EpubDates, SourceDateEpochAndItsFallbacks) {
  {
    // A leading plus sign is accepted. An explicit argument goes before the variable, so 42 wins
    // over 5.
    SourceDateEpoch env("+5");
    EXPECT_EQ(detail::modified_seconds(std::nullopt), 5);
    EXPECT_EQ(detail::modified_seconds(42), 42);
  }
  {
    SourceDateEpoch env("-86400");
    EXPECT_EQ(detail::modified_seconds(std::nullopt), -86400);
  }
  // An unusable value falls back to the clock: the answer lies between two readings of it.
  const auto clock = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // These are a number with trailing text, a lone sign, nothing at all and a value too large for
  // 64 bits.
  for (const char* unusable : {"12a", "-", "", "99999999999999999999"}) {
    SourceDateEpoch env(unusable);
    const std::int64_t before = clock();
    const std::int64_t got = detail::modified_seconds(std::nullopt);
    EXPECT_GE(got, before) << unusable;
    EXPECT_LE(got, clock()) << unusable;
  }
}

TEST(EpubDocument, ContainerLayoutAndStableBytes) {
  SourceDateEpoch env("5");
  testing::Scratch s;
  s.write("pic.png", "\x89PNG");
  const auto doc = s.write("doc.md", "");
  const std::string text =
      "---\nlang: de_CH\nauthor: Ann\n---\n\nLead.\n\n# One\n\n![p](pic.png)\n\n## Two\n\nx\n";
  // The options are resolved from the same text that is exported, which is how the language and
  // author in its front matter reach the book.
  const auto options = ExportOptions::resolve(doc, text, std::nullopt, {}, std::nullopt);
  auto a = epub(text, options);
  ASSERT_TRUE(a) << a.error().display();
  // A second export must give identical bytes; the fixed time set above makes this possible, as
  // the OPF records a modification stamp.
  EXPECT_EQ(*a, *epub(text, options));
  // The lead paragraph, the level 1 and the level 2 heading make three chapters. Order counts: the
  // EPUB container format wants mimetype as the first entry.
  const std::vector<std::string> expected = {
      "mimetype",        "META-INF/container.xml", "OEBPS/content.opf",
      "OEBPS/nav.xhtml", "OEBPS/style.css",        "OEBPS/ch1.xhtml",
      "OEBPS/ch2.xhtml", "OEBPS/ch3.xhtml",        "OEBPS/images/img1.png"};
  EXPECT_EQ(names(*a), expected);
  const auto local = zip::local_entries(*a);
  // The format also wants mimetype stored without compression, which is method 0. The picture at
  // index 8 is stored as well, while the XML at index 1 is deflated, method 8.
  EXPECT_EQ(local[0].method, 0u);
  EXPECT_EQ(local[8].method, 0u);
  EXPECT_EQ(local[1].method, 8u);
  auto files = entries(*a);
  EXPECT_EQ(files["META-INF/container.xml"].size(), 242u);
  // A reference into the map stays valid when later lookups add entries, because map nodes do not
  // move.
  const std::string& opf = files["OEBPS/content.opf"];
  // The front matter gives no title, so the first heading supplies it.
  EXPECT_NE(opf.find("<dc:title>One</dc:title>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:language>de-CH</dc:language>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:creator>Ann</dc:creator>"), std::string::npos);
  EXPECT_NE(opf.find(">1970-01-01T00:00:05Z<"), std::string::npos);
  // The identifier is a hash of the source text, padded to 16 hex digits, so the same text keeps
  // the same identifier.
  EXPECT_NE(opf.find(fmt::format("urn:qnview:{:016x}", detail::fnv1a(text))), std::string::npos);
  EXPECT_NE(files["OEBPS/ch2.xhtml"].find("<img src=\"images/img1.png\" alt=\"p\" />"),
            std::string::npos);
}

TEST(EpubDocument, ScriptLinksBehindInvisibleCharactersAreDropped) {
  testing::Scratch s;
  const auto doc = s.write("doc.md", "");
  // A line separator in front of the scheme, a soft hyphen and a zero-width space inside
  // it, in a Markdown link and in raw HTML: a reading system that drops such characters
  // would run them.
  const std::string text =
      "# Links\n\n[a](\u2028javascript:alert(1)) [b](java\u00ADscript:alert(2)) "
      "[c](<ja\u200Bvascript:alert(3)>) <a href=\"&#x2028;javascript:alert(4)\">d</a> "
      "[ok](https://example.org/) [page](other\u00AD.md)\n";
  const auto options = ExportOptions::resolve(doc, text, std::nullopt, {}, std::nullopt);
  auto book = epub(text, options);
  ASSERT_TRUE(book) << book.error().display();
  std::string chapters;
  for (const auto& [name, content] : entries(*book))
    if (name.ends_with(".xhtml") && name != "OEBPS/nav.xhtml") chapters += content;
  // The search is for script: and not the full scheme name, because the hidden characters sit
  // before that part and would split a longer match.
  EXPECT_EQ(chapters.find("script:"), std::string::npos) << chapters;
  EXPECT_EQ(chapters.find("alert("), std::string::npos) << chapters;
  EXPECT_NE(chapters.find("href=\"https://example.org/\""), std::string::npos) << chapters;
  // The same soft hyphen in an ordinary page link is kept, percent-encoded as its UTF-8 bytes C2
  // AD.
  EXPECT_NE(chapters.find("href=\"other%C2%AD.md\""), std::string::npos) << chapters;
}

TEST(EpubDocument, IdentifierOfEmptyText) {
  EXPECT_EQ(fmt::format("{:016x}", detail::fnv1a("")), "cbf29ce484222325");
  // A document without text still gives a complete archive, even with default options.
  auto a = epub("", ExportOptions{});
  ASSERT_TRUE(a);
  EXPECT_NE(entries(*a)["OEBPS/content.opf"].find("urn:qnview:cbf29ce484222325"),
            std::string::npos);
  EXPECT_EQ(names(*a).front(), "mimetype");
}

// A scratch folder that can be exported as a book. Files have to be written before book() is
// called; it opens the workspace afresh each time, so it sees the folder as it is then.
struct Folder {
  testing::Scratch s;
  std::expected<std::string, ExportError> book() {
    auto ws = folder::Workspace::open(s.root());
    if (!ws) return std::unexpected(ExportError::failed("no workspace"));
    ExportOptions options;
    // A fixed time keeps the clock and the environment out of the result, so two exports of one
    // folder can be compared.
    options.timestamp = 0;
    return epub_book(*ws, options);
  }
};

TEST(EpubBook, PagesLinkIntoEachOtherAndShareImages) {
  Folder f;
  f.s.write("pic.png", "\x89PNG");
  f.s.write("index.md",
            "# Home\n\n![a](pic.png) [setup](guide/setup.md#install) [far](../elsewhere.md)\n");
  f.s.write("guide/setup.md",
            "Prose first.\n\n# Setup\n\n![b](../pic.png)\n\n## Install\n\nDone.\n");
  auto book = f.book();
  ASSERT_TRUE(book) << book.error().display();
  auto files = entries(*book);
  // Both pages show the same picture through different relative paths, and it is packed once.
  EXPECT_TRUE(files.contains("OEBPS/images/img1.png"));
  EXPECT_FALSE(files.contains("OEBPS/images/img2.png"));
  std::string home, setup_file;
  for (const auto& [name, body] : files) {
    // Chapter file names are not assumed here; the home page is recognised by the link text,
    // whether or not the link was converted.
    if (body.find("[setup]") != std::string::npos || body.find(">setup</a>") != std::string::npos)
      home = body;
  }
  ASSERT_FALSE(home.empty());
  // The target lies outside the folder, so the link stays as written.
  EXPECT_NE(home.find("href=\"../elsewhere.md\""), std::string::npos);
  const std::size_t link = home.find(">setup</a>");
  const std::string before = home.substr(0, link);
  // In a book, prose ahead of the first h1 belongs to that h1's chapter, so Setup is piece 1 and
  // Install is piece 2. The part of the name before -2 is left open.
  EXPECT_NE(before.rfind("-2.xhtml#install\""), std::string::npos) << before;
  EXPECT_EQ(entries(*f.book()), files);
}

// AsciiDoc pages link into each other by the same rules: a cross reference to another
// page's id, written or made from a section's title, lands on the chapter that holds it.
TEST(EpubBook, AsciiDocCrossReferencesLinkTheirChapters) {
  Folder f;
  f.s.write("index.adoc",
            "= Home\n\nSee xref:guide/setup.adoc#install[install], "
            "<<guide/setup.adoc#_later_steps,later>> and xref:guide/setup.adoc[setup].\n");
  f.s.write("guide/setup.adoc",
            "= Setup\n\n[[install]]\n== Installing\n\nDone.\n\n== Later Steps\n\nMore.\n");
  auto book = f.book();
  ASSERT_TRUE(book) << book.error().display();
  std::string home, install, later;
  // The link text finds the home page and the ids find the two target files, so the checks below
  // hold whatever numbers the files get.
  for (const auto& [name, body] : entries(*book)) {
    if (body.find(">install</a>") != std::string::npos) home = body;
    if (body.find("id=\"install\"") != std::string::npos) install = name;
    if (body.find("id=\"_later_steps\"") != std::string::npos) later = name;
  }
  ASSERT_FALSE(home.empty());
  ASSERT_FALSE(install.empty());
  ASSERT_FALSE(later.empty());
  // Both sections are of the second level, so each starts a chapter of its own.
  EXPECT_NE(install, later);
  // Drops the folder part of the entry name, since chapters lie side by side and link by bare file
  // name.
  const auto file = [](const std::string& entry) { return entry.substr(entry.rfind('/') + 1); };
  EXPECT_NE(home.find("href=\"" + file(install) + "#install\">install</a>"), std::string::npos)
      << home;
  EXPECT_NE(home.find("href=\"" + file(later) + "#_later_steps\">later</a>"), std::string::npos)
      << home;
  // No source file name is left, so the third reference, which has no fragment, was converted too.
  EXPECT_EQ(home.find(".adoc"), std::string::npos) << home;
}

TEST(EpubBook, LimitsAndEmptyFolders) {
  {
    Folder f;
    // A folder can have files and still have no pages: a text file does not count as one.
    f.s.write("notes.txt", "not a page");
    auto book = f.book();
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error(), ExportError::refused("a book needs at least one page"));
  }
  {
    Folder f;
    // The loop includes 2000, which makes 2,001 pages, one more than allowed.
    for (int i = 0; i <= 2000; ++i) f.s.write(fmt::format("p{:04}.md", i), "x\n");
    auto book = f.book();
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error(),
              ExportError::refused("a book holds at most 2,000 pages; this folder has 2001"));
  }
}

TEST(EpubBook, UnreadableAndOversizedPagesBecomeMessages) {
  testing::Scratch s;
  // One byte over the limit. The message rounds to one decimal and so shows 20.0 MB, although the
  // page is refused.
  const auto big = s.write("big.md", std::string(20 * 1024 * 1024 + 1, 'x'));
  // Exactly 30 times 1,048,576 bytes, which shows that the sizes in the messages count in units of
  // 1,048,576.
  const auto huge = s.write("huge.md", std::string(31457280, 'x'));
  // The result holds either the page text or a message to show in its place, so a bad page does
  // not end the export by itself.
  auto page = read_page(big);
  ASSERT_TRUE(std::holds_alternative<PageMessage>(page));
  EXPECT_EQ(std::get<PageMessage>(page).text,
            "This page is too large to include (20.0 MB; the limit is 20 MB).");
  EXPECT_EQ(std::get<PageMessage>(read_page(huge)).text,
            "This page is too large to include (30.0 MB; the limit is 20 MB).");
  EXPECT_EQ(std::get<PageMessage>(read_page(s / "gone.md")).text,
            "This page could not be read: No such file or directory.");
  EXPECT_EQ(std::get<std::string>(read_page(s.write("ok.md", "# ok\n"))), "# ok\n");
}

TEST(EpubBook, ImagesBeyondTheBudgetRefuseTheBook) {
  Folder f;
  // Sparse files: the budget is checked on sizes before anything is read.
  for (int i = 0; i < 21; ++i) {
    const auto p = f.s.write(fmt::format("img{}.png", i), "");
    // Exactly 10 MiB, which is still within the limit for a single image. Twenty of them reach 200
    // MB and the twenty-first crosses it. A picture above the single limit would become a
    // placeholder and not count.
    fs::resize_file(p, 10 * 1024 * 1024);
    f.s.write(fmt::format("page{:02}.md", i), fmt::format("# P{}\n\n![x](img{}.png)\n", i, i));
  }
  auto book = f.book();
  ASSERT_FALSE(book);
  // In a book, crossing the budget fails the whole export instead of leaving placeholders.
  EXPECT_EQ(book.error(), ExportError::refused("a book holds at most 200 MB of images"));
}

TEST(EpubBook, OperationBuildsOptionsForTheFolder) {
  Folder f;
  f.s.write("index.md", "# Home\n");
  auto ws = folder::Workspace::open(f.s.root());
  ASSERT_TRUE(ws);
  // The author comes in as a setting, since the page has no front matter to name one.
  auto book = ops::export_epub_book(*ws, std::nullopt, {{"author", "Bea"}}, {});
  ASSERT_TRUE(book) << book.error().message;
  EXPECT_NE(entries(*book)["OEBPS/content.opf"].find("<dc:creator>Bea</dc:creator>"),
            std::string::npos);
  // A folder book takes its title from the folder name and not from the first heading, as a single
  // document does. The name is compared unescaped, so it must not contain & or <.
  EXPECT_NE(entries(*book)["OEBPS/content.opf"].find(
                fmt::format("<dc:title>{}</dc:title>", f.s.root().filename().string())),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel::exports::epub

namespace quarnel::exports {
namespace {

// A diagram inside a content tab: a tab block to the site's dialect, plain indented code to
// the default one.
constexpr const char* kTabbedDiagram =
    "# Page\n\n=== \"One\"\n\n    ```mermaid\n    graph TD; A-->B\n    ```\n";

// Lists each diagram as its kind, a space and its source. A workspace that fails to open gives a
// marker entry, so a test that expects an empty list cannot pass for that reason.
std::vector<std::string> kinds_of(const testing::Scratch& s, const std::string& folder) {
  auto ws = folder::Workspace::open(s / folder);
  if (!ws) return {"no workspace"};
  std::vector<std::string> out;
  for (const auto& d : book_diagram_sources(*ws)) out.push_back(d.kind + " " + d.source);
  return out;
}

TEST(BookDiagramSources, TheSiteDialectOnlyForAFolderInsideTheSite) {
  testing::Scratch s;
  // The configuration lies one level above the docs folder that is opened, so it has to be found
  // outside the workspace.
  s.write("site/mkdocs.yml",
          "site_name: S\nmarkdown_extensions:\n  - pymdownx.superfences\n  - pymdownx.tabbed\n");
  s.write("site/docs/index.md", kTabbedDiagram);
  s.write("site/docs/more.md",
          std::string(kTabbedDiagram) + "\n```mermaid\ngraph LR; C-->D\n```\n");
  s.write("plain/index.md", kTabbedDiagram);
  // The same diagram in two chapters is listed once, at its first place.
  EXPECT_EQ(kinds_of(s, "site/docs"),
            (std::vector<std::string>{"mermaid graph TD; A-->B\n", "mermaid graph LR; C-->D\n"}));
  // Without the tab extension, the four-space indent makes the fence plain code, so no diagram is
  // found.
  EXPECT_TRUE(kinds_of(s, "plain").empty());
}

TEST(BookDiagramSources, AnEmptyOrUnreadableBookListsNothing) {
  testing::Scratch s;
  s.write("empty/notes.txt", "no pages");
  // A folder without pages is an error for the export but an empty list here.
  EXPECT_TRUE(kinds_of(s, "empty").empty());
  s.write("unreadable/index.md", "```mermaid\ngraph TD; A-->B\n```\n");
  ::chmod((s / "unreadable/index.md").c_str(), 0);
  // Root reads the file all the same.
  if (::geteuid() != 0) {
    // The page that cannot be read is passed over, and the diagram in it is not listed.
    EXPECT_TRUE(kinds_of(s, "unreadable").empty());
  }
}

}  // namespace
}  // namespace quarnel::exports
