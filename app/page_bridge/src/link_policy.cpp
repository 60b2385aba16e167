/*
 * Decides what a link or file reference in a preview may lead to. decision() sorts a navigation
 * into allow, open elsewhere or deny, from the target, the current address and what set it off.
 * is_safe_to_open() judges one file by mode, extension and type, and openable_target() adds that
 * it must lie in a granted folder. code_ref_target() applies only the folder rule, to the
 * reference and to its document. No state is kept between calls, and a case that no rule accepts
 * ends in a refusal.
 */
#include "quarnel/app/link_policy.hpp"

#include <sys/stat.h>

#include <array>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/content_type.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge::link_policy {
namespace {

// Types a person may open from a preview: documents, pictures, media, plain text and data.
// An entry ending in "/" takes every type of that media class.
constexpr std::array<std::string_view, 19> allowed_types = {
    "application/pdf",
    "image/",
    "audio/",
    "video/",
    "text/plain",
    "application/rtf",
    "text/rtf",
    "text/html",
    "text/csv",
    "application/json",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.ms-powerpoint",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.ms-excel",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/msword",
    "application/vnd.oasis.opendocument.text",
};

// Programs, scripts, launchers, installers and disk images: opening one with its default
// application can run code. Scripts are text/plain by the MIME database's subclass tree,
// so these are checked first.
constexpr std::array<std::string_view, 25> denied_types = {
    "application/x-desktop",
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-perl",
    "text/x-python",
    "text/x-python3",
    "application/x-ruby",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/vnd.appimage",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/java-archive",
    "application/x-iso9660-image",
    "application/x-apple-diskimage",
    "application/x-mswinurl",
    "application/javascript",
    "text/javascript",
    "application/x-php",
    "application/x-executable-script",
};

// Entries are lower case and without the dot, the form extension_of() returns. The size must equal
// the number of entries: a spare slot would be an empty string, and that matches each file that
// has no extension.
constexpr std::array<std::string_view, 43> denied_extensions = {
    "terminal",     "command",  "tool",   "webloc",   "inetloc", "fileloc",  "url",
    "mobileconfig", "shortcut", "dmg",    "pkg",      "mpkg",    "app",      "scpt",
    "scptd",        "workflow", "action", "prefpane", "jar",     "desktop",  "sh",
    "bash",         "zsh",      "csh",    "run",      "bin",     "appimage", "flatpakref",
    "flatpakrepo",  "deb",      "rpm",    "exe",      "msi",     "bat",      "cmd",
    "com",          "ps1",      "py",     "pl",       "rb",      "lnk",      "service",
    "iso",
};

// Takes what follows the last dot of the last path component: "a.b/Run.SH" gives "sh" and
// "x.tar.gz" gives "gz". A name without a dot, or whose only dot comes first as in ".profile", has
// no extension.
std::string extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

// An entry such as "image/" is matched as a prefix, so "image/png" passes; the others go through
// conforms_to, which can also accept a type that is not spelled the same.
bool conforms_to_any(const std::string& type, auto const& list) {
  for (std::string_view entry : list) {
    if (entry.ends_with('/')) {
      if (type.starts_with(entry)) return true;
    } else if (runtime::content_type::conforms_to(type, entry)) {
      return true;
    }
  }
  return false;
}

bool denied_extension(const std::string& ext) {
  for (std::string_view e : denied_extensions)
    if (e == ext) return true;
  return false;
}

}  // namespace

// Expects the scheme already lower-cased, as decision() does: "HTTPS" would answer false.
bool is_external_scheme(std::string_view lower_scheme) {
  return lower_scheme == "http" || lower_scheme == "https" || lower_scheme == "mailto";
}

