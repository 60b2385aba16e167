// A document window's comparison over the real core and Git repositories the test makes:
// the bar's counts against the command line's diff of the same two texts, stepping and
// ending, the history sheet of a long history, and a reopened document's remembered target.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/compare_host.hpp"
#include "quarnel/app/compare_sheets.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/first_open.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_services.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/version_target.hpp"

namespace quarnel::app::gtk {
namespace {

namespace fs = std::filesystem;
using Kind = model::CompareTarget::Kind;

// Returns what the command prints. Error output is dropped and the exit status ignored, so a
// failed command shows up only as empty text and the tests have to assert on what it should have
// produced. The command goes through a shell, so paths in it need quoted().
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// later Git command reads it. Binary mode keeps the bytes as given.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps spaces and shell characters in a path literal. The path itself must not contain a single
// quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Each test gets a new repository and settings store under a directory of its own, along with the
// real core, executor and pool. Members are destroyed in reverse order, so what the services refer
// to is declared before them.
class CompareHostDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
  }

  // canonical resolves symbolic links in the temporary directory, so the test's paths start from
  // its real location. The process id keeps test processes that run side by side out of each
  // other's files.
  fs::path root = fs::canonical(fs::temp_directory_path()) /
                  ("quarnel-compare-host-" + std::to_string(::getpid()));
  fs::path repo = root / "repo";
  fs::path doc = repo / "doc.md";
  runtime::MainLoopExecutor main;
  runtime::BackgroundPool pool{2};
  core_bindings::RealCore core;
  model::DocumentServices services{main, pool, core};
  NoThemes themes;
  GtkPreviewDesktop desktop;
  // Created in SetUp and not here, because its file lies in the directory that SetUp first wipes.
  std::unique_ptr<settings::DefaultsStore> defaults;

  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(repo);
    // The branch is named outright, so a machine's own default can't differ from the
    // refs/heads/main used by the long history.
    git("init -q -b main");
    defaults = std::make_unique<settings::DefaultsStore>(root / "defaults.json", main);
  }
  void TearDown() override {
    // The store goes before the directory that holds its file.
    defaults.reset();
    fs::remove_all(root);
  }
  // The name and email are passed with each command, so commits work on a machine where Git has no
  // identity set.
  std::string git(const std::string& args) {
    return run("git -C " + quoted(repo) + " -c user.name=T -c user.email=t@example.com " + args);
  }
  // Runs the main loop until the condition holds, for up to 30 seconds. Callers assert on the
  // result, so a timeout fails the test at that point.
  bool wait(const std::function<bool()>& done) {
    return main.run_until(done, runtime::seconds(30));
  }

  // One window's worth of comparing: session, controller, behaviour and host.
  struct Window {
    std::shared_ptr<model::PreviewController> controller;
    std::unique_ptr<model::PreviewBehaviour> behaviour;
    std::shared_ptr<model::DocumentSession> session;
    Gtk::Window toplevel;
    std::unique_ptr<CompareHost> host;
    std::vector<page_bridge::PageMethod> page_calls;
    // Shared with the render's completion, which may come after the window is gone.
    std::shared_ptr<bool> rendered = std::make_shared<bool>(false);
    ~Window() {
      // A window keeps its own pointer to its child: let go of the bar before the
      // host that owns it goes, or the window is left pointing at freed memory.
      toplevel.unset_child();
      // The host was built with a reference to the behaviour and the behaviour with one to the
      // controller, so they are released in that order. The controller goes last, with the
      // remaining members.
      host.reset();
      if (session && session->model()) session->model()->close();
      behaviour.reset();
    }
  };

  // Builds the parts in the order they depend on each other: the session, whose factory makes the
  // controller, then the behaviour on that controller, then the host on the behaviour. It returns
  // with the first render only started, so a test that needs the page waits for rendered. The
  // document's path and text are taken from doc at the time of the call.
  std::unique_ptr<Window> open(
      std::function<std::optional<model::MirrorCopy>(const files::Url&)> mirror = {},
      model::ForgeFactory forge = {}) {
    auto w = std::make_unique<Window>();
    // The callbacks below are held by parts of the window, so they take a plain pointer and not a
    // share of it. The address stays the same when the unique_ptr is returned.
    auto* raw = w.get();
    w->session = model::DocumentSession::create(
        services,
        [&, raw]() -> std::shared_ptr<model::DocumentPreview> {
          raw->controller = std::make_shared<model::PreviewController>(
              model::PreviewController::Services{main, *defaults, core, themes, desktop});
          raw->controller->set_document_path(doc.string());
          // Records which method was called and answers with an empty reply, so a test can check
          // what the page would have been told.
          raw->controller->page_call_override = [raw](const page_bridge::PageCall& call) {
            raw->page_calls.push_back(call.method());
            return page_bridge::PageReply{};
          };
          return raw->controller;
        },
        read(doc), files::Url::file(doc.string()), nullptr, *defaults);
    w->behaviour = std::make_unique<model::PreviewBehaviour>(
        model::PreviewBehaviour::Services{*w->controller, main, *defaults, core});
    w->behaviour->session = w->session;
    w->behaviour->announce = [](const std::string&) {};
    w->host = std::make_unique<CompareHost>(
        &w->toplevel,
        CompareHost::Services{core, pool, main, *defaults, std::move(mirror), std::move(forge)},
        *w->behaviour);
    w->toplevel.set_child(w->host->bar());
    w->toplevel.present();
    w->session->model()->render([rendered = w->rendered] { *rendered = true; });
    return w;
  }
};

