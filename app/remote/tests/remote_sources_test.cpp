#include "quarnel/app/remote_sources.hpp"

#include <gtest/gtest.h>

#include "quarnel/app/remote_open_flow.hpp"
#include "quarnel/testing/scratch.hpp"
#include "remote_test_support.hpp"

namespace quarnel::app::remote {
namespace {

using forge::ForgeError;
using Refreshed = mirrors::RemoteMirrors::Refreshed;

// The copies live in memory; answers wait until a test gives them.
struct FakeStore final : CopyStore {
  std::map<std::string, mirrors::RemoteMirror> copies;
  std::vector<std::function<void(mirrors::MirrorResult<mirrors::RemoteMirror>)>> opens;
  std::vector<std::function<void(mirrors::MirrorResult<Refreshed>)>> refreshes;
  std::vector<std::string> read_only, touched;

  std::optional<std::string> id_containing(const files::Url& url) const override {
    for (const auto& [id, m] : copies)
      if (url.path().starts_with(m.tree().path())) return id;
    return std::nullopt;
  }
  std::optional<mirrors::RemoteMirror> mirror_containing(const files::Url& url) const override {
    if (auto id = id_containing(url)) return copies.at(*id);
    return std::nullopt;
  }
  std::optional<mirrors::RemoteMirror> existing(
      const core_api::RemoteLinkRecord& link) const override {
    for (const auto& [id, m] : copies)
      if (m.link == link) return m;
    return std::nullopt;
  }
  void open(const core_api::RemoteLinkRecord&,
            std::function<void(mirrors::MirrorResult<mirrors::RemoteMirror>)> done) override {
    opens.push_back(std::move(done));
  }
  void refresh(const std::string&,
               std::function<void(mirrors::MirrorResult<Refreshed>)> done) override {
    refreshes.push_back(std::move(done));
  }
  void set_read_only(const std::string& id, bool, std::function<void()> done) override {
    read_only.push_back(id);
    done();
  }
  void mark_whats_new_seen(const std::string&, const std::string&,
                           std::function<void()> done) override {
    done();
  }
  void touch(const files::Url& url) override { touched.push_back(url.path()); }
};

mirrors::MirrorFailure of(ForgeError e) { return {e, std::nullopt, 0, false}; }

struct Sources : ::testing::Test {
  quarnel::testing::Scratch scratch;
  FakeStore store;
  std::vector<forge::ForgeAccount> accounts;
  RemoteSources sources{store, testing::policy(), [this] { return accounts; }};
  RemoteOpenFlow flow{store, sources, testing::policy(), [this] { return accounts; }};
  mirrors::RemoteMirror copy;

