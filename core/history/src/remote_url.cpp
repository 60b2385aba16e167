#include "remote_url.hpp"

#include "quarnel/util/utf8.hpp"

namespace quarnel::history {
namespace {

// Host out of "[user[:password]@]host[:port]"; IPv6 hosts keep their brackets.
std::string_view host_of(std::string_view authority) {
  // The last "@" counts, since a password may hold one: "user:p@ss@host" gives "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // "[::1]:22" gives "[::1]"; an unclosed bracket gives an empty host, which join() turns into
    // nothing.
    return close == std::string_view::npos ? std::string_view{} : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

std::optional<std::string> join(std::string_view host, std::string_view path) {
  if (host.empty()) return std::nullopt;
  // Query and fragment are not part of the repository's path.
  path = path.substr(0, path.find_first_of("?#"));
  std::string text = util::utf8::lossy(path);
  const auto first = text.find_first_not_of('/');
  text = first == std::string::npos ? std::string{} : text.substr(first);
  while (!text.empty() && text.back() == '/') text.pop_back();
  // Slashes go first, so "/team/app.git/" loses its ".git" too and ends as "team/app".
  if (text.ends_with(".git")) text.resize(text.size() - 4);
  return util::utf8::lossy(host) + "/" + text;
}

}  // namespace

std::optional<std::string> remote_host_path(std::string_view url) {
  if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view scheme = url.substr(0, scheme_end);
    if (scheme == "file") return std::nullopt;
    const std::string_view rest = url.substr(scheme_end + 3);
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path =
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    return join(host_of(authority), path);
  }
  // Git's scp-like form "[user@]host:path": a ":" before the first "/". A bracketed
  // host may hold colons of its own.
  std::size_t search_from = 0;
  // In "[::1]:team/app" the search starts at "]", so the colons inside the address are not taken
  // for the separator.
  if (const auto open = url.find('['); open != std::string_view::npos && open < url.find('/')) {
    const auto close = url.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    search_from = close;
  }
  const auto colon = url.find(':', search_from);
  // "./a:b" has its colon after the first "/". Without any "/", find gives npos and no colon lies
  // beyond it.
  if (colon == std::string_view::npos || colon > url.find('/'))
    return std::nullopt;  // a local path
  std::string_view host = url.substr(0, colon);
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return join(host, url.substr(colon + 1));
}

}  // namespace quarnel::history
