/*
 * Checks how copies on disk are found, both by place (is a URL below a copy's tree folder) and by
 * record (what the metadata beside that tree says). The fixture writes folders under Remote by
 * hand and then asks one finder about them, so nothing here downloads. That finder lives for a
 * whole test, which matters in the last one: it must notice metadata rewritten between two
 * lookups.
 */
#include "quarnel/app/mirror_finder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using core_api::RemoteForge;
using core_api::RemoteLinkKind;

struct Finder : ::testing::Test {
  quarnel::testing::Scratch scratch;
  MirrorFinder finder{files::Url::directory((scratch / "Remote").string())};

  core_api::RemoteLinkRecord link(const std::string& ref) const {
    return {RemoteForge::github, "github.com", "o/r", {ref}, RemoteLinkKind::tree, std::nullopt};
  }
  // A copy of the link, opened at the given time, with its metadata's version.
  std::string copy(const core_api::RemoteLinkRecord& l, const char* opened, int version = 1,
                   std::string id = {}) {
    // Without an id the folder gets the name the link hashes to, so existing() can find it from
    // the link; a given id puts the same metadata under another name.
    if (id.empty()) id = MirrorRules::id(l);
    MirrorMetadata m;
    m.forge = "github";
    m.host = l.host;
    m.project = l.project;
    m.ref = l.ref_and_path.front();
    m.commit = "c-" + m.ref;
    m.kind = "tree";
    m.ref_and_path = l.ref_and_path;
    m.fetched = *MirrorJson::parse_date("2025-03-01T00:00:00Z");
    m.opened = *MirrorJson::parse_date(opened);
    std::string text = *MirrorJson::encode(m);
    // encode() writes version 1 whatever the struct holds, so another version has to be patched
    // into the text. The 12 is the length of the text searched for, from the opening quote to the
    // digit.
    if (version != 1) {
      const auto at = text.find("\"version\": 1");
      text.replace(at, 12, "\"version\": " + std::to_string(version));
    }
    scratch.write("Remote/" + id + "/qnstudio-remote.json", text);
    scratch.write("Remote/" + id + "/tree/docs/a.md", "# A\n");
    return id;
  }
  files::Url file(const std::string& rel) const {
    return files::Url::file((scratch / rel).string());
  }
};

