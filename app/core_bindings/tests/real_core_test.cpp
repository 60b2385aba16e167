// RealCore over scripted entries: records and errors are translated both ways, and an
// operation the library does not export keeps the stub's answer.

#include <gtest/gtest.h>

#include "fake_entries.hpp"
#include "quarnel/app/real_core.hpp"

namespace b = quarnel::app::bindings;
namespace app = quarnel::app;
using b::Bytes;

namespace {

// Built once, on the first call, and handed out by reference, so the address given to
// install_entries stays valid for the whole run. It starts from fake::table() and replaces only
// the entries that the tests below call. The replacements capture nothing: they pass any buffers
// they get to fake::take and answer from fake::state(), where a test sets the reply beforehand and
// reads the arguments afterwards.
b::EntryTable& table() {
  static b::EntryTable t = [] {
    b::EntryTable x = fake::table();
    x.func_render = [](CoreBuffer a, CoreBuffer d, CoreCallStatus* st) {
      // The order of the take calls fixes the order in state().args, which the tests compare by
      // position. Swapping these two lines would break the render test, which expects the text
      // first and the path second.
      fake::take(a);
      fake::take(d);
      return fake::answer_buffer(st);
    };
    x.func_diff_blocks = [](CoreBuffer o, CoreBuffer n, CoreCallStatus* st) {
      fake::take(o);
      fake::take(n);
      return fake::answer_buffer(st);
    };
    x.func_read_document_text = [](CoreBuffer p, CoreCallStatus* st) {
      fake::take(p);
      return fake::answer_buffer(st);
    };
    x.func_document_extensions = [](CoreCallStatus* st) { return fake::answer_buffer(st); };
    x.func_review_notes = [](CoreBuffer d, CoreBuffer m, CoreCallStatus* st) {
      fake::take(d);
      fake::take(m);
      return fake::answer_buffer(st);
    };
    // Seven buffers are recorded, but the two integers between them are not, so the last buffer is
    // found at args[6] although it is the ninth argument.
    x.func_annotate = [](CoreBuffer d, CoreBuffer m, CoreBuffer k, CoreBuffer a, CoreBuffer n,
                         CoreBuffer q, std::uint64_t, std::uint64_t, CoreBuffer r,
                         CoreCallStatus* st) {
      for (CoreBuffer buf : {d, m, k, a, n, q, r}) fake::take(buf);
      return fake::answer_buffer(st);
    };
    // An operation without a result fills in only the status, so whatever a test left in
    // state().result plays no part here.
    x.func_accept_note = [](CoreBuffer d, CoreBuffer id, CoreCallStatus* st) {
      fake::take(d);
      fake::take(id);
      fake::answer_status(st);
    };
    x.func_check_document = [](CoreBuffer m, CoreBuffer d, CoreCallStatus* st) {
      fake::take(m);
      fake::take(d);
      return fake::answer_buffer(st);
    };
    x.func_git_commits_since = [](CoreBuffer d, CoreBuffer s, std::uint32_t, CoreCallStatus* st) {
      fake::take(d);
      fake::take(s);
      return fake::answer_buffer(st);
    };
    x.ctor_readinghistory_new = [](CoreBuffer d, CoreCallStatus* st) {
      fake::take(d);
      return fake::answer_value<std::uint64_t>(st);
    };
    x.method_readinghistory_last = [](std::uint64_t, CoreBuffer k, CoreCallStatus* st) {
      // The handle passed in counts as used up by the call. The reading history test compares this
      // counter with the number of clones made.
      ++fake::state().consumed;
      fake::take(k);
      return fake::answer_buffer(st);
    };
    x.func_parse_deep_link = [](CoreBuffer l, CoreCallStatus* st) {
      fake::take(l);
      return fake::answer_buffer(st);
    };
    return x;
  }();
  return t;
}

class RealCoreOverFake : public ::testing::Test {
 protected:
  // Only the reply and the recorded arguments are reset for each test. The clone, free and
  // consumed counters, the constructor's value and entry_calls carry over, so a test that relies
  // on them must set them itself or remember a starting value.
  void SetUp() override {
    b::install_entries(&table());
    auto& s = fake::state();
    s.code = 0;
    s.error.clear();
    s.result.clear();
    s.args.clear();
  }
  // Arguments and answers both travel in buffers, so one that either side forgets to release fails
  // the test that leaked it, not a later one.
  void TearDown() override { EXPECT_EQ(fake::live_buffers(), 0u); }
  app::core_bindings::RealCore core;
};

}  // namespace

