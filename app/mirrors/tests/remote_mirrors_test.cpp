/*
 * Drives the whole store against a scripted forge: opening, reusing, updating, refreshing,
 * pinning, fetching single files and pruning. A test sets what the forge will answer, calls the
 * store, then checks the files on disk, the records beside them and the log of what was asked. The
 * clients made for the store share one script and so one log, which tests clear before a step they
 * want to count. Refreshing, pinning and fetching name a copy by its id, so a copy has to be
 * opened first.
 */
#include "quarnel/app/remote_mirrors.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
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
using forge::TreeEntry;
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
    // "INHERIT: " is 9 characters, so for "INHERIT: base.yml" with its newline at 17 this takes 17
    // - 9 = 8 characters, base.yml. Without a newline the count is huge and the rest of the text
    // is taken.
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

// The lambdas given to the store reach script and clock through this, so both are declared ahead
// of mirrors: they exist before it and outlive it. The clock stands still until a test moves it.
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

  // The blob ids are empty, so the store has to work them out from the bytes. docs-old is there to
  // catch a match on the bare prefix "docs", and the image to show what an unpinned copy leaves
  // out. The document texts carry the commit, so a test can tell which version was downloaded.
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
  // The listing gave no blob id, so the map holds the one worked out from the downloaded bytes.
  EXPECT_EQ(blobs->files.at("docs/a.md").blob, MirrorRules::git_blob_id("A c1"));
  EXPECT_EQ(script.last_commit, "c1");
}

TEST_F(Store, an_open_at_the_same_commit_reuses_the_copy) {
  repository("c1");
  ASSERT_TRUE(mirrors.open(link));
  script.log.clear();
  // Marked here so that the check below can show that an open which reaches the forge lifts the
  // mark.
  mirrors.set_read_only(MirrorRules::id(link), true);
  clock += std::chrono::hours(1);
  const auto again = mirrors.open(link);
  ASSERT_TRUE(again);
  // The commit is the same, so no file is asked for; fetched keeps the time of the download and
  // opened moves on by the hour.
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
  // Being refused is an answer from the forge, unlike being out of reach, so the copy on disk is
  // not shown in its place.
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
  // All four files come again although the commit has not moved: without its blob map the copy
  // counts as unusable.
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
  // Here the link names the folder docs. An empty listing of the repository's root is accepted
  // instead, as the scope test shows.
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
  // Four is one full download; eight would mean that both callers had run their own. Which thread
  // goes first makes no difference.
  EXPECT_EQ(script.asked().size(), 4u);
}

TEST_F(Store, a_request_copy_holds_the_whole_repository_its_documents_first) {
  using Status = forge::ForgeChangedFile::Status;
  // The segments are empty: a request link names its place by the number, and the copy's ref and
  // commit come from the request's head, fix at h1.
  link = {RemoteForge::github, "github.com", "o/r", {}, RemoteLinkKind::request, 7};
  forge::ForgeRequest pr;
  pr.number = 7;
  pr.title = "Fix links";
  pr.head_ref = "fix";
  pr.head_commit = "h1";
  pr.merge_base = "m1";
  // gone.md was removed and logo.png is no document, so of the five only a.md, b/c.md and z.md go
  // ahead of the rest.
  pr.files = {{"z.md", std::nullopt, Status::modified},
              {"gone.md", std::nullopt, Status::removed},
              {"logo.png", std::nullopt, Status::added},
              {"b/c.md", std::nullopt, Status::added},
              {"a.md", std::nullopt, Status::modified}};
  script.request = pr;
  std::vector<TreeEntry> entries;
  for (const char* p : {"a.md", "b/c.md", "d.md", "e.md", "f.md", "g.md", "h.md", "z.md"}) {
    entries.push_back({p, "", 1});
    script.answers[p] = std::string(p);
  }
  script.listing = forge::ForgeListing{entries, false};
  const auto got = mirrors.open(link);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->commit, "h1");
  EXPECT_EQ(got->ref, "fix");
  ASSERT_TRUE(got->request);
  EXPECT_EQ(got->request->share_label(), "PR #7 \u00B7 Fix links");
  EXPECT_EQ(got->link.request, 7u);
  // The request's three documents are the first batch's first three downloads.
  EXPECT_EQ(mirrors.first(got->request), (std::vector<std::string>{"a.md", "b/c.md", "z.md"}));
  const auto chosen = mirrors.scope(*std::make_shared<ScriptedForge>(script), "h1", "", false,
                                    false, mirrors.first(got->request));
  ASSERT_TRUE(chosen);
  // Without the request b/c.md would come last, as the only file in a subfolder; its place before
  // d.md shows that the request's documents lead.
  std::vector<std::string> order;
  for (const auto& e : chosen->wanted) order.push_back(e.path);
  // The request's documents in the folder's own order (shallow first), then the rest.
  EXPECT_EQ(order, (std::vector<std::string>{"a.md", "z.md", "b/c.md", "d.md", "e.md", "f.md",
                                             "g.md", "h.md"}));
  EXPECT_EQ(got->file_count, 8);
}

