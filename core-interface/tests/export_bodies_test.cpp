// The export bodies called directly: each equals the export module's own answer, the fixed
// menus and preset names, the user presets text, and the drawn-diagram cache.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ffi_bodies.hpp"
#include "quarnel/export/docx.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/review/model.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
namespace ex = quarnel::ffi::exports;
namespace ops = quarnel::exports::ops;
using quarnel::ffi::ExportChoice;
using quarnel::ffi::RenderedDiagram;
using quarnel::ffi::SettingOverride;
using quarnel::ffi::UserPreset;
using Case = quarnel::ffi::QuarnelStudioError::Case;

// Every test leaves the process's user presets text as it found it: absent.
class ExportBody : public ::testing::Test {
 protected:
  // The presets text is shared by the whole process, so a preset left behind would change what the
  // next test sees. The fixture clears it even when a failed ASSERT has left the test body early.
  void TearDown() override { ex::set_user_config(std::nullopt); }
};

TEST_F(ExportBody, MenusAndPresetNamesAreFixed) {
  const auto menus = ex::export_menus();
  EXPECT_EQ(menus.presets,
            (std::vector<ExportChoice>{
                {"draft", "Draft"}, {"client", "Client"}, {"confidential", "Confidential"}}));
  EXPECT_EQ(menus.themes,
            (std::vector<ExportChoice>{
                {"technical", "Technical"}, {"report", "Report"}, {"minimal", "Minimal"}}));
  EXPECT_EQ(menus.papers, (std::vector<ExportChoice>{{"letter", "US Letter"}, {"a4", "A4"}}));

  // The two questions treat a name differently. The builtin check ignores case and outer spaces,
  // but a title is only looked up for the exact name: "client" becomes "Client", while " Draft "
  // comes back just as it was given.
  struct Row {
    const char* name;
    bool builtin;
    const char* title;
  } const rows[] = {
      {" Draft ", true, " Draft "},
      {"client", true, "Client"},
      {"CONFIDENTIAL", true, "CONFIDENTIAL"},
      {"mine", false, "mine"},
      {"", false, ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ex::is_builtin_preset(r.name), r.builtin) << r.name;
    EXPECT_EQ(ex::preset_title(r.name), r.title) << r.name;
  }
  EXPECT_TRUE(ex::builtin_preset("").empty());
  const auto draft = ex::builtin_preset("draft");
  // An empty list would count as sorted, so the order check below needs at least one setting to
  // mean anything.
  ASSERT_FALSE(draft.empty());
  EXPECT_TRUE(std::is_sorted(
      draft.begin(), draft.end(),
      [](const SettingOverride& a, const SettingOverride& b) { return a.key < b.key; }));
}

