#include "quarnel/app/remote_mirrors.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/testing/scratch.hpp"
#include "scripted_forge.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using core_api::RemoteForge;
using core_api::RemoteLinkKind;
using K = forge::ForgeError::Kind;
using testing::Script;
using testing::ScriptedForge;

// Documents, configurations and (with images) PNGs, as the core's rules would have them.
MirrorFileRules rules() {
  MirrorFileRules r;
  r.wants_file = [](const std::vector<std::string>& relative, bool images) {
    const std::string& name = relative.back();
    return name.ends_with(".md") || name == "mkdocs.yml" || (images && name.ends_with(".png"));
  };
  r.is_config = [](const std::string& name) { return name == "mkdocs.yml"; };
  r.inherit_target = [](const std::string&, const std::string& text) -> std::optional<std::string> {
    if (text.starts_with("INHERIT: ")) return text.substr(9, text.find('\n') - 9);
    return std::nullopt;
  };
  r.review_sidecar = [](const std::string& document) -> std::optional<std::string> {
    if (!document.ends_with(".md")) return std::nullopt;
    return document.substr(0, document.size() - 3) + ".review.md";
  };
  r.is_listed_document = [](const std::vector<std::string>& relative) {
    return relative.back().ends_with(".md");
  };
  return r;
}

struct Store : ::testing::Test {
  quarnel::testing::Scratch scratch;
  Script script;
  Instant clock = *MirrorJson::parse_date("2025-03-14T09:26:53Z");
  RemoteMirrors mirrors{files::Url::directory((scratch / "Remote").string()), MirrorLimits{},
                        [this](const core_api::RemoteLinkRecord&) {
                          script.note("make");
                          return std::make_shared<ScriptedForge>(script);
                        },
                        rules(), [this] { return clock; }};
  core_api::RemoteLinkRecord link{RemoteForge::gitlab, "git.example.org",    "g/p",
                                  {"main", "docs"},    RemoteLinkKind::tree, std::nullopt};

  void repository(const std::string& commit) {
    script.resolved = forge::ResolvedLink{"main", commit, "docs", std::nullopt};
    script.listing = forge::ForgeListing{{{"docs/a.md", "", 4},
                                          {"docs/sub/b.md", "", 4},
                                          {"docs/logo.png", "", 4},
                                          {"docs-old/x.md", "", 4}},
                                         false};
    script.folders[""] = {{"mkdocs.yml", "", 9}, {"README.md", "", 3}, {"docs", "", {}}};
    script.answers = {{"docs/a.md", "A " + commit},
                      {"docs/sub/b.md", "B " + commit},
                      {"mkdocs.yml", "INHERIT: base.yml\n"},
                      {"base.yml", "site_name: x\n"}};
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root() const { return scratch / "Remote" / MirrorRules::id(link); }
  std::vector<std::string> staging_folders() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(scratch / "Remote"))
      if (e.path().filename().string().starts_with(".partial-"))
        out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(Store, a_new_copy_holds_the_folder_its_configuration_and_what_that_inherits) {
  repository("c1");
  const auto got = mirrors.open(link);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->id, MirrorRules::id(link));
  EXPECT_FALSE(got->offline);
  EXPECT_EQ(got->open_url().path(), (root() / "tree/docs/").string());
  EXPECT_EQ(read(root() / "tree/docs/a.md"), "A c1");
  EXPECT_EQ(read(root() / "tree/mkdocs.yml"), "INHERIT: base.yml\n");
  EXPECT_EQ(read(root() / "tree/base.yml"), "site_name: x\n");
  EXPECT_FALSE(fs::exists(root() / "tree/docs/logo.png"));  // no images until pinned
  EXPECT_FALSE(fs::exists(root() / "tree/docs-old"));
  EXPECT_FALSE(fs::exists(root() / "tree/README.md"));
  EXPECT_TRUE(staging_folders().empty());
  // The root listing only (the folder itself is listed recursively), one batch of the
  // folder's files and its configuration, then the inherited file on its own.
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"make 1", "reso 1", "list 1", "tree 1",
                                                     "make 3", "file 3", "make 1", "file 1"}));
  EXPECT_EQ(script.asked().back(), "base.yml");
  const auto meta = mirrors.finder().metadata(files::Url::directory(root().string()));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->files, 4);
  EXPECT_EQ(meta->kind, "tree");
  EXPECT_EQ(meta->path, "docs");
  EXPECT_EQ(meta->link(), link);
  const auto blobs = mirrors.finder().blobs(files::Url::directory(root().string()));
  ASSERT_TRUE(blobs);
  EXPECT_EQ(blobs->files.at("docs/a.md").blob, MirrorRules::git_blob_id("A c1"));
  EXPECT_EQ(script.last_commit, "c1");
}