TEST_F(Store, a_moved_commit_fetches_what_changed_and_removes_what_went) {
  // Sets up one state of the repository and clears the log, so the counts after an open belong to
  // that open alone.
  auto at = [this](const std::string& commit, std::vector<TreeEntry> entries, bool truncated) {
    script.resolved = forge::ResolvedLink{"main", commit, "docs", std::nullopt};
    script.listing = forge::ForgeListing{std::move(entries), truncated};
    script.log.clear();
  };
  script.answers = {{"docs/a.md", "A1"}, {"docs/b.md", "B1"}, {"docs/c.md", "C1"}};
  // The listing now carries blob ids, which need not match the bytes: an update compares the
  // listed id with the recorded one to decide what to fetch.
  at("c1", {{"docs/a.md", "a1", 2}, {"docs/b.md", "b1", 2}, {"docs/c.md", "c1", 2}}, false);
  ASSERT_TRUE(mirrors.open(link));
  const files::Url folder = files::Url::directory(root().string());

  // One changed, one deleted, one as it was: one GET; the record of what is new starts.
  script.answers["docs/a.md"] = "A2";
  forge::ForgeComparison compared;
  compared.files = {{"docs/a.md", std::nullopt, forge::ForgeChangedFile::Status::modified},
                    {"docs/b.md", std::nullopt, forge::ForgeChangedFile::Status::removed},
                    {"elsewhere.md", std::nullopt, forge::ForgeChangedFile::Status::added}};
  compared.commits = 1;
  script.comparison = std::optional(compared);
  // docs/a.md goes from a1 to a2 and is fetched, docs/c.md keeps c1 and is not, and docs/b.md is
  // no longer listed, so its file is removed.
  at("c2", {{"docs/a.md", "a2", 2}, {"docs/c.md", "c1", 2}}, false);
  const auto second = mirrors.open(link);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(script.asked(), std::vector<std::string>{"docs/a.md"});
  EXPECT_EQ(read(root() / "tree/docs/a.md"), "A2");
  EXPECT_FALSE(fs::exists(root() / "tree/docs/b.md"));
  EXPECT_EQ(read(root() / "tree/docs/c.md"), "C1");
  EXPECT_EQ(second->commit, "c2");
  ASSERT_TRUE(second->whats_new);
  EXPECT_EQ(second->whats_new->base, "c1");
  EXPECT_EQ(second->whats_new->head, "c2");
  ASSERT_EQ(second->whats_new->files.size(), 2u);  // below the copied folder only
  // Paths in this list are relative to the copied folder, so docs/a.md becomes a.md and
  // elsewhere.md drops out.
  EXPECT_EQ(second->whats_new->files[0].path, "a.md");
  const auto blobs = mirrors.finder().blobs(folder);
  EXPECT_EQ(blobs->files.size(), 2u);
  EXPECT_EQ(blobs->files.at("docs/a.md").blob, "a2");

  // A second update, still unseen: the first base stays, the head moves. A truncated
  // listing keeps a file it does not show.
  at("c3", {{"docs/a.md", "a2", 2}}, true);
  const auto third = mirrors.open(link);
  ASSERT_TRUE(third);
  // The list now spans both updates, from the last commit before the unseen changes to the newest.
  EXPECT_EQ(third->whats_new->base, "c1");
  EXPECT_EQ(third->whats_new->head, "c3");
  // docs/c.md is absent from this listing, but a truncated listing proves nothing about what it
  // leaves out, so the file stays.
  EXPECT_TRUE(fs::exists(root() / "tree/docs/c.md"));
  EXPECT_TRUE(third->capped);
  EXPECT_TRUE(script.asked().empty());
  for (const auto& e : fs::directory_iterator(root()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".staging-"));
}