TEST_F(RealCoreOverFake, RenderTranslatesTheResult) {
  b::RenderResult r;
  r.html = "<h1 id=\"a\">A</h1>";
  r.outline = {{1, "A", "a", 1}};
  r.warnings = {{b::WarningKind::duplicateAnchor, "twice", 3}};
  r.references = {{b::ReferenceKind::image, "p.png", 2}};
  r.blocks = {{"0123456789abcdef", 1, 1}};
  r.words = 1;
  r.tables.zebra = true;
  r.lang = "en";
  // The scripted answer is the encoded wire record, so the call below runs the real decoding as
  // well as the translation into the core_api types.
  fake::state().result = fake::encoded(r);
  const auto got = core.render("# A", "/d.md");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->html, r.html);
  EXPECT_EQ(got->outline, (std::vector<app::core_api::OutlineEntry>{{1, "A", "a", 1}}));
  EXPECT_EQ(
      got->references,
      (std::vector<app::core_api::Reference>{{app::core_api::ReferenceKind::image, "p.png", 2}}));
  EXPECT_EQ(got->blocks, (std::vector<app::core_api::Block>{{"0123456789abcdef", 1, 1}}));
  EXPECT_EQ(got->tables.zebra, true);
  EXPECT_EQ(got->lang, "en");
  // A plain string argument crosses as its bare bytes. An optional one is framed: a 1 for present,
  // then a four-byte length with the high byte first, then the text, so "/d.md" becomes 1, 0 0 0 5
  // and five characters.
  EXPECT_EQ(fake::state().args,
            (std::vector<Bytes>{{'#', ' ', 'A'}, {1, 0, 0, 0, 5, '/', 'd', '.', 'm', 'd'}}));
}

TEST_F(RealCoreOverFake, FailuresBecomeCoreErrors) {
  auto& s = fake::state();
  // Status 1 announces a declared error, encoded as a QuarnelStudioError, whose case picks the
  // CoreErrorKind and whose message is kept word for word.
  s.code = 1;
  s.error = fake::encoded(b::QuarnelStudioError{b::QuarnelStudioError::Case::NoAccess, "denied"});
  EXPECT_EQ(core.read_document_text("/d.md").error(),
            (app::core_api::CoreError{app::core_api::CoreErrorKind::no_access, "denied"}));
  // Status 2 carries bare text in place of an encoded error. It has no case to translate, so it
  // comes out as internal with that text as the message.
  s.code = 2;
  s.error = {'b', 'o', 'o', 'm'};
  EXPECT_EQ(core.render("x", std::nullopt).error(),
            (app::core_api::CoreError{app::core_api::CoreErrorKind::internal, "boom"}));
}