TEST_F(Store, an_open_at_the_same_commit_reuses_the_copy) {
  repository("c1");
  ASSERT_TRUE(mirrors.open(link));
  script.log.clear();
  mirrors.set_read_only(MirrorRules::id(link), true);
  clock += std::chrono::hours(1);
  const auto again = mirrors.open(link);
  ASSERT_TRUE(again);
  EXPECT_EQ(script.asked(), std::vector<std::string>{});
  EXPECT_EQ(again->fetched, *MirrorJson::parse_date("2025-03-14T09:26:53Z"));
  EXPECT_EQ(mirrors.finder().metadata(files::Url::directory(root().string()))->opened, clock);
  EXPECT_FALSE(mirrors.is_read_only(again->id));

  // Out of reach: the copy on disk, offline, its read-only mark kept.
  mirrors.set_read_only(again->id, true);
  script.resolved = std::unexpected(forge::ForgeError::of(K::offline));
  const auto offline = mirrors.open(link);
  ASSERT_TRUE(offline);
  EXPECT_TRUE(offline->offline);
  EXPECT_TRUE(mirrors.is_read_only(offline->id));
  // Refused: no copy, even with one on disk.
  script.resolved = std::unexpected(forge::ForgeError::with_host(K::unauthorized, "h"));
  const auto refused = mirrors.open(link);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().forge->kind, K::unauthorized);
  // Without a copy, out of reach fails.
  fs::remove_all(root());
  script.resolved = std::unexpected(forge::ForgeError::of(K::offline));
  EXPECT_FALSE(mirrors.open(link));
}

TEST_F(Store, unusable_copies_and_failed_downloads) {
  repository("c1");
  ASSERT_TRUE(mirrors.open(link));
  // Version 0 metadata, or no blob map: downloaded anew.
  fs::remove(root() / "qnstudio-blobs.json");
  script.log.clear();
  ASSERT_TRUE(mirrors.open(link));
  EXPECT_EQ(script.asked().size(), 4u);

  // A download that fails leaves no copy and no staging folder.
  fs::remove_all(root());
  script.answers["docs/a.md"] = std::unexpected(forge::ForgeError::server(500));
  const auto failed = mirrors.open(link);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_TRUE(staging_folders().empty());
  // A listing that names nothing below a folder: not found.
  script.listing = forge::ForgeListing{};
  EXPECT_EQ(mirrors.open(link).error().forge->kind, K::not_found);
}

TEST_F(Store, two_opens_of_one_link_download_once) {
  repository("c1");
  std::optional<MirrorResult<RemoteMirror>> one, two;
  std::thread a([&] { one = mirrors.open(link); });
  std::thread b([&] { two = mirrors.open(link); });
  a.join();
  b.join();
  ASSERT_TRUE(*one);
  ASSERT_TRUE(*two);
  EXPECT_EQ(script.asked().size(), 4u);
}