TEST_F(ExportBody, UserPresetsWriteTheLastValueOfAKeyAndReadBack) {
  // The key "watermark" is given twice, and the later value has to win. Searching the text for
  // "first" shows that the earlier value is not even written, rather than merely overruled on
  // reading.
  const std::string text = ex::write_user_presets(
      {{"mine", {{"watermark", "first"}, {"paper", "a4"}, {"watermark", "second"}}}});
  EXPECT_EQ(text.find("first"), std::string::npos) << text;
  const auto back = ex::parse_user_presets(text);
  ASSERT_TRUE(back) << back.error().message;
  // "paper" comes back ahead of "watermark", although a watermark was given first, so callers
  // can't rely on their own order being kept.
  EXPECT_EQ(*back, (std::vector<UserPreset>{{"mine", {{"paper", "a4"}, {"watermark", "second"}}}}));

  // The table header is not closed, so the text can't be parsed. Only the kind of the error and
  // the presence of a message are fixed, not its wording.
  const auto bad = ex::parse_user_presets("[presets.mine\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, Case::Export);
  EXPECT_FALSE(bad.error().message.empty());
}

TEST_F(ExportBody, PreviewReadsTheUserPresetsTheFrontEndHandedOver) {
  quarnel::testing::Scratch dir;
  const auto doc = dir.write("a.md", "# A\n");
  ex::set_user_config(std::nullopt);
  // Neither the preset "mine" nor the theme "nope" is known here, yet the preview succeeds: it
  // warns and falls back to the "technical" theme. The paper is valid and is only brought to lower
  // case.
  const auto without = ex::export_preview(doc.string(), "# A\n", std::string("mine"),
                                          {{"paper", "A4"}, {"theme", "nope"}});
  ASSERT_TRUE(without) << without.error().message;
  EXPECT_FALSE(without->warnings.empty());
  EXPECT_EQ(without->paper, "a4");
  EXPECT_EQ(without->theme, "technical");

  // The same preset name now resolves through the text handed over, without being passed to the
  // preview itself.
  ex::set_user_config("[presets.mine]\ntheme = \"report\"\n");
  const auto with = ex::export_preview(doc.string(), "# A\n", std::string("mine"), {});
  ASSERT_TRUE(with) << with.error().message;
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(with->warnings.empty()) << with->warnings.front();
  EXPECT_EQ(with->theme, "report");
  EXPECT_EQ(with->preset, "mine");
}

TEST_F(ExportBody, ExportsEqualTheExportModules) {
  // A book carries its export time; a fixed one keeps two exports alike across a second.
  ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
  quarnel::testing::Scratch dir;
  const std::string md = "---\ntitle: A\ndate: 2026-01-01\n---\n# A\n\nText with *emphasis*.\n";
  const auto doc = dir.write("a.md", md);
  const auto html = ex::export_html(doc.string(), md, std::nullopt, {}, {}, std::nullopt);
  ASSERT_TRUE(html) << html.error().message;
  // The right side is dereferenced unchecked, as the same call through the body has just
  // succeeded.
  EXPECT_EQ(*html, *ops::export_html(doc.string(), md, std::nullopt, {}, {}, std::nullopt));
  const auto epub = ex::export_epub(doc.string(), md, std::nullopt, {}, {});
  ASSERT_TRUE(epub) << epub.error().message;
  const auto want = ops::export_epub(doc.string(), md, std::nullopt, {}, {});
  ASSERT_TRUE(want);
  // The body hands out bytes and the module a string, so the bytes are turned into a string before
  // the two are compared.
  EXPECT_EQ(std::string(epub->begin(), epub->end()), *want);

  const auto docx = ex::export_docx(doc.string(), md, std::nullopt, {}, {});
  ASSERT_TRUE(docx) << docx.error().message;
  const auto want_docx = ops::export_docx(doc.string(), md, std::nullopt, {}, {});
  ASSERT_TRUE(want_docx);
  EXPECT_EQ(std::string(docx->begin(), docx->end()), *want_docx);

  // The second theme of the pair doesn't exist. Unlike an unknown export theme in the preview,
  // which only warns, this makes the whole export fail.
  const auto themed =
      ex::export_html(doc.string(), md, std::nullopt, {}, {},
                      quarnel::ffi::HtmlReadingTheme{
                          quarnel::ffi::HtmlReadingTheme::Pair{"paper", "no-such-theme"}});
  ASSERT_FALSE(themed);
  EXPECT_EQ(themed.error().kind, Case::Export);
  // Searching backwards from position 0 can only match at the start, so this checks for a prefix.
  EXPECT_EQ(themed.error().message.rfind("reading theme: ", 0), 0u) << themed.error().message;
}

TEST_F(ExportBody, TheDiagramCacheKeepsDrawingsUnderTheirKeyOnly) {
  quarnel::testing::Scratch dir;
  const std::string cache = (dir / "cache").string();
  // The key has the accepted form of sixteen lowercase hex digits. The bytes and the fractional
  // size are there to show that the stored file keeps both exactly.
  const RenderedDiagram drawing{"0123456789abcdef", "<svg/>", quarnel::ffi::Bytes{1, 2, 3}, 10.5,
                                20};
  ex::write_cached_diagram(cache, drawing);
  EXPECT_EQ(ex::read_cached_diagram(cache, "0123456789abcdef"), drawing);
  EXPECT_EQ(ex::read_cached_diagram(cache, "fedcba9876543210"), std::nullopt);

  // Keys that are not a diagram key name no file: nothing is read or written through them.
  for (const char* key : {"../x", "0123456789ABCDEF", "0123456789abcde", "/etc/passwd"}) {
    // The bad keys are a path upwards, uppercase digits, fifteen digits instead of sixteen, and an
    // absolute path. The write has no result to check, so the read and the listing below show that
    // it did nothing.
    ex::write_cached_diagram(cache, {key, "<svg/>", std::nullopt, 1, 1});
    EXPECT_EQ(ex::read_cached_diagram(cache, key), std::nullopt) << key;
  }
  std::vector<std::string> files;
  // The walk starts at the scratch root and not at the cache, so a file that "../x" had placed
  // beside the cache would show up too.
  for (const auto& e : fs::recursive_directory_iterator(dir.root()))
    files.push_back(fs::relative(e.path(), dir.root()).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"cache", "cache/v3-0123456789abcdef.json"}));

  // A folder that cannot be made, and pruning what is not there, are not failures.
  const auto file = dir.write("plain", "x");
  // The parent is a plain file, so no folder can be made below it. The call is expected to return
  // quietly, since a cache that can't be written must not stop the caller.
  ex::write_cached_diagram((file / "sub").string(), drawing);
  quarnel::ffi::misc::prune_diagram_cache((dir / "none").string());
  quarnel::ffi::misc::prune_diagram_cache(cache);
  // The drawing was written moments ago, and pruning must leave it in place.
  EXPECT_EQ(ex::read_cached_diagram(cache, "0123456789abcdef"), drawing);
}

