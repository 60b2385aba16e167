// The folder window over real sessions: each shown document joins the window, carries
// its comparison to the next one and is closed when replaced.

#include <gtest/gtest.h>

#include <fstream>

#include "../../docfiles/tests/workspace_rig.hpp"
#include "preview_behaviour_rig.hpp"
#include "quarnel/app/folder_document_session.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::docfiles::testing;
using quarnel::app::model::testing_rig::FakeDesktop;
using quarnel::app::model::testing_rig::FakeThemes;
namespace fs = std::filesystem;

namespace {

// Opens a.md as the window's page, puts a comparison and a column state on it, then opens b.md and
// checks that the new session took both over.
TEST(SessionFolderDocument, ShownDocumentsJoinTheWindowAndCarryTheirComparison) {
  char tmpl[] = "/tmp/folder-session-XXXXXX";
  // mkdtemp writes the final name into tmpl, which is why that is a writable array. The canonical
  // form resolves symbolic links, so root and the paths built from it are spelled in their
  // resolved form.
  const fs::path dir = fs::canonical(::mkdtemp(tmpl));
  const std::string root = dir.string();
  for (const char* name : {"a", "b"})
    std::ofstream(dir / (std::string(name) + ".md")) << "# " << name << "\n";
  {
    // The rig, the stores and the window live in this inner block so that they are gone before the
    // folder is removed at the end. Within it, the local pointers to the window and its documents
    // are declared last and so released first, ahead of the services and fakes they were built on.
    WorkspaceRig rig;
    rig.fake->current = tree_of(root, {page_item(root + "/a.md"), page_item(root + "/b.md")});
    settings::DefaultsStore defaults(dir / "defaults.json", rig.main);
    FakeThemes themes;
    FakeDesktop desktop;
    DocumentServices documents(rig.main, rig.pool, rig.core);
    // Replaces the usual way of making a live file so that its watcher factory returns null. The
    // documents are read from real files but no directory is watched.
    documents.make_live_file = [&](const files::Url& url, std::string text) {
      docfiles::LiveFile::Options o;
      o.make_watcher = [](const std::string&, files::WatchHandler) {
        return std::unique_ptr<files::DirectoryWatching>();
      };
      return docfiles::LiveFile::create(rig.main, rig.pool, url, std::move(text), o);
    };
    int closed = 0;
    documents.unregister_document = [&](const DocumentPreview&) { ++closed; };
    FolderWindowServices services{rig.services, defaults};
    // The factory builds a new PreviewController on each call, so two documents shown in turn
    // don't share column state or a pending jump.
    services.make_document = session_documents(
        documents,
        [&] {
          return std::static_pointer_cast<DocumentPreview>(std::make_shared<PreviewController>(
              PreviewController::Services{rig.main, defaults, rig.core, themes, desktop}));
        },
        nullptr, defaults, nullptr);
    // The "top" in the target is the anchor; it is expected to arrive as the first controller's
    // pending_jump.
    auto m = FolderWindowModel::create(
        FolderTarget{files::Url::directory(root), files::Url::file(root + "/a.md"), false,
                     "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "top", std::nullopt},
        std::move(services));
    m->start();
    rig.settle();
    auto first = std::dynamic_pointer_cast<SessionFolderDocument>(m->session().peek());
    ASSERT_TRUE(first);
    // The document holds its window weakly, hence the lock before comparing. Window and document
    // therefore don't keep each other alive.
    EXPECT_EQ(first->session()->folder().peek().lock(), m);
    EXPECT_EQ(first->behaviour().navigator.lock(), std::static_pointer_cast<PageNavigator>(m));
    EXPECT_EQ(first->controller().pending_jump, "top");

    const CompareTarget branch{CompareTarget::Kind::branch, "main", 0};
    // Nothing is compared yet: the target is merely pending on the first document, and even so it
    // has to be carried to the second.
    first->behaviour().pending_compare = branch;
    first->controller().column_visibility.set(ColumnVisibility::detail_only);
    m->open(files::Url::file(root + "/b.md"), std::nullopt);  // as a link in the preview would
    rig.settle();
    auto second = std::dynamic_pointer_cast<SessionFolderDocument>(m->session().peek());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->behaviour().pending_compare, branch);
    EXPECT_EQ(second->column_visibility(), ColumnVisibility::detail_only);
    // The move was made without naming a History, and it still has to leave a place to go back to.
    EXPECT_TRUE(m->can_go_back());
    EXPECT_EQ(closed, 1);  // the replaced document's model was closed
  }
  fs::remove_all(dir);
}

}  // namespace
