// The request's section of the files sidebar: which paths a copy may hold, how a request's
// files sort into changed documents, removed paths and other files (asking the core through
// FakeCore), when a folder is the copy's whole working tree, and the section's texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/request_changes.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using Status = ForgeChangedFile::Status;

namespace {

namespace fs = std::filesystem;

TEST(RequestChanges, PathsSplitOnlyIntoComponentsACopyMayCreate) {
  struct Case {
    std::string path;
    std::optional<std::vector<std::string>> want;
  };
  std::string two_byte;  // 128 characters of two bytes each
  for (int i = 0; i < 128; ++i) two_byte += "\u00E9";
  const Case cases[] = {
      {"docs/a.md", std::vector<std::string>{"docs", "a.md"}},
      {"", std::nullopt},
      {"/docs/a.md", std::nullopt},
      {"docs//a.md", std::nullopt},
      {"docs/", std::nullopt},
      {"./a.md", std::nullopt},
      {"docs/../a.md", std::nullopt},
      {"docs\\a.md", std::nullopt},
      {"docs/a\tb.md", std::nullopt},
      {"docs/a\nb.md", std::nullopt},
      {"docs/a\x7F.md", std::nullopt},
      {"docs/QNSTUDIO-REMOTE.JSON", std::nullopt},
      {"qnstudio-blobs.json", std::nullopt},
      // Only the last component is a file name that could clash.
      {"qnstudio-remote.json/notes.md",
       std::vector<std::string>{"qnstudio-remote.json", "notes.md"}},
      {std::string(255, 'a'), std::vector<std::string>{std::string(255, 'a')}},
      {"docs/" + two_byte, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mirror_path_components(c.path), c.want) << c.path;
}

TEST(RequestChanges, FilesSortIntoDocumentsRemovedAndOthersAskingTheCore) {
  core_api::FakeCore core;
  std::vector<std::vector<std::string>> asked;
  core.on_mirror_is_listed_document = [&](const std::vector<std::string>& relative) {
    asked.push_back(relative);
    return relative.back().ends_with(".md");
  };
  RequestInfo request;
  request.number = 12;
  request.files = {
      {"z.md", std::nullopt, Status::modified},
      {"docs/guide.md", "docs/old.md", Status::renamed},
      {"A.md", std::nullopt, Status::added},
      {"gone.md", std::nullopt, Status::removed},
      {"b/logo.png", std::nullopt, Status::removed},
      {"src/main.cpp", std::nullopt, Status::modified},
      {"../escape.md", std::nullopt, Status::modified},
      {"bad//path.png", std::nullopt, Status::removed},
      {"/abs.md", std::nullopt, Status::modified},
  };
  const auto changes = request_changes(request, listed_documents(core));
  EXPECT_EQ(changes.changed, (std::vector<std::string>{"A.md", "docs/guide.md", "z.md"}));
  EXPECT_EQ(changes.removed, (std::vector<std::string>{"gone.md"}));
  // A removed file that is no document is another file; unsplittable paths count nowhere.
  EXPECT_EQ(changes.other_count, 2);
  // The core is asked with the components, never for an unsplittable path.
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked[1], (std::vector<std::string>{"docs", "guide.md"}));
  EXPECT_EQ(core.count("mirrorIsListedDocument"), 6u);

  // Without a core that lists anything every changed file is another file.
  core_api::StubCore stub;
  const auto plain = request_changes(request, listed_documents(stub));
  EXPECT_TRUE(plain.changed.empty());
  EXPECT_TRUE(plain.removed.empty());
  EXPECT_EQ(plain.other_count, 6);
}

TEST(RequestChanges, TheMemoAnswersAgainWhileCommitMergeBaseCountAndCapStay) {
  MirrorCopy copy;
  copy.root = files::Url::directory("/copies/memo-" + std::to_string(::getpid()));
  copy.commit = "c1";
  RequestInfo request;
  request.number = 7;
  request.forge_name = "gitlab";
  request.files = {{"a.md", std::nullopt, Status::modified}};
  int asked = 0;
  auto is_document = [&](const std::vector<std::string>&) {
    ++asked;
    return true;
  };
  EXPECT_EQ(memoised_request_changes(copy, request, is_document).changed.size(), 1u);
  EXPECT_EQ(memoised_request_changes(copy, request, is_document).changed.size(), 1u);
  EXPECT_EQ(asked, 1);
  // Another path alone keeps the first answer.
  request.files[0].path = "other.md";
  EXPECT_EQ(memoised_request_changes(copy, request, is_document).changed,
            std::vector<std::string>{"a.md"});
  EXPECT_EQ(asked, 1);
  request.merge_base = "m2";
  EXPECT_EQ(memoised_request_changes(copy, request, is_document).changed,
            std::vector<std::string>{"other.md"});
  EXPECT_EQ(asked, 2);
  request.files_capped = true;
  (void)memoised_request_changes(copy, request, is_document);
  EXPECT_EQ(asked, 3);
  copy.commit = "c2";
  request.files.push_back({"b.md", std::nullopt, Status::added});
  EXPECT_EQ(memoised_request_changes(copy, request, is_document).changed.size(), 2u);
  EXPECT_EQ(asked, 5);
}

TEST(RequestChanges, OnlyTheCopysWholeWorkingTreeShowsItsRequest) {
  const fs::path root =
      fs::temp_directory_path() / ("quarnel-request-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "copy" / "tree" / "docs");
  fs::create_directory_symlink(root / "copy" / "tree", root / "link");
  MirrorCopy copy;
  copy.root = files::Url::directory((root / "copy").string());
  copy.request = RequestInfo{};
  EXPECT_TRUE(request_copy(copy, files::Url::directory((root / "copy" / "tree").string())));
  EXPECT_TRUE(request_copy(copy, files::Url::file((root / "copy" / "tree").string())));
  EXPECT_TRUE(
      request_copy(copy, files::Url::directory((root / "link").string())));  // canonical paths
  EXPECT_FALSE(
      request_copy(copy, files::Url::directory((root / "copy" / "tree" / "docs").string())));
  EXPECT_FALSE(request_copy(copy, files::Url::directory((root / "copy").string())));
  EXPECT_FALSE(
      request_copy(std::nullopt, files::Url::directory((root / "copy" / "tree").string())));
  copy.request.reset();
  EXPECT_FALSE(request_copy(copy, files::Url::directory((root / "copy" / "tree").string())));
  fs::remove_all(root);
}

// The section follows what the copy lookup reads (the registry of copies): one lookup at
// first, one per burst of registry changes, none otherwise; it is shown again only when it
// changed, and a section gone before its turn came does nothing.
TEST(RequestChanges, TheSectionFollowsTheRegistryNotTheTree) {
  const fs::path root =
      fs::temp_directory_path() / ("quarnel-request-section-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "copy" / "tree");
  const files::Url folder = files::Url::directory((root / "copy" / "tree").string());
  runtime::ManualExecutor main;
  runtime::Observable<std::uint64_t> registry{0};
  std::optional<MirrorCopy> copy = MirrorCopy{};
  copy->root = files::Url::directory((root / "copy").string());
  copy->commit = "c1";
  copy->request = RequestInfo{};
  copy->request->number = 7;
  copy->request->forge_name = "gitlab";
  copy->request->files = {{"a.md", std::nullopt, Status::modified}};
  auto lookup = [&](const files::Url&) {
    (void)registry.get();
    return copy;
  };
  std::vector<std::optional<RequestSection::Shown>> shown;
  auto section = std::make_unique<RequestSection>(
      main, folder, lookup, [](const std::vector<std::string>&) { return true; },
      [&](const std::optional<RequestSection::Shown>& s) { shown.push_back(s); });
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown[0]);
  EXPECT_EQ(shown[0]->title, "Changed in !7");
  EXPECT_EQ(shown[0]->changes.changed, std::vector<std::string>{"a.md"});
  EXPECT_EQ(section->lookups(), 1u);
  main.run_until_idle();
  EXPECT_EQ(section->lookups(), 1u);

  // A refresh brought a file more: two changes of the registry, one lookup, shown again.
  copy->commit = "c2";
  copy->request->files.push_back({"b.md", std::nullopt, Status::added});
  registry.set(1);
  registry.set(2);
  EXPECT_EQ(section->lookups(), 1u);
  main.run_until_idle();
  EXPECT_EQ(section->lookups(), 2u);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1]->changes.changed, (std::vector<std::string>{"a.md", "b.md"}));

