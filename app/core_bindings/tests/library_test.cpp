// The bindings over the core library itself: the interface check passes, every exported
// name is there, and the families switched on answer through the bindings and RealCore.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "core_bindings.hpp"
#include "quarnel/app/real_core.hpp"

namespace b = quarnel::app::bindings;
namespace app = quarnel::app;
namespace fs = std::filesystem;

namespace {

// Owns a folder for the length of one test and removes it with its contents in the destructor. The
// process id and test name in the path keep tests in parallel processes apart.
class TempFolder {
 public:
  TempFolder() {
    // current_test_info() is null outside a running test, so an object of this class may be
    // created only inside a test body.
    path_ = fs::temp_directory_path() /
            ("qnv-bindings-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a file system error; a folder that cannot
    // be removed is left behind without failing the test.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Binary mode keeps line endings as given, and an existing file of that name
    // is replaced.
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }

 private:
  fs::path path_;
};

}  // namespace

TEST(Library, PassesTheInterfaceCheckAndExportsEveryGeneratedName) {
  (void)b::entries();  // stops the process if the library does not match
  // RTLD_NOW resolves every symbol at load, so an unresolved one fails here instead of at a later
  // call. RTLD_LOCAL keeps the library's names out of the global lookup.
  void* lib = dlopen(QUARNEL_FFI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::size_t found = 0;
  for (const char* name : b::library_symbols()) {
    // EXPECT lets the loop run on, so one run lists all missing names.
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
    ++found;
  }
  // Without this lower bound an empty symbol list would pass, as the loop would have nothing to
  // check.
  EXPECT_GE(found, 3u + 4u + b::checksum_count);
  dlclose(lib);
}

TEST(Library, DocumentUtilities) {
  if (!b::family_document) GTEST_SKIP() << "the document family is off";
  EXPECT_EQ(b::core_version(), "0.1.0");
  EXPECT_EQ(b::document_extensions().size(), 7u);
  EXPECT_EQ(b::data_extensions(), (std::vector<std::string>{"csv", "tsv", "json"}));
  EXPECT_EQ(b::image_extensions().size(), 13u);
  EXPECT_TRUE(b::is_asciidoc("x.AsciiDoc"));
  EXPECT_FALSE(b::is_asciidoc("x.md"));
  // The first number of an entry is its level. Entries 0 and 3 have level 1 and become roots;
  // entries 1 and 2 have level 2 and follow entry 0, so they become its children. The result
  // refers to entries by index, with one child list per entry, empty ones included.
  const auto tree =
      b::outline_tree({{1, "a", "a", 1}, {2, "b", "b", 2}, {2, "c", "c", 3}, {1, "d", "d", 4}});
  EXPECT_EQ(tree.roots, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(tree.children, (std::vector<std::vector<std::uint32_t>>{{1, 2}, {}, {}, {}}));
  EXPECT_EQ(b::outline_tree({}), (b::OutlineTree{}));
  // Ill-formed text inside a list would stop the core's reader; it arrives repaired.
  (void)b::rank_headings({"Intro\xFF", "Setup"}, "setup");
}

TEST(Library, ReadDocumentTextAtItsLimits) {
  if (!b::family_document) GTEST_SKIP() << "the document family is off";
  TempFolder dir;
  const auto small = dir.write("a.md", "# Hi\n");
  EXPECT_EQ(*b::read_document_text(small.string()), "# Hi\n");
  // 20 * 1024 * 1024 + 1 is 20971521 bytes, a single byte over the limit, so a limit that is off
  // by more than that byte on the high side is noticed.
  const auto big = dir.write("big.md", std::string(20 * 1024 * 1024 + 1, 'x'));
  const auto r = b::read_document_text(big.string());
  ASSERT_FALSE(r);
  const auto& e = std::get<b::QuarnelStudioError>(r.error());
  EXPECT_EQ(e.kind, b::QuarnelStudioError::Case::Io);
  EXPECT_NE(e.message.find("larger than 20 MB"), std::string::npos) << e.message;
  // The folder exists and the file does not. The failure has the same kind as the oversized file,
  // so callers can tell the two apart only by the message.
  const auto missing = b::read_document_text((fs::path(small).parent_path() / "none.md").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<b::QuarnelStudioError>(missing.error()).kind, b::QuarnelStudioError::Case::Io);
}

TEST(Library, RenderingAndComparison) {
  if (!b::family_render) GTEST_SKIP() << "the rendering family is off";
  const auto r = b::render("# Title\n\nSome *text*.\n\n## Part\n\nMore.\n", std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_NE(r->html.find("<em>text</em>"), std::string::npos);
  // The title counts as an outline entry too, which puts "Part" at index 1.
  ASSERT_EQ(r->outline.size(), 2u);
  EXPECT_EQ(r->outline[1].text, "Part");
  EXPECT_FALSE(r->blocks.empty());

  const auto old_r = b::render("One.\n\nTwo.\n\nThree.\n", std::nullopt);
  const auto new_r = b::render("One.\n\nTwo, changed.\n\nThree.\n\nFour.\n", std::nullopt);
  ASSERT_TRUE(old_r && new_r);
  // Both functions get the same pair of block lists, in which one paragraph changed and one was
  // added. They must agree on kind and lines entry by entry.
  const auto diff = b::diff_blocks(old_r->blocks, new_r->blocks);
  const auto compared = b::compare_blocks(old_r->blocks, new_r->blocks);
  ASSERT_TRUE(diff && compared);
  // The loop below indexes both lists with one counter, so equal sizes are required first. The
  // check for an empty list keeps the loop from passing without comparing anything.
  ASSERT_EQ(diff->size(), compared->size());
  ASSERT_FALSE(diff->empty());
  for (std::size_t i = 0; i < diff->size(); ++i) {
    EXPECT_EQ((*diff)[i].kind, (*compared)[i].kind) << i;
    EXPECT_EQ((*diff)[i].startLine, (*compared)[i].startLine) << i;
    EXPECT_EQ((*diff)[i].endLine, (*compared)[i].endLine) << i;
  }
  const auto described =
      b::describe_changes("One.\n\nTwo, changed.\n\nThree.\n\nFour.\n", *diff, std::nullopt);
  // The descriptions match the changes one to one, so a caller can pair them by index.
  EXPECT_EQ(described.size(), diff->size());
}

TEST(Library, ARawEnumValueOutOfRangeNamesTheArgument) {
  if (!b::family_render) GTEST_SKIP() << "the rendering family is off";
  // The raw entry is called through the table because the bad number has to be placed in the bytes
  // by hand.
  const b::EntryTable& t = b::entries();
  // One change whose kind number is 4: past the three cases.
  const std::uint8_t changes[] = {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0,
                                  0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
  const CoreBuffer md = b::lower_text(t.frame, "x");
  const CoreBuffer list = b::make_buffer(t.frame, changes, sizeof changes);
  const CoreBuffer doc = b::lower(t.frame, std::optional<std::string>{});
  // The status starts with code 0 and an empty error buffer, so whatever the checks below find
  // there was written by the call.
  CoreCallStatus st{0, {0, 0, nullptr}};
  const CoreBuffer out = t.func_describe_changes(md, list, doc, &st);
  // A failed call reports through the status, and its return value stays an all-zero buffer.
  EXPECT_TRUE(b::is_zero(out));
  // This must hold before the error buffer is read as text, since the message is there only after
  // a failure.
  ASSERT_EQ(st.code, 2);
  EXPECT_EQ(b::lift_text(t.frame, st.errorBuf),
            "Failed to convert arg 'changes':\nInvalid BlockChangeKind enum value: 4");
}

TEST(Library, RealCoreAnswersThroughTheLibrary) {
  app::core_bindings::RealCore core;
  TempFolder dir;
  if (b::family_document) {
    EXPECT_EQ(core.document_extensions(), b::document_extensions());
    const auto p = dir.write("n.md", "text");
    EXPECT_EQ(*core.read_document_text(p.string()), "text");
    // Writing "x" serves to get the folder's path back; gone.md itself is never created, so the
    // read must fail with the io kind.
    EXPECT_EQ(core.read_document_text((dir.write("x", "").parent_path() / "gone.md").string())
                  .error()
                  .kind,
              app::core_api::CoreErrorKind::io);
  }
  if (b::family_render) {
    const auto r = core.render("# A\n\ntext\n", "/docs/a.md");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outline.size(), 1u);
    // The heading's "A" and the paragraph's "text" make two words; the # mark does not count.
    EXPECT_EQ(r->words, 2u);
    // Compared with an empty new version, the old blocks can only have been removed. The list must
    // be checked for content before front() is used on it.
    const auto changes = core.diff_blocks(r->blocks, {});
    ASSERT_TRUE(changes);
    ASSERT_FALSE(changes->empty());
    EXPECT_EQ(changes->front().kind, app::core_api::BlockChangeKind::removed);
    const auto compared = core.compare_blocks(r->blocks, {});
    ASSERT_TRUE(compared);
    ASSERT_EQ(compared->size(), changes->size());
    EXPECT_EQ(compared->front().kind, app::core_api::BlockChangeKind::removed);
    EXPECT_EQ(compared->front().start_line, changes->front().start_line);
  }
  if (b::family_document) {
    EXPECT_EQ(core.section_markdown("# A\n\ntext\n", "nowhere", std::nullopt), std::nullopt);
    // The heading "A" is addressed by its id "a", in lower case. An id that no heading has gives
    // no value rather than an empty text.
    EXPECT_NE(core.section_markdown("# A\n\ntext\n\n# B\n", "a", std::nullopt), std::nullopt);
    // The ranking returns indexes into the given list: "bet" matches only "Beta", at index 1.
    // Headings that do not match are left out, so "zzz" gives an empty list.
    EXPECT_EQ(core.rank_headings({"Alpha", "Beta"}, "bet"), (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(core.rank_headings({"Alpha", "Beta"}, "zzz").empty());
    EXPECT_TRUE(core.rank_headings({}, "a").empty());
  }
}

TEST(Library, ReportsThroughRealCore) {
  if (!b::family_report) GTEST_SKIP() << "the report family is off";
  app::core_bindings::RealCore core;
  EXPECT_FALSE(core.core_version().empty());
  EXPECT_EQ(core.core_version(), b::core_version());
  const std::string text = "# Plan\n\nMeet 42 quokkas.\n";
  EXPECT_EQ(core.anonymize_markdown(text), b::anonymize_markdown(text));
  // The equality above would also hold if both sides returned the text unchanged, so this checks
  // that the word is really gone.
  EXPECT_EQ(core.anonymize_markdown(text).find("quokka"), std::string::npos);

  app::core_api::ReportRequest r;
  r.kind = "user";
  r.message = "A rendering problem.";
  r.versions = {{"app", "1"}, {"core", "2"}, {"system", "3"}};
  r.document_name = "plan.md";
  r.document_text = text;
  r.anonymize = true;
  // The length 6 is needed because the fifth byte is NUL. Built from the plain literal, the string
  // would stop after four bytes and the size check at the end would fail.
  r.attachments = {{"window.png", std::string("\x89PNG\0\1", 6)}};
  r.created = 1700000000;
  // The file list and the finished report come from the same request, so names and sizes must
  // match exactly.
  const auto files = core.report_files(r);
  ASSERT_TRUE(files) << files.error().message;
  const auto built = core.build_report(r);
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->files, *files) << "the sheet lists what is sent";
  // "PK" is how a ZIP archive begins.
  EXPECT_TRUE(built->zip.starts_with("PK"));
  EXPECT_TRUE(built->id.starts_with("QNV-"));
  bool screenshot = false;
  // The flag stays set once a file matches, so the position of the attachment in the list does not
  // matter.
  for (const auto& f : *files) screenshot |= f.name.ends_with("window.png") && f.bytes == 6;
  EXPECT_TRUE(screenshot) << "the attachment keeps its bytes, a NUL among them";
}

TEST(Library, AnAsciiDocPathRendersAsciiDoc) {
  if (!b::family_render) GTEST_SKIP() << "the rendering family is off";
  const std::string text = "= Guide\n\nSome *bold* words.\n\n== Part\n\nMore.\n";
  // The same text is rendered twice and only the extension differs. In AsciiDoc *bold* is strong
  // text and = starts a heading; in Markdown *bold* is emphasis, so no strong element may appear
  // in the second page.
  const auto adoc = b::render(text, "/docs/x.adoc");
  ASSERT_TRUE(adoc) << b::failure_message(adoc.error());
  EXPECT_NE(adoc->html.find("<strong>bold</strong>"), std::string::npos) << adoc->html;
  ASSERT_EQ(adoc->outline.size(), 2u);
  EXPECT_EQ(adoc->outline[0].text, "Guide");
  EXPECT_EQ(adoc->outline[1].text, "Part");
  const auto md = b::render(text, "/docs/x.md");
  ASSERT_TRUE(md);
  EXPECT_EQ(md->html.find("<strong>bold</strong>"), std::string::npos) << md->html;
}

TEST(Library, AShareFlagOtherThanZeroOrOneNamesTheArgument) {
  if (!b::family_review) GTEST_SKIP() << "the review family is off";
  const b::EntryTable& t = b::entries();
  const std::vector<std::uint8_t> audience = {0, 0, 0, 1};
  const std::vector<std::uint8_t> context = {0, 0, 0, 0, 0,
                                             0, 0, 0, 0};  // two empty texts, no remote
  CoreCallStatus st{0, {0, 0, nullptr}};
  // The 2 is the flag under test. A C++ bool cannot carry it, so the call goes to the raw entry
  // with hand-made buffers.
  const CoreBuffer out = t.func_review_share(
      b::lower_text(t.frame, "/nowhere/a.md"), b::lower_text(t.frame, "# A\n"),
      b::make_buffer(t.frame, audience.data(), audience.size()), 2,
      b::make_buffer(t.frame, context.data(), context.size()), b::lower_text(t.frame, ""), &st);
  // Released before the checks, because a failed ASSERT leaves the test at once and would skip it.
  b::release(t.frame, out);
  ASSERT_EQ(st.code, 2);
  EXPECT_EQ(b::lift_text(t.frame, st.errorBuf),
            "Failed to convert arg 'all':\nunexpected byte for Boolean");
}

TEST(Library, QuickLookHtmlIsTheStandalonePage) {
  if (!b::family_render) GTEST_SKIP() << "the rendering family is off";
  struct Case {
    const char* text;
    std::optional<std::string> document;
    std::optional<std::string> heading;  // what the page's <h1> holds; absent: no <h1>
  };
  // The second and third rows share their text: with .adoc the = line is a heading, with .md it is
  // ordinary text and the page gets no h1. The last row puts a script element in the source, which
  // must not reach the page.
  const Case cases[] = {
      {"# x\n", std::nullopt, "x"},
      {"= x\n", "/docs/guide.adoc", "x"},
      {"= x\n", "/docs/guide.md", std::nullopt},
      {"# x\n\n<script>alert(1)</script>\n", "/docs/a.md", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto page = b::quick_look_html(c.text, c.document);
    ASSERT_TRUE(page) << b::failure_message(page.error());
    EXPECT_NE(page->find("Content-Security-Policy"), std::string::npos);
    // The search leaves out the closing bracket so that a script tag with attributes is found as
    // well.
    EXPECT_EQ(page->find("<script"), std::string::npos);
    const auto at = page->find("<h1");
    // Both sides must agree on whether there is a heading. It stops the test otherwise, since the
    // code below relies on a valid position.
    ASSERT_EQ(at != std::string::npos, c.heading.has_value());
    if (!c.heading) continue;
    const auto open_end = page->find('>', at);
    // Takes what lies between the end of the opening tag and the closing tag, whatever attributes
    // the tag has. For "<h1>x</h1>" at position 0, open_end is 3 and the closing tag starts at 5,
    // so one character is taken from position 4.
    EXPECT_EQ(page->substr(open_end + 1, page->find("</h1>", at) - open_end - 1), *c.heading);
  }
}
