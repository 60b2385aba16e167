/*
 * Drives SignInModel with scripted steps in place of the network and checks its phase after each
 * one. A test sets the answers in the fixture's members, builds a model and calls start(), which
 * only queues a job. step() then runs one queued job and the main executor's work, which may queue
 * the next job. Tests can thus look at the phase between two steps, or let two attempts overlap.
 * What was stored is read back from the same tokens, secrets and defaults that the model writes
 * to.
 */
#include "quarnel/app/sign_in_model.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::forge_clients {
namespace {

using core_api::RemoteForge;
using forge::DeviceCode;
using forge::DeviceError;
using forge::GrantedToken;
using Kind = SignInModel::Phase::Kind;

// The blocking steps wait in a queue until the test runs them, so attempts can overlap.
struct SignIn : ::testing::Test {
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  forge::MemorySecretStore secrets;
  // This host rule takes any text as it stands, so the tests can use made-up hosts.
  forge::ForgeHost hosts{[](const std::string& h) { return std::optional(h); }, {}};
  forge::ForgeTokens tokens{secrets, defaults, hosts};
  forge::AccountRouting routing{defaults};
  std::deque<runtime::Job> blocking;
  // Resetting this makes the model find no client id.
  std::optional<std::string> id = "app-1";
  // One entry for each attempt whose first step runs. It is taken when the step runs and not at
  // start(), so the entries follow the order of the queue.
  std::deque<std::expected<DeviceCode, DeviceError>> codes;
  std::expected<GrantedToken, DeviceError> granted = GrantedToken{"tok", "ref", std::nullopt};
  ForgeResult<std::string> login = std::string("ann");
  // Left empty, the installation owners count as not read.
  std::optional<std::vector<std::string>> owners;

