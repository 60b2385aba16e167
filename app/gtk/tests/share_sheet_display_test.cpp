// The share sheet on the display: what Copy offers on the clipboard (read back with xclip,
// which asks the X server as any other application would), Save's proposed name, and the
// E-mail route's body. And the notes tab over a controller with many and odd notes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/notes_sidebar_view.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_services.hpp"
#include "quarnel/app/share_sheet_view.hpp"
#include "quarnel/app/stub_core.hpp"
#include "stand_in_email_portal.hpp"

namespace quarnel::app::gtk {
namespace {

namespace fs = std::filesystem;

// Puts copies on the default display's real clipboard, so another process can ask for them, and
// counts which of the two calls made each one.
class ClipboardBoard final : public page_bridge::Pasteboard {
 public:
  int rich = 0, plain = 0;
  void set_string(const std::string& text) override {
    ++plain;
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), text.c_str());
  }
  void set_html(const std::string& html, const std::string& text) override {
    ++rich;
    GBytes* h = g_bytes_new(html.data(), html.size());
    GBytes* p = g_bytes_new(text.data(), text.size());
    GdkContentProvider* providers[] = {
        gdk_content_provider_new_for_bytes("text/html", h),
        gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", p)};
    // The union takes over the references to both providers, so only the union is released below.
    // The clipboard holds its own reference to it, and the GBytes references made here are still
    // ours to drop.
    GdkContentProvider* both = gdk_content_provider_new_union(providers, 2);
    gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), both);
    g_object_unref(both);
    g_bytes_unref(h);
    g_bytes_unref(p);
  }
  void set_image(const std::string&, page_bridge::PointSize) override {}
};

// Runs xclip while the loop serves the selection it asks for.
std::string xclip(const std::string& target) {
  const gchar* argv[] = {"xclip", "-o", "-selection", "clipboard", "-t", target.c_str(), nullptr};
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  // A failed start gives a text that no expected clipboard content equals, so the equality checks
  // show the cause.
  if (!process) return "(no xclip)";
  struct Result {
    bool done = false;
    std::string out;
  } result;
  // This process owns the selection that xclip asks for. A blocking wait here would stop the loop
  // that has to answer, and both sides would wait for each other; hence the asynchronous call and
  // the loop run by hand until done is set. That wait also keeps result, a local, alive until the
  // callback has written to it.
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr, nullptr);
        // out stays null when reading fails or the output isn't UTF-8; the caller then gets an
        // empty string.
        r->out = out ? out : "";
        g_free(out);
        r->done = true;
      },
      &result);
  while (!result.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(process);
  return result.out;
}

class ShareSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Fails without a display, and the assertion then ends the suite's set-up.
    ASSERT_TRUE(gtk_init_check());
    // No Gtk::Application is created here, so gtkmm's wrapper types have to be set up by hand
    // before any widget is made.
    Gtk::init_gtkmm_internals();
  }
  // The process id keeps test processes that run side by side out of each other's directory. Tests
  // in one process reuse the path, which SetUp creates and TearDown removes.
  fs::path dir = fs::temp_directory_path() / ("quarnel-share-" + std::to_string(::getpid()));
  runtime::MainLoopExecutor main;
  // Made in SetUp, once the directory for its file exists. It is declared after main, so it is
  // destroyed before the executor it was given.
  std::unique_ptr<settings::DefaultsStore> defaults;
  ClipboardBoard board;
  std::vector<std::string> mailed;
  std::vector<std::pair<std::string, std::string>> saved;

  void SetUp() override {
    fs::create_directories(dir);
    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Builds a view whose e-mail and save hooks only record into mailed and saved. The hooks capture
  // the fixture and the services refer to its members, so the view must not outlive the test.
  std::unique_ptr<ShareSheetView> sheet() {
    ShareSheetView::Hooks hooks;
    hooks.email = [this](const std::string& body) { mailed.push_back(body); };
    hooks.save = [this](const std::string& name, const std::string& text) {
      saved.emplace_back(name, text);
    };
    return std::make_unique<ShareSheetView>(
        model::ShareReviewModel::Services{
            main,
            *defaults,
            "guide.md",
            [](core_api::ShareAudience a, bool,
               std::function<void(std::optional<std::string>)> answer) {
              // Answers before the call returns, with a different text for each audience, so a
              // check can tell from the text alone which audience was asked for.
              answer(a == core_api::ShareAudience::agent ? "agent *text*" : "**Review** & <notes>");
            },
            {},
            {},
            [](const std::string& md) { return std::optional<std::string>("<p>" + md + "</p>"); }},
        board, std::move(hooks));
  }
};

