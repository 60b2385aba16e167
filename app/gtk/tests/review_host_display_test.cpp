// The review notes of a document window over the real core: a passage annotated through the
// popover lands in the sidecar, the notes tab groups it, and a Git repository is offered the
// ignore rule once. Git runs in a temporary folder made here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "quarnel/app/annotation_host.hpp"
#include "quarnel/app/document_sidebar_view.hpp"
#include "quarnel/app/annotation_popover_view.hpp"
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/notes_sidebar_view.hpp"
#include "quarnel/app/notes_update_bar.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_services.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::gtk {
namespace {

namespace fs = std::filesystem;

// Collects what the command prints, with stderr folded into the same text so that git's complaints
// show up in a failed expectation. The exit status is dropped; a caller that needs it has the
// shell echo it. If popen can't start a shell, the result is an empty string.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed by the end of
// the statement, and the next reader, be it the core or git, finds the full text on disk.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, since a stream that failed to open contributes no
// characters.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a fresh fixture and an empty root with a new Git repository in it. Work crosses
// between the pool and the main loop, so a test must let the loop run through wait() before it
// checks anything that is finished in the background.
class ReviewHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returns false where no display can be opened, which makes this a test failure; plain
    // gtk_init would end the process.
    ASSERT_TRUE(gtk_init_check());
    // Registers the C++ wrapper types by hand, because no Gtk::Application is created here to do
    // it.
    Gtk::init_gtkmm_internals();
  }

  // The process id keeps parallel runs apart, while tests within one process share the path and
  // depend on SetUp clearing it. canonical() resolves links in the temporary folder, so paths that
  // git or the core resolve can still compare equal.
  fs::path root = fs::canonical(fs::temp_directory_path()) /
                  ("quarnel-review-host-" + std::to_string(::getpid()));
  runtime::MainLoopExecutor main;
  runtime::BackgroundPool pool{2};
  core_bindings::RealCore core;
  // Built from the three members above, so it has to stay below them: members are initialised in
  // the order of declaration.
  model::DocumentServices services{main, pool, core};
  NoThemes themes;
  GtkPreviewDesktop desktop;

  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root / "repo");
    run("git -C " + (root / "repo").string() + " init -q");
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs the main loop until the condition holds, or gives up after 20 seconds and returns false.
  // Background results are delivered through this loop, so sleeping instead would never let them
  // arrive.
  bool wait(const std::function<bool()>& done) {
    return main.run_until(done, runtime::seconds(20));
  }

  // One document window's worth of review: controller, behaviour, model and host.
  struct Window {
    std::shared_ptr<model::PreviewController> controller;
    std::unique_ptr<model::PreviewBehaviour> behaviour;
    std::shared_ptr<model::DocumentModel> model;
    Gtk::Box preview;
    GtkWindow* toplevel = GTK_WINDOW(gtk_window_new());
    std::unique_ptr<AnnotationHost> host;
    std::unique_ptr<DocumentSidebarView> sidebar;
    // The order matters. The two views go first because they were built on the toplevel, the
    // controller, the behaviour and the model; the model is closed once nothing displays it, and
    // the toplevel is destroyed last, while the preview box it contains is still a live member.
    ~Window() {
      sidebar.reset();
      host.reset();
      if (model) model->close();
      gtk_window_destroy(toplevel);
    }
  };

  // Builds the window from the inside out: controller, behaviour, model, then the two views that
  // take all three. The defaults store is passed by reference and must outlive the returned
  // window, so tests declare it first.
  std::unique_ptr<Window> open(const fs::path& document, settings::DefaultsStore& defaults) {
    auto w = std::make_unique<Window>();
    w->controller = std::make_shared<model::PreviewController>(
        model::PreviewController::Services{main, defaults, core, themes, desktop});
    w->controller->set_document_path(document.string());
    // The page answers nothing; what it is asked to do is not looked at here.
    w->controller->page_call_override = [](const page_bridge::PageCall&) {
      return page_bridge::PageReply{};
    };
    w->behaviour = std::make_unique<model::PreviewBehaviour>(
        model::PreviewBehaviour::Services{*w->controller, main, defaults, core});
    w->model =
        model::DocumentModel::create(services, read(document), files::Url::file(document.string()),
                                     w->controller, nullptr, defaults);
    // Gives the box a real size inside a presented window before the host is created on it, so the
    // popover has something on screen to attach to.
    w->preview.set_size_request(400, 300);
    gtk_window_set_child(w->toplevel, GTK_WIDGET(w->preview.gobj()));
    gtk_window_present(w->toplevel);
    w->host =
        std::make_unique<AnnotationHost>(w->toplevel, w->preview, w->controller, *w->behaviour,
                                         w->model, AnnotationHost::Services{core, main, defaults});
    w->sidebar =
        std::make_unique<DocumentSidebarView>(w->toplevel, w->controller, *w->behaviour, w->model,
                                              DocumentSidebarView::Services{core, main, defaults});
    // Comes after the views are built, so they are already in place when the text and the notes
    // arrive.
    w->model->render();
    w->model->load_notes();
    return w;
  }

  // Annotates the passage as the page's "annotate" message would, and presses the key.
  void annotate(Window& w, const std::string& quote, guint key) {
    // Setting the request is all that asks for the popover; the host reacts to it, possibly only
    // on a later turn of the loop, hence the wait. Once the key has chosen an action the request
    // must be gone again, which the last line checks.
    w.controller->pending_note.set(model::NoteRequest{
        "req-" + quote, core_api::NoteKind::text, quote, 3, 3, {10, 10, 80, 16}});
    ASSERT_TRUE(wait([&] { return w.host->popover() != nullptr; }));
    w.host->popover()->model().appeared();
    EXPECT_TRUE(w.host->popover()->key_pressed(key, Gdk::ModifierType{}));
    EXPECT_FALSE(w.controller->pending_note.peek());
  }
};

