/*
 * Tests the bar that asks for folder access, with real files, a real FolderAccess and a chooser
 * that answers from a script. DocumentAccess reads what the model and the preview behaviour are
 * waiting for, picks one reason at a time and names the folder that would settle it. A grant goes
 * through the chooser into FolderAccess, which the model also consults before writing, so one
 * grant can release a waiting note. The tests set up needs, grant or dismiss them, and read the
 * bar again after the main loop has gone idle.
 */
#include <filesystem>

#include "model_fixture.hpp"
#include "preview_behaviour_rig.hpp"
#include "quarnel/app/document_access.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/folder_chooser.hpp"

namespace quarnel::app::model {
namespace {

namespace fs = std::filesystem;
using files::FolderAccessReason;
using files::Url;
using testing::ModelFixture;
using testing::write_file;

// Answers every panel with the folder the test put in, and keeps what each panel was.
class ScriptedChooser final : public FolderChooser {
 public:
  // Left empty, it stands for a panel the user cancelled.
  std::optional<Url> answer;
  std::vector<FolderPanel> panels;
  // Answers before it returns, so the panel's outcome is already delivered when grant() comes
  // back.
  void choose(const FolderPanel& panel, std::function<void(std::optional<Url>)> done) override {
    panels.push_back(panel);
    done(answer);
  }
};

// Members are initialised in the order they are declared: the controller needs the themes and
// desktop above it, and the behaviour needs the controller. Keep that order when adding one.
struct DocumentAccessTest : ModelFixture {
  testing_rig::FakeThemes themes;
  testing_rig::FakeDesktop desktop;
  std::unique_ptr<PreviewController> controller = std::make_unique<PreviewController>(
      PreviewController::Services{main, *defaults, core, themes, desktop});
  std::unique_ptr<PreviewBehaviour> behaviour = std::make_unique<PreviewBehaviour>(
      PreviewBehaviour::Services{*controller, main, *defaults, core});
  files::FolderAccess folders{*defaults, main};
  ScriptedChooser chooser;
  std::unique_ptr<DocumentAccess> access;
  std::string docs = dir + "/docs";
  std::vector<std::string> images = {"pic.png"};

  DocumentAccessTest() {
    fs::create_directories(docs + "/sub");
    fs::create_directories(dir + "/elsewhere");
    fs::create_directories(dir + "/far");
    // A link inside the document's folder that leads out of it, for the test where the path and
    // the real folder differ.
    fs::create_directory_symlink(dir + "/far", docs + "/out");
    path = docs + "/guide.md";
    write_file(path, "text");
    write_file(docs + "/pic.png", "png");
    write_file(dir + "/up.png", "png");
    // A rendering that shows the images of `images`, resolved beside the document.
    core.on_render =
        [this](const std::string& md,
               const std::optional<std::string>&) -> core_api::CoreResult<core_api::RenderResult> {
      core_api::RenderResult r;
      r.html = "<p>" + md + "</p>";
      r.blocks = testing::blocks_of(md);
      for (const auto& image : images)
        r.references.push_back({core_api::ReferenceKind::image, image, 1});
      return r;
    };
    core.on_resolve_local_target =
        [](const std::string& document,
           const std::string& href) -> std::optional<core_api::LocalTarget> {
      // Keeps the document's path up to and including its last slash and appends the href as it
      // stands. From docs/guide.md, "../up.png" becomes docs/../up.png, so reducing the dots is
      // left to the code under test.
      return core_api::LocalTarget{document.substr(0, document.rfind('/') + 1) + href, {}};
    };
    // The model asks the same FolderAccess that the bar grants into. With a separate stub, a grant
    // would not let the refused note through.
    services.folder_covering = [this](const Url& target, const Url& from) {
      return folders.folder_covering(target, from);
    };
  }
  // The bar's object goes first, while the model and the services it was built on still exist.
  ~DocumentAccessTest() override { access.reset(); }