TEST_F(ShareSheet, CopyOffersHtmlAndTextForAMessageAndTextOnlyForTheAgent) {
  // Stored before sheet() builds the view: the first half expects the message audience without
  // ever calling set_audience.
  defaults->set_string(settings::defaults::key::share_audience, "message");
  auto view = sheet();
  view->present();
  EXPECT_TRUE(view->scope_picker().get_visible());
  EXPECT_EQ(view->preview_label().get_text(),
            "Review & <notes>");  // the markup is styled, never read
  view->model().copy();
  // TARGETS is the X selection's own list of the formats on offer, so this checks what is offered
  // without fetching the content.
  const std::string targets = xclip("TARGETS");
  EXPECT_NE(targets.find("text/html"), std::string::npos) << targets;
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  // The clipboard text keeps the Markdown marks that the label above shows only as style.
  EXPECT_EQ(xclip("UTF8_STRING"), "**Review** & <notes>");

  view->model().set_audience(core_api::ShareAudience::agent);
  EXPECT_FALSE(view->scope_picker().get_visible());
  view->model().copy();
  const std::string agent_targets = xclip("TARGETS");
  EXPECT_EQ(agent_targets.find("text/html"), std::string::npos) << agent_targets;
  EXPECT_EQ(xclip("UTF8_STRING"), "agent *text*");
  // One copy of each kind: the message went through set_html and the agent's text through
  // set_string. A copy that used both calls would raise a count to 2.
  EXPECT_EQ(board.rich, 1);
  EXPECT_EQ(board.plain, 1);
}

TEST_F(ShareSheet, SaveProposesTheNameAndEmailCarriesTheText) {
  auto view = sheet();
  view->press_save();
  ASSERT_EQ(saved.size(), 1u);
  // The title "guide.md" loses its extension and gains "-prompt.md". No audience was chosen in
  // this test, so the agent's text is also what a fresh store gives.
  EXPECT_EQ(saved[0], std::make_pair(std::string("guide-prompt.md"), std::string("agent *text*")));
  view->press_email();
  EXPECT_EQ(mailed, std::vector<std::string>{"agent *text*"});
  EXPECT_EQ(view->more_items(), 2u);

  const auto file = (dir / "guide-prompt.md").string();
  // The byte \xff is never valid in UTF-8, so this shows that the text is written byte for byte,
  // with no conversion or check.
  ASSERT_TRUE(ShareSheetView::write_review_file(file, "bytes \xff kept"));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "bytes \xff kept");
  // The parent directory doesn't exist; the function reports failure and doesn't create it.
  EXPECT_FALSE(ShareSheetView::write_review_file((dir / "missing" / "x.md").string(), "x"));
}

TEST_F(ShareSheet, EmailReachesTheDesktopPortalWithTheTextAsBody) {
  StandInEmailPortal portal;
  // The portal takes its bus name on another thread. Composing before that could miss it, so the
  // test waits, for ten seconds at most.
  ASSERT_TRUE(main.run_until([&] { return portal.owned(); }, runtime::seconds(10)));
  Gtk::Window parent;
  parent.present();
  ShareSheetView::compose_email(&parent, "Review of guide.md\n\n1. Fix: the <b>intro</b> & more");
  ASSERT_TRUE(main.run_until([&] { return portal.call_count() > 0; }, runtime::seconds(10)));
  EXPECT_EQ(portal.option(0, "body"), "Review of guide.md\n\n1. Fix: the <b>intro</b> & more");
  // option() gives nothing for an absent key and also for a value that isn't a string. The next
  // two checks use has() instead, which sees a value of any type.
  EXPECT_FALSE(portal.option(0, "subject"));
  EXPECT_FALSE(portal.has(0, "addresses"));
  EXPECT_FALSE(portal.has(0, "attachment_fds"));
  // The answer is taken in: nothing else is opened, the loop goes on.
  main.run_until([] { return false; }, runtime::seconds(1));
  EXPECT_EQ(portal.call_count(), 1u);
}

