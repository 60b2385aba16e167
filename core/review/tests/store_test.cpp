// Sidecar names, reading sidecars from disk, and the read-change-save cycle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>

#include "quarnel/review/store.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "quarnel/review/store_detail.hpp"

namespace quarnel::review::store {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and the paths of a document and its sidecar. Neither file is
// created, so a test that needs the document or existing notes has to write them first.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart, and the counter does
    // the same for tests within one process.
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("quarnel-review-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    doc_ = dir_ / "guide.md";
    sidecar_ = dir_ / "guide.review.md";
  }
  void TearDown() override {
    // The error_code overload does not throw, so a failed cleanup cannot end the test run.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Writes straight to the path, past the store's own save, which lets tests play a foreign
  // program that changes the sidecar.
  void put(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A missing file reads as an empty string, so existence needs a check of its own.
  std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static Change add_note(std::string text) {
    // The text is captured by value because the returned function outlives the argument.
    return [text](Review& r) -> std::expected<void, ReviewError> {
      r.add(AnnotationKind::Text, Action::Fix, text,
            anchor::Anchor{"q-" + text, "", "", {}, "", 1, 1});
      return {};
    };
  }
  fs::path dir_, doc_, sidecar_;
};

// The last extension alone is replaced, so a.b.md keeps its ".b", and the leading dot of ".hidden"
// does not start an extension. A byte that is not UTF-8 becomes U+FFFD in the sidecar's name.
// Recognition ignores case but needs the dot before "review".
TEST(Names, SidecarPathsAndRecognition) {
  const std::pair<const char*, const char*> paths[] = {
      {"notes/guide.md", "notes/guide.review.md"},  {"notes/guide.adoc", "notes/guide.review.md"},
      {"notes/a.b.md", "notes/a.b.review.md"},      {"notes/README", "notes/README.review.md"},
      {"notes/.hidden", "notes/.hidden.review.md"}, {"notes/", "notes/.review.md"},
  };
  for (const auto& [doc, want] : paths) EXPECT_EQ(review_path(doc), fs::path(want)) << doc;
  EXPECT_EQ(review_path(fs::path("x/\xff.md")), fs::path("x/\xEF\xBF\xBD.review.md"));
  for (const char* yes : {"Guide.REVIEW.MD", ".review.md", "a/b.Review.md"})
    EXPECT_TRUE(is_review_sidecar(yes)) << yes;
  for (const char* no : {"review.md", "guide.review.markdown", "guide.md", ""})
    EXPECT_FALSE(is_review_sidecar(no)) << no;
}

TEST_F(Store, MissingSidecarIsAnEmptyReviewOfTheDocument) {
  const auto r = load_review(dir_ / "guide.adoc");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, 1u);
  EXPECT_EQ(r->document, "guide.adoc");
  EXPECT_TRUE(r->is_empty() && r->extra.empty());
  // The raw text has no such fallback: without a sidecar there is nothing to return, while
  // load_review gives an empty review.
  EXPECT_FALSE(review_text(doc_));
  const auto again = load_reanchored(doc_, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->review, *load_review(doc_));
  EXPECT_TRUE(again->unplaced.empty());
}

// Notes saved against one version of a page, loaded against the next, in a site whose
// configuration turns attribute lists on: the heading paths are the site's heading texts.
TEST_F(Store, LoadReanchoredReadsTheFoldersDialect) {
  const std::string before = "# Guide\n\n## Install {: #setup }\n\nRun it.\n\nThen check it.\n";
  const std::string after =
      "# Guide\n\nNew intro.\n\n## Install {: #setup }\n\nThen check it twice.\n";
  fs::create_directories(dir_ / "site/docs");
  put(dir_ / "site/mkdocs.yml", "site_name: S\nmarkdown_extensions: [attr_list]\n");
  // One page lies in the site with attr_list on, the other outside it. The same heading must
  // therefore come out as "Install" for the first and as "Install {: #setup }" for the second.
  for (const fs::path& page : {dir_ / "site/docs/guide.md", doc_}) {
    put(page, before);
    const structure::dialect::Dialect dialect =
        page == doc_ ? structure::dialect::Dialect{} : site::dialect_for(page);
    ASSERT_TRUE(change_review(page, [&](Review& r) -> std::expected<void, ReviewError> {
      for (const char* quote : {"check it", "Run it."})
        r.add(AnnotationKind::Text, Action::Fix, "",
              anchor::anchor_with(before, false, quote, 7, 7, dialect));
      return {};
    }));
    const auto saved = load_reanchored(page, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->review.notes[0].start_line, 7u);
    const auto moved = load_reanchored(page, after);
    ASSERT_TRUE(moved);
    const std::string heading = page == doc_ ? "Install {: #setup }" : "Install";
    EXPECT_EQ(moved->review.notes[0].start_line, 7u);
    EXPECT_EQ(moved->review.notes[0].heading_path, (std::vector<std::string>{"Guide", heading}))
        << page;
    // A note whose quote is gone is listed by id and stays in the review exactly as it was saved.
    EXPECT_EQ(moved->unplaced, std::vector<std::string>{moved->review.notes[1].id});
    EXPECT_EQ(moved->review.notes[1], saved->review.notes[1]);
  }
}

TEST_F(Store, SizeCap) {
  const std::string head = "---\nqnview_review: 1\ndocument: \"guide.md\"\n---\n";
  // Fills the file to exactly the limit, the newline included, with a line of prose that the
  // reader skips. One more byte must then be refused.
  std::string text = head + std::string(util::fsutil::kSidecarLimit - head.size() - 1, 'x') + "\n";
  put(sidecar_, text);
  EXPECT_TRUE(load_review(doc_));
  EXPECT_TRUE(review_text(doc_));
  put(sidecar_, text + "y");
  const auto r = load_review(doc_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "review notes I/O: larger than 8 MB");
  EXPECT_FALSE(review_text(doc_));
}

// Loading and changing must fail with the same message, and the bytes on disk must stay, so that a
// file the reader cannot understand is never replaced. One bad note refuses the whole file, even
// after a good one.
TEST_F(Store, BadInputIsRefusedAndLeftUntouched) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"", "review notes format: missing front matter"},
      {"\xEF\xBB\xBF---\nqnview_review: 1\n---\n", "review notes format: missing front matter"},
      {"---\nqnview_review: 1\ndocument: \"a\xff\"\n---\n", "review notes format: not valid UTF-8"},
      {"---\nqnview_review: 7\n---\n<!-- qnview {bad -->\n",
       "these review notes were saved by a newer version of Quarnel Studio (format 7); update Quarnel Studio to "
       "read them"},
      {"---\nqnview_review: 1\n---\n"
       "<!-- qnview {\"id\":\"a1\",\"kind\":\"text\",\"action\":\"fix\",\"quote\":\"q\",\"start_line\":1,"
       "\"end_line\":1,\"status\":\"open\"} -->\n<!-- qnview {\"id\":\"a2\"} -->\n",
       "review notes format: missing field `kind`"},
      {"---\nqnview_review: 1\n---\n<!-- qnview-removed {\"uid\":\"u\",\"id\":\"a1\",\"id\":\"a2\",\"at\":1} -->\n",
       "review notes format: duplicate field `id`"},
  };
  for (const auto& c : cases) {
    put(sidecar_, c.bytes);
    const auto loaded = load_review(doc_);
    ASSERT_FALSE(loaded) << c.bytes;
    EXPECT_EQ(loaded.error().message(), c.message);
    const auto changed = change_review(doc_, add_note("x"));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message(), c.message);
    EXPECT_EQ(get(sidecar_), c.bytes);
  }
  put(sidecar_, "");
  // review_text does not look at the front matter, so an empty file is fine here although
  // load_review refuses it; invalid UTF-8 is refused by both.
  EXPECT_EQ(review_text(doc_), "");
  put(sidecar_, "\xff");
  EXPECT_FALSE(review_text(doc_));
}

