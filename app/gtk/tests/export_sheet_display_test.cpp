// The export sheet over a scripted core: what it shows for each format, what it sends the
// core, and where a failure goes. The file is written without the save dialog.

#include <gtest/gtest.h>

#include <adwaita.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/export_sheet.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One core for the binary: the process's preset store keeps the core it first met.
core_api::FakeCore& core() {
  // Built on the first call and kept until the process ends, so menus and handlers set by one test
  // are still in place when the next begins. SetUp replaces them each time, which matters because
  // its handlers capture the fixture of the test that installed them.
  static core_api::FakeCore c;
  return c;
}

// What one export call handed to the core. A format the sheet swaps for another shows here as the
// one sent, not the one stored.
struct Seen {
  std::string format;
  std::optional<std::string> preset;
  std::vector<core_api::SettingOverride> overrides;
};

// The usual path is to store choices in defaults_, call open(), point the sheet at a file and
// start the export. The fake core notes the call in seen_, and the sheet's callbacks fill
// failures_ or raise finished_, which the tests wait on by running main_.
class ExportSheetTest : public ::testing::Test {
 protected:
  // GTK has to be initialised before the gtkmm and libadwaita set-up that builds on it. Without a
  // display gtk_init_check returns false, and the assertion reports that instead of letting GTK
  // abort.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    adw_init();
  }
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime && *runtime);
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and the
    // folder's real name is read back from it afterwards.
    std::string pattern = (fs::path(runtime) / "qnv-export-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
    defaults_ = std::make_unique<settings::DefaultsStore>(folder_ / "defaults.json", main_);
    core().menus = core_api::ExportMenus{{{"client", "Client"}},
                                         {{"technical", "Technical"}, {"report", "Report"}},
                                         {{"a4", "A4"}, {"letter", "US Letter"}}};
    // refusal_ is read when the core is asked, not when the handler is installed, so a test sets
    // it before it opens the sheet.
    core().on_export_preview = [this](const std::string&, const std::optional<std::string>&,
                                      const std::vector<core_api::SettingOverride>&)
        -> core_api::CoreResult<core_api::ExportPreview> {
      core_api::ExportPreview p;
      p.presets = {"client"};
      p.theme = "technical";
      p.paper = "a4";
      p.header = {"", "", ""};
      p.footer = {"", "", "1 / N"};
      p.refusal = refusal_;
      return p;
    };
    // Captured by value in both export handlers, because they are called long after SetUp has
    // returned and this local is gone.
    auto record = [this](const std::string& format, const std::optional<std::string>& preset,
                         const std::vector<core_api::SettingOverride>& overrides) {
      seen_.push_back({format, preset, overrides});
    };
    core().on_export = [record](const std::string& format, const std::string&,
                                const std::optional<std::string>& preset,
                                const std::vector<core_api::SettingOverride>& overrides)
        -> core_api::CoreResult<std::string> {
      record(format, preset, overrides);
      return format + " bytes";
    };
    // A PDF goes through a call of its own that carries no format argument, so "pdf" is filled in
    // here to let both routes be checked alike.
    core().on_export_pdf =
        [record](const std::string&, const std::string&, const std::optional<std::string>& preset,
                 const std::vector<core_api::SettingOverride>& overrides,
                 const std::vector<core_api::RenderedDiagram>&,
                 const std::optional<core_api::PdfNotes>&) -> core_api::CoreResult<std::string> {
      record("pdf", preset, overrides);
      return std::string("%PDF-1.7 bytes");
    };
  }
  void TearDown() override {
    // The sheet was given a reference to the store, so it goes first.
    sheet_.reset();
    defaults_.reset();
    std::error_code ec;
    // Full owner rights are restored so that the removal can enter the folder. Both calls take an
    // error code, so a failure here does not throw out of the teardown.
    fs::permissions(folder_, fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }

  // Opens a fresh sheet and returns once its state has a "resolved" value, so a caller can read
  // the rows straight away. Calling it again replaces the sheet from before, and references to
  // that one then dangle.
  gtk::ExportSheet& open(std::string document = "/docs/guide.md", std::size_t notes = 0) {
    gtk::ExportSheetInputs in;
    in.document = std::move(document);
    in.markdown = "# Guide";
    in.note_count = notes;
    in.on_failure = [this](const std::string& text) { failures_.push_back(text); };
    in.finished = [this] { ++finished_; };
    sheet_ = std::make_unique<gtk::ExportSheet>(
        nullptr, gtk::ExportSheetServices{{core(), pool_, main_}, *defaults_, nullptr},
        std::move(in));
    sheet_->present();
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_TRUE(main_.run_until([&] { return !state()["resolved"].is_null(); }, 10s));
    return *sheet_;
  }
  nlohmann::json state() { return sheet_->state(); }

  // Members are destroyed in reverse order, so the pool and the main-loop executor outlast the
  // store and the sheet that use them.
  runtime::BackgroundPool pool_{2};
  runtime::MainLoopExecutor main_;
  fs::path folder_;
  std::unique_ptr<settings::DefaultsStore> defaults_;
  std::unique_ptr<gtk::ExportSheet> sheet_;
  std::optional<std::string> refusal_;
  std::vector<Seen> seen_;
  std::vector<std::string> failures_;
  int finished_ = 0;
};

