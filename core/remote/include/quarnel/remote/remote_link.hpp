#pragma once
// Web links into GitHub and GitLab repositories (the repository, a folder, a file, a raw
// file, a pull or merge request) read into one record, so that the front end can open a
// remote copy, compare with it or pick the forge account. Pure: no network, no files.
// Which split of `ref_and_path` into a ref and a path is real is for the forge to say.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::remote {

// The hosts known without the user's list.
inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitHubRawHost = "raw.githubusercontent.com";
inline constexpr std::string_view kGitLabHost = "gitlab.com";

// Wire order, first case 1.
enum class RemoteForge : std::uint8_t { GitHub = 1, GitLab = 2 };
enum class RemoteLinkKind : std::uint8_t { Repo = 1, Tree = 2, Blob = 3, Raw = 4, Request = 5 };

struct RemoteLinkRecord {
  RemoteForge forge = RemoteForge::GitHub;
  std::string host;                       // normalised: lower case, a port other than 443 after ":"
  std::string project;                    // "owner/repo", or "group/sub/project"; no ".git"
  std::vector<std::string> ref_and_path;  // ref and path, unsplit; empty for Repo and Request
  RemoteLinkKind kind = RemoteLinkKind::Repo;
  std::optional<std::uint64_t> request;  // Request only
  bool operator==(const RemoteLinkRecord&) const = default;
};

struct RefCandidate {
  std::string git_ref;
  std::string path;
  bool operator==(const RefCandidate&) const = default;
};

// Nothing for any link that is not one of the forms above on a known host; `gitlab_hosts`
// are the user's extra GitLab hosts as typed (entries that do not normalise are skipped).
std::optional<RemoteLinkRecord> parse_remote_link(std::string_view url,
                                                  std::span<const std::string> gitlab_hosts);

// "Host:8080" gives "host:8080", "host:443" gives "host"; user information, IPv6 literals,
// non-ASCII names and ports that are not digits give nothing.
std::optional<std::string> normalize_host(std::string_view authority);

// Every split of the segments into a ref and a path, the longest ref first, so a branch
// whose name holds a slash is tried before its prefixes.
std::vector<RefCandidate> ref_candidates(std::span<const std::string> segments);

// The parts the parser is built from.

// The non-empty pieces of a URL path, percent-decoded; nothing when a piece is not UTF-8,
// is "." or "..", or holds NUL, "/" or "\" once decoded.
std::optional<std::vector<std::string>> segments(std::string_view path);
// Digits only, no sign, above zero, within 64 bits.
std::optional<std::uint64_t> request_number(std::string_view text);
// Drops a leading "refs", "heads" (or "tags") when something follows them.
std::vector<std::string> strip_ref_prefix(std::vector<std::string> segments);
// Nothing for an empty list, else strip_ref_prefix of it.
std::optional<std::vector<std::string>> non_empty(std::vector<std::string> segments);
// The name without a trailing ".git"; nothing when that leaves it empty.
std::optional<std::string> strip_git(std::string_view name);

}  // namespace quarnel::remote
