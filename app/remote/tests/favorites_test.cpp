#include <gtest/gtest.h>

#include <filesystem>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/favorites.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/testing/scratch.hpp"

using namespace quarnel::app;
using namespace quarnel::app::remote;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;
using core_api::RemoteForge;
using core_api::RemoteLinkKind;
using core_api::RemoteLinkRecord;

namespace {

// Fixed ids let a test address a stored favorite directly and find its place in the saved text.
constexpr const char* kId1 = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
constexpr const char* kId2 = "11111111-2222-4333-8444-555555555555";

// The cast to unsigned char is needed because tolower is undefined for negative values, which the
// bytes of non-ASCII text can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A link reader enough for these tests: https://HOST/a/b[/-]/tree|blob/rest… or /pull/N.
std::optional<RemoteLinkRecord> parse(const std::string& url,
                                      const std::vector<std::string>& gitlab) {
  if (!url.starts_with("https://")) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 8;
  while (start <= url.size()) {
    // At the last part find returns npos, which min turns into the end of the text; start then
    // moves past the size and ends the loop.
    const auto end = std::min(url.find('/', start), url.size());
    parts.push_back(url.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() < 3 || parts[1].empty() || parts[2].empty()) return std::nullopt;
  RemoteLinkRecord link;
  link.host = parts[0];
  const bool is_gitlab = lower(parts[0]) == "gitlab.com" ||
                         std::find(gitlab.begin(), gitlab.end(), lower(parts[0])) != gitlab.end();
  if (!is_gitlab && lower(parts[0]) != "github.com" &&
      lower(parts[0]) != "raw.githubusercontent.com")
    return std::nullopt;
  link.forge = is_gitlab ? RemoteForge::gitlab : RemoteForge::github;
  link.project = parts[1] + "/" + parts[2];
  std::size_t i = 3;
  // GitLab puts "-" between project and kind, GitHub does not; skipping it lets one path handle
  // both.
  if (i < parts.size() && parts[i] == "-") ++i;
  if (i < parts.size()) {
    const std::string kind = parts[i++];
    if (kind == "pull" && i < parts.size()) {
      link.kind = RemoteLinkKind::request;
      // stoull throws on text that is not a number, so a test link has to carry digits after
      // "pull".
      link.request = std::stoull(parts[i]);
      return link;
    }
    link.kind = kind == "blob" ? RemoteLinkKind::blob : RemoteLinkKind::tree;
    for (; i < parts.size(); ++i) link.ref_and_path.push_back(parts[i]);
  }
  return link;
}

// "GitHub.com:443" becomes "github.com", and "not a host" is refused for its spaces. Other ports
// are kept.
std::optional<std::string> normalize(const std::string& authority) {
  if (authority.empty() || authority.find(' ') != std::string::npos) return std::nullopt;
  std::string out = lower(authority);
  if (out.ends_with(":443")) out.resize(out.size() - 4);
  return out;
}

// One recorded call of the pin service. It stays open until the test runs done, which is how a
// slow or failing job is played.
struct PinCall {
  bool on;
  RemoteLinkRecord link;
  std::function<void(mirrors::MirrorResult<void>)> done;
};

// A store over a real defaults file, with the copies and accounts the test sets.
struct Favorites {
  // The order matters at the end: members are destroyed from last to first, so the subscription
  // goes before the store, the store before the defaults it refers to, and the defaults before the
  // executor and the folder.
  quarnel::testing::Scratch dir;
  runtime::ManualExecutor ex;
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::unique_ptr<FavoritesStore> store;
  std::vector<forge::ForgeAccount> accounts;
  std::vector<mirrors::RemoteMirror> copies;
  std::vector<PinCall> pins;
  std::vector<std::string> logged;
  int writes = 0;
  runtime::Subscription watch;

  Favorites() {
    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", ex);
    watch = defaults->on_change([this](std::string_view k) {
      // Other keys are ignored, such as the one for unreadable values, so writes counts saves of
      // the list alone.
      if (k == key::favorites) ++writes;
    });
    runtime::log::set_sink(
        [this](const runtime::log::Record& r) { logged.emplace_back(r.message); });
  }
  // The log sink is global and captures this, so it has to be taken away before the fixture is
  // gone.
  ~Favorites() { runtime::log::set_sink({}); }
  // A second call builds a new store over the same defaults, which plays a restart of the app. It
  // also destroys the earlier store, so a reference from a previous call must not be used any
  // more.
  FavoritesStore& open() {
    FavoritesServices s;
    // Read at each call, so a test can add accounts after the store is open.
    s.accounts = [this] { return accounts; };
    s.parse_link = parse;
    s.normalize_host = normalize;
    // The first copy whose tree path begins the given path wins; a page deep inside a copy is
    // found this way too.
    s.mirror_containing = [this](const files::Url& url) -> std::optional<mirrors::RemoteMirror> {
      for (const auto& m : copies)
        if (url.path().starts_with(m.tree().path())) return m;
      return std::nullopt;
    };
    s.pin = [this](bool on, const RemoteLinkRecord& link, auto done) {
      pins.push_back({on, link, std::move(done)});
    };
    store = std::make_unique<FavoritesStore>(*defaults, std::move(s));
    return *store;
  }
  // Writes the raw text past the store, so it has to come before open to be loaded. The write is
  // counted like any other.
  void stored(const std::string& text) { defaults->set_data(key::favorites, text); }
  std::string text() const { return defaults->data(key::favorites).value_or(""); }
  // Adds a copy the store can find through mirror_containing; no files are made on disk. The url
  // has to be one that parse accepts without extra GitLab hosts, since the result is dereferenced
  // unchecked.
  mirrors::RemoteMirror copy(const std::string& url, const std::string& path) {
    mirrors::RemoteMirror m;
    m.link = *parse(url, {});
    m.id = mirrors::MirrorRules::id(m.link);
    m.root = files::Url::directory((dir / ("copies/" + m.id + "/")).string());
    m.path = path;
    copies.push_back(m);
    return m;
  }
  const std::vector<Favorite>& items() const { return store->items().peek(); }
};

// One stored favorite as JSON. extra is pasted between two members, so it has to be empty or end
// with a comma. Host and url stay the same whatever forge is given, so "bitbucket" makes an entry
// that differs only in a forge the store does not know.
std::string remote_item(const std::string& id, const std::string& forge,
                        const std::string& extra = "") {
  return R"({"addedWithToken":false,"id":")" + id + R"(",)" + extra +
         R"("name":"docs","remote":{"forge":")" + forge +
         R"(","host":"gitlab.com","url":"https://gitlab.com/g/p/-/tree/main/docs"}})";
}

}  // namespace