// A file that can't be opened reads as an empty string, so a check for non-empty content also
// checks that the file exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(ExportSheetTest, EachFormatShowsItsRowsAndSendsTheStoredChoices) {
  defaults_->set_string("export.preset", "client");
  defaults_->set_string("export.theme", "report");
  defaults_->set_string("export.paper", "letter");
  // `stored` is the value put in the defaults and `sent` the format the core should receive. They
  // differ for "rtf", which the sheet treats as "pdf": the proposed name becomes guide.pdf while
  // the defaults still say "rtf".
  struct Case {
    const char* stored;
    const char* sent;
    bool paged;
    bool reading_theme;
  };
  for (const Case& c : {Case{"pdf", "pdf", true, false}, Case{"docx", "docx", true, false},
                        Case{"html", "html", true, true}, Case{"epub", "epub", false, false},
                        Case{"rtf", "pdf", true, false}}) {
    defaults_->set_string("export.format", c.stored);
    // Both are cleared for each case. A finished_ left at 1 by the case before would end the wait
    // below at once, before this export had run.
    seen_.clear();
    finished_ = 0;
    auto& sheet = open();
    auto s = state();
    EXPECT_EQ(s["themeShown"], c.paged) << c.stored;
    EXPECT_EQ(s["paperShown"], c.paged) << c.stored;
    EXPECT_EQ(s["readingThemeShown"], c.reading_theme) << c.stored;
    EXPECT_EQ(s["exportEnabled"], true) << c.stored;
    EXPECT_EQ(s["proposedName"], std::string("guide.") + c.sent) << c.stored;
    const fs::path out = folder_ / (std::string("out.") + c.sent);
    sheet.set_destination_for_test(out.string());
    sheet.start_export();
    ASSERT_TRUE(main_.run_until([&] { return finished_ > 0; }, 10s)) << c.stored << state().dump();
    ASSERT_EQ(seen_.size(), 1u) << c.stored;
    EXPECT_EQ(seen_[0].format, c.sent);
    EXPECT_EQ(seen_[0].preset, "client");
    // Hidden rows still send their values.
    EXPECT_EQ(seen_[0].overrides,
              (std::vector<core_api::SettingOverride>{{"theme", "report"}, {"paper", "letter"}}))
        << c.stored;
    EXPECT_FALSE(read(out).empty());
    EXPECT_EQ(defaults_->string("export.format"), c.stored);  // an unknown value stays stored
  }
}

