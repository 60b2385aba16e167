/*
 * Reads a link and describes it, or with a leading `--format` builds one of the application's own
 * links from its fields. A link to read is tried as the application's own first, and only when
 * that parser says it is not one of these does the GitHub and GitLab parser get it. Either result
 * is shown as JSON or as text, and a web address inside an application link loses its user name
 * and password on the way out.
 */
#include "link_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quarnel/remote/deep_link.hpp"
#include "quarnel/remote/remote_link.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

using ordered = nlohmann::ordered_json;
namespace remote = quarnel::remote;

// Everything but GitHub is called "gitLab", so a further forge needs a case of its own here.
std::string_view forge_name(remote::RemoteForge f) {
  return f == remote::RemoteForge::GitHub ? "gitHub" : "gitLab";
}

std::string_view kind_name(remote::RemoteLinkKind k) {
  switch (k) {
    case remote::RemoteLinkKind::Repo:
      return "repo";
    case remote::RemoteLinkKind::Tree:
      return "tree";
    case remote::RemoteLinkKind::Blob:
      return "blob";
    case remote::RemoteLinkKind::Raw:
      return "raw";
    case remote::RemoteLinkKind::Request:
      return "request";
  }
  return "repo";
}

// The address without the user name and password before an "@" of its authority: a
// password in a link is never shown.
std::string without_user_info(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", from), url.size());
  const std::size_t at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < from) return std::string(url);
  return std::string(url.substr(0, from)) + std::string(url.substr(at + 1));
}

bool has_user_info(std::string_view url) { return without_user_info(url) != url; }

void dump(std::ostream& out, const ordered& j) { out << json_for_terminal(j) << "\n"; }

// The JSON object is built in both modes and the text is read back from it, so the address without
// its user information is the only one either form can print.
int show_deep_link(const remote::ParsedDeepLink& link, bool json, std::ostream& out) {
  ordered j;
  j["type"] = "deepLink";
  if (const auto* u = std::get_if<remote::OpenUrl>(&link)) {
    j["case"] = "openUrl";
    j["url"] = without_user_info(u->url);
  } else {
    // Show and Open are separate types with the same fields, hence a generic lambda for both.
    const auto fill = [&](std::string_view name, const auto& target) {
      j["case"] = name;
      j["path"] = target.path;
      j["anchor"] = target.anchor ? ordered(*target.anchor) : ordered(nullptr);
      j["broad"] = target.broad;
    };
    if (const auto* s = std::get_if<remote::Show>(&link))
      fill("show", *s);
    else
      fill("open", std::get<remote::Open>(link));
  }
  if (json) {
    dump(out, j);
    return 0;
  }
  out << "deep link: " << j["case"].get<std::string>() << "\n";
  // Only the openUrl case sets "url"; the other two set "path", "anchor" and "broad" instead.
  if (j.contains("url")) {
    out << "url: " << for_terminal(j["url"].get<std::string>()) << "\n";
  } else {
    out << "path: " << for_terminal(j["path"].get<std::string>()) << "\n";
    if (!j["anchor"].is_null())
      out << "anchor: " << for_terminal(j["anchor"].get<std::string>()) << "\n";
    out << "broad: " << (j["broad"].get<bool>() ? "yes" : "no") << "\n";
  }
  return 0;
}

int show_remote_link(const remote::RemoteLinkRecord& r, bool json, std::ostream& out) {
  // A Git ref may contain slashes, so the joined text alone does not settle where the ref ends and
  // the path begins. Every candidate split is listed instead of one being picked.
  const auto candidates = remote::ref_candidates(r.ref_and_path);
  if (json) {
    ordered j;
    j["type"] = "remoteLink";
    j["forge"] = forge_name(r.forge);
    j["host"] = r.host;
    j["project"] = r.project;
    j["refAndPath"] = r.ref_and_path;
    j["kind"] = kind_name(r.kind);
    j["request"] = r.request ? ordered(*r.request) : ordered(nullptr);
    ordered list = ordered::array();
    for (const auto& c : candidates) list.push_back({{"gitRef", c.git_ref}, {"path", c.path}});
    j["refCandidates"] = std::move(list);
    dump(out, j);
    return 0;
  }
  out << "forge: " << forge_name(r.forge) << "\nhost: " << for_terminal(r.host)
      << "\nproject: " << for_terminal(r.project) << "\nkind: " << kind_name(r.kind) << "\n";
  if (r.request) out << "request: " << *r.request << "\n";
  // An empty path is spelled "(none)" in the text, while the JSON keeps it as an empty string.
  for (const auto& c : candidates)
    out << "ref " << for_terminal(c.git_ref) << "\tpath "
        << (c.path.empty() ? std::string("(none)") : for_terminal(c.path)) << "\n";
  return 0;
}

// The case itself is checked last, after the options, so an unknown case with a bad option is
// reported for the option. Every refusal here is a usage error with status 2.
int format_link(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                std::string_view usage) {
  // args: the case, its value, then options.
  if (args.size() < 2) {
    err << usage;
    return 2;
  }
  const std::string_view which = args[0];
  const std::string value(args[1]);
  std::optional<std::string> anchor;
  bool broad = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // A web address has neither an anchor field nor a broad flag, so both options are refused for
    // `url`. If `--anchor` is repeated, the last one holds.
    if (args[i] == "--broad" && which != "url") {
      broad = true;
    } else if (args[i] == "--anchor" && which != "url" && i + 1 < args.size()) {
      anchor = std::string(args[++i]);
    } else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  if (which == "url") {
    // The message leaves the address out, so the password does not reach the terminal through the
    // error.
    if (has_user_info(value)) {
      err << "quarnel: a web address with a user name or password is not written into a link\n";
      return 2;
    }
    out << remote::format(remote::OpenUrl{value}) << "\n";
  } else if (which == "show") {
    out << remote::format(remote::Show{value, anchor, broad}) << "\n";
  } else if (which == "open") {
    out << remote::format(remote::Open{value, anchor, broad}) << "\n";
  } else {
    err << "quarnel: unexpected argument \"" << which << "\" (cases: show, open, url)\n" << usage;
    return 2;
  }
  return 0;
}

}  // namespace

int link_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  // `--format` counts only as the first argument; anywhere later it is refused as unexpected.
  if (!args.empty() && args[0] == "--format") return format_link(args.subspan(1), out, err, usage);
  bool json = false;
  std::optional<std::string_view> link;
  std::vector<std::string> gitlab_hosts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--gitlab-host" && i + 1 < args.size()) {
      gitlab_hosts.emplace_back(args[++i]);
    } else if (!link && !args[i].starts_with("--")) {
      link = args[i];
    } else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  if (!link) {
    err << usage;
    return 2;
  }
  auto deep = remote::parse(*link);
  if (deep) return show_deep_link(*deep, json, out);
  // Any other error means the link was recognised as the application's own but could not be read,
  // so its message is shown and the forge parser is not tried.
  if (deep.error().kind != remote::DeepLinkErrorKind::NotOurs) {
    err << "quarnel: " << for_terminal(deep.error().message()) << "\n";
    return 1;
  }
  if (auto r = remote::parse_remote_link(*link, gitlab_hosts))
    return show_remote_link(*r, json, out);
  // The link itself is not repeated: it may carry a password.
  err << "quarnel: not a link to a GitHub or GitLab repository, nor a quarnel-studio link\n";
  return 1;
}

}  // namespace quarnel::cli