// An absent or unparsable target is denied first. The app's own scheme is then settled completely
// inside its branch, so such an address never reaches the external rule.
LinkDecision decision(const std::optional<std::string>& target,
                      const std::optional<std::string>& current, Activation activation) {
  if (!target) return LinkDecision::deny();
  const auto t = parse_url(*target);
  if (!t) return LinkDecision::deny();
  const std::string scheme = ascii_lower(t->scheme);
  if (scheme == preview_scheme::scheme) {
    // The scheme is compared lower-cased; the rest as written.
    const std::string bare =
        scheme + std::string(without_fragment(*target).substr(t->scheme.size()));
    // The fragment is already cut off, so the index page is allowed with or without one.
    if (bare == preview_scheme::index_url) return LinkDecision::allow();
    // Moving within the current page needs a fragment in the target. The same address without one
    // is denied here, unless it is the index page.
    if (current && t->fragment) {
      const auto c = parse_url(*current);
      if (c) {
        const std::string current_bare =
            ascii_lower(c->scheme) +
            std::string(without_fragment(*current).substr(c->scheme.size()));
        if (bare == current_bare) return LinkDecision::allow();
      }
    }
    return LinkDecision::deny();
  }
  // Only a link click may leave the app; another activation with the same address falls through to
  // the deny. The target is passed on as it was written, not lower-cased.
  if (is_external_scheme(scheme) && activation == Activation::link_click)
    return LinkDecision::open_externally(*target);
  return LinkDecision::deny();
}

bool is_safe_to_open(const files::Url& file) {
  if (!file.is_file()) return false;
  // Mode and type are judged on the file the link leads to, not on the link.
  const files::Url resolved = file.resolving_symlinks();
  struct stat st {};
  if (::lstat(resolved.path().c_str(), &st) != 0) return false;
  // Folders, devices, FIFOs and a link that is still unresolved all stop here.
  if (!S_ISREG(st.st_mode)) return false;
  // One execute bit for owner, group or others is enough to refuse: 0644 passes, 0744 does not.
  if ((st.st_mode & 0111) != 0) return false;
  // Both names count: a link "notes.pdf" to "run.sh" is refused for its target, and a link
  // "run.sh" to "notes.pdf" for its own name.
  if (denied_extension(extension_of(resolved.path())) ||
      denied_extension(extension_of(file.path())))
    return false;
  // The file system records no type here; the name decides, never the content.
  const std::string type = runtime::content_type::for_file_name(resolved.last_component());
  if (runtime::content_type::is_unknown(type) || type == "application/octet-stream") return false;
  if (conforms_to_any(type, denied_types)) return false;
  // A type found in neither list is refused, so a new kind of document has to be added to
  // allowed_types before it opens.
  return conforms_to_any(type, allowed_types);
}

// Returns the resolved location, which is also the one compared with the granted folders, so a
// link inside a folder does not help if it leads outside.
std::optional<files::Url> openable_target(const files::Url& file,
                                          const std::vector<files::Url>& granted_folders) {
  if (!is_safe_to_open(file)) return std::nullopt;
  const files::Url resolved = file.resolving_symlinks();
  for (const files::Url& folder : granted_folders)
    if (files::CanonicalPath::contains(folder, resolved)) return resolved;
  return std::nullopt;
}

// Tells only where a reference leads. Mode, extension and type are not looked at here;
// is_safe_to_open() does that.
std::optional<files::Url> code_ref_target(std::string_view reference, std::string_view document,
                                          const std::vector<files::Url>& granted_folders) {
  if (reference.empty()) return std::nullopt;
  const std::string ref(reference.substr(0, reference.find('\0')));
  const files::Url t =
      (ref.back() == '/' ? files::Url::directory(ref) : files::Url::file(ref)).standardized();
  const files::Url r = t.resolving_symlinks();
  struct stat st {};
  // A link whose target is gone gives none. A plain path that names nothing is not stopped here
  // and goes on to the folder check.
  if (::lstat(t.path().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (::lstat(r.path().c_str(), &target) != 0) return std::nullopt;
  }
  // The folder holding the reference itself, before links in it are followed. It is checked beside
  // the resolved path, so both the link and its target have to be inside.
  const files::Url holder = t.deleting_last_component();
  const files::Url doc = files::Url::file(std::string(document.substr(0, document.find('\0'))));
  for (const files::Url& folder : granted_folders) {
    // One and the same folder must contain all three. With A and B granted, a document in A that
    // refers to a file in B gets none.
    if (files::CanonicalPath::contains(folder, holder) &&
        files::CanonicalPath::contains(folder, r) && files::CanonicalPath::contains(folder, doc))
      return r;
  }
  return std::nullopt;
}

}  // namespace quarnel::app::page_bridge::link_policy