TEST_F(ExportSheetTest, ARefusalDisablesExportAndAFailedWriteKeepsTheSheet) {
  // Set before open(), because the preview answer copies it while the sheet resolves.
  refusal_ = "the repository has uncommitted changes";
  open();
  EXPECT_EQ(state()["exportEnabled"], false);
  EXPECT_EQ(state()["refusal"], *refusal_);
  refusal_.reset();

  auto& sheet = open();
  // The folder "missing" is not created, so the core delivers its bytes and it is the write that
  // fails.
  sheet.set_destination_for_test((folder_ / "missing" / "guide.pdf").string());
  sheet.start_export();
  // Waits for the failure callback rather than finished_, which stays at 0 because the sheet
  // remains open for another try.
  ASSERT_TRUE(main_.run_until([&] { return !failures_.empty(); }, 10s));
  EXPECT_NE(failures_[0].find("guide.pdf"), std::string::npos) << failures_[0];
  EXPECT_EQ(state()["error"], failures_[0]);
  EXPECT_EQ(state()["shown"], true);
  EXPECT_EQ(state()["exportEnabled"], true);
  EXPECT_EQ(finished_, 0);
  // A second export to a good place clears the error and closes the sheet.
  sheet.set_destination_for_test((folder_ / "guide.pdf").string());
  sheet.start_export();
  ASSERT_TRUE(main_.run_until([&] { return finished_ > 0; }, 10s));
  EXPECT_TRUE(state()["error"].is_null());
  EXPECT_TRUE(fs::exists(folder_ / "guide.pdf"));
}

// Notes need all three: a Markdown document, the PDF format and at least one note. The cases each
// break one of these, and the last shows that "rtf", though exported as a PDF, does not offer
// them.
TEST_F(ExportSheetTest, NotesAreOfferedForAPdfOfAMarkdownDocumentWithNotes) {
  struct Case {
    const char* document;
    const char* format;
    std::size_t notes;
    bool offered;
  };
  for (const Case& c :
       {Case{"/docs/guide.md", "pdf", 2, true}, Case{"/docs/guide.adoc", "pdf", 2, false},
        Case{"/docs/guide.md", "pdf", 0, false}, Case{"/docs/guide.md", "docx", 2, false},
        Case{"/docs/guide.md", "rtf", 2, false}}) {
    defaults_->set_string("export.format", c.format);
    open(c.document, c.notes);
    EXPECT_EQ(state()["notesShown"], c.offered) << c.document << " " << c.format << c.notes;
  }
}

TEST_F(ExportSheetTest, CancelLeavesTheExportRunningAndAClosedSheetWritesNothing) {
  // Holds the core's answer back until the test lets it go. It is atomic because the test thread
  // sets it while the export call, running on another thread, polls it.
  std::atomic<bool> release{false};
  core().on_export_pdf = [&release](auto&&...) -> core_api::CoreResult<std::string> {
    while (!release) std::this_thread::sleep_for(5ms);
    return std::string("%PDF-1.7 late");
  };
  defaults_->set_string("export.format", "pdf");
  // Cancel hides the sheet; the export still writes its file, then the sheet is done.
  auto& sheet = open();
  const fs::path kept = folder_ / "kept.pdf";
  sheet.set_destination_for_test(kept.string());
  sheet.start_export();
  // start_export has returned while the core call is still blocked, so this shows the state in the
  // middle of an export.
  EXPECT_EQ(state()["exporting"], true);
  EXPECT_EQ(state()["exportEnabled"], false);
  sheet.cancel();
  EXPECT_EQ(state()["shown"], false);
  EXPECT_EQ(finished_, 0);
  release = true;
  ASSERT_TRUE(main_.run_until([&] { return finished_ > 0; }, 10s));
  EXPECT_EQ(read(kept), "%PDF-1.7 late");

  // A sheet dropped with its window while exporting leaves no file behind.
  release = false;
  auto& again = open();
  const fs::path dropped = folder_ / "dropped.pdf";
  again.set_destination_for_test(dropped.string());
  again.start_export();
  // Destroys the sheet while the core call is blocked, and releases the call afterwards, so the
  // bytes arrive with no sheet left to write them.
  sheet_.reset();
  release = true;
  // The condition is false throughout, so the loop runs for the full 300 ms and gives a late write
  // time to happen. The timeout is the expected result and is ignored.
  main_.run_until([] { return false; }, 300ms);
  EXPECT_FALSE(fs::exists(dropped));
  // Looks at the whole folder, not just at dropped.pdf, so a partly written file under another
  // name is caught too. The prefix lets through other files the store may keep beside
  // defaults.json.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "kept.pdf" || name.starts_with("defaults.json")) << name;
  }
}
