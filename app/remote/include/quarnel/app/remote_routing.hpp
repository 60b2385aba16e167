#pragma once
// How a link the reader asked to open is opened (a copy of a forge repository, a web
// document, or not at all), whose account serves it, what a copy is called, and what the
// reader is told when opening or refreshing a copy failed. Pure decisions: no input or
// output, callable from any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_hosts.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/remote_mirrors.hpp"

namespace quarnel::app::remote {

// The core's link rules, as the application reaches them.
struct LinkRules {
  std::function<std::optional<core_api::RemoteLinkRecord>(
      const std::string& url, const std::vector<std::string>& gitlab_hosts)>
      parse;
  forge::NormalizeHost normalize;
  forge::Endpoints endpoints;
};

struct Route {
  enum class Kind { remote, web, cancelled, invalid };
  Kind kind = Kind::invalid;
  core_api::RemoteLinkRecord link;             // remote
  std::optional<std::string> new_gitlab_host;  // remote: the host just confirmed as GitLab
  std::string url;                             // web
  friend bool operator==(const Route&, const Route&) = default;
};

// A routing that needs the reader's word on whether a host runs GitLab.
struct GitLabQuestion {
  std::string text;       // the link, trimmed
  std::string authority;  // asked about
  std::vector<std::string> gitlab_hosts;
};

struct Failure {
  enum class Kind { show_copy, alert, silent };
  Kind kind = Kind::silent;
  std::string message;
  friend bool operator==(const Failure&, const Failure&) = default;
};

class RemoteOpenPolicy {
 public:
  // Links longer than this are not links a person pastes; they are refused unread.
  static constexpr std::size_t kMaxLinkBytes = 8192;
  static constexpr std::string_view kInvalidTitle = "Couldn't open the link";
  static constexpr std::string_view kInvalidMessage =
      "Quarnel Studio opens HTTPS links to GitHub, GitLab or a Markdown document.";

  explicit RemoteOpenPolicy(LinkRules rules);

  // The route, or the question to put first. `answer` finishes a question: true = GitLab,
  // false = not GitLab, none = cancelled.
  using Step = std::variant<Route, GitLabQuestion>;
  Step route(std::string_view text, const std::vector<std::string>& gitlab_hosts) const;
  Route answer(const GitLabQuestion& question, std::optional<bool> is_gitlab) const;
  // Both at once, the question asked synchronously at most once.
  Route route(std::string_view text, const std::vector<std::string>& gitlab_hosts,
              const std::function<std::optional<bool>(const std::string&)>& is_gitlab) const;

  // Normalised, else lower case; the raw-content host counts as GitHub's web host.
  std::string display_host(const std::string& host) const;
  bool has_account(const std::string& host, const std::vector<forge::ForgeAccount>& accounts) const;
  // "repo", or "repo › intro.md".
  static std::string display_name(std::string_view project, std::string_view path);

  // None for a cancellation.
  std::optional<std::string> message(const mirrors::MirrorFailure& error,
                                     const core_api::RemoteLinkRecord& link,
                                     bool has_account) const;
  Failure failure(const mirrors::MirrorFailure& error, const core_api::RemoteLinkRecord& link,
                  bool has_account, bool has_copy) const;
  // Token, access and rate-limit refusals leave the copy on disk shown.
  static bool shows_copy(const mirrors::MirrorFailure& error);
  static bool is_cancellation(const mirrors::MirrorFailure& error);

  // A link to another host that reads like a project page rather than a document.
  bool looks_like_project(std::string_view url) const;
  bool may_be_gitlab(std::string_view path, const std::string& authority,
                     const std::vector<std::string>& known) const;

  // The GitHub web and raw-content hosts and the public GitLab server.
  bool is_known_forge_host(const std::string& authority) const;

  const LinkRules& rules() const { return rules_; }

 private:
  LinkRules rules_;
  forge::ForgeHost hosts_;
};

// The pieces of an absolute URL the routing reads; none when the text is no URL (spaces or
// control characters, a bad escape, user information, over the length limit).
struct LinkParts {
  std::string scheme;  // lower case
  std::string host;    // as written
  std::optional<int> port;
  std::string path;  // decoded
  std::string text;  // the text with its scheme in lower case
};
std::optional<LinkParts> link_parts(std::string_view text);
std::string_view trim_link(std::string_view text);

}  // namespace quarnel::app::remote
