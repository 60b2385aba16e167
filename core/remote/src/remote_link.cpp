/*
 * Turns an https link into a RemoteLinkRecord without asking the forge. parse_remote_link cuts off
 * query and fragment, normalises the host, decodes the path into segments and lets the host choose
 * github, github_raw or gitlab. Each of these separates the project from what follows and leaves
 * ref and path joined, because a ref may itself hold slashes. ref_candidates later lists the
 * possible splits for a caller to try.
 */
#include "quarnel/remote/remote_link.hpp"

#include <charconv>

#include "quarnel/remote/deep_link.hpp"
#include "scheme_prefix.hpp"

namespace quarnel::remote {
namespace {

using Segments = std::vector<std::string>;

// Capitals are missing because normalize_host lowers the text first. "@", "[" and non-ASCII bytes
// fail here, which is how user information and IPv6 literals are refused.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// True for empty text, so both callers test for that themselves.
bool all_digits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

Segments tail(const Segments& s, std::size_t from) {
  return from >= s.size() ? Segments()
                          : Segments(s.begin() + static_cast<std::ptrdiff_t>(from), s.end());
}

// The project from segments [0, end), the last name without ".git".
std::optional<std::string> project_of(const Segments& s, std::size_t end) {
  // `end` must be at least 1 and within the list. Only the last name loses its suffix:
  // "group.git/app.git" gives "group.git/app".
  auto last = strip_git(s[end - 1]);
  if (!last) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i + 1 < end; ++i) out += s[i] + "/";
  return out + *last;
}

std::optional<RemoteLinkKind> file_kind(std::string_view word) {
  if (word == "tree") return RemoteLinkKind::Tree;
  if (word == "blob") return RemoteLinkKind::Blob;
  if (word == "raw") return RemoteLinkKind::Raw;
  return std::nullopt;
}

std::optional<RemoteLinkRecord> github(const Segments& s, std::string host) {
  // Owner and repository are the least a link must name; a link to an owner alone gives nothing.
  if (s.size() < 2) return std::nullopt;
  auto project = project_of(s, 2);
  if (!project) return std::nullopt;
  RemoteLinkRecord r{
      RemoteForge::GitHub, std::move(host), std::move(*project), {}, RemoteLinkKind::Repo, {}};
  if (s.size() == 2) return r;
  if (s[2] == "pull") {
    // Trailing segments such as "files" or "commits" are views of the same request.
    auto number = s.size() > 3 ? request_number(s[3]) : std::nullopt;
    if (!number) return std::nullopt;
    r.kind = RemoteLinkKind::Request;
    r.request = number;
    return r;
  }
  // A third word other than these, such as "issues", makes the whole link unreadable; it does not
  // fall back to the repository.
  const auto kind = file_kind(s[2]);
  if (!kind) return std::nullopt;
  // "owner/repo/tree" without a ref gives nothing.
  auto rest = non_empty(tail(s, 3));
  if (!rest) return std::nullopt;
  r.kind = *kind;
  r.ref_and_path = std::move(*rest);
  return r;
}

std::optional<RemoteLinkRecord> github_raw(const Segments& s, std::string host) {
  if (s.size() < 2) return std::nullopt;
  // The prefix goes before the count: "o/r/refs/heads/main" leaves only "main" and is refused,
  // while "o/r/refs/heads/main/a.md" leaves "main", "a.md".
  Segments rest = strip_ref_prefix(tail(s, 2));
  // A raw file needs a ref and at least one path segment.
  if (rest.size() < 2) return std::nullopt;
  auto project = project_of(s, 2);
  if (!project) return std::nullopt;
  return RemoteLinkRecord{RemoteForge::GitHub, std::move(host),     std::move(*project),
                          std::move(rest),     RemoteLinkKind::Raw, {}};
}

std::optional<RemoteLinkRecord> gitlab(const Segments& s, std::string host) {
  const std::size_t n = s.size();
  if (n < 2) return std::nullopt;
  // 0 stands for "not found"; that works because the search starts at 1, the first segment being a
  // group name.
  std::size_t marker = 0;
  // The project may lie any number of groups deep, so its end is found by the first marker.
  // "g/sub/app/-/blob/main/a.md" stops at index 3, and "g/app/blob/main/a.md" at index 2.
  for (std::size_t i = 1; i < n && marker == 0; ++i) {
    const std::string& w = s[i];
    // Without a number after it, "merge_requests" is taken as a name, so "group/merge_requests" is
    // a repository.
    if (w == "-" || file_kind(w) ||
        (w == "merge_requests" && i + 1 < n && request_number(s[i + 1])))
      marker = i;
  }
  if (marker == 0) {
    auto project = project_of(s, n);
    if (!project) return std::nullopt;
    return RemoteLinkRecord{
        RemoteForge::GitLab, std::move(host), std::move(*project), {}, RemoteLinkKind::Repo, {}};
  }
  // A group without a project.
  if (marker == 1) return std::nullopt;
  auto project = project_of(s, marker);
  if (!project) return std::nullopt;
  std::size_t word = marker;
  // After "-" the word that tells the kind comes next; in the form without "-" the marker is that
  // word.
  if (s[marker] == "-") {
    if (marker + 1 >= n) return std::nullopt;
    word = marker + 1;
  }
  RemoteLinkRecord r{
      RemoteForge::GitLab, std::move(host), std::move(*project), {}, RemoteLinkKind::Repo, {}};
  if (s[word] == "merge_requests") {
    // Checked again because after "-" the word was reached without the test for a number.
    auto number = word + 1 < n ? request_number(s[word + 1]) : std::nullopt;
    if (!number) return std::nullopt;
    r.kind = RemoteLinkKind::Request;
    r.request = number;
    return r;
  }
  const auto kind = file_kind(s[word]);
  if (!kind) return std::nullopt;
  auto rest = non_empty(tail(s, word + 1));
  if (!rest) return std::nullopt;
  r.kind = *kind;
  r.ref_and_path = std::move(*rest);
  return r;
}

}  // namespace

