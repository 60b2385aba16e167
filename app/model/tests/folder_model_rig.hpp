/*
 * Lets a test drive a real FolderWindowModel and see what it asks of its documents. The fixture
 * writes the files, sets the tree the fake core answers with, and gives the model a make_document
 * that creates FakeDocument objects. A test gets a model from make or started, acts on it directly
 * or through open, and then reads the documents through shown, shown_name or made. Replaced
 * documents stay in made, so their log and closed flag can still be checked afterwards.
 */
#pragma once
// A folder window model over the workspace rig: a real folder of four documents, the
// defaults and a reading history of the test's own, and recording documents.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../docfiles/tests/workspace_rig.hpp"
#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/fake_reading_history.hpp"
#include "quarnel/app/folder_window_model.hpp"

namespace quarnel::app::model::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The section, visibility and carried fields are what a test sets for the model to read; the
// pending fields hold what the model handed over. Actions append "verb:argument" to the log, so
// jump_to("top") leaves "jump:top" and the order of calls can be checked as well.
struct FakeDocument final : FolderDocument {
  files::Url url = files::Url::file("");
  std::string text;
  std::optional<std::string> section;
  ColumnVisibility visibility = ColumnVisibility::automatic;
  // Kept as two values so that handing a comparison to this document does not change what it
  // reports through carried_compare.
  std::optional<CompareTarget> carried, pending_compare;
  std::optional<std::string> pending_anchor;
  std::optional<std::int64_t> pending_line;
  std::vector<std::string> log;
  bool closed = false;

  const files::Url& file_url() const override { return url; }
  std::optional<std::string> current_section() const override { return section; }
  ColumnVisibility column_visibility() const override { return visibility; }
  void set_column_visibility(ColumnVisibility v) override { visibility = v; }
  std::optional<CompareTarget> carried_compare() const override { return carried; }
  void set_pending_compare(std::optional<CompareTarget> t) override {
    pending_compare = std::move(t);
  }
  void set_pending_place(std::optional<std::string> anchor,
                         std::optional<std::int64_t> line) override {
    pending_anchor = std::move(anchor);
    pending_line = line;
  }
  void jump_to(const std::string& anchor) override { log.push_back("jump:" + anchor); }
  void scroll_to_line(std::int64_t line) override { log.push_back("line:" + std::to_string(line)); }
  // The options are not recorded; a test can check the query alone.
  void show_find(const std::string& query, const page_bridge::FindOptions&) override {
    log.push_back("find:" + query);
  }
  void compare(const CompareTarget& t) override { log.push_back("compare:" + t.name); }
  void record_review_if_comparing_request() override { log.push_back("review"); }
  // Merely sets a flag, so a closed document can still be inspected.
  void close() override { closed = true; }
};

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/folder-model-XXXXXX";
    path = fs::canonical(::mkdtemp(tmpl));
  }
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the test program.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Parent folders come first because a stream does not create them. The temporary stream closes at
// the end of its statement, so the text is on disk when this returns.
inline void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// One fixed tab id, so that two targets built from the same page compare equal.
inline const std::string kTab = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// The order of members matters. The folders and the rig come before the defaults, and all of these
// before history, which is built on them; destruction runs the other way, so the folders are
// removed last. A model keeps pointers into the fixture and must not outlive it.
struct FolderModelTest : ::testing::Test {
  TempDir dir, config;
  std::string root = dir.path.string() + "/docs";
  docfiles::testing::WorkspaceRig rig;
  settings::DefaultsStore defaults{config.path / "defaults.json", rig.main};
  std::shared_ptr<core_api::FakeReadingHistory> visits =
      std::make_shared<core_api::FakeReadingHistory>();
  std::unique_ptr<docfiles::ReadingHistoryStore> history;
  std::vector<std::shared_ptr<FakeDocument>> made;

  FolderModelTest() {
    // All four files exist on disk, but d is left out of the tree below, which gives tests a
    // document the tree does not list.
    for (const char* name : {"a", "b", "c", "d"})
      write(root + "/" + name + ".md", std::string("# ") + name + "\n");
    rig.fake->current = docfiles::testing::tree_of(
        root,
        {docfiles::testing::page_item(p("a")), docfiles::testing::page_item(p("b")),
         docfiles::testing::page_item(p("c"))},
        p("c"));
    // Whatever path is asked for, the store receives the shared visits object, so a test can look
    // at the same history the model writes to.
    rig.core.on_open_reading_history =
        [this](
            const std::string&) -> core_api::CoreResult<std::shared_ptr<core_api::ReadingHistory>> {
      return std::shared_ptr<core_api::ReadingHistory>(visits);
    };
    history = std::make_unique<docfiles::ReadingHistoryStore>(rig.core, config.path / "history",
                                                              defaults, rig.pool);
  }

  std::string p(const std::string& name) const { return root + "/" + name + ".md"; }
  files::Url u(const std::string& name) const { return files::Url::file(p(name)); }

  // Creates the model without starting it, for tests that need to act before start. With
  // with_history false the history pointer is null.
  std::shared_ptr<FolderWindowModel> make(FolderTarget target, bool with_history = true) {
    FolderWindowServices services{rig.services, defaults};
    services.history = with_history ? history.get() : nullptr;
    services.make_document = [this](std::string text, const files::Url& file, FolderWindowModel&) {
      auto doc = std::make_shared<FakeDocument>();
      doc->url = file;
      doc->text = std::move(text);
      // Kept in order of creation, so made.back() is the newest document, whether or not it is the
      // one shown.
      made.push_back(doc);
      return doc;
    };
    return FolderWindowModel::create(target, std::move(services));
  }
  FolderTarget target(std::optional<files::Url> page = std::nullopt, bool follow = false) {
    return FolderTarget{
        files::Url::directory(root), std::move(page), follow, kTab, std::nullopt, std::nullopt};
  }
  // Settles after start, so the caller gets a model whose queued opening work has been run.
  std::shared_ptr<FolderWindowModel> started(FolderTarget t) {
    auto m = make(std::move(t));
    m->start();
    rig.settle();
    return m;
  }
  // Call this only while a document is shown, since it dereferences the session; shown_name gives
  // "-" when there is none. The cast holds because make_document creates nothing but FakeDocument.
  static FakeDocument& shown(const FolderWindowModel& m) {
    return static_cast<FakeDocument&>(*m.session().peek());
  }
  static std::string shown_name(const FolderWindowModel& m) {
    return m.session().peek() ? m.session().peek()->file_url().last_component() : "-";
  }
  void open(FolderWindowModel& m, const std::string& name, History h = History::record) {
    m.open(u(name), std::nullopt, std::nullopt, h);
    rig.settle();
  }
};

}  // namespace quarnel::app::model::testing