  void SetUp() override {
    copy.id = "0123456789abcdef";
    copy.root = files::Url::directory((scratch / "Remote" / copy.id).string());
    copy.link.host = "github.com";
    copy.link.project = "o/repo";
    copy.link.kind = core_api::RemoteLinkKind::tree;
    copy.link.ref_and_path = {"main", "docs"};
    copy.path = "docs";
    copy.ref = "main";
    copy.commit = "c1";
    scratch.write("Remote/" + copy.id + "/tree/docs/a.md", "# A\n");
    store.copies[copy.id] = copy;
  }
  files::Url in_tree(const std::string& rel) const {
    return files::Url::file(copy.tree().path() + rel);
  }
};

TEST_F(Sources, lookups_titles_and_the_first_report) {
  EXPECT_EQ(sources.mirror_for(std::nullopt), std::nullopt);
  EXPECT_EQ(sources.mirror_for(files::Url::file("/elsewhere/a.md")), std::nullopt);
  EXPECT_EQ(sources.title_for(files::Url::file("/elsewhere/a.md")), std::nullopt);
  EXPECT_EQ(sources.title_for(files::Url::directory(copy.tree().path() + "docs")),
            "repo \u203a docs");
  EXPECT_EQ(sources.title_for(in_tree("docs/a.md")), std::nullopt);
  EXPECT_EQ(sources.status_of(copy), SourceStatus::fresh());
  sources.window_shows(in_tree("docs/a.md"));
  sources.window_shows(in_tree("docs/b.md"));
  EXPECT_EQ(store.touched.size(), 1u);
}

TEST_F(Sources, one_refresh_at_a_time_and_its_outcomes) {
  sources.refresh(copy);
  sources.refresh(copy);
  ASSERT_EQ(store.refreshes.size(), 1u);
  EXPECT_EQ(sources.status_of(copy), SourceStatus::refreshing());
  bool joined = false;
  sources.refresh_now(copy, [&] { joined = true; });
  EXPECT_EQ(store.refreshes.size(), 1u);
  store.copies[copy.id].commit = "c2";
  store.refreshes[0](Refreshed{true, 2, 1});
  EXPECT_TRUE(joined);
  EXPECT_EQ(sources.status_of(copy), SourceStatus::updated(3));
  EXPECT_EQ(sources.mirror_for(in_tree("docs/a.md"))->commit, "c2");

  sources.refresh(copy);
  store.refreshes[1](Refreshed{});
  EXPECT_EQ(sources.status_of(copy), SourceStatus::up_to_date());

  sources.refresh(copy);
  store.refreshes[2](std::unexpected(mirrors::MirrorFailure{std::nullopt, std::nullopt, 0, true}));
  EXPECT_EQ(sources.status_of(copy), SourceStatus::fresh());
  EXPECT_TRUE(store.read_only.empty());

  sources.refresh(copy);
  store.refreshes[3](
      std::unexpected(of(ForgeError::with_host(ForgeError::Kind::forbidden, "github.com"))));
  EXPECT_EQ(sources.status_of(copy).kind, SourceStatus::Kind::error);
  EXPECT_EQ(store.read_only, std::vector<std::string>{copy.id});
  EXPECT_EQ(sources.refreshes_started(), 4u);
}

TEST_F(Sources, opening_registers_the_copy_and_drops_a_second_opening) {
  std::vector<RemoteOpenFlow::Outcome> got;
  flow.open(copy.link, [&](auto o) { got.push_back(o); });
  flow.open(copy.link, [&](auto o) { got.push_back(o); });
  ASSERT_EQ(store.opens.size(), 1u);
  auto offline = copy;
  offline.offline = true;
  offline.fetched = std::chrono::system_clock::now();
  store.opens[0](offline);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, RemoteOpenFlow::Outcome::Kind::show);
  EXPECT_EQ(sources.status_of(copy), SourceStatus::offline(offline.fetched));
  EXPECT_FALSE(flow.is_opening(copy.link));
  flow.open(copy.link, [&](auto o) { got.push_back(o); });
  EXPECT_EQ(store.opens.size(), 2u);
  store.opens[1](copy);
  EXPECT_EQ(sources.status_of(copy), SourceStatus::fresh());
}

TEST_F(Sources, failed_openings) {
  std::vector<RemoteOpenFlow::Outcome> got;
  auto keep = [&](auto o) { got.push_back(o); };
  const auto refused = of(ForgeError::with_host(ForgeError::Kind::unauthorized, "github.com"));
  // A copy on disk: shown read-only with the message as its status.
  flow.open(copy.link, keep);
  store.opens.back()(std::unexpected(refused));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, RemoteOpenFlow::Outcome::Kind::show);
  EXPECT_TRUE(sources.status_of(copy).message.starts_with("The token for "));
  EXPECT_EQ(store.read_only, std::vector<std::string>{copy.id});
  // None: an alert named after the project.
  store.copies.clear();
  flow.open(copy.link, keep);
  store.opens.back()(std::unexpected(refused));
  EXPECT_EQ(got[1].kind, RemoteOpenFlow::Outcome::Kind::alert);
  EXPECT_EQ(got[1].title, "Couldn't open repo");
  // Cancelled: nothing, and the link may be opened again.
  flow.open(copy.link, keep);
  store.opens.back()(std::unexpected(mirrors::MirrorFailure{std::nullopt, std::nullopt, 0, true}));
  EXPECT_EQ(got[2].kind, RemoteOpenFlow::Outcome::Kind::nothing);
  EXPECT_FALSE(flow.is_opening(copy.link));
}

TEST_F(Sources, a_request_copy_starts_at_its_first_changed_document) {
  EXPECT_EQ(RemoteOpenFlow::first_page(copy, {}), std::nullopt);
  EXPECT_EQ(RemoteOpenFlow::starting_comparison(copy), std::nullopt);
  using S = forge::ForgeChangedFile::Status;
  auto request = copy;
  request.request =
      forge::RequestInfo::from(forge::ForgeRequest::make(7, "T", forge::ForgeRequest::State::open,
                                                         "a", "main", "h", "a:h", "c", "b",
                                                         {{"z.md", std::nullopt, S::modified},
                                                          {"docs/a.md", std::nullopt, S::modified},
                                                          {"b.md", std::nullopt, S::removed},
                                                          {"gone.md", std::nullopt, S::added},
                                                          {"code.cpp", std::nullopt, S::modified}},
                                                         false),
                               core_api::RemoteForge::github);
  scratch.write("Remote/" + copy.id + "/tree/z.md", "# Z\n");
  scratch.write("Remote/" + copy.id + "/tree/b.md", "# B\n");
  const auto listed = [](const std::vector<std::string>& p) { return p.back().ends_with(".md"); };
  EXPECT_EQ(RemoteOpenFlow::first_page(request, listed), in_tree("docs/a.md"));
  std::filesystem::remove(in_tree("docs/a.md").path());
  EXPECT_EQ(RemoteOpenFlow::first_page(request, listed), in_tree("z.md"));
  std::filesystem::remove(in_tree("z.md").path());
  EXPECT_EQ(RemoteOpenFlow::first_page(request, listed), std::nullopt);
  const auto target = RemoteOpenFlow::starting_comparison(request);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->kind, forge::CompareTarget::Kind::since_review);
  EXPECT_EQ(target->number, 7);
}

}  // namespace
}  // namespace quarnel::app::remote
