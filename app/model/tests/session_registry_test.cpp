/*
 * Checks document sessions and the registry that finds a file's open preview. A session creates
 * one preview and one model and links them, and dropping the session must release both. The
 * registry maps files to previews without keeping them alive, prefers the one used last, and also
 * remembers, for a replaced file, the place to go back to.
 */
#include <filesystem>

#include "model_fixture.hpp"
#include "quarnel/app/document_registry.hpp"
#include "quarnel/app/document_session.hpp"

namespace quarnel::app::model {
namespace {

using testing::ModelFixture;
using testing::RecordingPreview;

struct Sessions : ModelFixture {
  // The factory lambda makes a new preview for each session, so two sessions can't share one by
  // accident.
  std::shared_ptr<DocumentSession> make(std::optional<files::Url> url) {
    return DocumentSession::create(
        services, [] { return std::make_shared<RecordingPreview>(); }, "text", std::move(url),
        &history, *defaults);
  }
};

using model_Sessions = Sessions;

// Opening one file twice must give two independent sessions; nothing is looked up or reused by
// path.
TEST_F(model_Sessions, TwoSessionsOfOneFileAreDistinctAndLinkedToTheirOwnPair) {
  auto a = make(files::Url::file(path));
  auto b = make(files::Url::file(path));
  EXPECT_NE(a->id(), b->id());
  EXPECT_EQ(a->id().size(), 36u);
  EXPECT_NE(a->controller(), b->controller());
  EXPECT_NE(a->model(), b->model());
  EXPECT_EQ(a->model()->controller(), a->controller());
  // The cast holds because the factory above makes nothing but this type. The preview's links are
  // weak, hence the lock calls, and so do not keep the session alive.
  auto* rec = static_cast<RecordingPreview*>(a->controller().get());
  EXPECT_EQ(rec->session.lock(), a);
  EXPECT_EQ(rec->model.lock(), a->model());
}

TEST_F(model_Sessions, ASessionWithoutAFileStillHasItsPair) {
  auto s = make(std::nullopt);
  EXPECT_FALSE(s->file_url());
  EXPECT_TRUE(s->controller());
  EXPECT_EQ(s->model()->text(), "text");
}

TEST_F(model_Sessions, TheSameWarmViewsTwiceNotifyOnceAndEveryFolderAssignmentNotifies) {
  auto s = make(std::nullopt);
  int warm = 0, folder = 0;
  auto a = s->warm().subscribe([&] { ++warm; });
  auto b = s->folder().subscribe([&] { ++folder; });
  auto views = std::shared_ptr<webkit::WarmWebViews>(
      reinterpret_cast<webkit::WarmWebViews*>(new int(0)),
      [](webkit::WarmWebViews* p) { delete reinterpret_cast<int*>(p); });
  s->set_warm(views);
  s->set_warm(views);
  s->set_folder({});
  s->set_folder({});
  // Setting the same views again is silent, while each folder assignment notifies, even when the
  // value is equally empty both times.
  EXPECT_EQ(warm, 1);
  EXPECT_EQ(folder, 2);
}

// Both weak pointers expiring shows that the session was the last owner and that preview and model
// do not hold each other in a cycle.
TEST_F(model_Sessions, DroppingTheLastReferenceReleasesThePair) {
  auto s = make(files::Url::file(path));
  std::weak_ptr<DocumentPreview> controller = s->controller();
  std::weak_ptr<DocumentModel> model = s->model();
  s.reset();
  EXPECT_TRUE(controller.expired());
  EXPECT_TRUE(model.expired());
}

struct Registry : ::testing::Test {
  DocumentRegistry registry;
  std::string dir = testing::fresh_folder("registry");
  files::Url file = files::Url::file(dir + "/a.md");
  // These are the sole strong references, so resetting one of them acts as closing that window.
  std::shared_ptr<DocumentPreview> one = std::make_shared<RecordingPreview>();
  std::shared_ptr<DocumentPreview> two = std::make_shared<RecordingPreview>();
};

using model_Registry = Registry;

// Registering counts as use, so the second window answers first. Activation then moves the first
// one ahead without registering it again.
TEST_F(model_Registry, OfTwoWindowsOnOneFileTheLastUsedAnswers) {
  registry.register_document(file, one);
  registry.register_document(file, two);
  EXPECT_EQ(registry.controller_for(file), two);
  registry.activated(*one);
  EXPECT_EQ(registry.controller_for(file), one);
  RecordingPreview stranger;
  registry.activated(stranger);  // never registered: nothing changes
  EXPECT_EQ(registry.controller_for(file), one);
}

// Nobody unregisters here: a preview that has died is passed over in lookups and left out of the
// list, and the lookup falls back to the older live one.
TEST_F(model_Registry, ClosedWindowsAreSkipped) {
  registry.register_document(file, one);
  registry.register_document(file, two);
  two.reset();
  EXPECT_EQ(registry.controller_for(file), one);
  EXPECT_EQ(registry.controllers().size(), 1u);
  one.reset();
  EXPECT_EQ(registry.controller_for(file), nullptr);
}

TEST_F(model_Registry, AControllerIsListedOnceAndMovesWithItsFile) {
  const files::Url other = files::Url::file(dir + "/b.md");
  registry.register_document(file, one);
  registry.register_document(file, one);
  EXPECT_EQ(registry.controllers().size(), 1u);
  // Registering under another file moves the preview, as after a rename. The old file must stop
  // finding it.
  registry.register_document(other, one);
  EXPECT_EQ(registry.controller_for(file), nullptr);
  EXPECT_EQ(registry.controller_for(other), one);
  registry.unregister(*one);
  EXPECT_TRUE(registry.controllers().empty());
}

// Files are matched by what the path leads to and not by its spelling. The target is written first
// so that the link resolves to a real file.
TEST_F(model_Registry, ALinkAndItsTargetFindOneController) {
  testing::write_file(file.path(), "x");
  std::filesystem::create_symlink(file.path(), dir + "/link.md");
  registry.register_document(files::Url::file(dir + "/link.md"), one);
  EXPECT_EQ(registry.controller_for(file), one);
  EXPECT_EQ(registry.controller_for(files::Url::file(dir + "/./link.md")), one);
}

// One hundred entries are kept; adding one more to a full store drops them all and keeps just the
// new one.
TEST_F(model_Registry, TheHundredAndFirstWayBackLeavesOnlyTheNewOne) {
  for (int i = 0; i < 100; ++i)
    registry.remember_replaced(files::Url::file(dir + "/" + std::to_string(i) + ".md"),
                               files::DocumentPlace{file, std::nullopt, true});
  // Shows that the hundredth entry is still held. Taking removes it, so it is put back below;
  // otherwise the newest would be number 100 and nothing would be dropped.
  EXPECT_TRUE(registry.take_replaced(files::Url::file(dir + "/99.md")));
  registry.remember_replaced(files::Url::file(dir + "/99.md"),
                             files::DocumentPlace{file, std::nullopt, true});
  const files::Url newest = files::Url::file(dir + "/new.md");
  registry.remember_replaced(newest, files::DocumentPlace{file, std::string("top"), true});
  EXPECT_FALSE(registry.take_replaced(files::Url::file(dir + "/0.md")));
  auto back = registry.take_replaced(newest);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->anchor, "top");
  EXPECT_FALSE(registry.take_replaced(newest));
  registry.remember_replaced(newest, files::DocumentPlace{file, std::nullopt, false});
  // Remembering nothing for a file erases what was remembered before, so the take below finds no
  // entry.
  registry.remember_replaced(newest, std::nullopt);
  EXPECT_FALSE(registry.take_replaced(newest));
}

}  // namespace
}  // namespace quarnel::app::model