TEST_F(Store, SomethingOtherThanAFileAtTheSidecarPath) {
  fs::create_directory(sidecar_);
  auto r = load_review(doc_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "review notes I/O: not a regular file");
  EXPECT_EQ(classify(r.error()), util::failure::Failure::Io);
  EXPECT_FALSE(review_text(doc_));
  EXPECT_FALSE(change_review(doc_, add_note("x")));
  EXPECT_TRUE(fs::is_directory(sidecar_));
  fs::remove(sidecar_);

  // Opening a FIFO to read normally waits for a writer, and none exists here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo(sidecar_.c_str(), 0600), 0);
  r = load_review(doc_);  // must not block
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "review notes I/O: not a regular file");
  fs::remove(sidecar_);

  // A link is read through but never written through.
  const fs::path real = dir_ / "elsewhere.md";
  // An empty review in the link's target makes the load succeed, so the failure of the change
  // comes from the link and not from the content.
  put(real, Review{}.to_markdown());
  fs::create_symlink(real, sidecar_);
  EXPECT_TRUE(load_review(doc_));
  const auto changed = change_review(doc_, add_note("x"));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, ReviewError::Kind::Io);
  EXPECT_EQ(get(real), Review{}.to_markdown());
}

TEST_F(Store, ChangeWritesAndAFailedChangeWritesNothing) {
  const auto saved = change_review(doc_, add_note("first"));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(get(sidecar_), saved->to_markdown());
  EXPECT_EQ(saved->document, "guide.md");
  const std::string before = get(sidecar_);
  // The id does not exist, so the change itself fails after the file was read and before anything
  // is saved.
  const auto failed = change_review(doc_, [](Review& r) { return r.accept("a9"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no annotation with id a9");
  EXPECT_EQ(get(sidecar_), before);
  // Removing the last note keeps its tombstone, so the file stays.
  ASSERT_TRUE(change_review(doc_, [](Review& r) { return r.remove("a1"); }));
  EXPECT_EQ(load_review(doc_)->removed.size(), 1u);
}

// The instruction is all this review holds, so clearing it leaves nothing to store. A change that
// does nothing must not create the file again.
TEST_F(Store, AnEmptyReviewDeletesTheSidecar) {
  put(sidecar_, "---\nqnview_review: 1\ninstruction: \"x\"\n---\n");
  ASSERT_TRUE(change_review(doc_, [](Review& r) -> std::expected<void, ReviewError> {
    r.set_instruction("");
    return {};
  }));
  EXPECT_FALSE(fs::exists(sidecar_));
  ASSERT_TRUE(change_review(doc_, [](Review&) -> std::expected<void, ReviewError> { return {}; }));
  EXPECT_FALSE(fs::exists(sidecar_));
}

TEST_F(Store, AnotherWriterIsMergedIn) {
  ASSERT_TRUE(change_review(doc_, add_note("base")));
  int calls = 0;
  // The callback runs between the read and the save of each attempt. It alters the file just the
  // first time, so the first save must notice the change and the second attempt goes through,
  // which makes two calls.
  const auto saved = detail::change_review(doc_, add_note("mine"), [&] {
    if (calls++ > 0) return;
    // An agent adds its own note between our read and our save.
    auto theirs = load_review(doc_);
    add_note("theirs")(*theirs);
    put(sidecar_, theirs->to_markdown());
  });
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(calls, 2);
  const auto on_disk = load_review(doc_);
  ASSERT_EQ(on_disk->notes.size(), 3u);
  std::set<std::string> texts;
  // Both writers added to a file that held just "base" and so may have picked the same new id;
  // after the merge the three ids must still differ.
  std::set<std::string> ids;
  for (const auto& n : on_disk->notes) {
    texts.insert(n.note);
    ids.insert(n.id);
  }
  EXPECT_EQ(texts, (std::set<std::string>{"base", "mine", "theirs"}));
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(Store, AWriterThatNeverStopsGivesBusyAndKeepsItsFile) {
  ASSERT_TRUE(change_review(doc_, add_note("base")));
  int round = 0;
  std::string last;
  const auto saved = detail::change_review(doc_, add_note("mine"), [&] {
    auto theirs = load_review(doc_);
    // The round number makes the file different each time, so no attempt finds it as it was read.
    add_note("theirs " + std::to_string(round++))(*theirs);
    last = theirs->to_markdown();
    put(sidecar_, last);
  });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "the review notes kept changing while saving; try again");
  EXPECT_EQ(classify(saved.error()), util::failure::Failure::SyncBusy);
  // Three attempts are made before the save gives up, and the other writer's last version is what
  // stays on disk.
  EXPECT_EQ(round, 3);
  EXPECT_EQ(get(sidecar_), last);
}

// The sidecar is readable at first and turns bad before the save. The save must report the reading
// error and leave the foreign bytes alone instead of writing its own version over them.
TEST_F(Store, AWriterLeavingAnUnreadableFileStopsTheSave) {
  ASSERT_TRUE(change_review(doc_, add_note("base")));
  const auto saved =
      detail::change_review(doc_, add_note("mine"), [&] { put(sidecar_, "garbage"); });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "review notes format: missing front matter");
  EXPECT_EQ(get(sidecar_), "garbage");
}

}  // namespace
}  // namespace quarnel::review::store