TEST_F(Store, a_refresh_reports_what_it_brought_and_seeing_it_clears_the_list) {
  script.answers = {{"docs/a.md", "A1"}, {"docs/b.md", "B1"}};
  script.resolved = forge::ResolvedLink{"main", "c1", "docs", std::nullopt};
  script.listing = forge::ForgeListing{{{"docs/a.md", "a1", 2}, {"docs/b.md", "b1", 2}}, false};
  const auto made = mirrors.open(link);
  ASSERT_TRUE(made);
  const auto same = mirrors.refresh(made->id);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->updated);

  forge::ForgeComparison compared;
  compared.files = {{"docs/a.md", std::nullopt, forge::ForgeChangedFile::Status::modified}};
  script.comparison = std::optional(compared);
  script.answers["docs/a.md"] = "A2";
  script.resolved = forge::ResolvedLink{"main", "c2", "docs", std::nullopt};
  script.listing = forge::ForgeListing{{{"docs/a.md", "a2", 2}}, false};
  const auto moved = mirrors.refresh(made->id);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_TRUE(moved->updated);
  EXPECT_EQ(moved->changed, 1);
  // The comparison names docs/a.md alone, so this count comes from docs/b.md being missing in the
  // complete new listing.
  EXPECT_EQ(moved->removed, 1);
  const files::Url folder = files::Url::directory(root().string());
  ASSERT_TRUE(mirrors.finder().metadata(folder)->whats_new);
  // The call succeeds but clears nothing, because the head given is not the recorded c2. That
  // keeps a list which an update replaced while an older one was on screen.
  ASSERT_TRUE(mirrors.mark_whats_new_seen(made->id, "c1"));  // not the list shown
  EXPECT_TRUE(mirrors.finder().metadata(folder)->whats_new);
  ASSERT_TRUE(mirrors.mark_whats_new_seen(made->id, "c2"));
  EXPECT_FALSE(mirrors.finder().metadata(folder)->whats_new);
  EXPECT_EQ(mirrors.refresh("0123456789abcdef").error().mirror, RemoteMirrorError::missing);
}

TEST_F(Store, pinning_brings_images_in_and_unpinning_keeps_them) {
  repository("c1");
  // Entry 2 is the image. The other entries still have no blob id, yet pinning asks for the image
  // only: at an unchanged commit the files already held are kept.
  script.listing->entries[2].blob = "p1";
  script.answers["docs/logo.png"] = "PNG";
  const auto made = mirrors.open(link);
  ASSERT_TRUE(made);
  EXPECT_FALSE(fs::exists(root() / "tree/docs/logo.png"));
  script.log.clear();
  const auto pinned = mirrors.set_pinned(made->id, true);
  ASSERT_TRUE(pinned) << pinned.error().message();
  EXPECT_TRUE(pinned->pinned);
  EXPECT_EQ(read(root() / "tree/docs/logo.png"), "PNG");
  EXPECT_EQ(script.asked(), std::vector<std::string>{"docs/logo.png"});
  const auto unpinned = mirrors.set_pinned(made->id, false);
  ASSERT_TRUE(unpinned);
  EXPECT_FALSE(unpinned->pinned);
  EXPECT_TRUE(fs::exists(root() / "tree/docs/logo.png"));
  EXPECT_EQ(mirrors.set_pinned("0123456789abcdef", true).error().mirror,
            RemoteMirrorError::missing);

  clock += std::chrono::hours(5);
  // touch() takes a URL inside the copy, not an id, and moves the opened time, which pruning goes
  // by.
  mirrors.touch(files::Url::file((root() / "tree/docs/a.md").string()));
  EXPECT_EQ(mirrors.finder().metadata(files::Url::directory(root().string()))->opened, clock);
}