std::optional<std::string> normalize_host(std::string_view authority) {
  std::string text(authority);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t colon = text.find(':');
  // Without a colon substr runs to the end, so the whole text is the host.
  const std::string host = text.substr(0, colon);
  if (host.empty()) return std::nullopt;
  for (const char c : host)
    if (!is_host_char(c)) return std::nullopt;
  if (colon == std::string::npos) return host;
  const std::string port = text.substr(colon + 1);
  // A second colon lands in the port and fails the digit test, and so does "host:" with nothing
  // after it.
  if (port.empty() || !all_digits(port)) return std::nullopt;
  if (port == "443") return host;
  return host + ":" + port;
}

std::optional<std::vector<std::string>> segments(std::string_view path) {
  Segments out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // Decoded only after splitting, so "%2F" cannot add a segment; it shows up inside the piece
    // and is refused below. "%2e%2e" is likewise recognised as "..".
    auto decoded = remote::decode(piece);
    if (!decoded || *decoded == "." || *decoded == "..") return std::nullopt;
    // The explicit length is needed: without it the view would end at the leading NUL and hold
    // nothing.
    if (decoded->find_first_of(std::string_view("\0/\\", 3)) != std::string::npos)
      return std::nullopt;
    out.push_back(std::move(*decoded));
  }
  return out;
}

std::optional<std::uint64_t> request_number(std::string_view text) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  std::uint64_t n = 0;
  // The digits are known to be good, so an error here means overflow: 18446744073709551616 gives
  // nothing. Leading zeros are accepted, "007" being 7.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || ptr != text.data() + text.size() || n == 0) return std::nullopt;
  return n;
}

std::vector<std::string> strip_ref_prefix(std::vector<std::string> s) {
  // Three segments are required so that a ref or path remains; "refs/heads" alone stays as it is.
  if (s.size() >= 3 && s[0] == "refs" && (s[1] == "heads" || s[1] == "tags"))
    s.erase(s.begin(), s.begin() + 2);
  return s;
}

std::optional<std::vector<std::string>> non_empty(std::vector<std::string> s) {
  if (s.empty()) return std::nullopt;
  return strip_ref_prefix(std::move(s));
}

std::optional<std::string> strip_git(std::string_view name) {
  if (name.size() >= 4 && name.ends_with(".git")) name.remove_suffix(4);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<RemoteLinkRecord> parse_remote_link(std::string_view url,
                                                  std::span<const std::string> gitlab_hosts) {
  if (!remote::has_https_prefix(url)) return std::nullopt;
  std::string_view rest = url.substr(remote::kHttps.size());
  // min turns "not found" into the full length, so a link without a fragment, query or path passes
  // through these cuts unchanged.
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  rest = rest.substr(0, std::min(rest.find('?'), rest.size()));
  const std::size_t slash = std::min(rest.find('/'), rest.size());
  auto host = normalize_host(rest.substr(0, slash));
  if (!host) return std::nullopt;
  // A link with no path gives an empty list, not a failure; the forge functions then refuse it for
  // having fewer than two segments.
  auto s = segments(rest.substr(slash));
  if (!s) return std::nullopt;

  if (*host == kGitHubHost) return github(*s, std::move(*host));
  if (*host == kGitHubRawHost) return github_raw(*s, std::move(*host));
  if (*host == kGitLabHost) return gitlab(*s, std::move(*host));
  // Both sides are normalised, so the entry "Git.Example:443" matches the host "git.example". The
  // port counts: an entry without one does not match a link to port 8080.
  for (const std::string& entry : gitlab_hosts) {
    if (auto h = normalize_host(entry); h && *h == *host) return gitlab(*s, std::move(*host));
  }
  return std::nullopt;
}

std::vector<RefCandidate> ref_candidates(std::span<const std::string> s) {
  const auto join = [](std::span<const std::string> part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) out += (i == 0 ? "" : "/") + part[i];
    return out;
  };
  std::vector<RefCandidate> out;
  out.reserve(s.size());
  // Segments a, b, c give "a/b/c" with an empty path, then "a/b" with "c", then "a" with "b/c".
  // Stopping at 1 keeps the ref from being empty and the unsigned k from wrapping; an empty list
  // gives no candidates.
  for (std::size_t k = s.size(); k >= 1; --k) out.push_back({join(s.first(k)), join(s.subspan(k))});
  return out;
}

}  // namespace quarnel::remote