TEST_F(ShareSheet, NotesTabShowsManyAndOddNotesAsTextAndLocksRepositoryNotes) {
  core_api::FakeCore core;
  NoThemes themes;
  GtkPreviewDesktop desktop;
  auto controller = std::make_shared<model::PreviewController>(
      model::PreviewController::Services{main, *defaults, core, themes, desktop});
  // Answers page calls with an empty reply, so the controller needs no real page.
  controller->page_call_override = [](const page_bridge::PageCall&) {
    return page_bridge::PageReply{};
  };
  model::PreviewBehaviour behaviour(
      model::PreviewBehaviour::Services{*controller, main, *defaults, core});
  std::vector<model::NoteChange> changes;
  NotesSidebarView view(
      *controller, behaviour,
      {[&](model::NoteChange c) { changes.push_back(std::move(c)); }, {}, {}, {}});
  EXPECT_TRUE(view.empty_state().get_visible());
  Gtk::Window window;
  window.set_child(view);
  window.present();
  while (!view.get_mapped()) g_main_context_iteration(nullptr, TRUE);

  std::vector<core_api::Note> notes;
  for (int i = 0; i < 1000; ++i) {
    core_api::Note n;
    n.id = "n" + std::to_string(i);
    n.quote = "q";
    // Even indexes are addressed and odd ones open, 500 of each, so both groups have rows.
    n.status = i % 2 ? core_api::NoteStatus::open : core_api::NoteStatus::addressed;
    notes.push_back(n);
  }
  // Text that looks like markup, a byte that isn't UTF-8 and a mebibyte of filler in one note: the
  // row must still be made and counted.
  notes[0].note = "<span>&amp; \xff" + std::string(1 << 20, 'x');
  notes[1].id = "repository:1";
  // Index 1 was open by the parity above. Marked addressed, it lets the lock be checked on a note
  // with the same status as n0.
  notes[1].status = core_api::NoteStatus::addressed;
  controller->set_repository_note_ids({"repository:1"});
  controller->notes.set(notes);
  EXPECT_EQ(view.shown_groups(), (std::vector<std::string>{"For You", "Waiting for the Agent"}));
  EXPECT_EQ(view.note_rows(), 1000u);
  EXPECT_FALSE(view.empty_state().get_visible());

  // A repository note can't be accepted or deleted from here.
  for (const auto& item : view.menu_for("repository:1")) {
    if (item.command != model::NoteMenuCommand::show &&
        item.command != model::NoteMenuCommand::divider) {
      EXPECT_FALSE(item.enabled) << item.title;
    }
  }
  // choose() is called directly, past the menu's disabled item, so the refusal has to hold there
  // too.
  view.choose("repository:1", model::NoteMenuCommand::accept);
  EXPECT_TRUE(changes.empty());

  // Reopen: cancel keeps the follow-up for the next sheet; confirming sends it as typed.
  view.choose("n0", model::NoteMenuCommand::reopen);
  EXPECT_TRUE(view.reopen_sheet_shown());
  view.tab().follow_up = "more detail";
  view.cancel_reopen();
  EXPECT_FALSE(view.reopen_sheet_shown());
  // The request works once: setting it opens the sheet for n2, and the view clears it straight
  // away, as the next line checks.
  behaviour.reopen_note_request.set("n2");
  EXPECT_FALSE(behaviour.reopen_note_request.peek());
  ASSERT_TRUE(view.reopen_sheet_shown());
  view.confirm_reopen(view.tab().follow_up);
  // A single change shows that the cancelled sheet for n0 sent nothing, though its text was kept
  // and now goes out with n2.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, model::NoteChange::Kind::reopen);
  EXPECT_EQ(changes[0].id, "n2");
  EXPECT_EQ(changes[0].note, "more detail");

  view.select_row("n4");
  EXPECT_EQ(behaviour.selected_note.peek(), "n4");

  // Tens of thousands of notes: the rows are made as the list comes to them, not at once.
  notes.resize(1);
  for (int i = 1; i < 20'000; ++i) {
    core_api::Note n;
    n.id = "m" + std::to_string(i);
    n.quote = "q" + std::to_string(i);
    notes.push_back(n);
  }
  controller->notes.set(notes);
  EXPECT_EQ(view.note_rows(), 20'000u);
  // note_rows() counts every note, while built_rows() counts the rows made so far, here fewer than
  // 1,000 of 20,000.
  const std::size_t first = view.built_rows();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 1'000u);
  // Selecting a note far down makes the rows up to it.
  behaviour.selected_note.set("m15000");
  // m15000 has index 15,000 in the list, so showing it takes more than 15,000 rows. The upper
  // bound checks that building stops soon after it and doesn't run on to the end.
  EXPECT_GT(view.built_rows(), 15'000u);
  EXPECT_LT(view.built_rows(), 16'000u);
  // Locals are destroyed in reverse order, the window before the view, so the view is taken out
  // while both still exist.
  window.unset_child();
}

}  // namespace
}  // namespace quarnel::app::gtk