TEST_F(Store, a_missing_file_is_fetched_into_the_tree_within_the_limits) {
  script.answers = {{"docs/a.md", "A"}, {"docs/img/logo.png", "PNG"}, {"Docs/Guide.md", "G"}};
  script.resolved = forge::ResolvedLink{"main", "c1", "docs", std::nullopt};
  script.listing = forge::ForgeListing{{{"docs/a.md", "a1", 1}}, false};
  const auto made = mirrors.open(link);
  ASSERT_TRUE(made);
  const std::string id = made->id;
  const files::Url folder = files::Url::directory(root().string());

  script.log.clear();
  const auto got = mirrors.fetch_missing(id, "docs/img/logo.png");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(read(got->path()), "PNG");
  EXPECT_EQ(mirrors.finder().blobs(folder)->files.at("docs/img/logo.png").blob,
            MirrorRules::git_blob_id("PNG"));
  EXPECT_EQ(mirrors.finder().metadata(folder)->files, 2);
  // There already: no request.
  ASSERT_TRUE(mirrors.fetch_missing(id, "docs/img/logo.png"));
  EXPECT_EQ(script.asked().size(), 1u);

  struct Case {
    const char* name;
    std::string path;
    MirrorLimits limits;
    bool read_only;
    RemoteMirrorError error;
  };
  // The copy now holds 2 files and 1 + 3 = 4 bytes, so limits of 2 files or 4 bytes are used up.
  // docs/b.md has no scripted answer and would come back as not found if asked for; the error
  // "full" shows that the limit is checked before the request.
  const Case cases[] = {
      {"outside the tree", "../x.md", {}, false, RemoteMirrorError::unsafe_path},
      {"read-only", "docs/b.md", {}, true, RemoteMirrorError::read_only},
      {"at the file limit", "docs/b.md", {2, 1000}, false, RemoteMirrorError::full},
      {"at the byte limit", "docs/b.md", {10, 4}, false, RemoteMirrorError::full},
      {"a byte over once fetched", "docs/Guide.md", {10, 4}, false, RemoteMirrorError::full},
  };
  for (const auto& c : cases) {
    RemoteMirrors limited{files::Url::directory((scratch / "Remote").string()), c.limits,
                          [this](const core_api::RemoteLinkRecord&) {
                            return std::make_shared<ScriptedForge>(script);
                          },
                          rules(), [this] { return clock; }};
    // Set in each round, also to false, so the mark from the read-only case cannot carry over into
    // the next.
    limited.set_read_only(id, c.read_only);
    script.answers["docs/Guide.md"] = "GG";
    const auto refused = limited.fetch_missing(id, c.path);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().mirror, c.error) << c.name;
  }
  // Exactly the byte limit is allowed (1 + 3 + 1 = 5).
  RemoteMirrors exact{
      files::Url::directory((scratch / "Remote").string()),
      {10, 5},
      [this](const core_api::RemoteLinkRecord&) { return std::make_shared<ScriptedForge>(script); },
      rules(),
      [this] { return clock; }};
  script.answers["docs/c.md"] = "C";
  EXPECT_TRUE(exact.fetch_missing(id, "docs/c.md"));

  // A twin by letter case of a file held: refused.
  script.answers["docs/A.md"] = "twin";
  // On a file system that ignores letter case, docs/A.md and docs/a.md are one file, so writing
  // the twin would replace the one already held.
  EXPECT_EQ(mirrors.fetch_missing(id, "docs/A.md").error().mirror, RemoteMirrorError::unsafe_path);
  // Gone upstream: the forge's not-found.
  EXPECT_EQ(mirrors.fetch_missing(id, "docs/none.md").error().forge->kind, K::not_found);
}

