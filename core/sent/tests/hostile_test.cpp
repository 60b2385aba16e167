// Copies that another device damaged or booby-trapped: every refusal leaves the tree around
// the copy, and the copy's own manifest, exactly as they were.
#include <gtest/gtest.h>

#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/send.hpp"
#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// base/sentinel holds files nothing may touch; base/origin is sent into base/dest.
struct HostileFixture : ::testing::Test {
  TempDir base;
  // These initialisers use base, so base has to stay declared before them.
  fs::path sentinel = base / "sentinel", origin = base / "origin", dest = base / "dest";
  fs::path copy;

  void SetUp() override {
    testing::write(sentinel / "secret.png", "secret");
    testing::write(sentinel / "images/a.png", "sentinel image");
    testing::write(sentinel / "notes.md", "sentinel doc");
    testing::write(origin / "notes.md", "![](images/a.png)");
    testing::write(origin / "images/a.png", "a");
    fs::create_directory(dest);
    // An empty bookmark is enough here. The copy lands in dest/notes, named after the document
    // without its extension.
    auto sent = send_copy(origin / "notes.md", dest, "");
    ASSERT_TRUE(sent) << sent.error().message();
    copy = *sent;
  }

  // Everything outside the copy, with times.
  std::map<std::string, std::string> around() const {
    auto all = testing::listing(base.path(), true);
    // The copy is the folder dest/notes, so its entries are left out by prefix. What remains must
    // be identical before and after a refresh, times included.
    std::erase_if(all, [](const auto& e) { return e.first.starts_with("dest/notes"); });
    return all;
  }

  // Cuts the manifest at its file list and closes the object again after the new one, so the
  // fields before the list stay as send_copy wrote them.
  void set_files(const std::string& files_json) {
    std::string text = testing::read(copy / ".qnv-sent.json");
    const auto from = text.find("\"files\": [");
    text = text.substr(0, from) + "\"files\": " + files_json + "\n}";
    testing::write(copy / ".qnv-sent.json", text);
  }
};

// The link leads to a folder that also has an a.png, so a refresh that followed it would have a
// real file to overwrite in sentinel.
TEST_F(HostileFixture, AFolderOnTheWayReplacedByALinkIsRefused) {
  fs::remove_all(copy / "images");
  fs::create_directory_symlink(sentinel / "images", copy / "images");
  const auto before = around();
  auto r = refresh_copy(copy, origin / "notes.md");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "images/a.png: a folder on the way in the copy is a link or a file");
  EXPECT_EQ(classify(r.error()), util::failure::Failure::Format);
  EXPECT_EQ(around(), before);
}

// The origin has not changed and its hash still matches the manifest. The document counts as
// updated only because the entry in the copy is a link and not a regular file.
TEST_F(HostileFixture, ALinkAtAFileIsReplacedAndItsTargetKept) {
  fs::remove(copy / "notes.md");
  fs::create_symlink(sentinel / "notes.md", copy / "notes.md");
  const auto before = around();
  auto r = refresh_copy(copy, origin / "notes.md");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->updated, std::vector<std::string>{"notes.md"});
  EXPECT_FALSE(fs::is_symlink(copy / "notes.md"));
  EXPECT_EQ(around(), before);
}

