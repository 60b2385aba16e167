// Links into forges, the app's own deep links and the rules of local mirrors, for the front
// end. Each answer is the core's, carried into the declared records unchanged.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ffi_bodies.hpp"
#include "quarnel/remote/deep_link.hpp"
#include "quarnel/remote/mirror_rules.hpp"
#include "quarnel/remote/remote_link.hpp"

namespace quarnel::ffi::misc {

namespace remote = ::quarnel::remote;

// Both enums are numbered from 1 in the declared order on either side.
static_assert(static_cast<int>(remote::RemoteForge::GitLab) ==
              static_cast<int>(RemoteForge::gitLab));
static_assert(static_cast<int>(remote::RemoteLinkKind::Request) ==
              static_cast<int>(RemoteLinkKind::request));

std::optional<RemoteLinkRecord> parse_remote_link(std::string url,
                                                  std::vector<std::string> gitlab_hosts) {
  auto link = remote::parse_remote_link(url, gitlab_hosts);
  if (!link) return std::nullopt;
  RemoteLinkRecord out;
  out.forge = static_cast<RemoteForge>(link->forge);
  out.host = std::move(link->host);
  out.project = std::move(link->project);
  out.refAndPath = std::move(link->ref_and_path);
  out.kind = static_cast<RemoteLinkKind>(link->kind);
  out.request = link->request;
  return out;
}

std::vector<RefCandidate> remote_ref_candidates(std::vector<std::string> segments) {
  std::vector<RefCandidate> out;
  for (auto& c : remote::ref_candidates(segments))
    out.push_back({std::move(c.git_ref), std::move(c.path)});
  return out;
}

std::optional<std::string> normalize_host(std::string authority) {
  return remote::normalize_host(authority);
}

bool mirror_wants_file(std::vector<std::string> relative, bool images) {
  return remote::wanted(relative, images ? remote::Images::Want : remote::Images::Skip);
}

bool mirror_is_config(std::string name) { return remote::is_config(name); }

std::optional<std::string> mirror_inherit_target(std::string config, std::string text) {
  return remote::inherited(config, text);
}

bool mirror_is_listed_document(std::vector<std::string> relative) {
  return remote::is_listed_document(relative);
}

std::optional<std::string> mirror_review_sidecar(std::string document) {
  return remote::review_sidecar(document);
}

// The front end only needs to know whether a link is one it acts on; why one is not is
// for the log, which the core's own reader writes nothing to.
std::optional<ParsedDeepLink> parse_deep_link(std::string link) {
  auto parsed = remote::parse(link);
  if (!parsed) return std::nullopt;
  return std::visit(
      [](auto&& v) -> ParsedDeepLink {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, remote::Show>)
          return {ParsedDeepLink::Show{std::move(v.path), std::move(v.anchor), v.broad}};
        else if constexpr (std::is_same_v<T, remote::Open>)
          return {ParsedDeepLink::Open{std::move(v.path), std::move(v.anchor), v.broad}};
        else
          return {ParsedDeepLink::OpenUrl{std::move(v.url)}};
      },
      std::move(*parsed));
}

std::string format_deep_link(ParsedDeepLink link) {
  return std::visit(
      [](auto&& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ParsedDeepLink::Show>)
          return remote::format(remote::Show{std::move(v.path), std::move(v.anchor), v.broad});
        else if constexpr (std::is_same_v<T, ParsedDeepLink::Open>)
          return remote::format(remote::Open{std::move(v.path), std::move(v.anchor), v.broad});
        else
          return remote::format(remote::OpenUrl{std::move(v.url)});
      },
      std::move(link.value));
}

}  // namespace quarnel::ffi::misc