TEST_F(ExportBody, DiagramSourcesAreTheModulesList) {
  const std::string md = "# A\n\n```mermaid\ngraph TD; a-->b\n```\n";
  const auto got = ex::export_diagram_sources(md, std::nullopt);
  ASSERT_TRUE(got) << got.error().message;
  const auto want = ops::export_diagram_sources(md, std::nullopt);
  ASSERT_EQ(got->size(), want.size());
  // Two empty lists would also be equal, so the count makes sure that the diagram was really
  // found.
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].kind, want[0].kind);
  EXPECT_EQ((*got)[0].hash, want[0].hash);
  EXPECT_EQ((*got)[0].source, want[0].source);
}

}  // namespace

namespace pdf_bodies {

using quarnel::ffi::PdfNotes;

// Extracts the text of a PDF with the pdftotext program, which reads from a file; the final "-"
// sends its result to the pipe. The scratch folder has to live until the pipe is closed. If the
// program can't run, the result is empty.
std::string text_of(const quarnel::ffi::Bytes& pdf) {
  quarnel::testing::Scratch s;
  s.write("out.pdf", std::string(pdf.begin(), pdf.end()));
  std::string out;
  if (FILE* p = popen(("pdftotext -q '" + (s / "out.pdf").string() + "' -").c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    pclose(p);
  }
  return out;
}

std::string sidecar_with_note(const std::string& note) {
  quarnel::review::Review r;
  r.version = 1;
  r.document = "doc.md";
  quarnel::review::Annotation a;
  a.id = "a1";
  a.action = quarnel::review::Action::Fix;
  a.note = note;
  a.quote = "second paragraph";
  a.start_line = 3;
  a.end_line = 3;
  a.created_at = 1700000000;
  a.updated_at = 1700000000;
  a.uid = "0123456789abcdef";
  r.notes.push_back(a);
  return r.to_markdown();
}

TEST_F(ExportBody, PdfPrintsTheReadableNotesAndRefusesWhenNoneRead) {
  quarnel::testing::Scratch s;
  const std::string doc = s.write("doc.md", "").string();
  const std::string md = "# Title\n\nThe second paragraph here.\n";
  const auto plain = ex::export_pdf(doc, md, std::nullopt, {}, {}, std::nullopt);
  // A build without the engine is recognised by the end of its message and skips the test; another
  // error still fails at the next check.
  if (!plain && plain.error().message.ends_with("has no typesetting engine"))
    GTEST_SKIP() << "a build of the core without the engine";
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(std::string(plain->begin(), plain->begin() + 8), "%PDF-1.7");
  // Shows that the counter moves when something is typeset. Without this, the unchanged counts
  // below would prove nothing.
  EXPECT_GE(quarnel::pdf::typesetting_runs(), 1u) << "the count sees a typesetting";

  const std::string message =
      "The review notes couldn't be read; export again once they show in the Notes tab.";
  // Two ways of having no readable notes: a text that is not a sidecar, and no text at all with
  // the flag set. Both must be refused with the same message.
  const PdfNotes unreadable[] = {{"not a sidecar \x01", std::nullopt, false},
                                 {std::nullopt, std::nullopt, true}};
  for (const PdfNotes& notes : unreadable) {
    // The count is taken anew for each case, just before the call, so that only this export can
    // change it.
    const std::size_t runs = quarnel::pdf::typesetting_runs();
    const auto refused = ex::export_pdf(doc, md, std::nullopt, {}, {}, notes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Case::Export);
    EXPECT_EQ(refused.error().message, message);
    EXPECT_EQ(quarnel::pdf::typesetting_runs(), runs) << "nothing is typeset";
  }

  // The first text is as unreadable as before, but the second one can be read, and one readable
  // text is enough for the export to go ahead.
  const auto with_notes = ex::export_pdf(
      doc, md, std::nullopt, {}, {},
      PdfNotes{"not a sidecar \x01", sidecar_with_note("Say which paragraph."), false});
  ASSERT_TRUE(with_notes) << with_notes.error().message;
  EXPECT_NE(text_of(*with_notes).find("Say which paragraph."), std::string::npos);
  // The absence means something only because the line above has shown that the extraction finds
  // this sentence when it is printed.
  EXPECT_EQ(text_of(*plain).find("Say which paragraph."), std::string::npos);
}

}  // namespace pdf_bodies
