// The document catalog over fake sources: merging, ordering, titles read once per version,
// the whole-word folded matching and the identifier lookups.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "quarnel/app/document_catalog.hpp"
#include "quarnel/app/phrase_words.hpp"
#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::intents {
namespace {

using std::chrono::seconds;

// Offsets count from one fixed instant, so tests compare exact dates without a clock. A larger s
// is newer, and negative ones work too.
Date at(int s) { return Date{} + seconds(1'000'000 + s); }

// Documents that exist only in memory: a missing text, date or presence leaves one out.
struct FakeFiles {
  std::map<std::string, std::string> text;
  std::map<std::string, Date> dates;
  std::map<std::string, bool> present;
  std::map<std::string, int> reads;
  std::map<std::string, std::string> grants;  // folder -> covering folder

  // The text is empty on purpose: Core then derives the title from the file name, so a test names
  // its document through the path alone.
  void add(const std::string& path, Date when = at(0)) {
    text[path] = "";
    dates[path] = when;
  }
  // The closures hold this object's address, so it must outlive the catalog and stay where it is.
  // They look into the maps at call time, which lets a test change a file after the catalog is
  // built.
  DocumentCatalog::Functions functions() {
    return {
        .read = [this](const std::string& p) -> std::optional<std::string> {
          // Counted before the lookup, so a read that finds nothing counts as well.
          ++reads[p];
          auto it = text.find(p);
          if (it == text.end()) return std::nullopt;
          return it->second;
        },
        .modified = [this](const std::string& p) -> std::optional<Date> {
          auto it = dates.find(p);
          if (it == dates.end()) return std::nullopt;
          return it->second;
        },
        .is_available =
            [this](const std::string& p) { return present.contains(p) ? present[p] : true; },
        .covered = [this](const std::string& p) -> std::optional<std::string> {
          // The added slash keeps a grant on "/g" from covering "/gx/a.md".
          for (auto& [folder, cover] : grants)
            if (p.starts_with(folder + "/")) return cover;
          return std::nullopt;
        },
        .watch = {},
        .title_threads = 0,
    };
  }
};

// Titles are the text where there is one, else file names without extension; scanning lists
// what `scanned` holds.
struct Core : core_api::StubCore {
  std::vector<std::string> scanned;
  std::string document_title(const std::string& markdown, const std::string& file_name) override {
    // A document's text doubles as its title, so a test renames a document by assigning to
    // files.text.
    return markdown.empty() ? StubCore::document_title(markdown, file_name) : markdown;
  }
  bool is_scanned_document(const std::string&, const std::string& path) override {
    return std::find(scanned.begin(), scanned.end(), path) != scanned.end();
  }
};

// The closure owns its copy of the list and returns that same list at each call. Changes the
// caller makes to its vector afterwards do not show.
CatalogSource source(CatalogSection section, std::vector<CatalogCandidate> list) {
  return {section, [list = std::move(list)] { return list; }};
}

std::vector<std::string> ids(const std::vector<CatalogEntry>& entries) {
  std::vector<std::string> out;
  for (auto& e : entries) out.push_back(e.id);
  return out;
}

TEST(PhraseWords, FoldsCaseAndAccentsAndSplitsAtWhatIsNoLetterOrNumber) {
  // The two spaces and the comma leave no empty words behind, and "v2" stays whole because letters
  // and digits may share a word.
  EXPECT_EQ(folded_words("Café  NOTES, v2!"), (std::vector<std::string>{"cafe", "notes", "v2"}));
  EXPECT_EQ(folded_words("Straße Ångström"), (std::vector<std::string>{"strasse", "angstrom"}));
  EXPECT_EQ(folded_words("日本語 メモ"), (std::vector<std::string>{"日本語", "メモ"}));
  EXPECT_TRUE(folded_words("!!! ... --").empty());
  // The literal is split because "\xffb" would be read as one long hex escape. The byte ff cannot
  // occur in UTF-8, so it separates "a" from "b" instead of joining them or failing the call.
  EXPECT_EQ(folded_words("a\xff"
                         "b"),
            (std::vector<std::string>{"a", "b"}));
}

class CatalogTest : public ::testing::Test {
 protected:
  // Declaration order matters: catalog is built from core and from closures over files, so both
  // must come before it, and are destroyed after it.
  FakeFiles files;
  Core core;
  DocumentCatalog catalog{core, files.functions()};
};

TEST_F(CatalogTest, MatchesWholeFoldedWordsBestFirstAndNewestFirstWithinAScore) {
  files.add("/d/Café Notes.md");
  files.add("/d/Notes on Cafe Life.md");
  files.add("/d/Cafe.md");
  files.add("/w/Plan.md");
  catalog.register_sources(
      {source(CatalogSection::recent, {{"/d/Notes on Cafe Life.md", "d", at(30), false},
                                       {"/d/Café Notes.md", "d", at(10), false},
                                       {"/d/Cafe.md", "d", at(20), false},
                                       {"/w/Plan.md", "work", at(5), false}})});
  // For "cafe notes" the exact title opened at 10 beats the looser one opened at 30, so score goes
  // before date. "cafe" shows the same: Cafe.md leads, then the other two follow by date, 30
  // before 10. "note" finds nothing because a part of a word is no match, and phrases without
  // words match nothing rather than everything.
  const struct {
    const char* phrase;
    std::vector<std::string> want;
  } cases[] = {
      {"cafe notes", {"/d/Café Notes.md", "/d/Notes on Cafe Life.md"}},
      {"Notes café", {"/d/Notes on Cafe Life.md", "/d/Café Notes.md"}},
      {"note", {}},
      {"!!!", {}},
      {"", {}},
      {"cafe", {"/d/Cafe.md", "/d/Notes on Cafe Life.md", "/d/Café Notes.md"}},
      // The title, "in" and the detail are one of its names.
      {"plan in work", {"/w/Plan.md"}},
      {"work plan", {"/w/Plan.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(catalog.matches(c.phrase, 5)), c.want) << c.phrase;
  // The limit cuts the ranked list, so the best match stays although a newer document matches too.
  EXPECT_EQ(ids(catalog.matches("cafe", 1)), std::vector<std::string>{"/d/Cafe.md"});
}

TEST_F(CatalogTest, MatchesAtMostTheLimit) {
  std::vector<CatalogCandidate> list;
  // All eight titles hold the word "note" in the same place, so the dates alone decide: the five
  // kept are 7 down to 3.
  for (int i = 0; i < 8; ++i) {
    const std::string path = "/d/Note " + std::to_string(i) + ".md";
    files.add(path);
    list.push_back({path, "d", at(i), false});
  }
  catalog.register_sources({source(CatalogSection::recent, list)});
  EXPECT_EQ(ids(catalog.matches("note", 5)),
            (std::vector<std::string>{"/d/Note 7.md", "/d/Note 6.md", "/d/Note 5.md",
                                      "/d/Note 4.md", "/d/Note 3.md"}));
  // A limit of zero means no results, not an unlimited number.
  EXPECT_TRUE(catalog.matches("note", 0).empty());
}

TEST_F(CatalogTest, MergesOneDocumentListedTwiceAndLeavesOutWhatCannotBeRead) {
  files.add("/d/a.md");
  files.add("/d/b.md");
  // This path has a date but no text, so it passes a date check and fails at the read. The next
  // document is the reverse, and the placeholder has both but is reported as not available.
  files.text.erase("/d/unreadable.md");
  files.dates["/d/unreadable.md"] = at(0);
  files.text["/d/undated.md"] = "";
  files.add("/d/placeholder.md");
  files.present["/d/placeholder.md"] = false;
  // The three unusable documents are opened at 9, later than the good ones, so they would head the
  // result if they slipped through. "/d/./a.md" spells the same path as "/d/a.md". The last source
  // throws, which must not cost the section what its other sources list.
  catalog.register_sources(
      {source(CatalogSection::recent, {{"/d/a.md", "from one", at(1), false},
                                       {"/d/unreadable.md", "d", at(9), false},
                                       {"/d/undated.md", "d", at(9), false},
                                       {"/d/placeholder.md", "d", at(9), false}}),
       source(CatalogSection::recent,
              {{"/d/./a.md", "from two", at(5), true}, {"/d/b.md", "d", at(3), false}}),
       {CatalogSection::recent,
        []() -> std::vector<CatalogCandidate> { throw std::runtime_error("gone"); }}});
  const auto got = catalog.entries(CatalogSection::recent, 10);
  ASSERT_EQ(ids(got), (std::vector<std::string>{"/d/a.md", "/d/b.md"}));
  // The two listings of a.md were opened at 1 and 5. The later one supplies detail and date, while
  // the id is the path without its "./".
  EXPECT_EQ(got[0].detail, "from two");
  EXPECT_EQ(got[0].opened, at(5));
  EXPECT_TRUE(got[0].is_favorite);
  EXPECT_EQ(got[0].title, "a");
  // Sections for which no source was registered answer with an empty list.
  EXPECT_TRUE(catalog.entries(CatalogSection::received, 10).empty());
  EXPECT_TRUE(catalog.entries(CatalogSection::from_mac, 10).empty());
}

TEST_F(CatalogTest, ReadsATitleOncePerVersionAndNoneForALimitOfZero) {
  files.add("/d/a.md", at(1));
  catalog.register_sources({source(CatalogSection::recent, {{"/d/a.md", "d", at(1), false}})});
  EXPECT_TRUE(catalog.entries(CatalogSection::recent, 0).empty());
  // Indexing the map inserts a zero for a path never read, so this also holds when read was not
  // called at all.
  EXPECT_EQ(files.reads["/d/a.md"], 0);
  catalog.entries(CatalogSection::recent, 1);
  // The search needs the same title as the listing before it and must take the one already read,
  // which keeps the count at 1.
  catalog.matches("a", 5);
  EXPECT_EQ(files.reads["/d/a.md"], 1);
  // The modification date alone marks a new version: the text is unchanged, yet the title is read
  // a second time.
  files.dates["/d/a.md"] = at(2);
  catalog.entries(CatalogSection::recent, 1);
  EXPECT_EQ(files.reads["/d/a.md"], 2);
}

TEST_F(CatalogTest, EntryOfACoveredPathAsksTheFolderScanOnly) {
  files.add("/g/in scan.md");
  files.add("/g/not in scan.md");
  files.add("/r/recent.md");
  files.grants["/g"] = "/g";
  // Both files lie under the granted folder, but the scan knows just one of them.
  core.scanned = {"/g/in scan.md"};
  catalog.register_sources(
      {source(CatalogSection::recent,
              {{"/g/not in scan.md", "g", at(1), false}, {"/r/recent.md", "r", at(1), false}})});
  ASSERT_TRUE(catalog.entry("/g/in scan.md"));
  // No source lists this path. The entry is made from the grant and the scan, with the folder's
  // name as its detail.
  EXPECT_EQ(catalog.entry("/g/in scan.md")->section, CatalogSection::in_folders);
  EXPECT_EQ(catalog.entry("/g/in scan.md")->detail, "g");
  // Being listed as recent does not help: for a path under a grant the scan's answer is final.
  EXPECT_FALSE(catalog.entry("/g/not in scan.md"));
  EXPECT_EQ(catalog.entry("/r/recent.md")->id, "/r/recent.md");
  // The length 14 keeps the NUL and the "x" after the 12 characters of "/r/recent.md". Without it
  // the string would end at the NUL and name a document that does exist. The others are empty,
  // relative and unlisted.
  for (const std::string& bad :
       std::vector<std::string>{"", "relative.md", std::string("/r/recent.md\0x", 14), "/gone.md"})
    EXPECT_FALSE(catalog.entry(bad)) << bad;
}

TEST_F(CatalogTest, NewestIsTheFirstOfTheFolders) {
  // With no sources registered there is no newest document, and the answer is empty.
  EXPECT_FALSE(catalog.newest());
  files.add("/g/new.md");
  files.add("/g/old.md");
  // The older document is listed first, so the result shows sorting by date rather than the
  // source's order.
  catalog.register_sources(
      {source(CatalogSection::in_folders,
              {{"/g/old.md", "g", at(1), false}, {"/g/new.md", "g", at(2), false}})});
  EXPECT_EQ(catalog.newest()->id, "/g/new.md");
}

// Outside input of any size is bounded by the sections' limits, not by what the sources or
// the phrase hold.
TEST_F(CatalogTest, TenThousandRecentDocumentsAndATenThousandWordPhrase) {
  std::vector<CatalogCandidate> list;
  for (int i = 0; i < 10'000; ++i) {
    const std::string path = "/d/doc " + std::to_string(i) + ".md";
    files.add(path);
    // Dates fall as i grows, which makes "doc 0" the newest and fixes the order expected below.
    list.push_back({path, "d", at(-i), false});
  }
  catalog.register_sources({source(CatalogSection::recent, list)});
  // The limit may exceed what there is. This call also reads all 10,000 titles, so the counts
  // further down show whether the search read any again.
  EXPECT_EQ(catalog.entries(CatalogSection::recent, 100'000).size(), 10'000u);
  std::string phrase;
  // Repeating a word asks for nothing more: the one "doc" in a title answers all 10,000 of them.
  for (int i = 0; i < 10'000; ++i) phrase += "doc ";
  const auto found = catalog.matches(phrase, 5);
  EXPECT_EQ(ids(found), (std::vector<std::string>{"/d/doc 0.md", "/d/doc 1.md", "/d/doc 2.md",
                                                  "/d/doc 3.md", "/d/doc 4.md"}));
  // The cross-section query looked at no more than its section's share.
  EXPECT_EQ(files.reads.size(), 10'000u);
  EXPECT_EQ(files.reads["/d/doc 600.md"], 1);
  // A single word that no name holds rules out all documents, however many of the others match.
  phrase += "nowhere";
  EXPECT_TRUE(catalog.matches(phrase, 5).empty());
}

// The words a search compares are those of the document's version at hand, names and details
// alike.
TEST_F(CatalogTest, SearchesTheTitleOfEachDocumentsCurrentVersion) {
  files.add("/d/a.md", at(1));
  // The non-empty text becomes the title, so the title and the file name "a" now differ and can be
  // searched for separately.
  files.text["/d/a.md"] = "Harbour Ledger";
  files.add("/d/b.md", at(1));
  catalog.register_sources({source(CatalogSection::recent, {{"/d/a.md", "Café Docs", at(2), false},
                                                            {"/d/b.md", "Other", at(1), false}})});
  EXPECT_EQ(ids(catalog.matches("harbour ledger", 5)), std::vector<std::string>{"/d/a.md"});
  files.text["/d/a.md"] = "Orchard Lantern";
  // The text and the date change together; the new date is what makes the catalog read the title
  // again.
  files.dates["/d/a.md"] = at(3);
  // "harbour" belonged to the earlier title and must be gone. "docs lantern" takes one word from
  // the detail and one from the title, in reverse order. "in" finds both documents because it
  // joins title and detail in their names; a.md comes first, opened at 2 against 1.
  const struct {
    const char* phrase;
    std::vector<std::string> want;
  } cases[] = {
      {"harbour", {}},
      {"ORCHARD lantern in cafe docs", {"/d/a.md"}},
      {"docs lantern", {"/d/a.md"}},
      // The file's own name is one of its names too.
      {"a", {"/d/a.md"}},
      {"in", {"/d/a.md", "/d/b.md"}},
      {"b in other", {"/d/b.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(catalog.matches(c.phrase, 5)), c.want) << c.phrase;
  // Two versions make two reads, however many phrases were asked.
  EXPECT_EQ(files.reads["/d/a.md"], 2);
}

// A watched catalog keeps what the sections it is told about list, and answers as one that
// lists everything anew for each question.
TEST(CatalogKeeping, KeepsWatchedSectionsUntilForgottenAndAnswersTheSame) {
  FakeFiles files;
  Core core;
  // Counts how often the watched catalog asks a section's source for its list. The next map holds
  // the paths last handed to watch for that section.
  std::map<CatalogSection, int> listings;
  std::map<CatalogSection, std::vector<std::string>> told;
  std::vector<CatalogCandidate> recent, received, folders;
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/r/Note " + std::to_string(i) + ".md";
    files.add(path);
    recent.push_back({path, "r", at(10 * i), i == 2});
  }
  files.add("/in/Note shared.md");
  files.add("/in/Plan.md");
  // Note 1 is also among the recent documents and Plan is also in the folders, so answers across
  // sections have duplicates to settle.
  received = {{"/in/Note shared.md", "Received", at(15), false},
              {"/in/Plan.md", "Received", at(25), false},
              {"/r/Note 1.md", "Received", at(5), false}};
  files.add("/g/Note deep.md");
  folders = {{"/g/Note deep.md", "g", at(35), false}, {"/in/Plan.md", "g", at(40), false}};
  std::map<CatalogSection, int> plain_listings;
  // The closures keep a pointer to the list and a reference to the counter, unlike source() above.
  // What is added to recent later therefore shows at the next listing, and the lists and counters
  // must outlive both catalogs.
  auto sources = [&](std::map<CatalogSection, int>& counted) {
    std::vector<CatalogSource> out;
    for (auto [section, list] : {std::pair{CatalogSection::recent, &recent},
                                 std::pair{CatalogSection::received, &received},
                                 std::pair{CatalogSection::in_folders, &folders}})
      out.push_back({section, [&counted, section, list] {
                       ++counted[section];
                       return *list;
                     }});
    return out;
  };
  DocumentCatalog::Functions watched_functions = files.functions();
  watched_functions.watch = [&](CatalogSection section, const std::vector<std::string>& paths) {
    told[section] = paths;
    // The result tells the catalog whether it will hear of changes. For the granted folders it is
    // false, so that section may not be kept.
    return section != CatalogSection::in_folders;
  };
  DocumentCatalog watched(core, watched_functions);
  watched.register_sources(sources(listings));
  DocumentCatalog plain(core, files.functions());
  plain.register_sources(sources(plain_listings));

  const char* phrases[] = {"note", "note 2", "plan", "plan in received", "note deep", "nothing"};
  // In the first round the watched catalog lists its sections; in the second it answers from what
  // it kept. Both rounds must agree with the catalog that keeps nothing.
  for (int round = 0; round < 2; ++round) {
    for (const char* phrase : phrases)
      EXPECT_EQ(watched.matches(phrase, 5), plain.matches(phrase, 5)) << phrase;
    for (std::size_t limit : {1u, 3u, 10u})
      EXPECT_EQ(watched.entries(CatalogSection::recent, limit),
                plain.entries(CatalogSection::recent, limit))
          << limit;
    EXPECT_EQ(watched.entry("/in/Plan.md"), plain.entry("/in/Plan.md"));
    EXPECT_EQ(watched.entry("/g/Note deep.md"), plain.entry("/g/Note deep.md"));
  }
  // Listed once each while kept; the granted folders, which it does not follow, each time.
  listings.clear();
  watched.matches("note", 5);
  watched.entries(CatalogSection::received, 10);
  EXPECT_EQ(listings[CatalogSection::recent], 0);
  EXPECT_EQ(listings[CatalogSection::received], 0);
  EXPECT_EQ(listings[CatalogSection::in_folders], 1);
  // The paths are handed over newest first by opening date, 25, 15 and 5, not in the order the
  // source gave.
  EXPECT_EQ(told[CatalogSection::received],
            (std::vector<std::string>{"/in/Plan.md", "/in/Note shared.md", "/r/Note 1.md"}));
  EXPECT_EQ(files.reads["/r/Note 3.md"], 2);  // once for each catalog

  // A change it is told of shows; the next question lists the section again.
  files.add("/r/Note 9.md", at(1));
  recent.push_back({"/r/Note 9.md", "r", at(100), false});
  files.text["/in/Note shared.md"] = "Harbour";
  files.dates["/in/Note shared.md"] = at(2);
  // Without a call to forget the kept section still answers with the old title, even though the
  // file's text and date have changed.
  EXPECT_TRUE(watched.matches("harbour", 5).empty());
  watched.forget(CatalogSection::received);
  watched.forget(CatalogSection::recent);
  for (const char* phrase : {"note", "note 9", "harbour", "plan"})
    EXPECT_EQ(watched.matches(phrase, 5), plain.matches(phrase, 5)) << phrase;
  EXPECT_EQ(ids(watched.matches("harbour", 5)), std::vector<std::string>{"/in/Note shared.md"});
  // The counter was cleared before the change, so this is the one listing after forget; the five
  // searches share it.
  EXPECT_EQ(listings[CatalogSection::recent], 1);
}

// Titles read on several threads at once are those read one at a time, each read once.
TEST(CatalogKeeping, ReadsNewTitlesOnSeveralThreadsAsOnOne) {
  FakeFiles files;
  Core core;
  std::vector<CatalogCandidate> list;
  for (int i = 0; i < 300; ++i) {
    const std::string path = "/d/Note " + std::to_string(i) + ".md";
    files.add(path, at(i));
    // A third of the documents get titles of their own and the rest use their file names, so a
    // title assigned to the wrong document would show in the comparison.
    if (i % 3 == 0) files.text[path] = "Harbour " + std::to_string(i);
    list.push_back({path, "d", at(i), false});
  }
  // Three ways to fail are spread over the list: no text, no date, not available. Number 290 is
  // among the 20 newest, so even the short listing below has to skip one.
  files.text.erase("/d/Note 7.md");
  files.dates.erase("/d/Note 8.md");
  files.present["/d/Note 290.md"] = false;
  // The maps in FakeFiles have no locking of their own, and a read changes the counters. The lock
  // makes calls from several threads take turns.
  std::mutex mutex;
  // The wrappers below refer to this object, so it is declared before the catalog that calls them.
  const DocumentCatalog::Functions plain_functions = files.functions();
  DocumentCatalog::Functions threaded_functions;
  threaded_functions.read = [&](const std::string& p) {
    std::lock_guard lock(mutex);
    return plain_functions.read(p);
  };
  threaded_functions.modified = [&](const std::string& p) {
    std::lock_guard lock(mutex);
    return plain_functions.modified(p);
  };
  threaded_functions.is_available = [&](const std::string& p) {
    std::lock_guard lock(mutex);
    return plain_functions.is_available(p);
  };
  threaded_functions.title_threads = 4;
  DocumentCatalog threaded(core, threaded_functions);
  threaded.register_sources({source(CatalogSection::recent, list)});
  DocumentCatalog plain(core, plain_functions);
  plain.register_sources({source(CatalogSection::recent, list)});
  // Asks for 20 of the 300 first, so that the searches and the limit of 500 afterwards mix titles
  // already read with new ones.
  EXPECT_EQ(threaded.entries(CatalogSection::recent, 20),
            plain.entries(CatalogSection::recent, 20));
  for (const char* phrase :
       {"note", "harbour", "note 3", "note 7", "note 8", "harbour 297", "note 290"})
    EXPECT_EQ(threaded.matches(phrase, 5), plain.matches(phrase, 5)) << phrase;
  EXPECT_EQ(threaded.entries(CatalogSection::recent, 500),
            plain.entries(CatalogSection::recent, 500));
  // Once for each catalog; the unreadable one is tried wherever it is met.
  for (const auto& [path, reads] : files.reads)
    if (path != "/d/Note 7.md") {
      EXPECT_EQ(reads, 2) << path;
    }
}

// Real files: a link to a document, and the document under another spelling, are one entry.
TEST(CatalogFiles, CountsADocumentListedUnderSeveralNamesOnce) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string, and
  // it holds the final path afterwards.
  std::string pattern = (fs::temp_directory_path() / "qnv-catalog-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "doc.md") << "# Doc\n";
  std::ofstream(dir / "other.md") << "# Other\n";
  fs::create_symlink(dir / "doc.md", dir / "link.md");
  // The directory has to exist for "sub/../doc.md" to lead to the file on disk.
  fs::create_directory(dir / "sub");
  Core core;
  DocumentCatalog::Functions f;
  // The read succeeds for any path, gone.md included. That gone.md is still missing from the
  // result shows that the catalog looks at the file itself.
  f.read = [](const std::string&) { return std::optional<std::string>(""); };
  DocumentCatalog catalog(core, std::move(f));
  const std::string d = dir.string();
  catalog.register_sources(
      {source(CatalogSection::recent, {{d + "/doc.md", "d", at(1), false},
                                       {d + "/link.md", "d", at(5), false},
                                       {d + "/sub/../doc.md", "d", at(3), true},
                                       {d + "/other.md", "d", at(2), false},
                                       {d + "/gone.md", "d", at(9), false}})});
  const auto got = catalog.entries(CatalogSection::recent, 10);
  // The three names of doc.md were opened at 1, 5 and 3. The latest, link.md, names the entry,
  // while the favourite mark comes from the one opened at 3, so neither is lost in the merge.
  EXPECT_EQ(ids(got), (std::vector<std::string>{d + "/link.md", d + "/other.md"}));
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(got[0].is_favorite);
  fs::remove_all(dir);
}

// Real files titled on threads while the next section is listed, the listing's stat standing
// in for the checks: the same answers as one at a time, each document read once, and its
// date the one the catalog reads later (listed anew, nothing is read again).
TEST(CatalogFiles, TitlesOnThreadsAsOneAtATimeAndReadsEachOnce) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qnv-catalog-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string d = pattern;
  std::vector<CatalogCandidate> recent, received;
  for (int i = 0; i < 12; ++i) {
    const std::string path = d + "/doc" + std::to_string(i) + ".md";
    // Documents 0, 4 and 8 are titled "Harbour" and the others "Ledger". The first eight go to
    // recent and the last four to received, so each section has both kinds.
    std::ofstream(path) << (i % 4 == 0 ? "Harbour " : "Ledger ") << i;
    (i < 8 ? recent : received).push_back({path, "d", at(100 - i), false});
  }
  fs::create_symlink(d + "/doc0.md", d + "/link.md");
  fs::create_symlink(d + "/doc1.md", d + "/link1.md");
  fs::create_directory(d + "/folder.md");
  // A document in both sections, under its name and a link's (sections merge by name
  // only); one gone; one a folder.
  received.push_back({d + "/doc3.md", "Received", at(200), false});
  received.push_back({d + "/link.md", "Received", at(50), false});
  recent.push_back({d + "/gone.md", "d", at(300), false});
  // Another name of a recent one, opened later: the merge keeps this name.
  recent.push_back({d + "/link1.md", "d", at(150), true});
  // Written past the last date the catalog can read: left out either way.
  std::ofstream(d + "/future.md") << "Harbour future";
  // A signed 64-bit count of nanoseconds ends at about 9.22 billion seconds, and this date lies
  // beyond that.
  const struct timespec future[2] = {{9'300'000'000, 0}, {9'300'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d + "/future.md").c_str(), future, 0), 0);
  recent.push_back({d + "/future.md", "d", at(120), false});
  recent.push_back({d + "/folder.md", "d", at(300), false});

  Core core;
  // Guards the counters alone. The file is read before the lock is taken, so reads on different
  // threads can overlap.
  std::mutex mutex;
  std::map<std::string, int> reads;
  auto functions = [&](unsigned threads, bool watched) {
    DocumentCatalog::Functions f;
    f.read = [&](const std::string& p) -> std::optional<std::string> {
      std::ifstream in(p);
      if (!in) return std::nullopt;
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::lock_guard lock(mutex);
      ++reads[p];
      return text;
    };
    // Just the threaded catalog gets a watch, and it accepts all sections; the plain one lists
    // anew for each question.
    if (watched) f.watch = [](CatalogSection, const std::vector<std::string>&) { return true; };
    f.title_threads = threads;
    return f;
  };
  DocumentCatalog threaded(core, functions(4, true));
  DocumentCatalog plain(core, functions(0, false));
  for (DocumentCatalog* c : {&threaded, &plain})
    c->register_sources(
        {source(CatalogSection::recent, recent), source(CatalogSection::received, received)});
  const char* phrases[] = {"harbour", "ledger 3", "doc0", "ledger 3 in received", "gone"};
  for (const char* phrase : phrases)
    EXPECT_EQ(threaded.matches(phrase, 20), plain.matches(phrase, 20)) << phrase;
  for (CatalogSection s : {CatalogSection::recent, CatalogSection::received})
    EXPECT_EQ(threaded.entries(s, 20), plain.entries(s, 20)) << section_name(s);
  // link.md leads to doc0 and shares its title, yet stays a separate result because it comes from
  // the other section. The order follows the opening dates 100, 96, 92 and 50.
  EXPECT_EQ(
      ids(threaded.matches("harbour", 20)),
      (std::vector<std::string>{d + "/doc0.md", d + "/doc4.md", d + "/doc8.md", d + "/link.md"}));
  // Forgetting drops the lists but not the titles: the second round of searches must leave the
  // read counts unchanged.
  threaded.forget(CatalogSection::recent);
  threaded.forget(CatalogSection::received);
  for (const char* phrase : phrases)
    EXPECT_EQ(threaded.matches(phrase, 20), plain.matches(phrase, 20)) << phrase;
  // The name the merge dropped for its link is read by neither.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(reads[d + "/doc" + std::to_string(i) + ".md"], i == 1 ? 0 : 2) << i;
  EXPECT_EQ(reads[d + "/link1.md"], 2);
  fs::remove_all(d);
}

TEST(CatalogSections, NamesReadBack) {
  // Going through all sections means a new one without a name that reads back fails here.
  for (CatalogSection s : kAllSections) EXPECT_EQ(section_named(section_name(s)), s);
  EXPECT_FALSE(section_named("elsewhere"));
}

}  // namespace
}  // namespace quarnel::app::intents