// Each case damages the manifest in one way and expects its exact message, with neither the copy
// nor its surroundings changed, not even in their times.
TEST_F(HostileFixture, DamagedManifestsAreRefusedAndTouchNothing) {
  const std::string good = testing::read(copy / ".qnv-sent.json");
  const auto with_document = [&](const std::string& name) {
    std::string t = good;
    // 22 is the length of the text being replaced, "document": "notes.md" with its quotes.
    t.replace(t.find("\"document\": \"notes.md\""), 22, "\"document\": \"" + name + "\"");
    return t;
  };
  std::string oversize = good;
  // Pads with spaces before the last character to exactly one byte over kManifestLimit. The JSON
  // stays well formed, so size is the only reason to refuse it.
  oversize.insert(oversize.size() - 1, std::string(kManifestLimit + 1 - good.size(), ' '));
  std::string duplicate = good;
  duplicate.insert(2, "\"folder\": false,\n");
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {"", R"(.qnv-sent.json: unsafe file path "../x")"},
      {"", R"(.qnv-sent.json: unsafe file path "a//b")"},
      {"", R"(.qnv-sent.json: unsafe file path "\\x")"},
      {with_document(".GIT"), R"(.qnv-sent.json: unsafe document ".GIT")"},
      {duplicate, ".qnv-sent.json: duplicate field `folder` at line 6 column 3"},
      {oversize, "larger than 256 KB"},
  };
  // These belong to the first three cases by index, which is why those have an empty text. They
  // are pasted into JSON, so the last one is already escaped and stands for a single backslash
  // before the x.
  const std::vector<std::string> paths = {"../x", "a//b", "\\\\x"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i < paths.size()) {
      set_files(R"([{"path": "notes.md", "hash": "", "document": true}, {"path": ")" + paths[i] +
                R"(", "hash": "", "document": false}])");
    } else {
      testing::write(copy / ".qnv-sent.json", cases[i].text);
    }
    const std::string manifest = testing::read(copy / ".qnv-sent.json");
    const auto before = around();
    const auto inside = testing::listing(copy, true);
    auto r = refresh_copy(copy, origin / "notes.md");
    ASSERT_FALSE(r) << i;
    EXPECT_EQ(r.error().message(), cases[i].message);
    EXPECT_EQ(around(), before) << i;
    EXPECT_EQ(testing::listing(copy, true), inside) << i;
    EXPECT_EQ(testing::read(copy / ".qnv-sent.json"), manifest);
    // Changing the bookmark has to refuse the damaged manifest too, not overwrite it with a
    // repaired one.
    EXPECT_FALSE(update_sent_bookmark(copy, "new"));
    testing::write(copy / ".qnv-sent.json", good);
  }
}

// Covers the separate reasons for sparing a listed path: a link on the way, a link at the end, a
// private folder, the manifest itself, a sidecar, and a file that does not exist. unlisted.png is
// the reverse case, present but not in the manifest.
TEST_F(HostileFixture, ARefreshDeletesOnlyRegularFilesOfTheCopyThatItsManifestLists) {
  // Entries a legitimate manifest never holds, each pointing at something that must stay.
  fs::create_directory_symlink(sentinel, copy / "evil");
  fs::create_symlink(sentinel / "secret.png", copy / "linked.png");
  testing::write(copy / ".git/config", "git");
  testing::write(copy / "other.review.md", testing::sidecar_with("other.md", {"n"}));
  testing::write(copy / "unlisted.png", "stays");
  set_files(R"([{"path": "notes.md", "hash": "", "document": true},
      {"path": "images/a.png", "hash": "", "document": false},
      {"path": "evil/secret.png", "hash": "", "document": false},
      {"path": "linked.png", "hash": "", "document": false},
      {"path": ".git/config", "hash": "", "document": false},
      {"path": ".qnv-sent.json", "hash": "", "document": false},
      {"path": "other.review.md", "hash": "", "document": false},
      {"path": "gone.png", "hash": "", "document": false}])");
  const auto before = around();
  auto r = refresh_copy(copy, origin / "notes.md");
  ASSERT_TRUE(r) << r.error().message();
  // notes.md and images/a.png are still in the plan, so nothing in the list qualifies for
  // deletion.
  EXPECT_TRUE(r->removed.empty());
  EXPECT_EQ(around(), before);
  for (const char* kept :
       {"evil", "linked.png", ".git/config", "other.review.md", "unlisted.png"}) {
    // symlink_status looks at the link itself. A plain exists would follow it and report on the
    // target instead.
    EXPECT_TRUE(fs::exists(fs::symlink_status(copy / kept))) << kept;
  }
  auto m = SentManifest::read(copy);
  ASSERT_TRUE(m);
  // The refresh writes a manifest from the files it synced, so the six foreign entries are gone
  // and only the document and its picture remain.
  EXPECT_EQ(m->files.size(), 2u);
}

}  // namespace
}  // namespace quarnel::sent