// A value without a list of items is set aside whole. In a proper list the entries are judged one
// by one: with one GitLab and one "bitbucket" entry, one is read and one carried along, and 1, "x"
// and null are three carried entries.
TEST(Favorites, the_stored_value_reads_as_the_cases_say) {
  struct Case {
    std::optional<std::string> stored;
    std::size_t items;
    std::size_t carried;
    bool set_aside;
  } cases[] = {
      {std::nullopt, 0, 0, false},
      {"{}", 0, 0, true},
      {"not json", 0, 0, true},
      {R"({"items":{}})", 0, 0, true},
      {R"({"version":1})", 0, 0, true},
      {R"({"items":[)" + remote_item(kId1, "gitlab") + "," + remote_item(kId2, "bitbucket") + "]}",
       1, 1, false},
      {R"({"items":[1,"x",null]})", 0, 3, false},
  };
  for (const auto& c : cases) {
    Favorites f;
    if (c.stored) f.stored(*c.stored);
    // Storing the case's text was itself a write, so the count starts again before loading.
    f.writes = 0;
    auto& store = f.open();
    const std::string name = c.stored.value_or("(none)");
    EXPECT_EQ(store.items().peek().size(), c.items) << name;
    EXPECT_EQ(f.writes, 0) << "loading never writes: " << name;
    EXPECT_EQ(f.defaults->has(key::favorites_unreadable), c.set_aside) << name;
    if (c.set_aside) {
      EXPECT_EQ(f.defaults->data_list(key::favorites_unreadable)->front(), *c.stored);
      EXPECT_EQ(f.text(), *c.stored) << "the value stays until the next save";
    }
    if (c.carried) {
      // The message is compared in full, count included, so a change to its words has to be made
      // here too.
      EXPECT_NE(std::find(f.logged.begin(), f.logged.end(),
                          "Skipped " + std::to_string(c.carried) +
                              " favorites this version cannot read; they are kept"),
                f.logged.end())
          << name;
    }
    if (!c.stored) {
      EXPECT_TRUE(f.logged.empty());
    }
  }
}