  // A change elsewhere in the registry: looked up, the same section, not shown again.
  registry.set(3);
  main.run_until_idle();
  EXPECT_EQ(section->lookups(), 3u);
  EXPECT_EQ(shown.size(), 2u);

  // The copy no longer holds a request: the section goes.
  copy->request.reset();
  registry.set(4);
  main.run_until_idle();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_FALSE(shown[2]);

  // Gone before its turn came.
  registry.set(5);
  section.reset();
  main.run_until_idle();
  EXPECT_EQ(shown.size(), 3u);
  fs::remove_all(root);
}

TEST(RequestChanges, SectionTexts) {
  RequestInfo github;
  github.number = 12;
  github.forge_name = "github";
  RequestInfo gitlab = github;
  gitlab.forge_name = "gitlab";
  EXPECT_EQ(changed_in_title(github), "Changed in #12");
  EXPECT_EQ(changed_in_title(gitlab), "Changed in !12");
  EXPECT_EQ(other_files_line(0), "");
  EXPECT_EQ(other_files_line(1), "and 1 other file");
  EXPECT_EQ(other_files_line(3), "and 3 other files");
  EXPECT_EQ(removed_label("docs/a.md"), "docs/a.md, removed");
  EXPECT_STREQ(received_symbol(files::ReceivedFile::Kind::mockup), "safari");
  EXPECT_STREQ(received_symbol(files::ReceivedFile::Kind::image), "photo");
  EXPECT_STREQ(received_symbol(files::ReceivedFile::Kind::pdf), "doc.richtext");
  EXPECT_STREQ(received_symbol(files::ReceivedFile::Kind::other), "doc");
}

TEST(ReceivedFiles, TheAppsListingKnowsNoReceivedFolder) {
  EXPECT_EQ(files::ReceivedFiles::none().list(files::Url::directory("/"), 500), std::nullopt);
  EXPECT_EQ(files::ReceivedFiles::none().list(
                files::Url::directory(fs::temp_directory_path().string()), 500),
            std::nullopt);
}

}  // namespace