TEST_F(ReviewHost, AnAnnotatedPassageIsSavedGroupedAndTheRepositoryAskedOnce) {
  const fs::path doc = root / "repo" / "doc.md";
  write(doc, "# Guide\n\nSome text.\n\nThe passage to expand.\n");
  settings::DefaultsStore defaults(root / "defaults.json", main);
  auto w = open(doc, defaults);

  // The digit picks the action: 3 gives expand, as the saved note shows further down.
  annotate(*w, "The passage to expand.", GDK_KEY_3);
  ASSERT_TRUE(wait([&] { return !w->controller->notes.peek().empty(); }));
  // Asks the core directly with the text on disk, so the check covers what was written to the
  // sidecar and not merely what the controller holds in memory.
  const auto notes = core.review_notes(doc.string(), read(doc));
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->notes.size(), 1u);
  EXPECT_EQ(notes->notes[0].action, core_api::NoteAction::expand);
  EXPECT_EQ(notes->notes[0].quote, "The passage to expand.");
  EXPECT_EQ(w->sidebar->notes().shown_groups(), std::vector<std::string>{"Waiting for the Agent"});

  // The first note in a repository without the rule asks once; adding it makes git ignore the
  // sidecar.
  ASSERT_TRUE(wait([&] { return w->model->gitignore_root().peek().has_value(); }));
  ASSERT_TRUE(wait(
      [&] { return w->host->state_json().find("\"gitignore\":\"offer\"") != std::string::npos; }));
  ASSERT_TRUE(fs::exists(root / "repo" / "doc.review.md"))
      << run("ls -a " + (root / "repo").string());
  // check-ignore -q prints nothing and answers by exit status: 0 for an ignored path, 1 for one
  // that isn't, 128 for an error. The echo turns that into text, so "1" proves that git ran and
  // found no rule yet.
  EXPECT_EQ(run("git -C " + (root / "repo").string() + " check-ignore -q doc.review.md; echo $?"),
            "1\n");
  // "Add to .gitignore", as the dialog's response.
  w->model->accept_gitignore_offer(w->model->gitignore_root().peek());
  // With -v git names the file and the line of the matching rule, so finding ".gitignore" shows
  // that the rule came from there and not from a global exclude.
  EXPECT_NE(run("git -C " + (root / "repo").string() + " check-ignore -v doc.review.md")
                .find(".gitignore"),
            std::string::npos);

  // Deleting the note through the tab changes the file as the core reads it.
  const std::string id = notes->notes[0].id;
  w->sidebar->notes().choose(id, model::NoteMenuCommand::remove);
  ASSERT_TRUE(wait([&] { return w->controller->notes.peek().empty(); }));
  EXPECT_TRUE(core.review_notes(doc.string(), read(doc))->notes.empty());
}