TEST_F(Finder, a_file_is_in_a_copy_only_inside_its_tree) {
  const std::string id = copy(link("main"), "2025-03-02T00:00:00Z");
  const std::string r = "Remote/" + id;
  struct Case {
    std::string path;
    bool inside;
  };
  // A file that does not exist yet still counts as inside. The ".." cases do not: one leaves the
  // tree, the other passes through a folder that is not there, so it is refused even though its
  // plain text ends up inside.
  const Case cases[] = {
      {r + "/tree/docs/a.md", true},
      {r + "/tree", true},
      {r + "/tree/docs/not-yet.md", true},
      {r + "/qnstudio-remote.json", false},
      {r, false},
      {r + "/tree/../qnstudio-remote.json", false},
      {r + "/tree/missing/../x.md", false},
      {"elsewhere/a.md", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(finder.is_in_mirror(file(c.path)), c.inside) << c.path;
    EXPECT_EQ(finder.mirror_containing(file(c.path)).has_value(), c.inside) << c.path;
  }
  EXPECT_FALSE(finder.is_in_mirror(files::Url::other("https://github.com/o/r")));
  EXPECT_EQ(finder.tree_containing(file(r + "/tree/docs/a.md")),
            files::Url::directory((scratch / (r + "/tree")).string()));
  const auto m = finder.mirror_containing(file(r + "/tree/docs/a.md"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, id);
  EXPECT_FALSE(m->offline);
  EXPECT_EQ(m->commit, "c-main");

  // Through a link into the tree: the real path counts, for a missing file too. A missing
  // file behind a dangling link is in no copy, wherever the link would lead.
  fs::create_directory_symlink(scratch / (r + "/tree/docs"), scratch / "into");
  EXPECT_TRUE(finder.is_in_mirror(file("into/a.md")));
  EXPECT_TRUE(finder.is_in_mirror(file("into/new.md")));
  fs::create_directory_symlink(scratch / "nowhere", scratch / (r + "/tree/dangling"));
  EXPECT_FALSE(finder.is_in_mirror(file(r + "/tree/dangling/x.md")));
}

TEST_F(Finder, metadata_decides_what_the_lookups_by_record_see) {
  // Version 0 is refused by the decoder, so this copy has a tree but no readable record: lookups
  // by place still answer, the ones that must return a record do not.
  const std::string old_one = copy(link("v0"), "2025-03-02T00:00:00Z", 0);
  EXPECT_TRUE(finder.is_in_mirror(file("Remote/" + old_one + "/tree/docs/a.md")));
  EXPECT_TRUE(finder.tree_containing(file("Remote/" + old_one + "/tree/docs/a.md")));
  EXPECT_FALSE(finder.mirror_containing(file("Remote/" + old_one + "/tree/docs/a.md")));
  EXPECT_FALSE(finder.existing(link("v0")));

  // A version above 1 still reads. What existing() returns is marked offline, having been found on
  // disk without asking the forge.
  copy(link("main"), "2025-03-02T00:00:00Z", 2);
  const auto found = finder.existing(link("main"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->offline);
  EXPECT_EQ(found->link, link("main"));
}

TEST_F(Finder, recent_copies_newest_first_links_never_followed) {
  copy(link("a"), "2025-03-02T00:00:00Z");
  copy(link("b"), "2025-03-04T00:00:00Z");
  // Its folder name is no mirror id, yet the copy is listed: recent() goes by the metadata in the
  // folder. The opened dates, 4, 3 and 2 March, give b, c, a.
  copy(link("c"), "2025-03-03T00:00:00Z", 1, ".partial-1234");
  scratch.write("Remote/stray.txt", "x");
  scratch.dir("Remote/ffffffffffffffff");  // no metadata
  // The link's name has the form of an id and it leads to b's copy, so following it would list b
  // twice.
  fs::create_directory_symlink(scratch / "Remote" / MirrorRules::id(link("b")),
                               scratch / "Remote/aaaaaaaaaaaaaaaa");
  std::vector<std::string> refs;
  for (const auto& m : finder.recent(10)) {
    refs.push_back(m.ref);
    EXPECT_TRUE(m.offline);
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(finder.recent(1).size(), 1u);
  EXPECT_TRUE(finder.recent(0).empty());
  EXPECT_TRUE(MirrorFinder(files::Url::directory((scratch / "none").string())).recent(5).empty());
}

TEST_F(Finder, a_rewritten_metadata_file_is_read_again) {
  const std::string id = copy(link("main"), "2025-03-02T00:00:00Z");
  const std::string meta = "Remote/" + id + "/qnstudio-remote.json";
  const auto inside = file("Remote/" + id + "/tree/docs/a.md");
  ASSERT_EQ(finder.mirror_containing(inside)->commit, "c-main");
  // Old enough for its file times to be trusted, then read once more, so it is kept.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(scratch / meta, old);
  ASSERT_EQ(finder.mirror_containing(inside)->commit, "c-main");

  struct Case {
    const char* name;
    std::function<void(const std::string& text)> rewrite;
  };
  const Case cases[] = {
      {"replaced by a rename",
       [&](const std::string& text) {
         scratch.write("Remote/" + id + "/new.json", text);
         fs::rename(scratch / ("Remote/" + id + "/new.json"), scratch / meta);
       }},
      {"written over in place, its time kept",
       [&](const std::string& text) {
         // Opening for both reading and writing keeps the file instead of truncating or replacing
         // it. With the size unchanged and the time put back, neither of those two can tell that
         // the content is new.
         std::ofstream(scratch / meta, std::ios::binary | std::ios::in | std::ios::out) << text;
         fs::last_write_time(scratch / meta, old);
       }},
  };
  std::string commit = "c-main";
  for (const auto& c : cases) {
    std::ifstream in(scratch / meta, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    const auto at = text.find(commit);
    ASSERT_NE(at, std::string::npos);
    // The commit goes from c-main to d-main to e-main, so the second case searches for what the
    // first one wrote.
    commit[0] = commit[0] == 'c' ? 'd' : 'e';  // same length: the size does not tell
    text.replace(at, commit.size(), commit);
    c.rewrite(text);
    EXPECT_EQ(finder.mirror_containing(inside)->commit, commit) << c.name;
    EXPECT_EQ(finder.metadata(files::Url::directory((scratch / "Remote" / id).string()))->commit,
              commit)
        << c.name;
  }
  // With the file gone, a record kept from the earlier reads must not be served.
  fs::remove(scratch / meta);
  EXPECT_FALSE(finder.mirror_containing(inside));
}

}  // namespace
}  // namespace quarnel::app::mirrors
