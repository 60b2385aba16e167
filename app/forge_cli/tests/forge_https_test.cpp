// The forge layer against a local HTTPS server with a CA made for the run, and the token
// store against a real gnome-keyring in temporary folders (the test's wrapper starts both
// the session bus and the keyring). quarnel-forge is run as a reader would run it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <libsecret/secret.h>

#include "https_server.hpp"
#include "shell_run.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/secret_service_store.hpp"
#include "quarnel/app/token_renewal.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::forge {
namespace {

using net::testing::HttpsServer;
using K = ForgeError::Kind;
using namespace std::chrono_literals;

// Built on first call and kept until the program ends. hosts() calls it from its normalizing
// lambda, so the tests in this program share one core.
core_bindings::RealCore& core() {
  static core_bindings::RealCore c;
  return c;
}
// Callers keep a pointer or reference to this object (http.hosts, each ForgeTokens), so it has to
// outlive the fixtures. A function-local static does that and needs no set order against other
// globals. The lambda captures nothing, because it reaches the core through core().
const ForgeHost& hosts() {
  static const ForgeHost h([](const std::string& s) { return core().normalize_host(s); },
                           Endpoints{});
  return h;
}

using testing::Ran;
using testing::shell;

// The variable is part of the command, not of the test's own environment, so a test can also run
// the program without it. The same get with --ca-file then ends with status 2 instead of printing
// the answer.
std::string forge_command() {
  return std::string("env QUARNEL_STUDIO_TEST=1 ") + QUARNEL_FORGE_PROGRAM;
}

// One server serves the whole suite, while folder, stores, account and client are new for each
// test. A request goes through http, which asks its callbacks for a token and, after renewable(),
// for a fresh one. Both read the in-memory store behind `tokens`. What was really sent is then
// read back from the server's statistics.
class ForgeHttps : public ::testing::Test {
 protected:
  // The hooks are static and have no fixture object to hold the server, hence the static pointer.
  // Starting it once also means one CA for the suite.
  static void SetUpTestSuite() { server = new HttpsServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A failed ASSERT here makes GoogleTest skip the test body. The reset clears what the server
  // recorded, so counts and headers read later belong to the current test.
  void SetUp() override {
    ASSERT_TRUE(server->running());
    server->reset();
    api = "127.0.0.1:" + std::to_string(server->port());
    account = ForgeAccount{api, RemoteForge::gitlab, "ann", std::nullopt};
    http.api_host = api;
    http.token_host = api;
    http.hosts = &hosts();
    http.session.ca_file = server->ca_file();
    // The token is looked up when a request asks for it, not when the fixture is set up. That is
    // why a test may save or renew a token later and the next request carries the new one.
    http.tokens = [this](const std::string&) { return tokens.token(account); };
    http.online = [] { return true; };
  }
  // Turns the fixed token into a renewable one: it stores a credential with the refresh token
  // ref-1 and connects http's two renewal hooks to `renewal`. It copies http.session, so the CA
  // file must already be set, which SetUp has done by then.
  void renewable(const std::string& access) {
    ASSERT_TRUE(
        tokens.save(ForgeCredential{1, access, "ref-1", std::nullopt, true}.stored(), account));
    renewal.account = account;
    renewal.host = api;
    renewal.store = &tokens;
    renewal.refresher = &refresher;
    renewal.client_id = [] { return std::optional<std::string>("app-1"); };
    renewal.session = http.session;
    // `held` and `rejected` go to the renewal unchanged. Whether a new token is needed, and
    // whether concurrent callers share one, is decided there.
    http.refresh = [this](const std::optional<std::string>& held, bool rejected) {
      return renewal.fresh(held, rejected);
    };
    http.expiring_soon = [this] { return renewal.expiring_soon(); };
  }
  // Switches the server's behaviour with a plain download that bypasses `http`, so setting a mode
  // neither uses the stored token nor starts a renewal.
  void mode(const std::string& query) {
    ASSERT_TRUE(net::capped_download(server->url("/mode?" + query), http.session, 1024));
  }
  // The credential header of each request the server saw for `path`.
  std::vector<std::string> auth_of(const std::string& path) const {
    // In each recorded entry, index 1 is the path without its query and index 2 the credential
    // header. A request for /bytes?n=1 is therefore found under /bytes, and an empty string in the
    // result means a request that carried no credential.
    std::vector<std::string> out;
    const auto stats = server->stats();
    for (const auto& a : stats["auth"])
      if (a[1] == path) out.push_back(a[2].get<std::string>());
    return out;
  }
  int requests() const { return server->stats()["requests"].get<int>(); }

  static HttpsServer* server;
  std::string api;
  // The order of these members matters: defaults is built from scratch and main, and tokens from
  // secrets and defaults. C++ constructs them from top to bottom and destroys them in reverse, so
  // a member must stay below the ones it is built from.
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  // Secrets stay in memory for this fixture, so these tests need no keyring. The Keyring fixture
  // further down uses the real one.
  MemorySecretStore secrets;
  ForgeTokens tokens{secrets, defaults, hosts()};
  TokenRefresher refresher;
  TokenRenewal renewal;
  ForgeAccount account;
  ForgeHttp http;
};
HttpsServer* ForgeHttps::server = nullptr;

TEST_F(ForgeHttps, only_https_and_the_credential_only_for_the_api_host) {
  ASSERT_TRUE(tokens.save("tok-1", account));
  // The count is compared after both refused calls: a wrong scheme and a missing scheme must fail
  // before a request reaches the server. The upper-case HTTPS that follows must pass, so the
  // scheme is compared without regard to case.
  const int before = requests();
  for (const std::string& url : {"http://" + api + "/bytes?n=1", api + "/bytes?n=1"})
    EXPECT_EQ(http.get(url, "*/*", RequestKind::api, 100).error(), ForgeError::of(K::not_https));
  EXPECT_EQ(requests(), before);
  const auto upper = http.get("HTTPS://" + api + "/bytes?n=1", "*/*", RequestKind::api, 100);
  ASSERT_TRUE(upper) << upper.error().message();

  ASSERT_TRUE(http.get(server->url_on("localhost", "/seen"), "*/*", RequestKind::api, 100));
  EXPECT_EQ(auth_of("/bytes"), std::vector<std::string>{"Bearer tok-1"});
  EXPECT_EQ(auth_of("/seen"), std::vector<std::string>{""});

  // An API redirect to another host is refused; a download's is followed without credentials.
  const std::string elsewhere = "/redirect?to=" + server->url_on("localhost", "/bytes%3Fn%3D3");
  // The inner query is percent-encoded so that it stays part of `to`. Decoded, the target is
  // /bytes?n=3 on localhost, whose body is the three letters xxx.
  EXPECT_EQ(http.get(server->url(elsewhere), "*/*", RequestKind::api, 100).error(),
            ForgeError::of(K::refused_redirect));
  // Clears the /bytes entries of the requests above. Otherwise the exact lists compared below
  // would hold those as well.
  server->reset();
  const auto followed = http.get(server->url(elsewhere), "*/*", RequestKind::download, 100);
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_EQ(followed->body, "xxx");
  EXPECT_EQ(auth_of("/redirect"), std::vector<std::string>{"Bearer tok-1"});
  EXPECT_EQ(auth_of("/bytes"), std::vector<std::string>{""});
  // Same-host redirects keep the credential; plain HTTP is never followed.
  server->reset();
  ASSERT_TRUE(http.get(server->url("/redirect?to=/bytes%3Fn%3D1"), "*/*", RequestKind::api, 100));
  EXPECT_EQ(auth_of("/bytes"), std::vector<std::string>{"Bearer tok-1"});
  for (const auto kind : {RequestKind::api, RequestKind::download})
    EXPECT_EQ(
        http.get(server->url("/redirect?to=http://" + api + "/bytes"), "*/*", kind, 100).error(),
        ForgeError::of(K::refused_redirect));
}

// The server accepts tok-0 while the store holds tok-1, so the first try gets a 401. One refresh
// post brings tok-2, and the second try succeeds with it. The two headers in order and the single
// post show that neither step was repeated.
TEST_F(ForgeHttps, a_401_renews_once_and_retries_once) {
  renewable("tok-1");
  mode("valid=tok-0&renew=new");
  const auto got =
      http.get(server->url("/api/private"), "application/json", RequestKind::api, max_api_bytes);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(auth_of("/api/private"), (std::vector<std::string>{"Bearer tok-1", "Bearer tok-2"}));
  // In a recorded post, index 1 is the form body and index 2 its content type. The body is
  // compared as a whole, so a change in the order of the fields fails here too.
  const auto posts = server->stats()["posts"];
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0][1], "client_id=app-1&grant_type=refresh_token&refresh_token=ref-1");
  EXPECT_EQ(posts[0][2], "application/x-www-form-urlencoded");
  // The renewed token must also reach the store. Otherwise the next request would start again with
  // the rejected tok-1.
  EXPECT_EQ(tokens.token(account), "tok-2");
}

