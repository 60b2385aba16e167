/*
 * Signs a user in by device flow, as a chain of blocking steps: get a code, poll until it is
 * approved, ask whose token it is and, for GitHub, read the installation owners. off_main runs
 * each step away from the main executor and posts its result back there, where a got_ method moves
 * the phase and queues the next step. A started attempt has its own number and cancellation
 * source, so a late code, token or login from an older attempt is dropped. The credential is saved
 * only once the login is known.
 */
#include "quarnel/app/sign_in_model.hpp"

#include "quarnel/util/text.hpp"

#include "quarnel/app/github_forge.hpp"

namespace quarnel::app::forge_clients {
namespace {

using core_api::RemoteForge;
using Kind = SignInModel::Phase::Kind;
using DeviceKind = forge::DeviceError::Kind;

// A phase with no code, account or message, for the kinds that need none.
SignInModel::Phase phase_of(Kind kind) { return SignInModel::Phase{kind, {}, {}, {}}; }

// C's white space at both ends, as a pasted token or id brings it.
std::string trimmed(std::string_view text) {
  return std::string(util::text::trim(text, util::text::Space::Ascii));
}

}  // namespace

// For GitHub the host argument is ignored and the endpoints' web host is used instead.
SignInModel::SignInModel(RemoteForge forge, const std::string& host, forge::ForgeTokens& tokens,
                         forge::AccountRouting& routing, settings::DefaultsStore& defaults,
                         const forge::ForgeHost& hosts, runtime::Executor& main,
                         RunBlocking run_blocking, Steps steps, net::HttpSession session)
    : forge_(forge),
      host_(forge == RemoteForge::github ? hosts.endpoints().github_web : host),
      tokens_(tokens),
      routing_(routing),
      defaults_(defaults),
      hosts_(hosts),
      main_(main),
      run_blocking_(std::move(run_blocking)),
      steps_(std::move(steps)) {
  // A step the caller supplied is kept, and only the empty ones get the real implementation.
  if (!steps_.client_id)
    steps_.client_id = [this] {
      return forge::client_id(forge_, host_, defaults_, forge::BuiltInClientIDs::from_build(),
                              hosts_.endpoints());
    };
  if (!steps_.authorizer)
    steps_.authorizer = [this, session](const std::string& id) {
      // Both steps share this one authorization, so poll continues with the object that start was
      // made from.
      auto auth = std::make_shared<forge::DeviceAuthorization>(
          forge::DeviceAuthorization::make(forge_, host_, id, hosts_.endpoints()));
      auth->session = session;
      return Authorizer{
          [auth](const runtime::CancellationToken& cancel) {
            // Each call works on its own copy, so setting the cancel token never changes the
            // shared object.
            auto mine = *auth;
            mine.cancel = cancel;
            return mine.start();
          },
          [auth](const forge::DeviceCode& code, const runtime::CancellationToken& cancel) {
            auto mine = *auth;
            mine.cancel = cancel;
            return mine.poll(code);
          }};
    };
  if (!steps_.who_am_i)
    steps_.who_am_i = [this, session](const forge::GrantedToken& token) {
      RemoteAccounts accounts(hosts_);
      accounts.session = session;
      return accounts.check(token.access_token, forge_, host_, true);
    };
  if (!steps_.installed)
    steps_.installed = [this, session](const forge::GrantedToken& token) {
      RemoteAccounts accounts(hosts_);
      accounts.session = session;
      return accounts.installation_owners(token.access_token);
    };
  // This has to follow the block above, because client_id may only just have been filled in. The
  // phase says starting, but nothing runs until start() is called.
  phase_ = phase_of(steps_.client_id() ? Kind::starting : Kind::needs_application_id);
}

// A result still waiting on the main executor finds the pointer expired or null and is dropped.
// Cancelling tells a step that is still running that nobody wants its answer.
SignInModel::~SignInModel() {
  *self_ = nullptr;
  cancel_.cancel();
}

// Runs work through run_blocking_ and hands its result to done on the main executor. The job holds
// the model weakly and the executor by address, so the executor must outlive the job.
template <class Work, class Done>
void SignInModel::off_main(Work work, Done done) {
  std::weak_ptr<SignInModel*> self = self_;
  runtime::Executor* main = &main_;
  run_blocking_([self, main, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    main->post([self, done = std::move(done), result = std::move(result)]() mutable {
      if (auto alive = self.lock(); alive && *alive) done(**alive, std::move(result));
    });
  });
}

// An equal phase is not announced again. The new phase is in place before on_change runs, so a
// listener that reads it sees the new one.
void SignInModel::change(Phase phase) {
  if (phase == phase_) return;
  phase_ = std::move(phase);
  if (on_change) on_change();
}

// Leaves the attempt number and the cancellation source alone, so a running attempt goes on and
// can replace this phase.
void SignInModel::set_phase(Phase phase) { change(std::move(phase)); }

bool SignInModel::is_available(RemoteAccounts::Server server) {
  return server == RemoteAccounts::Server::gitlab_server;
}

// Without a client id this returns before it counts or cancels anything.
void SignInModel::start() {
  const auto id = steps_.client_id();
  if (!id) {
    change(phase_of(Kind::needs_application_id));
    return;
  }
  // The old source stays cancelled for the old attempt's steps, so the new attempt needs a fresh
  // one.
  cancel_.cancel();
  cancel_ = runtime::CancellationSource();
  // The callbacks carry this number by value. After two starts the first code comes back with 1
  // while attempt_ is 2, and got_code ignores it.
  const Number n = ++attempt_;
  change(phase_of(Kind::starting));
  authorizer_ = steps_.authorizer(*id);
  off_main([start = authorizer_.start, cancel = cancel_.token()] { return start(cancel); },
           [n](SignInModel& model, std::expected<forge::DeviceCode, forge::DeviceError> code) {
             model.got_code(n, std::move(code));
           });
}

// Raising the number makes results on their way stale. The phase stays as it was, for the caller
// to change.
void SignInModel::cancel() {
  ++attempt_;
  cancel_.cancel();
}

void SignInModel::change_application_id() {
  // Cancelling comes first, so a late code, token or login can't move the phase away again.
  cancel();
  change(phase_of(Kind::needs_application_id));
}

// An id of only white space changes nothing, and a running attempt carries on. Otherwise the id is
// stored before start(), which asks for the client id anew.
void SignInModel::set_application_id(const std::string& id) {
  const std::string clean = trimmed(id);
  if (clean.empty()) return;
  forge::set_gitlab_server_id(clean, host_, defaults_);
  start();
}

std::string SignInModel::saved_application_id() const {
  return forge::gitlab_server_id(host_, defaults_).value_or("");
}

// Errors of an old attempt and cancellations leave the phase alone. A rejected client leads back
// to the application id only on a GitLab server other than gitlab.com: git.example gives
// application_id_rejected, gitlab.com gives failed with the error's message.
void SignInModel::fail(Number n, const forge::DeviceError& error) {
  if (!current(n) || error.kind == DeviceKind::cancelled) return;
  if (error.kind == DeviceKind::rejected_client && forge_ == RemoteForge::gitlab &&
      host_ != hosts_.endpoints().gitlab_com) {
    change(phase_of(Kind::application_id_rejected));
  } else if (error.kind == DeviceKind::unsupported) {
    change(phase_of(Kind::unsupported));
  } else {
    change(Phase{Kind::failed, {}, {}, error.message()});
  }
}

void SignInModel::got_code(Number n, std::expected<forge::DeviceCode, forge::DeviceError> code) {
  if (!current(n)) return;
  if (!code) return fail(n, code.error());
  change(Phase{Kind::waiting, *code, {}, {}});
  // The poll function is copied into the job, so a later start() can replace authorizer_ without
  // changing this one.
  off_main(
      [poll = authorizer_.poll, cancel = cancel_.token(), c = *code] { return poll(c, cancel); },
      [n](SignInModel& model, std::expected<forge::GrantedToken, forge::DeviceError> token) {
        model.got_token(n, std::move(token));
      });
}

void SignInModel::got_token(Number n,
                            std::expected<forge::GrantedToken, forge::DeviceError> token) {
  if (!current(n)) return;
  if (!token) return fail(n, token.error());
  change(phase_of(Kind::finishing));
  // The token travels with the callback too, because the check answers only with the login name.
  off_main([who = steps_.who_am_i, t = *token] { return who(t); },
           [n, t = *token](SignInModel& model, ForgeResult<std::string> login) {
             model.got_login(n, t, std::move(login));
           });
}

void SignInModel::got_login(Number n, const forge::GrantedToken& token,
                            ForgeResult<std::string> login) {
  // The last check before the credential is stored, so a cancelled attempt stops here and saves
  // nothing.
  if (!current(n) || cancel_.is_cancelled()) return;
  if (!login) {
    if (login.error().kind == ForgeError::Kind::cancelled) return;
    change(Phase{Kind::failed, {}, {}, RemoteAccounts::check_message(login.error(), host_)});
    return;
  }
  forge::ForgeAccount account{host_, forge_, *login, std::nullopt};
  const auto credential = forge::credential_of(token, forge_);
  // Saving comes before any success is shown, and a failed save ends the attempt with its own
  // message.
  if (auto saved = tokens_.save(credential.stored(), account); !saved) {
    change(Phase{Kind::failed, {}, {}, saved.error().message()});
    return;
  }
  // GitLab has no installations to read, and nullopt makes finished() leave the routing as it is.
  if (forge_ == RemoteForge::gitlab) return finished(std::move(account), std::nullopt);
  // The credential is kept: the attempt ends in done whatever happens meanwhile.
  off_main([installed = steps_.installed, token] { return installed(token); },
           [account](SignInModel& model, std::optional<std::vector<std::string>> owners) {
             model.finished(account, std::move(owners));
           });
}

// nullopt means the owners were not read, while an empty list is an answer and is recorded.
void SignInModel::finished(forge::ForgeAccount account,
                           std::optional<std::vector<std::string>> owners) {
  if (owners) {
    routing_.set_installations(*owners, account);
    // A changed list is announced before the phase turns to done, so a listener that sees done
    // already finds the new owners.
    if (*owners != installations_) {
      installations_ = std::move(*owners);
      if (on_change) on_change();
    }
  }
  change(Phase{Kind::done, {}, std::move(account), {}});
}

}  // namespace quarnel::app::forge_clients