  // The document is opened and rendered before DocumentAccess is made, so its images are already
  // known when the first need is read.
  void start() {
    open("text");
    render();
    access = std::make_unique<DocumentAccess>(DocumentAccess::Services{main, chooser, folders},
                                              model, *behaviour);
  }
  // Queued work is run first, because reading at once could give the need from before the last
  // change.
  std::optional<FolderAccessNeed> need() {
    main.run_until_idle();
    return access->need().peek();
  }
  std::optional<FolderAccessReason> reason() {
    auto n = need();
    return n ? std::optional<FolderAccessReason>(n->reason) : std::nullopt;
  }
  // Only tries to save a note. It is refused as long as no folder covers the sidecar; in the test
  // where the document's own folder counts as covered, the same call succeeds.
  void refuse_a_note() {
    bool done = false;
    model->save_note({"r1", core_api::NoteKind::text, "quoted", 1, 1, {}},
                     core_api::NoteAction::fix, "a note", [&](bool) { done = true; });
    ASSERT_TRUE(main.run_until([&] { return done; }, testing::kWait));
  }
};

TEST_F(DocumentAccessTest, TheBarAsksForNotesThenALinkThenAStepThenImagesEachForItsFolder) {
  start();
  const Url folder = Url::file(path).deleting_last_component();
  // The images come first to the bar only when nothing else asks.
  ASSERT_EQ(reason(), FolderAccessReason::images);
  EXPECT_EQ(need()->folder, folder);

  access->waiting_step.set(Url::file(dir + "/elsewhere/next.md"));
  ASSERT_EQ(reason(), FolderAccessReason::documents);
  // The folder asked for is the one that holds the document being stepped to, not the folder of
  // the open document.
  EXPECT_EQ(need()->folder, Url::file(dir + "/elsewhere/"));

  // A link through a symbolic link out of the folder names the folder it leads into.
  behaviour->link_needs_access.set(Url::file(docs + "/out/far.md"));
  ASSERT_EQ(reason(), FolderAccessReason::links);
  // The expected path is made canonical because the temporary folder may itself be reached through
  // a link. No far.md exists, so the folder has to be resolved without the file.
  EXPECT_EQ(need()->folder.path(), fs::canonical(dir + "/far").string() + "/");
  EXPECT_EQ(need()->tooltip, "far.md");

  refuse_a_note();
  ASSERT_EQ(reason(), FolderAccessReason::notes);
  EXPECT_EQ(need()->folder, folder);

  // Each "Not Now" gives the next reason its turn; the images one stays dismissed.
  int cancelled = 0;
  access->step_cancelled = [&] { ++cancelled; };
  // What remains after each dismissal, starting from notes: link, step, images, then nothing.
  const std::vector<std::optional<FolderAccessReason>> after = {
      FolderAccessReason::links, FolderAccessReason::documents, FolderAccessReason::images,
      std::nullopt};
  for (const auto& expected : after) {
    access->dismiss();
    EXPECT_EQ(reason(), expected);
  }
  EXPECT_FALSE(model->unsaved_note().peek());
  EXPECT_FALSE(behaviour->link_needs_access.peek());
  // Four dismissals, but only the one for the step reports a cancelled step.
  EXPECT_EQ(cancelled, 1);
  // A new rendering with the same images doesn't bring the dismissed request back.
  render();
  EXPECT_EQ(reason(), std::nullopt);
  EXPECT_TRUE(chooser.panels.empty());
}

TEST_F(DocumentAccessTest, ASiblingFolderStaysGrantedButDoesNotCoverAndTheParentDoes) {
  start();
  ASSERT_EQ(reason(), FolderAccessReason::images);
  chooser.answer = Url::directory(dir + "/elsewhere");
  access->grant();
  ASSERT_EQ(chooser.panels.size(), 1u);
  // The bar's reason is images, yet the panel is the one for the document's folder.
  EXPECT_EQ(chooser.panels[0],
            folder_access_panel(need()->folder, model::FolderAccessReason::document));
  ASSERT_EQ(reason(), FolderAccessReason::images);
  EXPECT_EQ(need()->error,
            "Choose the folder that contains \u201cdocs\u201d, or a folder above it.");
  EXPECT_EQ(folders.folders().peek(), std::vector<Url>{Url::directory(dir + "/elsewhere")});

  // Cancelling keeps the last message; a grant that covers clears the bar.
  chooser.answer.reset();
  access->grant();
  EXPECT_TRUE(need()->error);
  chooser.answer = Url::directory(dir);
  access->grant();
  EXPECT_EQ(reason(), std::nullopt);
  // The parent contains the earlier grant, so the list holds the parent alone.
  EXPECT_EQ(folders.folders().peek(), std::vector<Url>{Url::directory(dir)});
}

TEST_F(DocumentAccessTest, AGrantedFolderSavesTheWaitingNoteAndFollowsOnForALink) {
  start();
  int written = 0;
  core.on_annotate = [&](auto&&...) -> core_api::CoreResult<std::string> {
    ++written;
    return std::string("id");
  };
  refuse_a_note();
  behaviour->link_needs_access.set(Url::file(docs + "/sub/next.md"));
  ASSERT_EQ(reason(), FolderAccessReason::notes);
  chooser.answer = Url::directory(docs);
  access->grant();
  // Nobody calls save_note again: the grant itself sends the note that was held back.
  ASSERT_TRUE(main.run_until([&] { return written == 1; }, testing::kWait));
  main.run_until_idle();
  EXPECT_FALSE(model->needs_write_access().peek());
  // The link is covered now too, but only its own grant clears its request.
  ASSERT_EQ(reason(), FolderAccessReason::links);
  // A second panel is opened although the folder already covers the link, hence the two panels
  // counted below.
  access->grant();
  EXPECT_EQ(reason(), std::nullopt);
  EXPECT_FALSE(behaviour->link_needs_access.peek());
  EXPECT_EQ(chooser.panels.size(), 2u);
}

TEST_F(DocumentAccessTest, OutsideASandboxTheDocumentsOwnFolderAsksNothing) {
  // Set before the document is opened, so that the first rendering is already judged with its own
  // folder covered.
  folders.set_own_folder(files::FolderAccess::OwnFolder::covers);
  core.on_annotate = [](auto&&...) -> core_api::CoreResult<std::string> {
    return std::string("id");
  };
  start();
  EXPECT_EQ(reason(), std::nullopt);  // the images beside it show
  refuse_a_note();                    // the sidecar beside it is written
  EXPECT_EQ(reason(), std::nullopt);
  // Outside the folder still asks: an image a folder up, and a link.
  images = {"pic.png", "missing.png", "../up.png"};
  render();
  ASSERT_EQ(reason(), FolderAccessReason::images);
  EXPECT_EQ(need()->folder, Url::directory(fs::canonical(dir).string()));
  behaviour->link_needs_access.set(Url::file(dir + "/elsewhere/x.md"));
  EXPECT_EQ(reason(), FolderAccessReason::links);
  behaviour->link_needs_access.set(std::nullopt);
  // Granted since the rendering: the bar goes at once.
  ASSERT_TRUE(folders.grant(Url::directory(dir)).has_value());
  // The grant went straight to FolderAccess with no panel and no new rendering, so the bar has to
  // follow the grants themselves.
  EXPECT_EQ(reason(), std::nullopt);
}

}  // namespace
}  // namespace quarnel::app::model
