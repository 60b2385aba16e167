#pragma once
// One interactive sign-in by the OAuth device grant, as the sign-in sheet shows it: ask for
// a code, show it, wait for the reader's approval, read who signed in, keep the credential
// and the account, and for GitHub learn which owners the app is installed for. Lives on
// the main executor; the blocking steps run through `run_blocking`, and each attempt is
// numbered so that whatever an abandoned attempt still produces changes nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/account_routing.hpp"
#include "quarnel/app/device_sign_in.hpp"
#include "quarnel/app/cancellation.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/remote_accounts.hpp"

namespace quarnel::app::forge_clients {

class SignInModel {
 public:
  struct Phase {
    enum class Kind {
      waiting,  // `code`
      done,     // `account`
      failed,   // `message`
      needs_application_id,
      starting,
      finishing,
      unsupported,
      application_id_rejected,
    };
    Kind kind = Kind::starting;
    std::optional<forge::DeviceCode> code;
    std::optional<forge::ForgeAccount> account;
    std::string message;
    friend bool operator==(const Phase& a, const Phase& b) {
      return a.kind == b.kind && a.code == b.code && a.account == b.account &&
             a.message == b.message;
    }
  };

  // A device-flow client for one client identifier; both calls block.
  struct Authorizer {
    std::function<std::expected<forge::DeviceCode, forge::DeviceError>(
        const runtime::CancellationToken&)>
        start;
    std::function<std::expected<forge::GrantedToken, forge::DeviceError>(
        const forge::DeviceCode&, const runtime::CancellationToken&)>
        poll;
  };
  // The network steps, replaceable; empty ones get the real device flow and clients.
  struct Steps {
    std::function<std::optional<std::string>()> client_id;
    std::function<Authorizer(const std::string& client_id)> authorizer;
    std::function<ForgeResult<std::string>(const forge::GrantedToken&)> who_am_i;
    std::function<std::optional<std::vector<std::string>>(const forge::GrantedToken&)> installed;
  };
  // Runs a blocking job off the main executor.
  using RunBlocking = std::function<void(runtime::Job)>;

  SignInModel(const SignInModel&) = delete;
  SignInModel& operator=(const SignInModel&) = delete;
  ~SignInModel();
  SignInModel(core_api::RemoteForge forge, const std::string& host, forge::ForgeTokens& tokens,
              forge::AccountRouting& routing, settings::DefaultsStore& defaults,
              const forge::ForgeHost& hosts, runtime::Executor& main, RunBlocking run_blocking,
              Steps steps = {}, net::HttpSession session = forge::forge_session());

  const Phase& phase() const { return phase_; }
  void set_phase(Phase phase);
  const std::vector<std::string>& installations() const { return installations_; }
  const std::string& host() const { return host_; }
  std::int64_t attempt() const { return attempt_; }
  // Called on the main executor after `phase` or `installations` changed.
  std::function<void()> on_change;

  // Only a self-hosted GitLab server offers the sign-in here.
  static bool is_available(RemoteAccounts::Server server);
  void start();
  void cancel();
  void change_application_id();
  void set_application_id(const std::string& id);
  std::string saved_application_id() const;

 private:
  using Number = std::int64_t;
  bool current(Number n) const { return n == attempt_; }
  void fail(Number n, const forge::DeviceError& error);
  void got_code(Number n, std::expected<forge::DeviceCode, forge::DeviceError> code);
  void got_token(Number n, std::expected<forge::GrantedToken, forge::DeviceError> token);
  void got_login(Number n, const forge::GrantedToken& token, ForgeResult<std::string> login);
  void finished(forge::ForgeAccount account, std::optional<std::vector<std::string>> owners);
  // Runs `work` off the main executor, then `done` with its result on it, unless the model
  // is gone by then.
  template <class Work, class Done>
  void off_main(Work work, Done done);
  void change(Phase phase);

  core_api::RemoteForge forge_;
  std::string host_;
  forge::ForgeTokens& tokens_;
  forge::AccountRouting& routing_;
  settings::DefaultsStore& defaults_;
  const forge::ForgeHost& hosts_;
  runtime::Executor& main_;
  RunBlocking run_blocking_;
  Steps steps_;
  Phase phase_;
  std::vector<std::string> installations_;
  Authorizer authorizer_;
  runtime::CancellationSource cancel_;
  Number attempt_ = 0;
  // Jobs of the blocking steps hold it weakly: a model gone drops their results.
  std::shared_ptr<SignInModel*> self_ = std::make_shared<SignInModel*>(this);
};

}  // namespace quarnel::app::forge_clients