TEST_F(RealCoreOverFake, DiffBlocksSendsBothListsAndReadsTheChanges) {
  fake::state().result =
      fake::encoded(std::vector<b::BlockChange>{{b::BlockChangeKind::removed, 4, 6}});
  const auto changes = core.diff_blocks({{"h1", 1, 2}}, {});
  ASSERT_TRUE(changes);
  EXPECT_EQ(
      *changes,
      (std::vector<app::core_api::BlockChange>{{app::core_api::BlockChangeKind::removed, 4, 6}}));
  // An empty list still crosses as an argument: four zero bytes for a count of 0 and nothing after
  // them.
  EXPECT_EQ(fake::state().args[1], (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(fake::state().args[0], fake::encoded(std::vector<b::Block>{{"h1", 1, 2}}));
}

TEST_F(RealCoreOverFake, OperationsTheLibraryLacksKeepTheStubAnswers) {
  // The table has an entry for the document extensions, so the scripted list comes back. The image
  // extensions have no entry here, and the expected value is taken from a StubCore so that the
  // test holds no copy of the list.
  fake::state().result = fake::encoded(std::vector<std::string>{"md"});
  EXPECT_EQ(core.document_extensions(), std::vector<std::string>{"md"});
  EXPECT_EQ(core.image_extensions(), app::core_api::StubCore().image_extensions());
  EXPECT_EQ(core.review_file_path("/d/a.md"), "/d/a.review.md");
}

TEST_F(RealCoreOverFake, ReviewNotesCrossWithEveryCaseInPlace) {
  // Almost every field gets a distinct value, so two fields swapped in the translation would show
  // up in the comparison.
  b::Note wire{"n1", b::NoteKind::block, b::NoteAction::keep,     "note", "quote",       3,
               4,    {"Intro"},          b::NoteStatus::accepted, true,   {{true, "hi"}}};
  fake::state().result = fake::encoded(b::ReviewNotes{"be brief", {wire}});
  const auto notes = core.review_notes("/d.md", "text");
  ASSERT_TRUE(notes);
  app::core_api::Note expected{"n1",
                               app::core_api::NoteKind::block,
                               app::core_api::NoteAction::keep,
                               "note",
                               "quote",
                               3,
                               4,
                               {"Intro"},
                               app::core_api::NoteStatus::accepted,
                               true,
                               {{true, "hi"}}};
  EXPECT_EQ(*notes, (app::core_api::ReviewNotes{"be brief", {expected}}));

  struct Case {
    app::core_api::NoteAction app;
    b::NoteAction wire;
  };
  // Each action is paired with its namesake on the wire, and the loop sends all of them, since a
  // single wrong branch in the translation would go unnoticed with one sample.
  const Case actions[] = {{app::core_api::NoteAction::fix, b::NoteAction::fix},
                          {app::core_api::NoteAction::simplify, b::NoteAction::simplify},
                          {app::core_api::NoteAction::expand, b::NoteAction::expand},
                          {app::core_api::NoteAction::verify, b::NoteAction::verify},
                          {app::core_api::NoteAction::question, b::NoteAction::question},
                          {app::core_api::NoteAction::restructure, b::NoteAction::restructure},
                          {app::core_api::NoteAction::keep, b::NoteAction::keep},
                          {app::core_api::NoteAction::note, b::NoteAction::note}};
  for (const auto& c : actions) {
    // Arguments pile up over calls. Without this the second round would hold 14 of them, and the
    // size check and the indexes below would look at the wrong call.
    fake::state().args.clear();
    fake::state().result = {'i', 'd'};  // a top-level String crosses raw
    const auto id = core.annotate("/d.md", "t", app::core_api::NoteKind::text, c.app, "n", "q", 1,
                                  2, app::core_api::ReadAtRecord{"main", "abc"});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "id");
    ASSERT_EQ(fake::state().args.size(), 7u);
    EXPECT_EQ(fake::state().args[2], fake::encoded(b::NoteKind::text));
    EXPECT_EQ(fake::state().args[3], fake::encoded(c.wire));
    // The record is passed as a plain value but crosses as an optional, so the expected bytes must
    // be encoded from std::optional to include the presence byte.
    EXPECT_EQ(fake::state().args[6],
              fake::encoded(std::optional<b::ReadAtRecord>(b::ReadAtRecord{"main", "abc"})));
  }
}

TEST_F(RealCoreOverFake, ChecksGitAndVoidResults) {
  auto& s = fake::state();
  s.result = fake::encoded(
      std::vector<b::CheckIssue>{{b::CheckIssueSeverity::error, "E1", "bad", 2, 3, 4}});
  EXPECT_EQ(core.check_document("x", std::nullopt),
            (std::vector<app::core_api::CheckIssue>{
                {app::core_api::CheckIssueSeverity::error, "E1", "bad", 2, 3, 4}}));
  // The reply passes through as scripted: the total of 105 is neither cut to the requested 100 nor
  // matched against the single commit listed, and the negative number keeps its sign.
  s.result = fake::encoded(std::optional<b::CommitsSince>(
      b::CommitsSince{{{"id", "sh", "sum", "me", -5}}, 105, {"me"}}));
  EXPECT_EQ(core.git_commits_since("/r/a.md", "HEAD~1", 100),
            (app::core_api::CommitsSince{{{"id", "sh", "sum", "me", -5}}, 105, {"me"}}));
  // A lone 0 is the encoding of an absent optional, which is a successful answer with nothing in
  // it and not an error.
  s.result = {0};
  EXPECT_EQ(core.git_commits_since("/r/a.md", "HEAD~1", 100), std::nullopt);

  // The status code is still 0, and that alone makes the call succeed.
  EXPECT_TRUE(core.accept_note("/d.md", "n1"));
  s.code = 1;
  s.error =
      fake::encoded(b::QuarnelStudioError{b::QuarnelStudioError::Case::Review, "no such note"});
  EXPECT_EQ(core.accept_note("/d.md", "n9").error(),
            (app::core_api::CoreError{app::core_api::CoreErrorKind::review, "no such note"}));
}

TEST_F(RealCoreOverFake, AReadingHistoryHoldsItsCoreObjectUntilReleased) {
  auto& s = fake::state();
  // SetUp leaves these counters alone, so they start from zero here for the exact counts below to
  // hold.
  s.clones = s.frees = s.consumed = 0;
  s.value = 42;
  {
    auto history = core.open_reading_history("/h");
    ASSERT_TRUE(history);
    s.result = fake::encoded(
        std::optional<b::Snapshot>(b::Snapshot{7, {{"h", 1, 2}}, "text", std::nullopt}));
    const auto last = (*history)->last("/d.md");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->viewed_at, 7u);
    EXPECT_EQ(last->blocks, (std::vector<app::core_api::Block>{{"h", 1, 2}}));
    EXPECT_EQ(last->commit, std::nullopt);
    s.result = {0};
    EXPECT_EQ((*history)->last("/never.md"), std::nullopt);
    // Two calls to last have been made and the object is still held: a call may use up a clone of
    // the handle, but must not free the original.
    EXPECT_EQ(s.frees, 0);
  }
  EXPECT_EQ(s.frees, 1);
  // Each handle cloned for a call has to be consumed by exactly one entry. A surplus of clones
  // would keep the object alive, and a surplus of consumption would end it too early.
  EXPECT_EQ(s.clones, s.consumed);
}