// The changed and removed blocks of the command line's diff of two texts.
std::pair<std::int64_t, std::int64_t> oracle_counts(const fs::path& old_file,
                                                    const fs::path& new_file) {
  // Added and modified lines both count as changed, and removed ones are counted apart: one of
  // each gives {2, 1}. If the program fails, both stay 0, which the caller has to rule out.
  const std::string out = run(std::string(QUARNEL_BINARY_DIR) + "/bin/quarnel diff " +
                              quoted(old_file) + " " + quoted(new_file));
  std::int64_t changed = 0, removed = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("removed"))
      ++removed;
    else if (line.starts_with("added") || line.starts_with("modified"))
      ++changed;
  }
  return {changed, removed};
}

TEST_F(CompareHostDisplay, TheBarCountsWhatTheDiffCountsStepsAndEnds) {
  write(doc, "# Guide\n\nFirst paragraph.\n\nSecond paragraph.\n\n- one\n- two\n\nGone soon.\n");
  git("add doc.md");
  git("commit -q -m one");
  write(
      doc,
      "# Guide\n\nFirst paragraph, edited.\n\nSecond paragraph.\n\n- one\n- two\n- three\n\nA new closing line.\n\nAnd more.\n");
  // The old side comes from the commit itself, so the command line compares the same two texts as
  // the host does for uncommitted edits.
  write(root / "old.md", git("show HEAD:doc.md"));
  const auto [changed, removed] = oracle_counts(root / "old.md", doc);
  // Counts of zero would mean that the command line found nothing, and the wait below would then
  // have no count to wait for.
  ASSERT_GT(changed + removed, 0);

  auto w = open();
  ASSERT_TRUE(wait([&] { return *w->rendered; }));
  w->host->compare({Kind::uncommitted, {}, 0});
  // A comparison can be present before its counts are in, so the wait is for a count above zero.
  // It also ends on unavailable, so that a failure is reported by the check below and not by a
  // timeout.
  ASSERT_TRUE(wait([&] {
    const auto& c = w->behaviour->comparison.peek();
    return c && (c->changed + c->removed > 0 || c->unavailable);
  }));
  const auto c = *w->behaviour->comparison.peek();
  EXPECT_FALSE(c.unavailable);
  EXPECT_EQ(c.label, "the last commit");
  EXPECT_EQ(c.changed, changed);
  EXPECT_EQ(c.removed, removed);
  EXPECT_TRUE(w->host->bar().get_visible());

  // Drops the calls made while rendering and comparing, so that only the step's own call is left
  // to check.
  w->page_calls.clear();
  w->behaviour->step_compare(1);
  EXPECT_EQ(w->page_calls,
            std::vector<page_bridge::PageMethod>{page_bridge::PageMethod::step_compare});
  w->behaviour->end_compare();
  EXPECT_FALSE(w->behaviour->comparison.peek());
  EXPECT_FALSE(w->host->bar().get_visible());
  // The bar goes at once, but the session may let go of the compared text later, so this is waited
  // for.
  ASSERT_TRUE(wait([&] { return !w->session->model()->compared_version().peek(); }));
}