TEST_F(Store, a_copy_that_keeps_moving_gives_up_after_three_downloads) {
  script.answers = {{"docs/a.md", "A"}, {"docs/b.md", "B"}};
  script.resolved = forge::ResolvedLink{"main", "c1", "docs", std::nullopt};
  script.listing = forge::ForgeListing{{{"docs/a.md", "a1", 1}}, false};
  const auto made = mirrors.open(link);
  ASSERT_TRUE(made);
  int moves = 0;
  // Runs when a file is asked for and rewrites the metadata with a new commit, so once the bytes
  // arrive the copy is no longer at the commit they were asked for. The store then starts over,
  // and stops after the third download.
  script.on_file = [&](const std::string&) {
    auto meta = *mirrors.finder().metadata(files::Url::directory(root().string()));
    meta.commit = "moved-" + std::to_string(++moves);
    scratch.write(fs::relative(root() / "qnstudio-remote.json", scratch.root()).string(),
                  *MirrorJson::encode(meta));
  };
  script.log.clear();
  EXPECT_EQ(mirrors.fetch_missing(made->id, "docs/b.md").error().mirror,
            RemoteMirrorError::missing);
  EXPECT_EQ(script.asked().size(), 3u);
  EXPECT_FALSE(fs::exists(root() / "tree/docs/b.md"));

  // Two asking at once share one download.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // This replaces the callback that moved the commit, so a download can succeed again. It holds
  // the first one open until the release below.
  script.on_file = [gate](const std::string&) { gate.wait(); };
  script.log.clear();
  std::optional<MirrorResult<files::Url>> one, two;
  std::thread a([&] { one = mirrors.fetch_missing(made->id, "docs/b.md"); });
  while (script.asked().empty()) std::this_thread::yield();
  // The second caller starts only after the log shows the first GET, so it finds that download
  // still waiting at the gate.
  std::thread b([&] { two = mirrors.fetch_missing(made->id, "docs/b.md"); });
  // Whether the second caller joins the download or finds the file written, one GET.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Has to come before the joins: the first thread waits at the gate and would not end.
  release.set_value();
  a.join();
  b.join();
  ASSERT_TRUE(*one);
  ASSERT_TRUE(*two);
  EXPECT_EQ(script.asked().size(), 1u);
}

TEST_F(Store, scopes_of_files_and_folders) {
  // scope() is called directly with a script of its own, so this log holds only the listings asked
  // for here.
  Script s;
  ScriptedForge forge(s);
  // A file lists each folder from the root down, and takes its review sidecar.
  s.folders["a"] = {{"a/b", "", {}}};
  s.folders["a/b"] = {{"a/b/c.md", "x", 1}, {"a/b/c.review.md", "y", 1}, {"a/b/d.md", "z", 1}};
  // The fourth argument says that the path is a file. Its folder's listing shows that the file
  // exists and has a sidecar; a/b/d.md beside it is left out.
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
  // a/z/z.md is the deepest file and would come last; as a request's document it goes first.
  EXPECT_EQ(order({"a/z/z.md"}), (std::vector<std::string>{"a/z/z.md", "a/a.md", "a/b.md"}));
  EXPECT_EQ(s.log.front(), "list ");
  EXPECT_EQ(s.log[1], "tree a");
  EXPECT_TRUE(mirrors.scope(forge, "c1", "a", false, false, {})->truncated);
  // The repository's root: no ancestor listings, and an empty repository is no failure.
  s.log.clear();
  s.listing = forge::ForgeListing{};
  // With an empty path there is no folder that could be missing, so finding nothing is a valid,
  // empty result, where the folder docs gave not found earlier.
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
  // Writes the metadata and one file but no blob map, and pruning still keeps such a copy. fetched
  // is the current clock whatever the age asked for, so the age can come only from opened.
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
  // Exactly 7 days old against a limit of 7 days: kept, as only what is older goes.
  const auto week = stored("week", 7);
  const auto pinned = stored("pinned", 365, true);
  const auto shown = stored("shown", 30);
  const auto held = stored("held", 30);
  // Opened a day ago, but its metadata is then overwritten with text that does not parse, so there
  // is no date to keep it by and it goes.
  const auto damaged = stored("damaged", 1);
  scratch.write("Remote/" + damaged + "/qnstudio-remote.json", "{");
  // Stands for an update that stopped halfway: this folder goes while the copy around it stays.
  scratch.write("Remote/" + week + "/.staging-1/x.md", "x");
  scratch.write("Remote/.partial-idle/tree/a.md", "a");
  scratch.write("Remote/stray.txt", "x");
  // Another process holds this one.
  const std::string lock = (scratch / "Remote" / (".lock-" + held)).string();
  // flock() locks belong to the open file description, so a second open of the same path conflicts
  // even within one process. That lets this test play the other process, and the held copy is
  // skipped despite its 30 days.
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
  // GIT.EXAMPLE.ORG:443 is lower-cased and loses its last 4 characters, which leaves
  // git.example.org, the host in the stored metadata.
  mirrors.normalize_host = [](const std::string& h) -> std::optional<std::string> {
    std::string out;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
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