// Covers flags that are missing, null or do not apply. null reads as false, like a missing flag,
// and does not make the entry unreadable.
TEST(Favorites, fields_read_as_the_part_of_a_favorite_that_counts) {
  struct Case {
    std::string item;
    bool remote;
    bool keep_offline;
    bool with_token;
  } cases[] = {
      // A local favorite never keeps an offline copy, whatever was stored.
      {R"({"id":")" + std::string(kId1) +
           R"(","keepOffline":true,"local":{"bookmark":"cW52","isFolder":true,"path":"/a"},"name":"a"})",
       false, false, false},
      // Missing flags read as false; both places read as local.
      {R"({"id":")" + std::string(kId1) +
           R"(","local":{"bookmark":"","isFolder":false,"path":"/a"},"name":"a","remote":{"forge":"github","host":"github.com","url":"https://github.com/a/b"}})",
       false, false, false},
      {remote_item(kId1, "gitlab", R"("keepOffline":true,)"), true, true, false},
      {R"({"addedWithToken":null,"id":")" + std::string(kId1) +
           R"(","keepOffline":null,"name":"a","remote":{"forge":"github","host":"github.com","url":"https://github.com/a/b"}})",
       true, false, false},
  };
  for (const auto& c : cases) {
    Favorites f;
    f.stored(R"({"items":[)" + c.item + "]}");
    auto& store = f.open();
    ASSERT_EQ(store.items().peek().size(), 1u) << c.item;
    const Favorite& got = store.items().peek()[0];
    EXPECT_EQ(got.is_remote(), c.remote) << c.item;
    EXPECT_EQ(got.keep_offline, c.keep_offline) << c.item;
    EXPECT_EQ(got.added_with_token, c.with_token) << c.item;
  }
}

// The stored text has the unreadable entry first and its inner keys as "z", "a". After a save it
// comes second with "a" before "z", which shows that the store writes its own favorites first and
// then the carried ones.
TEST(Favorites, a_save_is_compact_sorted_and_carries_what_it_cannot_read_behind) {
  Favorites f;
  const std::string carried = remote_item(kId2, "bitbucket", R"("future":{"z":1,"a":[true]},)");
  f.stored(R"({"version":1,"items":[)" + carried + "," + remote_item(kId1, "gitlab") + "]}");
  auto& store = f.open();
  ASSERT_EQ(store.items().peek().size(), 1u);
  store.rename(kId1, "  Guide  ");
  EXPECT_EQ(store.items().peek()[0].name, "Guide");
  const std::string text = f.text();
  // Works as a test for compact output only because no name or address in this list contains a
  // space; the rename to "Guide" was trimmed first.
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
  EXPECT_LT(text.find(R"("items")"), text.find(R"("version":1)"));
  EXPECT_LT(text.find(kId1), text.find(kId2)) << "the readable one first";
  // The carried one unchanged in content (its keys sorted as every key is).
  EXPECT_NE(text.find(R"("future":{"a":[true],"z":1})"), std::string::npos) << text;
  EXPECT_NE(text.find("https://gitlab.com/g/p/-/tree/main/docs"), std::string::npos)
      << "slashes unescaped: " << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);

  // Spaces alone change nothing and save nothing.
  const int before = f.writes;
  store.rename(kId1, " \t\n ");
  store.rename(kId1, "Guide");
  EXPECT_EQ(f.writes, before);
}

// The value "{}" is still stored at the second open, as loading does not replace it, so it is
// found unreadable twice and must be kept only once. In the second half the key holds a string
// instead of a list, and the new list takes its place.
TEST(Favorites, setting_aside_keeps_one_copy_and_replaces_a_foreign_list) {
  Favorites f;
  f.stored("{}");
  f.open();
  f.open();
  EXPECT_EQ(f.defaults->data_list(key::favorites_unreadable)->size(), 1u);

  Favorites g;
  g.defaults->set_string(key::favorites_unreadable, "not a list");
  g.stored("[1]");
  g.open();
  EXPECT_EQ(g.defaults->data_list(key::favorites_unreadable), std::vector<std::string>{"[1]"});
}