// As an agent answers a note: the record's status and thread change in the file, by another
// program.
void answer_outside(const fs::path& sidecar, const std::string& reply) {
  // Edits the sidecar as plain text. Only the first match of each pattern is replaced, so the file
  // should hold a single note, open at the time, and the reply must need no JSON escaping. The new
  // entry goes to the front of the thread: an empty "thread":[] becomes [{…},] for a moment, and
  // then [{…}].
  std::string text = read(sidecar);
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"\"status\":\"open\"", "\"status\":\"addressed\""},
        {"\"thread\":[",
         "\"thread\":[{\"author\":\"agent\",\"text\":\"" + reply + "\",\"at\":1797445300},"}}) {
    const auto at = text.find(from);
    // Returns before anything is written, so a pattern that isn't found leaves the sidecar as it
    // was.
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
  }
  // A thread that was empty keeps no trailing comma.
  if (const auto at = text.find("},]"); at != std::string::npos) text.replace(at, 3, "}]");
  write(sidecar, text);
}

TEST_F(ReviewHost, AnOutsideAnswerMovesTheNoteToForYouAndAcceptMovesItToDone) {
  const fs::path doc = root / "repo" / "doc.md";
  const fs::path sidecar = root / "repo" / "doc.review.md";
  write(doc, "# Guide\n\nThe passage to check.\n");
  settings::DefaultsStore defaults(root / "defaults.json", main);
  auto w = open(doc, defaults);
  // This test changes the sidecar from outside the window, so the document is followed before the
  // first such change.
  w->model->follow(files::Url::file(doc.string()));
  annotate(*w, "The passage to check.", GDK_KEY_4);
  auto groups = [&] { return w->sidebar->notes().shown_groups(); };
  // Reads the status from disk through the core. An unreadable sidecar, or a number of notes other
  // than one, gives nullopt, which fails the comparison instead of indexing out of range.
  auto status = [&] {
    auto notes = core.review_notes(doc.string(), read(doc));
    return notes && notes->notes.size() == 1 ? std::optional(notes->notes[0].status) : std::nullopt;
  };
  ASSERT_TRUE(wait([&] { return groups() == std::vector<std::string>{"Waiting for the Agent"}; }));
  // Taken once and used to the end: the outside edits touch only status and thread, so the note
  // keeps its id.
  const std::string id = w->controller->notes.peek().at(0).id;

  answer_outside(sidecar, "Checked against the code.");
  ASSERT_TRUE(wait([&] { return groups() == std::vector<std::string>{"For You"}; }))
      << read(sidecar);
  ASSERT_EQ(w->controller->notes.peek().at(0).thread.size(), 1u);
  EXPECT_EQ(w->controller->notes.peek()[0].thread[0].text, "Checked against the code.");

  // Reopen with a follow-up: the note waits for the agent again, the follow-up in its thread.
  w->sidebar->notes().choose(id, model::NoteMenuCommand::reopen);
  // Choosing reopen only brings up the sheet; the note changes when confirm_reopen passes on the
  // follow-up text.
  ASSERT_TRUE(w->sidebar->notes().reopen_sheet_shown());
  w->sidebar->notes().confirm_reopen("Also check the config, please.");
  ASSERT_TRUE(wait([&] { return groups() == std::vector<std::string>{"Waiting for the Agent"}; }));
  EXPECT_EQ(status(), core_api::NoteStatus::open);
  // The follow-up is expected last: the agent's entry was put at the front of the thread, and
  // reopening appends to it.
  const auto reopened = core.review_notes(doc.string(), read(doc))->notes.at(0).thread;
  ASSERT_FALSE(reopened.empty());
  EXPECT_EQ(reopened.back().text, "Also check the config, please.");
  EXPECT_FALSE(reopened.back().from_agent);

  // Works a second time because reopening set the status back to open, which is the text the
  // helper looks for.
  answer_outside(sidecar, "The config agrees.");
  ASSERT_TRUE(wait([&] { return groups() == std::vector<std::string>{"For You"}; }))
      << read(sidecar);
  w->sidebar->notes().choose(id, model::NoteMenuCommand::accept);
  ASSERT_TRUE(wait([&] { return groups() == std::vector<std::string>{"Done"}; }));
  EXPECT_EQ(status(), core_api::NoteStatus::accepted);

  // The sidecar removed outside: the tab empties, as the core reads no notes.
  fs::remove(sidecar);
  ASSERT_TRUE(wait([&] { return groups().empty(); }));
}