TEST_F(Store, scopes_of_files_and_folders) {
  Script s;
  ScriptedForge forge(s);
  // A file lists each folder from the root down, and takes its review sidecar.
  s.folders["a"] = {{"a/b", "", {}}};
  s.folders["a/b"] = {{"a/b/c.md", "x", 1}, {"a/b/c.review.md", "y", 1}, {"a/b/d.md", "z", 1}};
  const auto file = mirrors.scope(forge, "c1", "a/b/c.md", true, false, {});
  ASSERT_TRUE(file);
  EXPECT_EQ(s.log, (std::vector<std::string>{"list ", "list a", "list a/b"}));
  std::vector<std::string> wanted;
  for (const auto& e : file->wanted) wanted.push_back(e.path);
  EXPECT_EQ(wanted, (std::vector<std::string>{"a/b/c.md", "a/b/c.review.md"}));
  EXPECT_FALSE(file->folder_prefix);
  EXPECT_FALSE(mirrors.scope(forge, "c1", "a/b/none.md", true, false, {}));

  // A folder: shallow first, then by path; the request's documents ahead.
  s.log.clear();
  s.listing = forge::ForgeListing{{{"a/b.md", "", 1},
                                   {"a/z/z.md", "", 1},
                                   {"a/a.md", "", 1},
                                   {"a/QNSTUDIO-REMOTE.JSON", "", 1}},
                                  true};
  auto order = [&](std::vector<std::string> first) {
    std::vector<std::string> out;
    const auto chosen = mirrors.scope(forge, "c1", "a", false, false, first);
    for (const auto& e : chosen->wanted) out.push_back(e.path);
    return out;
  };
  EXPECT_EQ(order({}), (std::vector<std::string>{"a/a.md", "a/b.md", "a/z/z.md"}));
  EXPECT_EQ(order({"a/z/z.md"}), (std::vector<std::string>{"a/z/z.md", "a/a.md", "a/b.md"}));
  EXPECT_EQ(s.log.front(), "list ");
  EXPECT_EQ(s.log[1], "tree a");
  EXPECT_TRUE(mirrors.scope(forge, "c1", "a", false, false, {})->truncated);
  // The repository's root: no ancestor listings, and an empty repository is no failure.
  s.log.clear();
  s.listing = forge::ForgeListing{};
  const auto empty = mirrors.scope(forge, "c1", "", false, false, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->wanted.empty());
  EXPECT_EQ(s.log, std::vector<std::string>{"tree "});
}

}  // namespace
}  // namespace quarnel::app::mirrors

namespace quarnel::app::mirrors {
namespace {

// Copies written straight to disk, opened some days before the store's clock.
struct Pruning : Store {
  std::string stored(const std::string& ref, int days_ago, bool pinned = false,
                     const std::string& host = "git.example.org") {
    core_api::RemoteLinkRecord l{RemoteForge::gitlab,  host,        "g/p", {ref},
                                 RemoteLinkKind::tree, std::nullopt};
    MirrorMetadata m;
    m.forge = "gitlab";
    m.host = host;
    m.project = "g/p";
    m.ref = ref;
    m.commit = "c";
    m.kind = "tree";
    m.ref_and_path = {ref};
    m.fetched = clock;
    m.opened = clock - std::chrono::days(days_ago);
    m.pinned = pinned;
    const std::string id = MirrorRules::id(l);
    scratch.write("Remote/" + id + "/qnstudio-remote.json", *MirrorJson::encode(m));
    scratch.write("Remote/" + id + "/tree/a.md", "a");
    return id;
  }
  bool there(const std::string& name) const { return fs::exists(scratch / "Remote" / name); }
};

TEST_F(Pruning, old_copies_go_unless_pinned_held_or_shown) {
  const auto old = stored("old", 8);
  const auto week = stored("week", 7);
  const auto pinned = stored("pinned", 365, true);
  const auto shown = stored("shown", 30);
  const auto held = stored("held", 30);
  const auto damaged = stored("damaged", 1);
  scratch.write("Remote/" + damaged + "/qnstudio-remote.json", "{");
  scratch.write("Remote/" + week + "/.staging-1/x.md", "x");
  scratch.write("Remote/.partial-idle/tree/a.md", "a");
  scratch.write("Remote/stray.txt", "x");
  // Another process holds this one.
  const std::string lock = (scratch / "Remote" / (".lock-" + held)).string();
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  mirrors.prune(std::chrono::days(7),
                {files::Url::file((scratch / "Remote" / shown / "tree/a.md").string())});
  EXPECT_FALSE(there(old));
  EXPECT_TRUE(there(week));
  EXPECT_FALSE(there(week + "/.staging-1"));
  EXPECT_TRUE(there(pinned));
  EXPECT_TRUE(there(shown));
  EXPECT_TRUE(there(held));
  EXPECT_FALSE(there(damaged));
  EXPECT_FALSE(there(".partial-idle"));
  EXPECT_TRUE(there("stray.txt"));
  ::close(fd);
}

TEST_F(Pruning, removing_a_host_takes_its_copies_only) {
  mirrors.normalize_host = [](const std::string& h) -> std::optional<std::string> {
    std::string out;
    for (char c : h) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.ends_with(":443")) out.resize(out.size() - 4);
    return out;
  };
  const auto mine = stored("a", 1);
  const auto other = stored("b", 1, false, "else.example");
  mirrors.remove_all("GIT.EXAMPLE.ORG:443");
  EXPECT_FALSE(there(mine));
  EXPECT_TRUE(there(other));
  mirrors.remove_all("nobody.example");
  EXPECT_TRUE(there(other));
}

}  // namespace
}  // namespace quarnel::app::mirrors