TEST(Favorites, a_local_place_is_one_favorite_however_its_path_is_spelled) {
  Favorites f;
  const auto file = f.dir.write("Notes/Caf\u00e9.md", "# x\n");
  auto& store = f.open();
  ASSERT_TRUE(store.add_local(files::Url::file(file.string()), false));
  // Another case and the decomposed é name the same favorite.
  const std::string other = (f.dir / "notes/cafe\u0301.MD").string();
  ASSERT_TRUE(store.add_local(files::Url::file(other), false));
  ASSERT_EQ(store.items().peek().size(), 1u);
  // A copy, not a reference: the item is used again after the list has changed, and its id is
  // passed to the call that removes it.
  const Favorite saved = store.items().peek()[0];
  // The second add used another spelling, yet the name is still the one from the first.
  EXPECT_EQ(saved.name, "Caf\u00e9.md");
  EXPECT_TRUE(store.contains(files::Url::file(other)));

  // Stored bookmarks come back byte for byte (Base64 with its slashes).
  Favorites again;
  // The text moves to a second fixture with a defaults file of its own, so equality shows that the
  // saved text alone holds the whole favorite.
  again.defaults->set_data(key::favorites, f.text());
  EXPECT_EQ(again.open().items().peek()[0], saved);

  EXPECT_EQ(store.resolve(saved).kind, FavoriteTarget::Kind::local);
  // Only the file goes; the favorite stays in the list and resolves as unavailable until it is
  // removed.
  fs::remove(file);
  EXPECT_EQ(store.resolve(saved).kind, FavoriteTarget::Kind::unavailable);
  // The alert offers removal; removing queues no copy work for a local favorite.
  store.remove(saved.id);
  EXPECT_TRUE(store.items().peek().empty());
  EXPECT_TRUE(f.pins.empty());
}

TEST(Favorites, a_copy_is_starred_only_where_its_link_points) {
  Favorites f;
  auto& store = f.open();
  const auto docs = f.copy("https://github.com/a/b/tree/main/docs", "docs");
  // A page inside the copy, while the copy's link points to the folder "docs". The copy contains
  // it, but it is not the place the link names, so toggle answers not_here and adds nothing.
  const auto page = files::Url::file(docs.open_url().path() + "guide.md");
  EXPECT_EQ(store.toggle(page, false).kind, FavoritesStore::Toggle::not_here);
  EXPECT_TRUE(store.items().peek().empty());
  EXPECT_EQ(store.toggle(docs.open_url(), true).kind, FavoritesStore::Toggle::added);
  ASSERT_EQ(store.items().peek().size(), 1u);
  const Favorite& got = store.items().peek()[0];
  // The name joins the last part of the project "a/b" with the path "docs".
  EXPECT_EQ(got.name, "b \u203A docs");
  EXPECT_EQ(got.remote()->url, "https://github.com/a/b/tree/main/docs");
  // The same copy again changes nothing; a page inside it has no favorite.
  store.add_remote(docs);
  EXPECT_EQ(store.items().peek().size(), 1u);
  EXPECT_FALSE(store.contains(page));
  EXPECT_TRUE(store.contains(docs.open_url()));
  // The same call that added the favorite now takes it away, as toggle goes by whether the place
  // is already in the list.
  EXPECT_EQ(store.toggle(docs.open_url(), true).kind, FavoritesStore::Toggle::removed);
  EXPECT_TRUE(store.items().peek().empty());
  EXPECT_TRUE(f.pins.empty()) << "never kept offline: no unpin";
}

TEST(Favorites, a_remote_favorite_resolves_by_its_host_and_accounts) {
  // github.com opens without an account unless the favorite was added with a token; then an
  // account for the host is needed. Another host needs an account in either case.
  struct Case {
    std::string host;
    bool with_token;
    bool account;
    FavoriteTarget::Kind kind;
  } cases[] = {
      {"github.com", false, false, FavoriteTarget::Kind::remote},
      {"github.com", true, false, FavoriteTarget::Kind::sign_in_needed},
      {"github.com", true, true, FavoriteTarget::Kind::remote},
      {"git.example.org", false, false, FavoriteTarget::Kind::sign_in_needed},
      {"git.example.org", false, true, FavoriteTarget::Kind::remote},
  };
  for (const auto& c : cases) {
    Favorites f;
    // The account is entered as GitLab even when the host is github.com, so the third case shows
    // that the host decides the match.
    if (c.account) f.accounts.push_back({c.host, RemoteForge::gitlab, {}, {}});
    const std::string forge = c.host == "github.com" ? "github" : "gitlab";
    f.stored(R"({"items":[{"addedWithToken":)" + std::string(c.with_token ? "true" : "false") +
             R"(,"id":")" + kId1 + R"(","name":"p","remote":{"forge":")" + forge + R"(","host":")" +
             c.host + R"(","url":"https://)" + c.host + R"(/g/p"}}]})");
    auto& store = f.open();
    const auto target = store.resolve(store.items().peek()[0]);
    EXPECT_EQ(target.kind, c.kind) << c.host << " " << c.with_token << " " << c.account;
    if (c.kind == FavoriteTarget::Kind::sign_in_needed) {
      EXPECT_EQ(target.host, c.host);
    }
  }
}