TEST_F(ReviewHost, ANoteInAnotherDocumentOfTheRepositoryAsksNothingAlsoAfterARestart) {
  const fs::path a = root / "repo" / "a.md";
  const fs::path b = root / "repo" / "b.md";
  write(a, "# A\n\nFirst passage.\n");
  write(b, "# B\n\nSecond passage.\n");
  {
    // The inner scope plays the first launch. At its end the window goes before the store, and the
    // dismissal can reach the second store only through defaults.json.
    settings::DefaultsStore defaults(root / "defaults.json", main);
    auto w = open(a, defaults);
    annotate(*w, "First passage.", GDK_KEY_1);
    ASSERT_TRUE(wait([&] { return w->model->gitignore_root().peek().has_value(); }));
    w->model->dismiss_gitignore_offer();  // "Not Now"
  }
  settings::DefaultsStore defaults(root / "defaults.json", main);  // the next launch
  auto w = open(b, defaults);
  annotate(*w, "Second passage.", GDK_KEY_8);
  ASSERT_TRUE(wait([&] { return !w->controller->notes.peek().empty(); }));
  // The offer would come after the note was read back; give the loop a moment's work.
  main.run_until([] { return false; }, runtime::seconds(1));
  EXPECT_FALSE(w->model->gitignore_root().peek());
}

TEST_F(ReviewHost, AGitignoreThatIsALinkIsNotWrittenThrough) {
  const fs::path doc = root / "repo" / "doc.md";
  write(doc, "# Guide\n\nA passage.\n");
  write(root / "target.txt", "kept\n");
  // The repository's .gitignore leads to a file outside it. The offer is still made; it is
  // accepting it that has to fail, with a message and with the target's text unchanged.
  fs::create_symlink(root / "target.txt", root / "repo" / ".gitignore");
  settings::DefaultsStore defaults(root / "defaults.json", main);
  auto w = open(doc, defaults);
  annotate(*w, "A passage.", GDK_KEY_2);
  ASSERT_TRUE(wait([&] { return w->model->gitignore_root().peek().has_value(); }));
  w->model->accept_gitignore_offer(w->model->gitignore_root().peek());
  ASSERT_TRUE(w->model->gitignore_error().peek());
  EXPECT_FALSE(w->model->gitignore_error().peek()->empty());
  EXPECT_EQ(w->host->state_json().find("\"gitignore\":\"error\"") != std::string::npos, true);
  EXPECT_EQ(read(root / "target.txt"), "kept\n");
}

TEST_F(ReviewHost, TheUpdateBarStaysHiddenAfterNotNowUntilALaterWriteFailsTheSameWay) {
  const fs::path doc = root / "repo" / "doc.md";
  write(doc, "# Guide\n");
  settings::DefaultsStore defaults(root / "defaults.json", main);
  auto w = open(doc, defaults);
  EXPECT_FALSE(w->host->update_bar_shown());
  // As a load of a sidecar in a newer format leaves it.
  w->controller->set_update_needed("These notes need a newer version of Quarnel Studio.");
  // The bar is checked right after the notes are set, without a wait, so the host has to pick up
  // the message during that call. The message is therefore set first.
  w->controller->notes.set({core_api::Note{}});
  ASSERT_TRUE(w->host->update_bar_shown());
  // Gives null for an empty slot as well as for a widget of another type, and the assertion stops
  // the test before the bar is used.
  auto* bar = dynamic_cast<UpdateNeededBar*>(w->host->update_slot().get_first_child());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->message().get_text(), "These notes need a newer version of Quarnel Studio.");
  g_signal_emit_by_name(bar->not_now_button().gobj(), "clicked");
  ASSERT_TRUE(wait([&] { return !w->host->update_bar_shown(); }));
  // Another change of the notes makes the host look again; the dismissal must hold even though the
  // message is still set.
  w->controller->notes.set({});
  EXPECT_FALSE(w->host->update_bar_shown());
  // A later write that fails the same way clears the dismissal.
  w->controller->set_update_needed("These notes need a newer version of Quarnel Studio.");
  // Lowers the dismissed flag before the notes are set, so that the host finds it cleared when it
  // looks again.
  w->controller->set_update_needed_dismissed(false);
  w->controller->notes.set({core_api::Note{}});
  EXPECT_TRUE(w->host->update_bar_shown());
}

}  // namespace
}  // namespace quarnel::app::gtk