TEST_F(RealCoreOverFake, DeepLinksInEachForm) {
  auto& s = fake::state();
  // The wire type holds one of several forms, while the app's type is a single record with a kind.
  // Open fills the path, anchor and flag and leaves the URL empty; OpenUrl below fills only the
  // URL and leaves the rest at their defaults.
  s.result = fake::encoded(std::optional<b::ParsedDeepLink>(
      b::ParsedDeepLink{b::ParsedDeepLink::Open{"/d.md", "sec", true}}));
  EXPECT_EQ(core.parse_deep_link("x"),
            (app::core_api::ParsedDeepLink{
                app::core_api::ParsedDeepLinkKind::open, "/d.md", "sec", true, {}}));
  s.result = fake::encoded(std::optional<b::ParsedDeepLink>(
      b::ParsedDeepLink{b::ParsedDeepLink::OpenUrl{"https://h/x"}}));
  EXPECT_EQ(
      core.parse_deep_link("x"),
      (app::core_api::ParsedDeepLink{
          app::core_api::ParsedDeepLinkKind::open_url, {}, std::nullopt, false, "https://h/x"}));
  s.result = {0};
  EXPECT_EQ(core.parse_deep_link("x"), std::nullopt);
}

TEST_F(RealCoreOverFake, PdfExportOnlyWhereTheLibraryOffersIt) {
  auto& s = fake::state();
  // This table has no PDF export: the stub's refusal, and the entry is never reached.
  const int calls = s.entry_calls;
  const auto refused = core.export_pdf("/d.md", "# A", std::nullopt, {}, {}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (app::core_api::CoreError{app::core_api::CoreErrorKind::export_refused,
                                                       std::string(app::core_api::kNoPdfExport)}));
  EXPECT_EQ(s.entry_calls, calls);

  // A copy, so the shared table stays without the export, and static because its address is
  // installed.
  static b::EntryTable with_pdf = [] {
    b::EntryTable x = table();
    x.func_export_pdf = [](CoreBuffer d, CoreBuffer m, CoreBuffer p, CoreBuffer o, CoreBuffer g,
                           CoreBuffer n, CoreCallStatus* st) {
      for (CoreBuffer buf : {d, m, p, o, g, n}) fake::take(buf);
      return fake::answer_buffer(st);
    };
    return x;
  }();
  b::install_entries(&with_pdf);
  s.result = fake::encoded(Bytes{'%', 'P', 'D', 'F', 0, 0xff});
  const auto pdf = core.export_pdf("/d.md", "# A", "Report", {{"paper", "a5"}}, {},
                                   app::core_api::PdfNotes{"me", std::nullopt, true});
  ASSERT_TRUE(pdf);
  // The length is given explicitly because the data contains a zero byte: built from the literal
  // alone, the string would stop after the four characters of %PDF.
  EXPECT_EQ(*pdf, std::string("%PDF\0\xff", 6));
  // Six arguments in total also shows that the refused call above sent none, as args has not been
  // cleared since SetUp.
  ASSERT_EQ(s.args.size(), 6u);
  EXPECT_EQ(s.args[5],
            fake::encoded(std::optional<b::PdfNotes>(b::PdfNotes{"me", std::nullopt, true})));
  EXPECT_EQ(s.args[3], fake::encoded(std::vector<b::SettingOverride>{{"paper", "a5"}}));

  // The error kind equals that of the stub's refusal, so the message is what proves that this one
  // came from the library.
  s.code = 1;
  s.error = fake::encoded(
      b::QuarnelStudioError{b::QuarnelStudioError::Case::ExportRefused, "Commit first."});
  EXPECT_EQ(
      core.export_pdf("/d.md", "# A", std::nullopt, {}, {}, std::nullopt).error(),
      (app::core_api::CoreError{app::core_api::CoreErrorKind::export_refused, "Commit first."}));
  // Puts back the table without the export, so that with_pdf does not stay installed after this
  // test.
  b::install_entries(&table());
}