TEST(Favorites, keep_offline_requests_run_in_order_and_the_last_one_wins) {
  Favorites f;
  auto& store = f.open();
  store.add_remote(f.copy("https://github.com/a/b/tree/main/docs", "docs"));
  const std::string id = store.items().peek()[0].id;
  // Twenty toggles at once: one job at a time, in request order.
  std::vector<int> answered;
  // Even numbers ask for on and odd ones for off, so the last request, 19, is off.
  for (int i = 0; i < 20; ++i)
    store.set_keep_offline(i % 2 == 0, id, [&answered, i](auto result) {
      EXPECT_TRUE(result.has_value());
      answered.push_back(i);
    });
  for (int i = 0; i < 20; ++i) {
    // Only one job may be open: the list grows by one each time the job before it is answered, so
    // in round 0 it holds 1 call and in round 19 it holds 20.
    ASSERT_EQ(f.pins.size(), static_cast<std::size_t>(i + 1)) << "the next job waits for the last";
    EXPECT_EQ(f.pins[i].on, i % 2 == 0);
    // The early ones fail: superseded, nothing is reported.
    auto done = std::move(f.pins[i].done);
    // done was moved out of the list before this call. Running it makes the store ask for the next
    // pin, which appends to pins and may move its elements while the function is still running.
    done(i < 19 ? mirrors::MirrorResult<void>(std::unexpected(mirrors::MirrorFailure{
                      std::nullopt, mirrors::RemoteMirrorError::full, 0, false}))
                : mirrors::MirrorResult<void>{});
  }
  // Requests 0 to 18 were answered with a failure by the copies, yet each callback got a success,
  // because a later request had replaced them.
  EXPECT_EQ(answered.size(), 20u);
  EXPECT_FALSE(store.items().peek()[0].keep_offline) << "the last request was off";

  // On, then the favorite removed while its job runs: the request ends without effect and
  // the unpin runs after it.
  store.set_keep_offline(true, id, [](auto result) { EXPECT_TRUE(result.has_value()); });
  store.remove(id);
  // Still 21 calls: the removal must not start its unpin while the job for the last request is
  // open. Only after that job is answered does call 22, an off, appear.
  ASSERT_EQ(f.pins.size(), 21u);
  auto done = std::move(f.pins[20].done);
  done({});
  ASSERT_EQ(f.pins.size(), 22u);
  EXPECT_FALSE(f.pins[21].on);
  EXPECT_TRUE(store.items().peek().empty());
}

TEST(Favorites, keep_offline_fails_where_the_part_says) {
  Favorites f;
  const auto file = f.dir.write("a.md", "x");
  f.stored(
      R"({"items":[{"addedWithToken":true,"id":")" + std::string(kId1) +
      R"(","name":"p","remote":{"forge":"github","host":"github.com","url":"https://github.com/g/p"}},)" +
      R"({"id":")" + kId2 +
      R"(","name":"gone","remote":{"forge":"github","host":"github.com","url":"ftp://x"}}]})");
  auto& store = f.open();
  ASSERT_TRUE(store.add_local(files::Url::file(file.string()), false));
  // The two stored favorites have the indexes 0 and 1, so the local one just added is at 2.
  const std::string local = store.items().peek()[2].id;
  std::vector<std::string> messages;
  auto keep = [&](bool on, const std::string& id) {
    store.set_keep_offline(
        on, id, [&](auto result) { messages.push_back(result ? "ok" : result.error().message()); });
  };
  // These three are turned down before any pin is asked for: the first is local, the second has an
  // address that parse refuses, and the third was added with a token while there is no account.
  keep(true, local);
  keep(true, kId2);
  keep(true, kId1);
  keep(false, kId1);  // turning off never asks for sign-in
  // Three messages, not four: the request to turn off was passed on and waits in pins for its
  // answer.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Only GitHub and GitLab favorites can be kept offline.",
                "This favorite can't be found. Remove it from Favorites.",
                "Add a token for github.com in Settings \u2192 Accounts to open this favorite.",
            }));
  ASSERT_EQ(f.pins.size(), 1u);
  auto done = std::move(f.pins[0].done);
  done(std::unexpected(
      mirrors::MirrorFailure{std::nullopt, mirrors::RemoteMirrorError::full, 0, false}));
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[3], "ok") << "the latest request reports the copies' failure";
}