  // Each step is supplied, so none of the model's own defaults is used. The steps read the
  // fixture's members when they run, so a test can still change an answer after building the
  // model.
  std::unique_ptr<SignInModel> model(RemoteForge forge, const std::string& host) {
    SignInModel::Steps steps;
    steps.client_id = [this] { return id; };
    steps.authorizer = [this](const std::string&) {
      return SignInModel::Authorizer{
          [this](const runtime::CancellationToken&) {
            auto code = codes.front();
            codes.pop_front();
            return code;
          },
          [this](const DeviceCode&, const runtime::CancellationToken&) { return granted; }};
    };
    steps.who_am_i = [this](const GrantedToken&) { return login; };
    steps.installed = [this](const GrantedToken&) { return owners; };
    return std::make_unique<SignInModel>(
        forge, host, tokens, routing, defaults, hosts, main,
        [this](runtime::Job job) { blocking.push_back(std::move(job)); }, std::move(steps));
  }
  // Runs one blocking step and what it posts.
  void step() {
    // A failed assertion here ends only this helper, and the test itself goes on.
    ASSERT_FALSE(blocking.empty());
    auto job = std::move(blocking.front());
    // The job leaves the queue before it runs, because its result may put the next one there.
    blocking.pop_front();
    job();
    main.run_until_idle();
  }
  // Also runs the jobs that are queued along the way, so it carries an attempt to its end.
  void steps() {
    while (!blocking.empty()) step();
  }
  static DeviceCode code(const std::string& user) {
    return DeviceCode{user, "https://h/device", {}, 5, "dev"};
  }
};

TEST_F(SignIn, runs_through_its_phases_and_keeps_an_oauth_credential) {
  codes = {code("AAAA")};
  auto m = model(RemoteForge::gitlab, "git.example");
  // With an id at hand the phase is already starting before start() is called.
  EXPECT_EQ(m->phase().kind, Kind::starting);
  m->start();
  EXPECT_EQ(m->phase().kind, Kind::starting);
  // GitLab takes three steps, the code, the approval and the login, and then goes straight to
  // done.
  step();
  EXPECT_EQ(m->phase(), (SignInModel::Phase{Kind::waiting, code("AAAA"), {}, {}}));
  step();
  EXPECT_EQ(m->phase().kind, Kind::finishing);
  step();
  ASSERT_EQ(m->phase().kind, Kind::done);
  const forge::ForgeAccount ann{"git.example", RemoteForge::gitlab, "ann", {}};
  EXPECT_EQ(m->phase().account, ann);
  const auto stored = tokens.credential(ann);
  ASSERT_TRUE(stored);
  // For GitLab the token is kept as an OAuth credential, while the GitHub test below expects the
  // opposite from the same grant.
  EXPECT_TRUE(stored->oauth);
  EXPECT_EQ(stored->version, 1);
  EXPECT_EQ(tokens.accounts(), std::vector<forge::ForgeAccount>{ann});
}

TEST_F(SignIn, only_the_latest_attempt_moves_the_phase) {
  codes = {code("OLD1"), code("NEW2")};
  auto m = model(RemoteForge::gitlab, "git.example");
  m->start();
  // Both first steps now wait in the queue, the older one in front, so OLD1 arrives when attempt()
  // is already 2.
  m->start();
  EXPECT_EQ(m->attempt(), 2);
  step();  // the first attempt's code arrives late
  EXPECT_EQ(m->phase().kind, Kind::starting);
  step();
  EXPECT_EQ(m->phase().code, code("NEW2"));

  // Cancelled while waiting: the approval that still comes saves nothing.
  m->cancel();
  // The queued poll still runs and returns a granted token, but with number 2 after cancel() has
  // moved the count to 3.
  steps();
  // cancel() leaves the phase alone, so the code is still there.
  EXPECT_EQ(m->phase().code, code("NEW2"));
  EXPECT_TRUE(tokens.accounts().empty());
  EXPECT_TRUE(secrets.items().empty());
}

TEST_F(SignIn, failures_by_kind) {
  struct Case {
    std::string name;
    RemoteForge forge;
    std::string host;
    std::expected<DeviceCode, DeviceError> code;
    Kind kind;
    std::string message;
  };
  // The same rejection is tried on two GitLab hosts, as only a self-hosted server asks for another
  // id. The GitHub row names an arbitrary host, which the model replaces.
  const Case cases[] = {
      {"self-hosted rejects the id", RemoteForge::gitlab, "git.example",
       std::unexpected(DeviceError{DeviceError::Kind::rejected_client, {}}),
       Kind::application_id_rejected, ""},
      {"the public server rejects the id", RemoteForge::gitlab, "gitlab.com",
       std::unexpected(DeviceError{DeviceError::Kind::rejected_client, {}}), Kind::failed,
       "The server didn't accept the Application ID. Check it with the server's admin."},
      {"no device flow", RemoteForge::gitlab, "git.example",
       std::unexpected(DeviceError{DeviceError::Kind::unsupported, {}}), Kind::unsupported, ""},
      {"expired", RemoteForge::github, "any.host",
       std::unexpected(DeviceError{DeviceError::Kind::expired, {}}), Kind::failed,
       "The code expired \u2014 try again."},
  };
  for (const auto& c : cases) {
    codes = {c.code};
    auto m = model(c.forge, c.host);
    m->start();
    steps();
    // Comparing the whole phase also shows that no code or account is left in it.
    EXPECT_EQ(m->phase(), (SignInModel::Phase{c.kind, {}, {}, c.message})) << c.name;
  }
}

TEST_F(SignIn, a_refused_login_keeps_nothing) {
  codes = {code("AAAA")};
  // The code and the token are granted here and only the login check fails. The credential is
  // saved after that check, so both stores must stay empty.
  login = std::unexpected(ForgeError::with_host(ForgeError::Kind::unauthorized, "git.example"));
  auto m = model(RemoteForge::gitlab, "git.example");
  m->start();
  steps();
  EXPECT_EQ(
      m->phase(),
      (SignInModel::Phase{
          Kind::failed, {}, {}, "git.example didn't accept this token. Check it and its scopes."}));
  EXPECT_TRUE(secrets.items().empty());
  EXPECT_TRUE(tokens.accounts().empty());
}

TEST_F(SignIn, github_reads_installations_and_its_own_host) {
  codes = {code("AAAA")};
  // An empty list, not a missing one: it must still be recorded, which the installations key shows
  // below.
  owners = std::vector<std::string>{};
  auto m = model(RemoteForge::github, "elsewhere.example");
  EXPECT_EQ(m->host(), "github.com");
  m->start();
  // GitHub takes a fourth step for the installations, after the credential is saved.
  steps();
  ASSERT_EQ(m->phase().kind, Kind::done);
  EXPECT_TRUE(m->installations().empty());
  EXPECT_TRUE(defaults.has(forge::AccountRouting::installations_key));
  const auto stored = tokens.credential(*m->phase().account);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->oauth);
}

TEST_F(SignIn, application_ids) {
  id.reset();
  auto m = model(RemoteForge::gitlab, "git.example");
  EXPECT_EQ(m->phase().kind, Kind::needs_application_id);
  m->start();
  EXPECT_EQ(m->phase().kind, Kind::needs_application_id);
  // start() turned back before counting, so no attempt was made and no job was queued.
  EXPECT_EQ(m->attempt(), 0);
  EXPECT_TRUE(blocking.empty());
  // Only white space is left after the id is cut at both ends, so nothing is saved.
  m->set_application_id(" \n\t");
  EXPECT_EQ(m->saved_application_id(), "");
  // The trimmed id is saved although the scripted client_id step still finds none, so saving does
  // not depend on the attempt that follows.
  m->set_application_id("  app-9 \n");
  EXPECT_EQ(m->saved_application_id(), "app-9");
  EXPECT_FALSE(SignInModel::is_available(RemoteAccounts::Server::github));
  EXPECT_FALSE(SignInModel::is_available(RemoteAccounts::Server::gitlab_com));
  EXPECT_TRUE(SignInModel::is_available(RemoteAccounts::Server::gitlab_server));
}

}  // namespace
}  // namespace quarnel::app::forge_clients