// The renewal hands back tok-1, the token just refused. Sending it again would bring the same 401,
// so the client stops after one request and reports that the token no longer works.
TEST_F(ForgeHttps, a_renewal_giving_the_same_token_is_not_retried) {
  renewable("tok-1");
  mode("valid=tok-9&renew=same");
  const auto got = http.get(server->url("/api/private"), "*/*", RequestKind::api, max_api_bytes);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "The token for " + api + " no longer works. Update it in Settings \u2192 Accounts.");
  EXPECT_EQ(auth_of("/api/private").size(), 1u);
}

// Ten threads use one ForgeHttp and one TokenRenewal at once. A thread that meets a 401 during the
// renewal has to wait for its result, and one that starts later finds tok-2 in the store. Either
// way the server sees a single post.
TEST_F(ForgeHttps, ten_concurrent_401s_share_one_renewal) {
  renewable("tok-1");
  mode("valid=tok-0&renew=new&wait=0.5");
  std::vector<std::thread> threads;
  // Atomic, because ten threads add to it. It is compared after the joins, when no thread can
  // still be counting.
  std::atomic<int> ok{0};
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&] {
      if (http.get(server->url("/api/private"), "*/*", RequestKind::api, max_api_bytes)) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 10);
  EXPECT_EQ(server->stats()["posts"].size(), 1u);
}