TEST_F(CompareHostDisplay, ALongHistoryPagesAHundredAtATime) {
  // 250 commits of the document, written in one stream.
  std::string stream;
  // fast-import reads exactly as many bytes as announced: "# Version 7\n" is 12 bytes and goes in
  // as "data 12". A wrong count would make it read text as commands.
  const auto data = [](const std::string& bytes) {
    return "data " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
  };
  // Within one stream a commit follows on from the previous one on the same branch, so no parent
  // is named. The times lie 60 seconds apart, which leaves no ties in the order.
  for (int i = 1; i <= 250; ++i) {
    stream += "commit refs/heads/main\ncommitter T <t@example.com> " +
              std::to_string(1'600'000'000 + i * 60) + " +0000\n";
    stream += data("change " + std::to_string(i) + "\n");
    stream += "M 100644 inline doc.md\n" + data("# Version " + std::to_string(i) + "\n");
  }
  write(root / "stream", stream);
  run("git -C " + quoted(repo) + " fast-import --quiet < " + quoted(root / "stream"));
  // fast-import writes objects and the branch but no working files, so the checkout is what puts
  // doc.md in place. The assertion after it also shows that the whole stream was accepted, as
  // Git's errors are hidden.
  git("checkout -q -f main");
  ASSERT_EQ(read(doc), "# Version 250\n");

  auto w = open();
  w->host->open_history_sheet();
  auto* sheet = dynamic_cast<CompareHistorySheet*>(w->host->sheet());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(wait([&] { return !sheet->state().commits.empty(); }));
  // The first page holds 100 of the 250 commits, so more can be loaded. After the second page 50
  // are still left and the button stays.
  EXPECT_EQ(sheet->state().commits.size(), 100u);
  EXPECT_EQ(sheet->after_rows(), "Load More");
  // In git's own order.
  std::istringstream ids(git("log --format=%H -- doc.md"));
  std::string first;
  std::getline(ids, first);
  EXPECT_EQ(sheet->state().commits.front().id, first);
  sheet->press_after_rows();
  ASSERT_TRUE(wait([&] { return sheet->state().commits.size() == 200u; }));
  EXPECT_EQ(sheet->after_rows(), "Load More");
  // Row 150 lies on the second page, so this also tests a commit that was loaded later. Counting
  // down from version 250 in row 0, it is version 100. The id is copied because the sheet pointer
  // can't be used once a row is activated.
  const std::string chosen = sheet->state().commits[150].id;
  sheet->activate(150);  // the sheet closes and is dropped
  // The comparison and the older text are separate values and may arrive at different times, so
  // both are waited for.
  ASSERT_TRUE(wait([&] {
    return w->behaviour->comparison.peek().has_value() &&
           w->session->model()->compared_version().peek();
  }));
  const auto& older = *w->session->model()->compared_version().peek();
  EXPECT_EQ(older.text, git("show " + chosen + ":doc.md"));
}

TEST_F(CompareHostDisplay, AReopenedDocumentKeepsItsTargetOnlyWhenAskedTo) {
  write(doc, "# One\n\nText.\n");
  git("add doc.md");
  git("commit -q -m one");
  write(doc, "# One\n\nText, edited.\n");
  {
    // This window exists only to leave a remembered target behind. It closes at the end of the
    // block, and the windows opened later share its settings store.
    auto w = open();
    w->host->compare({Kind::uncommitted, {}, 0});
    ASSERT_TRUE(wait([&] {
      return w->behaviour->comparison.peek() && w->session->model()->compared_version().peek();
    }));
  }
  for (const auto* choice : {"keep", "fresh"}) {
    defaults->set_string("compare.onReopen", choice);
    auto w = open();
    const bool keep = std::string(choice) == "keep";
    // The reopen choice is read once the first render is published, before it is done.
    ASSERT_TRUE(wait([&] { return *w->rendered; }));
    // A kept target may still be a request or may already have become a comparison by now, so
    // either counts. For "fresh" neither may be there.
    EXPECT_EQ(
        w->behaviour->requested_compare.has_value() || w->behaviour->comparison.peek().has_value(),
        keep)
        << choice;
    if (keep) {
      ASSERT_TRUE(wait([&] { return w->behaviour->comparison.peek().has_value(); }));
      EXPECT_EQ(w->behaviour->comparison.peek()->target,
                (model::CompareTarget{Kind::uncommitted, {}, 0}));
    }
  }
}

// The menu lists what the behaviour's sources offer, asked for as the menu opens.
TEST_F(CompareHostDisplay, TheMenuOffersWhatTheRepositoryHolds) {
  write(doc, "# One\n");
  git("add doc.md");
  git("commit -q -m one");
  write(doc, "# One, edited\n");
  auto w = open();
  ASSERT_TRUE(wait([&] { return *w->rendered; }));
  const auto has = [&](const std::string& title) {
    const auto titles = w->host->menu_titles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  };
  // The menu holds only its placeholder until a refresh has asked the sources. The answer comes
  // later, hence the wait, and it must replace the placeholder and not merely add to it.
  EXPECT_TRUE(has("Nothing to Compare With"));
  w->host->refresh_menu();
  ASSERT_TRUE(wait([&] { return has("Uncommitted Edits"); }));
  EXPECT_TRUE(has("Last Change to This File"));
  EXPECT_TRUE(has("A Commit\u2026"));
  EXPECT_FALSE(has("Nothing to Compare With"));
}

// The remote copy's service, scripted: one change of the document, made on its parent.
class OneChangeForge final : public model::VersionForge {
 public:
  // Only the parent commit's docs/doc.md exists. Asking for another commit or path gives not
  // found, so a wrong lookup can't pass unnoticed.
  model::ForgeResult<std::string> file(const std::string& commit,
                                       const std::string& path) override {
    if (commit == "parent" && path == "docs/doc.md") return std::string("# Remote\n\nOld words.\n");
    return std::unexpected(model::ForgeError::not_found(false));
  }
  model::ForgeResult<std::vector<model::ForgeHistoryEntry>> history(const std::string&,
                                                                    const std::string&,
                                                                    std::optional<model::WallTime>,
                                                                    std::int64_t) override {
    // The entry names "parent" as its parent, which is the commit that file() answers for.
    return std::vector<model::ForgeHistoryEntry>{
        {"c0ffee0c0ffee", "Edit", "Ann", std::nullopt, {"parent"}}};
  }
  model::ForgeResult<std::vector<model::ForgeHistoryEntry>> history_page(
      const std::string&, const std::string&, std::optional<model::WallTime>,
      std::int64_t) override {
    return std::vector<model::ForgeHistoryEntry>{};
  }
  model::ForgeResult<model::ForgeBranches> branches() override { return model::ForgeBranches{}; }
  model::ForgeResult<std::string> merge_base(const std::string&, const std::string&) override {
    return std::string("parent");
  }
  model::ForgeResult<model::ReviewProgress> progress(const std::string&,
                                                     const std::string&) override {
    return model::ReviewProgress{};
  }
};

TEST_F(CompareHostDisplay, ADocumentInARemoteCopyComparesWithItsService) {
  const fs::path copy = root / "copy";
  fs::create_directories(copy / "tree" / "docs");
  // Points the fixture's doc outside the Git repository. This has to come before open(), which
  // reads the text and path from it.
  doc = copy / "tree" / "docs" / "doc.md";
  write(doc, "# Remote\n\nNew words.\n");
  model::MirrorCopy mirror;
  mirror.root = files::Url::directory(copy.string());
  mirror.host = "github.com";
  mirror.project = "compare-host/display-" + std::to_string(::getpid());
  mirror.commit = "head";
  // The mirror lookup gives this copy for any address. It captures mirror by reference, which
  // holds because mirror is declared before the window and outlives it.
  auto w = open([&](const files::Url&) { return std::optional(mirror); },
                [](const model::MirrorCopy&) { return std::make_shared<OneChangeForge>(); });
  ASSERT_TRUE(wait([&] { return *w->rendered; }));
  w->host->compare({Kind::last_change, {}, 0});
  ASSERT_TRUE(wait([&] { return w->session->model()->compared_version().peek().has_value(); }));
  EXPECT_EQ(w->session->model()->compared_version().peek()->text, "# Remote\n\nOld words.\n");
  // The last change is c0ffee0c0ffee, shortened to seven characters and shown with its title. The
  // text compared with is the one from its parent.
  EXPECT_EQ(w->behaviour->comparison.peek()->label, "before c0ffee0 \u201CEdit\u201D");
}

// The compare button builds its menu as it first opens, and the outline crumb its popover at
// each opening. A window that held such a button as its focus lets go of it after the button's
// owner has disposed it, so the button is disposed twice; its function is still freed once,
// when the button is finalised.
TEST_F(CompareHostDisplay, AMenuButtonDisposedTwiceFreesItsOpenFunctionOnce) {
  // Counts its living copies. A closure is copied on its way into storage, so copying has to count
  // up as well or the total would fall below zero.
  struct Counted {
    int* alive;
    explicit Counted(int* n) : alive(n) { ++*alive; }
    Counted(const Counted& other) : alive(other.alive) { ++*alive; }
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --*alive; }
  };
  int alive = 0;
  int opened = 0;
  // Turns the floating reference into one that the test owns, so the button survives being
  // disposed and is finalised only by the unref at the end.
  GtkWidget* button = GTK_WIDGET(g_object_ref_sink(gtk_menu_button_new()));
  {
    Counted counted(&alive);
    on_each_open(GTK_MENU_BUTTON(button), [counted, &opened] { ++opened; });
  }
  // The local and the closure built from it are gone by now, so the one copy left is the one
  // stored with the button.
  EXPECT_EQ(alive, 1);
  for (int i = 0; i < 2; ++i) {
    gtk_menu_button_popup(GTK_MENU_BUTTON(button));
    gtk_menu_button_popdown(GTK_MENU_BUTTON(button));
  }
  EXPECT_EQ(opened, 2);
  g_object_run_dispose(G_OBJECT(button));
  g_object_run_dispose(G_OBJECT(button));
  EXPECT_EQ(alive, 1);
  g_object_unref(button);
  EXPECT_EQ(alive, 0);
}

TEST_F(CompareHostDisplay, AMenuBuiltAtFirstOpenIsBuiltOnce) {
  int built = 0;
  GtkWidget* button = GTK_WIDGET(g_object_ref_sink(gtk_menu_button_new()));
  // Two openings must run the function once. The two disposals then come when it has already done
  // its work, unlike in the test above, where it is still in use.
  on_first_open(GTK_MENU_BUTTON(button), [&built] { ++built; });
  for (int i = 0; i < 2; ++i) {
    gtk_menu_button_popup(GTK_MENU_BUTTON(button));
    gtk_menu_button_popdown(GTK_MENU_BUTTON(button));
  }
  EXPECT_EQ(built, 1);
  g_object_run_dispose(G_OBJECT(button));
  g_object_run_dispose(G_OBJECT(button));
  g_object_unref(button);
}

}  // namespace
}  // namespace quarnel::app::gtk
