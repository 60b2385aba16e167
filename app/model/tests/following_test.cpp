/*
 * Tests how a model follows the file behind its document: live files for the text and its notes,
 * watches on the data files and images a render refers to, and the Git commit recorded with a
 * reading. The fixture scripts the core and the services; a test opens a text, calls follow, feeds
 * references through render_with, then inspects the model, the preview, the history and the core's
 * call counts. The reference tests keep the order open, follow, render, since the watches are
 * derived from what a render returns.
 */
#include <thread>

#include "model_fixture.hpp"
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/tab_memory.hpp"

namespace quarnel::app::model {
namespace {

using testing::ModelFixture;

struct Following : ModelFixture {
  // Gets one path per document registration, so its size tells how often a follow started the live
  // files anew.
  std::vector<std::string> registered;
  Following() {
    services.register_document = [this](const files::Url& url,
                                        const std::shared_ptr<DocumentPreview>&) {
      registered.push_back(url.path());
    };
    core.on_resolve_local_target =
        [this](const std::string&,
               const std::string& target) -> std::optional<core_api::LocalTarget> {
      // A remote target has no local file and yields nothing to watch. Other targets are joined to
      // dir without a check that they exist, so "a.csv" becomes dir + "/a.csv".
      if (target.starts_with("http")) return std::nullopt;
      return core_api::LocalTarget{dir + "/" + target, std::nullopt};
    };
  }
  // Renders with references to these targets.
  void render_with(std::vector<core_api::Reference> refs) {
    // The handler is copied before it is replaced. The wrapper calls that copy for the real
    // result, and putting it back after the render keeps wrappers from stacking up over repeated
    // calls.
    auto plain = core.on_render;
    core.on_render = [plain, refs](const std::string& md, const std::optional<std::string>& doc) {
      auto r = plain(md, doc);
      // A failed render passes through unchanged, since it has no result to attach references to.
      if (r) r->references = refs;
      return r;
    };
    render();
    core.on_render = plain;
  }
  // Returns once the model has called done, so expectations can come straight after it.
  void follow(const std::string& p) {
    await([&](Done d) { model->follow(files::Url::file(p), d); });
  }
};

using model_Following = Following;

TEST_F(model_Following, TheFirstFollowStartsBothLiveFilesAndRendersNothing) {
  testing::write_file(path, "text");
  open("text");
  EXPECT_FALSE(model->live().peek());
  follow(path);
  ASSERT_TRUE(model->live().peek());
  ASSERT_TRUE(model->notes_file().peek());
  EXPECT_TRUE(model->live().peek()->is_watching());
  // The notes path comes from the document's: .md gives way to .review.md in the same folder, as
  // renamed.md gives renamed.review.md in the move test.
  EXPECT_EQ(model->notes_file().peek()->url().path(), dir + "/guide.review.md");
  EXPECT_EQ(model->notes_file().peek()->text().peek(), "");  // no sidecar yet
  EXPECT_EQ(registered, std::vector<std::string>{path});
  EXPECT_EQ(core.count("render"), 0u);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(history.renamed.empty());
}

TEST_F(model_Following, FollowingWithoutAUrlChangesNothing) {
  open("text");
  follow(path);
  // Comparing this with the later live file shows that a follow without a URL neither replaces nor
  // restarts it. The follow still has to call done, or the await would not finish.
  auto live = model->live().peek();
  await([&](Done d) { model->follow(std::nullopt, d); });
  EXPECT_EQ(model->live().peek(), live);
  EXPECT_EQ(registered.size(), 1u);
}

TEST_F(model_Following, TheSameUrlAgainRestartsTheLiveFilesAndRendersWithoutMovingState) {
  testing::write_file(path, "text");
  open("text");
  follow(path);
  // Kept so that the replaced live file can still be asked whether it is watching.
  auto first = model->live().peek();
  follow(path);
  EXPECT_NE(model->live().peek(), first);
  EXPECT_FALSE(first->is_watching());
  EXPECT_EQ(registered.size(), 2u);
  // The first follow rendered nothing, so this one render belongs to the second.
  EXPECT_EQ(core.count("render"), 1u);
  EXPECT_TRUE(history.renamed.empty());
  EXPECT_EQ(preview->count("documentPath"), 0u);
}

TEST_F(model_Following, AMovedDocumentTakesItsReadingStateAlongAndRendersAgain) {
  open_followed("moved text");
  render();
  const files::Url old_url = files::Url::file(path);
  // The two stores get different lines, 12 and 7, so a mix-up between reading and listening would
  // show.
  docfiles::PositionStore::reading().save(12, old_url, *defaults);
  docfiles::PositionStore::listening().save(7, old_url, *defaults);
  docfiles::TabMemory::save({std::string("linux")}, old_url, *defaults, kNow);
  const std::string moved = dir + "/renamed.md";
  // The file has to be at its new place before follow(moved), because the model's text is expected
  // to match it afterwards. The quotes keep a path with spaces in one piece for the shell.
  ASSERT_EQ(std::system(("mv '" + path + "' '" + moved + "'").c_str()), 0);
  follow(moved);
  const files::Url new_url = files::Url::file(moved);
  EXPECT_EQ(history.renamed, (std::vector<std::pair<std::string, std::string>>{{path, moved}}));
  EXPECT_EQ(docfiles::PositionStore::reading().line(new_url, *defaults), 12);
  EXPECT_EQ(docfiles::PositionStore::listening().line(new_url, *defaults), 7);
  // The old key is empty afterwards: the position is moved, not copied.
  EXPECT_FALSE(docfiles::PositionStore::reading().line(old_url, *defaults));
  ASSERT_TRUE(docfiles::TabMemory::selected(new_url, *defaults));
  EXPECT_EQ(preview->document_path, moved);
  EXPECT_EQ(model->file_url().peek(), new_url);
  EXPECT_EQ(model->text(), "moved text");
  EXPECT_EQ(model->notes_file().peek()->url().path(), dir + "/renamed.review.md");
  EXPECT_EQ(log.count("live-reload: document moved; following it"), 1u);
  // One render is the explicit call above, the other comes from the move.
  EXPECT_EQ(core.count("render"), 2u);
}

TEST_F(model_Following, DataFileWatchesFollowEachRendersReferences) {
  open("text");
  follow(path);
  // Two of the four references count: c.csv is a link rather than data, and the http target
  // resolves to no local file.
  render_with({{core_api::ReferenceKind::data, "a.csv", 1},
               {core_api::ReferenceKind::data, "b.csv", 2},
               {core_api::ReferenceKind::link, "c.csv", 3},
               {core_api::ReferenceKind::data, "http://x/remote.csv", 4}});
  auto files = model->data_files().peek();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.contains(dir + "/a.csv"));
  // Held past the next render to show that dropping a file from the references also stops its
  // watch.
  auto b = files.at(dir + "/b.csv");
  render_with({{core_api::ReferenceKind::data, "a.csv", 1}});
  EXPECT_EQ(model->data_files().peek().size(), 1u);
  EXPECT_FALSE(b->is_watching());
  EXPECT_EQ(model->data_files().peek().at(dir + "/a.csv"),
            files.at(dir + "/a.csv"));  // kept, not restarted
  render_with({});
  EXPECT_TRUE(model->data_files().peek().empty());
}

TEST_F(model_Following, FilesOutsideTheGrantedFoldersAreNotWatched) {
  services.folder_covering = [this](const files::Url& target,
                                    const files::Url&) -> std::optional<files::Url> {
    // The trailing slash makes this match whole folder names, so a sibling such as "inside2/a.csv"
    // would not be covered. A target without a covering folder gets no watch.
    if (target.path().starts_with(dir + "/inside/")) return files::Url::directory(dir + "/inside");
    return std::nullopt;
  };
  open("text");
  follow(path);
  render_with({{core_api::ReferenceKind::data, "inside/a.csv", 1},
               {core_api::ReferenceKind::data, "b.csv", 2}});
  ASSERT_EQ(model->data_files().peek().size(), 1u);
  EXPECT_TRUE(model->data_files().peek().contains(dir + "/inside/a.csv"));
}

TEST_F(model_Following, TheImageWatcherStartsWithTheFirstImageAndStaysUntilClosed) {
  int created = 0, stopped = 0;
  std::vector<std::size_t> watched;
  std::function<void(std::vector<std::string>)> changed;
  // Stands in for the platform's watcher. The model's callback is kept in changed so the test can
  // report a change itself, and the returned pair records the list sizes it is given and the stop.
  services.make_image_watch = [&](std::function<void(std::vector<std::string>)> on_change) {
    ++created;
    changed = std::move(on_change);
    return ImageWatch{
        [&](const std::vector<files::Url>& images) { watched.push_back(images.size()); },
        [&] { ++stopped; }};
  };
  open("text");
  follow(path);
  render_with({});
  EXPECT_EQ(created, 0);
  EXPECT_FALSE(model->has_local_images().peek());
  render_with({{core_api::ReferenceKind::image, "a.png", 1}});
  EXPECT_TRUE(model->has_local_images().peek());
  render_with({});
  EXPECT_EQ(created, 1);
  // The render without images before the first one creates no watcher and sends no list. The later
  // one sends an empty list to the existing watcher instead of stopping it, hence 1, then 0.
  EXPECT_EQ(watched, (std::vector<std::size_t>{1, 0}));
  changed({dir + "/a.png"});
  ASSERT_EQ(preview->images.size(), 1u);
  EXPECT_EQ(preview->images[0], std::vector<std::string>{dir + "/a.png"});
  // The counters are captured by reference and the fixture outlives them, so the model is closed
  // while they still exist.
  model->close();
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(preview->detached);
}

TEST_F(model_Following, AChangedImageOnDiskReachesThePageOnce) {
  testing::write_file(dir + "/a.png", "png1");
  open("text");
  follow(path);
  render_with({{core_api::ReferenceKind::image, "a.png", 1}});
  testing::write_file(dir + "/a.png", "png2, longer");
  for (int i = 0; i < 100 && preview->images.empty(); ++i) {
    // The predicate is never true, so this spends 20 ms of real time letting watcher events
    // arrive, while advance moves the executor's clock for any delay before the report. The loop
    // ends after at most 100 rounds, about 2 s real and 10 s on that clock.
    main.run_until([] { return false; }, std::chrono::milliseconds(20));
    main.advance(std::chrono::milliseconds(100));
  }
  // Another 5 s on the executor's clock gives a second report time to appear before the count is
  // checked.
  for (int i = 0; i < 10; ++i) main.advance(std::chrono::milliseconds(500));
  main.run_until([] { return false; }, std::chrono::milliseconds(50));
  ASSERT_EQ(preview->count("imagesChanged"), 1u);
  EXPECT_EQ(preview->images[0], std::vector<std::string>{dir + "/a.png"});
}

TEST_F(model_Following, TheReadCommitIsAskedOncePerHeadCommit) {
  std::string head = "h1";
  core.on_git_head_commit = [&](const std::string&) -> std::optional<std::string> {
    if (head.empty()) return std::nullopt;
    return head;
  };
  core.on_git_last_change = [](const std::string&) -> std::optional<core_api::FileCommit> {
    return core_api::FileCommit{"c1", "c1", "", "", 0};
  };
  open("text");
  auto read = [&] {
    // The starting value sets a callback that never ran apart from one that answered with no
    // commit.
    std::optional<std::string> commit = "unset";
    await([&](Done d) {
      model->read_commit(files::Url::file(path), [&, d](std::optional<std::string> c) {
        commit = c;
        d();
      });
    });
    return commit;
  };
  EXPECT_EQ(read(), "c1");
  EXPECT_EQ(read(), "c1");
  EXPECT_EQ(core.count("gitLastChange"), 1u);
  // The head commit is asked for on each read because it is the key of the cached answer; the last
  // change is looked up again when that key differs.
  EXPECT_EQ(core.count("gitHeadCommit"), 2u);
  head = "h2";
  EXPECT_EQ(read(), "c1");
  EXPECT_EQ(core.count("gitLastChange"), 2u);
  head.clear();  // outside a repository
  EXPECT_EQ(read(), std::nullopt);
  head = "h2";
  EXPECT_EQ(read(), "c1");
  EXPECT_EQ(core.count("gitLastChange"), 2u);  // the cache stayed
}

TEST_F(model_Following, EachRecordedReadingCarriesTheReadCommit) {
  core.on_git_head_commit = [](const std::string&) -> std::optional<std::string> {
    return std::string("h");
  };
  core.on_git_last_change = [](const std::string&) -> std::optional<core_api::FileCommit> {
    return core_api::FileCommit{"c9", "", "", "", 0};
  };
  open_followed("one");
  render();
  change_text("two");
  render();
  // The readings are recorded with a commit that has to be looked up, so the test waits for both
  // instead of expecting them right after render().
  wait_for([&] { return history.recorded.size() == 2; });
  EXPECT_EQ(history.recorded[0].text, "one");
  EXPECT_EQ(history.recorded[1].text, "two");
  EXPECT_EQ(history.recorded[1].commit, "c9");
  // The head stays "h" over both readings, so one look-up serves the two.
  EXPECT_EQ(core.count("gitLastChange"), 1u);
}

TEST_F(model_Following, ReloadingReadsTheFileAndTheNotesAgain) {
  open_followed("one");
  testing::write_file(path, "two");
  await([&](Done d) { model->reload_from_disk(d); });
  EXPECT_EQ(model->text(), "two");
  EXPECT_EQ(preview->count("showNotes"), 1u);
}

TEST_F(model_Following, ClosingAModelWithNothingFollowedStillDetachesItsPreview) {
  bool unregistered = false;
  services.unregister_document = [&](const DocumentPreview&) { unregistered = true; };
  bool stopped = false;
  services.read_aloud_reads = [](const DocumentPreview&) { return false; };
  services.stop_read_aloud = [&] { stopped = true; };
  open("text", false);
  model->close();
  // Nothing was followed here, yet close() still unregisters the preview.
  EXPECT_TRUE(unregistered);
  EXPECT_TRUE(preview->detached);
  EXPECT_FALSE(stopped);  // read aloud reads another document
}

}  // namespace
}  // namespace quarnel::app::model