TEST_F(ForgeHttps, statuses_rate_limits_and_allow_lists) {
  ASSERT_TRUE(tokens.save("tok-1", account));
  // Each row pairs a server answer with the exact error, including its host or time. A 403 with no
  // requests remaining counts as a rate limit and takes its reset time from the header,
  // 1,700,000,000 seconds after Instant's zero. A 429 without that header is a rate limit with no
  // time. The two /allow rows differ only in `at`: 4000 is recognised as an allow list and 5000 is
  // a plain 403, so the cut-off lies between them.
  struct Case {
    std::string path;
    ForgeError error;
  } cases[] = {
      {"/answer?status=403&header=x-ratelimit-remaining:0&header=x-ratelimit-reset:1700000000",
       ForgeError::rate_limited(Instant{} + 1'700'000'000s)},
      {"/answer?status=429", ForgeError::rate_limited(std::nullopt)},
      {"/answer?status=403", ForgeError::with_host(K::forbidden, api)},
      {"/allow?at=4000", ForgeError::with_host(K::ip_allow_list, api)},
      {"/allow?at=5000", ForgeError::with_host(K::forbidden, api)},
      {"/answer?status=404", ForgeError::not_found(false)},
      {"/answer?status=401", ForgeError::with_host(K::unauthorized, api)},
      {"/answer?status=304", ForgeError::server(304)},
      {"/answer?status=503", ForgeError::server(503)},
  };
  for (const auto& c : cases) {
    const auto got = http.get(server->url(c.path), "*/*", RequestKind::api, max_api_bytes);
    // Has to be fatal, because the next line reads the error, which exists only when the call
    // failed.
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error(), c.error) << c.path << ": " << got.error().message();
  }
  EXPECT_NE(ForgeError::server(304).message().find("(304)"), std::string::npos);
  // Without a token the same answers hint at adding one.
  http.tokens = [](const std::string&) { return std::optional<std::string>(); };
  // With a token, the same 401 and 403 gave unauthorized and forbidden in the table above. Without
  // one they become not_found(true), where the flag asks for the hint.
  EXPECT_EQ(http.get(server->url("/answer?status=401"), "*/*", RequestKind::api, 100).error(),
            ForgeError::not_found(true));
  EXPECT_EQ(http.get(server->url("/answer?status=403"), "*/*", RequestKind::api, 100).error(),
            ForgeError::not_found(true));
}

TEST_F(ForgeHttps, bad_answers_fail_cleanly) {
  // The body has ten bytes but is announced as 33,554,433, one more than 32 MiB. The announced
  // length alone must be enough to refuse it.
  const auto announced = http.get(server->url("/bytes?n=10&announce=33554433"), "*/*",
                                  RequestKind::api, max_api_bytes);
  EXPECT_EQ(announced.error(), ForgeError::of(K::too_large));
  // Taken before the chunked request, so that the difference counts that body alone. 134,217,728
  // bytes are 128 MiB; the client has to notice the limit while reading and hang up before the
  // server has written them all.
  const auto written = server->stats()["written"].get<std::uint64_t>();
  const auto chunked =
      http.get(server->url("/bytes?n=134217728&chunk=1"), "*/*", RequestKind::api, max_api_bytes);
  EXPECT_EQ(chunked.error(), ForgeError::of(K::too_large));
  // What the socket buffers took besides; far less than the whole body.
  EXPECT_LT(server->stats()["written"].get<std::uint64_t>() - written, 134'217'728u);

  // The decoded body is {not, which is no JSON. The next two cases are ten thousand open brackets,
  // which must come back as an error and not exhaust the stack, and an empty body.
  EXPECT_EQ(http.json(server->url("/answer?body=%7Bnot"), "*/*").error(),
            ForgeError::of(K::unexpected_response));
  const std::string deep(10'000, '[');
  EXPECT_EQ(http.json(server->url("/answer?body=" + deep), "*/*").error(),
            ForgeError::of(K::unexpected_response));
  EXPECT_EQ(http.json(server->url("/answer?body="), "*/*").error(),
            ForgeError::of(K::unexpected_response));
  // The body decodes to {"a":1} and the Link header is malformed. A bad header must not spoil a
  // good body: the JSON is returned and next_link reports that there is no next page.
  const auto fine =
      http.json(server->url("/answer?body=%7B%22a%22%3A1%7D&header=Link:<<;;rel=next,,"), "*/*");
  ASSERT_TRUE(fine) << fine.error().message();
  EXPECT_EQ(fine->first["a"], 1);
  EXPECT_EQ(next_link(fine->second), std::nullopt);

  EXPECT_FALSE(http.get(server->url("/bigheader"), "*/*", RequestKind::api, 100));
  // The connection ends before the body is complete. That is reported as an unreachable host, so a
  // caller does not receive the part that arrived as if it were the whole.
  EXPECT_EQ(http.get(server->url("/cut"), "*/*", RequestKind::api, 100000).error(),
            ForgeError::with_host(K::unreachable, api));
  // A copy gets the short limits, so `http` keeps its own. Its callbacks still point at this
  // fixture, and the stalled request ends within about two seconds.
  ForgeHttp impatient = http;
  impatient.session.request_timeout = 1000ms;
  impatient.session.resource_timeout = 2000ms;
  EXPECT_EQ(impatient.get(server->url("/stall"), "*/*", RequestKind::api, 1000).error(),
            ForgeError::with_host(K::unreachable, api));
}

// --- the real keyring ---

class Keyring : public ::testing::Test {
 protected:
  // Prints every keyring item stored under the app's service name, secrets included, so a test can
  // count the items or compare the text before and after a step.
  std::string search() const {
    return shell("secret-tool search --all service studio.quarnel.forge-token").out;
  }
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  secrets::SecretServiceStore keyring;
  ForgeTokens tokens{keyring, defaults, hosts()};
  // The keyring outlives each test, so items have to be removed here. First the listed accounts
  // go, then reconcile() drops items that no account claims. It needs a readable list for that,
  // which is why the tests that spoil or fill the list set it back to [] at the end.
  void TearDown() override {
    for (const auto& a : tokens.accounts()) (void)tokens.remove(a);
    tokens.reconcile();
  }
};

// Both saves name the same host and login, so the second replaces the secret and the label and
// adds no item. GitHub.com is stored as github.com, and the trailing newline of the second token
// is cut off.
TEST_F(Keyring, two_saves_give_one_item_with_the_new_label) {
  ForgeAccount a{"GitHub.com", RemoteForge::github, "ann", "Work"};
  ASSERT_TRUE(tokens.save("secret-one", a)) << tokens.save("secret-one", a).error().message();
  a.label = "Home";
  ASSERT_TRUE(tokens.save("secret-two\n", a));
  const std::string found = search();
  // secret-tool starts each item it prints with a path in square brackets, so one opening bracket
  // means one item.
  EXPECT_EQ(std::count(found.begin(), found.end(), '['), 1) << found;
  EXPECT_NE(found.find("secret = secret-two"), std::string::npos) << found;
  EXPECT_NE(found.find("label = Quarnel Studio forge account github.com ann"), std::string::npos);
  ASSERT_EQ(tokens.accounts().size(), 1u);
  EXPECT_EQ(tokens.accounts()[0].label, "Home");
  EXPECT_EQ(tokens.token(a), "secret-two");
  EXPECT_EQ(tokens.save("  \n", a).error().kind, ForgeTokens::Failure::Kind::empty_token);
}

// An entry for a forge the program doesn't know must survive both saves unchanged and in first
// place, with new accounts added behind it.
TEST_F(Keyring, unknown_elements_and_an_unreadable_list) {
  const std::string bitbucket = R"({"host":"bitbucket.org","forge":"bitbucket"})";
  defaults.set_data(accounts_key, "[" + bitbucket + "]");
  ASSERT_TRUE(tokens.save("t1", ForgeAccount{"github.com", RemoteForge::github, {}, {}}));
  ASSERT_TRUE(tokens.save("t2", ForgeAccount{"gitlab.com", RemoteForge::gitlab, {}, {}}));
  EXPECT_TRUE(defaults.data(accounts_key)->starts_with("[" + bitbucket + ","));
  const std::string before = search();
  // A string where the list's data should be makes it unreadable. A save is then refused, and
  // reconcile() leaves the keyring as it is: without a list it cannot tell an orphan from an item
  // still in use.
  defaults.set_string(accounts_key, "text");
  EXPECT_TRUE(tokens.accounts().empty());
  EXPECT_EQ(tokens.save("t3", ForgeAccount{"x.org", RemoteForge::github, {}, {}}).error().kind,
            ForgeTokens::Failure::Kind::accounts_unreadable);
  tokens.reconcile();
  EXPECT_EQ(search(), before);
  defaults.set_data(accounts_key, "[]");
}

TEST_F(Keyring, passes_move_host_keyed_items_and_clean_up) {
  defaults.set_data(accounts_key, R"([{"host":"github.com","forge":"github","login":"ann"},)"
                                  R"({"host":"Kept.Example","forge":"gitlab"}])");
  ASSERT_TRUE(keyring.store(token_service, "github.com", "old", "host-keyed"));
  ASSERT_TRUE(keyring.store(token_service, "gone.example zed", "old", "orphan"));
  ASSERT_TRUE(keyring.store(token_service, "kept.example who", "old", "kept"));
  tokens.reconcile();
  auto names = *keyring.accounts(token_service);
  // Sorted first, so the comparison doesn't depend on the order in which the keyring returns its
  // items.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"github.com ann", "kept.example who"}));
  EXPECT_EQ(tokens.token(ForgeAccount{"github.com", RemoteForge::github, "ann", {}}), "host-keyed");
  (void)keyring.clear(token_service, "kept.example who");
  defaults.set_data(accounts_key, "[]");
}

// --- quarnel-forge ---

TEST(ForgeCommand, get_and_accounts_through_the_program) {
  HttpsServer server;
  ASSERT_TRUE(server.running());
  const std::string ca = " --ca-file " + server.ca_file();
  // The address is in single quotes because the shell would otherwise treat its question mark as a
  // pattern.
  const auto ok = shell(forge_command() + " get '" + server.url("/bytes?n=5") + "'" + ca);
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_EQ(ok.out, "200 5 bytes\n");
  // The scheme is checked first, so nothing has to listen on port 1. The result is the HTTPS
  // message and not a connection error.
  const auto plain = shell(forge_command() + " get http://127.0.0.1:1/x");
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "Quarnel Studio reads repositories only over HTTPS.\n");
  const auto released =
      shell(std::string(QUARNEL_FORGE_PROGRAM) + " get '" + server.url("/bytes?n=5") + "'" + ca);
  EXPECT_EQ(released.status, 2);

  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // The token comes through standard input, which keeps it out of the argument list. --unchecked
  // adds the account without asking the server, so no CA file is needed here.
  const auto added = shell("printf 'pat-secret\\n' | " + forge_command() + " accounts add " + host +
                           " --forge gitlab --login ann --unchecked --token-stdin");
  EXPECT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(added.out.find("pat-secret"), std::string::npos);
  const auto listed = shell(forge_command() + " accounts list");
  EXPECT_EQ(listed.out, host + " ann\tgitlab\n");
  ASSERT_TRUE(shell(forge_command() + " get '" + server.url("/bytes?n=1") + "'" + ca).status == 0);
  // The last entry belongs to the get just made. The header holds the bare token without its
  // newline and without the word Bearer.
  const auto seen = server.stats()["auth"];
  EXPECT_EQ(seen[seen.size() - 1][2], "pat-secret");  // a GitLab personal token
  const auto removed = shell(forge_command() + " accounts remove '" + host + " ann'");
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(shell(forge_command() + " accounts list").out, "");
}

// The sign-in prints a code for the reader, fetches the token with further posts and asks
// /api/v4/user for the login, which the served answer gives as ann. The account is then stored
// under "host ann".
TEST(ForgeCommand, device_sign_in_stores_an_oauth_credential_and_shows_no_token) {
  HttpsServer server;
  ASSERT_TRUE(server.running());
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  ASSERT_TRUE(server.serve(
      {{"/api/v4/user",
        {{"status", 200}, {"body", R"({"username":"ann"})"}, {"token", "device-tok"}}}}));
  const auto signed_in = shell(forge_command() + " sign-in gitlab " + host +
                               " --app-id app-9 --ca-file " + server.ca_file());
  EXPECT_EQ(signed_in.status, 0) << signed_in.out;
  EXPECT_NE(signed_in.out.find("Enter the code WXYZ-1234 at https://" + host + "/oauth/device"),
            std::string::npos)
      << signed_in.out;
  EXPECT_EQ(signed_in.out.find("device-tok"), std::string::npos);
  EXPECT_NE(signed_in.out.find("Signed in to " + host + " as ann"), std::string::npos);
  const auto stored =
      shell("secret-tool lookup service studio.quarnel.forge-token account '" + host + " ann'");
  // An OAuth credential is stored as a JSON record, unlike the bare text of a personal token,
  // because it also carries its expiry.
  EXPECT_TRUE(stored.out.starts_with("{")) << stored.out;
  EXPECT_NE(stored.out.find("\"access\":\"device-tok\""), std::string::npos);
  EXPECT_NE(stored.out.find("\"expires\":"), std::string::npos);
  EXPECT_NE(stored.out.find("\"oauth\":true"), std::string::npos);
  const auto posts = server.stats()["posts"];
  // The first post asks for the code and names the scopes, with the space between them encoded as
  // %20. At least two more must follow before the sign-in is complete.
  ASSERT_GE(posts.size(), 3u);
  EXPECT_EQ(posts[0][1], "client_id=app-9&scope=read_api%20read_repository");
  // The keyring is shared with the tests that follow, so this account has to be removed again.
  EXPECT_EQ(shell(forge_command() + " accounts remove '" + host + " ann'").status, 0);
}

TEST(ForgeCommand, without_a_secret_service_a_save_fails_and_writes_the_token_nowhere) {
  quarnel::testing::Scratch t;
  // This bus configuration names no service folders, so the bus cannot start a keyring on demand.
  // The program finds a working session bus with no secret service on it.
  const auto config = t.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
  // Home, config and data folders all point into the scratch folder, so whatever the program
  // writes there is covered by the grep below.
  const std::string env = "HOME=" + (t / "home").string() +
                          " XDG_CONFIG_HOME=" + (t / "config").string() +
                          " XDG_DATA_HOME=" + (t / "data").string() + " ";
  const auto ran =
      shell("printf 'lonely-token-42' | " + env +
            "dbus-run-session --config-file=" + config.string() + " -- " + forge_command() +
            " accounts add github.com --forge github --login ann --unchecked --token-stdin");
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.out.find("No keyring is available"), std::string::npos) << ran.out;
  // grep returns 1 when it finds nothing and 2 on an error, so comparing with 1 also catches a
  // search that could not run.
  EXPECT_EQ(shell("grep -r lonely-token-42 " + t.root().string()).status, 1);
}

// Last: it locks the test's keyring, and nothing after it needs one.
TEST(KeyringLocked, a_locked_keyring_refuses_the_save_and_nothing_is_written) {
  GError* error = nullptr;
  // The collections have to be loaded here, or the list fetched next would be empty and there
  // would be nothing to lock.
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_TRUE(service) << (error ? error->message : "");
  GList* collections = secret_service_get_collections(service);
  ASSERT_TRUE(collections);
  const int collections_locked =
      secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
  ASSERT_GE(collections_locked, 1) << (error ? error->message : "");
  // The list and the references in it belong to the caller, so both are released, and the service
  // after them.
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  secrets::SecretServiceStore keyring;
  ForgeTokens tokens{keyring, defaults, hosts()};
  const auto saved =
      tokens.save("locked-out-token", ForgeAccount{"github.com", RemoteForge::github, {}, {}});
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("No keyring is available"), std::string::npos);
  // The list must not name an account whose secret was not stored. The flush that follows writes
  // out pending settings, so grep sees their final state on disk.
  EXPECT_FALSE(defaults.has(accounts_key));
  (void)defaults.flush();
  EXPECT_EQ(shell("grep -r locked-out-token " + scratch.root().string()).status, 1);
}

}  // namespace
}  // namespace quarnel::app::forge