TEST(Favorites, removing_an_account_turns_keep_offline_off_and_keeps_the_favorites) {
  Favorites f;
  f.stored(
      R"({"items":[)" + std::string(R"({"id":")") + kId1 +
      R"(","keepOffline":true,"name":"raw","remote":{"forge":"github","host":"raw.githubusercontent.com","url":"https://raw.githubusercontent.com/a/b/main/x.md"}},)" +
      R"({"id":")" + kId2 +
      R"(","keepOffline":true,"name":"lab","remote":{"forge":"gitlab","host":"gitlab.com","url":"https://gitlab.com/g/p"}}]})");
  auto& store = f.open();
  const int before = f.writes;
  // The spaces make normalize return nothing, so no host can match and the list must stay
  // untouched.
  store.account_removed("not a host");
  EXPECT_EQ(f.writes, before) << "a host that does not normalise saves nothing";
  // Normalised to "github.com", which also has to cover the favorite on raw.githubusercontent.com,
  // as both belong to one account. The GitLab favorite keeps its flag.
  store.account_removed("GitHub.com:443");
  ASSERT_EQ(store.items().peek().size(), 2u);
  EXPECT_FALSE(store.items().peek()[0].keep_offline);
  EXPECT_TRUE(store.items().peek()[1].keep_offline);
  EXPECT_TRUE(f.pins.empty()) << "the account's copies are removed by its caller";
}

// GitLab addresses have "/-/" after the project and "merge_requests" for a request; GitHub ones
// have neither and use "pull". A raw address has no word for the kind at all.
TEST(Favorites, web_addresses_of_forge_links) {
  auto link = [](RemoteForge forge, std::string host, std::string project, RemoteLinkKind kind,
                 std::vector<std::string> rest, std::optional<std::uint64_t> request = {}) {
    return RemoteLinkRecord{forge, std::move(host), std::move(project), std::move(rest),
                            kind,  request};
  };
  // Slashes in the project separate its parts and stay, but a slash inside one entry of the ref
  // and path is escaped: "feature/x" gives "feature%2Fx", so the branch remains a single part. In
  // the same way ";" becomes "%3B", "?" becomes "%3F" and a space "%20".
  struct Case {
    RemoteLinkRecord link;
    std::string url;
  } cases[] = {
      {link(RemoteForge::gitlab, "gitlab.com", "g/sub/p", RemoteLinkKind::tree, {"main", "docs"}),
       "https://gitlab.com/g/sub/p/-/tree/main/docs"},
      {link(RemoteForge::github, "github.com", "a/b", RemoteLinkKind::request, {}, 7),
       "https://github.com/a/b/pull/7"},
      {link(RemoteForge::gitlab, "git.example.org", "g/p", RemoteLinkKind::request, {}, 12),
       "https://git.example.org/g/p/-/merge_requests/12"},
      {link(RemoteForge::github, "github.com", "a;b/c?d", RemoteLinkKind::repo, {}),
       "https://github.com/a%3Bb/c%3Fd"},
      {link(RemoteForge::github, "github.com", "a/b", RemoteLinkKind::blob,
            {"feature/x", "a b.md"}),
       "https://github.com/a/b/blob/feature%2Fx/a%20b.md"},
      {link(RemoteForge::github, "raw.githubusercontent.com", "a/b", RemoteLinkKind::raw,
            {"main", "x.md"}),
       "https://raw.githubusercontent.com/a/b/main/x.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(FavoritesStore::web_url(c.link), c.url);
}
