/*
 * Turns the text of a link into a checked request and carries it out through the callbacks in s_,
 * which do the window work. Text passes the scheme and size checks, the core's parser and the
 * bounds on path and anchor before it becomes a LinkRequest. A document neither shown nor covered
 * needs the reader's yes before it opens. An anchor or origin for a document without a window is
 * parked under path_key(), and registered() hands it over once when that window arrives.
 */
#include "quarnel/app/deep_links.hpp"

#include <algorithm>
#include <utility>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::shell {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (lower(text[i]) != scheme[i]) return false;
  return true;
}

// The core reads the scheme as written; the letter case of a scheme means nothing.
std::string with_lower_scheme(std::string_view text) {
  // Callers must have passed is_deep_link() first, which proves that the colon is there. Without
  // one, find() gives npos and the loop would run past the text's end.
  std::string out(text);
  const std::size_t colon = out.find(':');
  for (std::size_t i = 0; i < colon; ++i) out[i] = lower(out[i]);
  return out;
}

// Checks the whole path and each name between slashes, counted in bytes. "/" passes because the
// loop never starts, and "/a//b" because an empty name has length 0; a relative or empty path is
// refused.
bool path_within_bounds(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > kMaxPathBytes) return false;
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > kMaxNameBytes) return false;
    start = end + 1;
  }
  return true;
}

// Gives the extension in lower case without its dot: "/a/Plan.MD" gives "md". "/a.d/plan",
// "/a/plan." and "/a/.plan" give nothing, as the dot belongs to a folder, ends the name or starts
// it.
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot + 1 == path.size() || (slash != std::string::npos && dot == slash + 1))
    return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), lower);
  return ext;
}

}  // namespace

std::string_view describe(LinkError error) {
  switch (error) {
    case LinkError::not_ours:
      return "not a link of the app";
    case LinkError::too_long:
      return "the link is too long";
    case LinkError::unreadable:
      return "the link names nothing the app can show";
    case LinkError::bad_path:
      return "the link's path or anchor is out of bounds";
  }
  return "not a link of the app";
}

bool is_deep_link(std::string_view text) {
  return starts_with_scheme(text, "quarnel-studio") || starts_with_scheme(text, "quarnel-view");
}

std::expected<LinkRequest, LinkError> read_deep_link(std::string_view text,
                                                     core_api::CoreApi& core) {
  if (!is_deep_link(text)) return std::unexpected(LinkError::not_ours);
  if (text.size() > kMaxLinkBytes) return std::unexpected(LinkError::too_long);
  auto parsed = core.parse_deep_link(with_lower_scheme(text));
  if (!parsed) return std::unexpected(LinkError::unreadable);
  LinkRequest out;
  if (parsed->kind == core_api::ParsedDeepLinkKind::open_url) {
    // The core reads only an HTTPS address with a host; the text is kept, never fetched here.
    if (parsed->url.empty() || parsed->url.find('\0') != std::string::npos)
      return std::unexpected(LinkError::unreadable);
    out.kind = LinkRequest::Kind::open_url;
    out.url = std::move(parsed->url);
    return out;
  }
  // A NUL inside the path would end it early for calls that take C strings, so the path checked
  // here and the one used would differ.
  if (!path_within_bounds(parsed->path) || parsed->path.find('\0') != std::string::npos)
    return std::unexpected(LinkError::bad_path);
  if (parsed->anchor &&
      (parsed->anchor->size() > kMaxAnchorBytes || parsed->anchor->find('\0') != std::string::npos))
    return std::unexpected(LinkError::bad_path);
  out.kind = parsed->kind == core_api::ParsedDeepLinkKind::open ? LinkRequest::Kind::open
                                                                : LinkRequest::Kind::show;
  out.target = files::Url::file(parsed->path);
  out.anchor = std::move(parsed->anchor);
  out.broad = parsed->broad;
  return out;
}

// The one key for anchors_ and origins_. Storing and collecting must both use it, or a document
// reached through a symlink would not find what waits for it.
std::string path_key(const files::Url& file) {
  std::string key = file.resolving_symlinks().standardized().path();
  // A folder is the same folder with or without its final "/".
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// --- the router ---

DeepLinks::DeepLinks(Services services) : s_(std::move(services)) {}

std::string DeepLinks::confirm_open_title(const files::Url& url) {
  return "A link asked Quarnel Studio to open \u201C" + url.last_component() + "\u201D";
}

std::string DeepLinks::confirm_broad_title(const files::Url& folder) {
  std::string path = folder.path();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return "Give Quarnel Studio access to all of " + path + "?";
}

std::string_view DeepLinks::confirm_broad_message() {
  return "This folder holds much more than documents. Choose a project folder instead unless "
         "you meant to open all of it.";
}

std::string_view DeepLinks::web_unavailable_title() {
  return "Quarnel Studio can't open web addresses yet";
}

std::string DeepLinks::web_unavailable_message(std::string_view url) {
  // Cut: the address is the sender's and may be of any length.
  std::string shown(url.substr(0, 200));
  if (url.size() > 200) shown += "\u2026";
  return "A link asked to open " + shown +
         ". Remote documents and web pages can't be opened in this version.";
}

void DeepLinks::handle(std::string_view text, core_api::CoreApi& core) {
  auto link = read_deep_link(text, core);
  if (!link) return;
  handle(*link);
}

// Sorts out web addresses first, then folders, then documents. For an open request the shown test
// precedes the existence test, so a document already in a window comes forward even if its file is
// gone.
void DeepLinks::handle(const LinkRequest& link) {
  if (link.kind == LinkRequest::Kind::open_url) {
    if (s_.open_url) return s_.open_url(link.url);
    // Without a remote opener the reader hears that nothing opens, instead of nothing.
    if (s_.alert) s_.alert(std::string(web_unavailable_title()), web_unavailable_message(link.url));
    return;
  }
  const files::Url& url = link.target;
  if (is_folder(url)) return folder(link);
  const bool uncovered = !s_.covered(url);
  if (link.kind == LinkRequest::Kind::open) {
    files::DocumentPlace place{url, link.anchor, false};
    if (s_.is_shown(url)) return show(place, std::nullopt);
    if (s_.exists(url) == false) return s_.show_not_found(url);
    if (!uncovered) return show(place, std::nullopt);
    // The answer can come after this object is gone. The callback holds place by copy, as link is
    // only borrowed, and looks at alive before it touches this.
    std::weak_ptr<bool> alive = alive_;
    confirm_open(url, [this, alive, place] {
      if (!alive.expired()) show(place, std::nullopt);
    });
    return;
  }
  // show: only an open document comes forward; for another the anchor waits for its window.
  if (s_.is_shown(url)) {
    s_.reveal(url, link.anchor, true, std::nullopt);
    return;
  }
  if (!link.anchor) return;
  drop_expired();
  put(anchors_, path_key(url), *link.anchor);
}

void DeepLinks::folder(const LinkRequest& link) {
  const files::Url folder = files::Url::directory(link.target.path());
  std::weak_ptr<bool> alive = alive_;
  auto then = [this, alive, folder] {
    if (!alive.expired()) open_folder(folder);
  };
  // A broad folder is asked about even when it is covered or already has a window, so this test
  // stays ahead of the shortcut below.
  if (link.broad || (s_.is_broad && s_.is_broad(folder))) {
    s_.confirm(confirm_broad_title(folder), std::string(confirm_broad_message()), "Give Access",
               [then](bool yes) {
                 if (yes) then();
               });
    return;
  }
  if (s_.has_folder_window(folder) || s_.covered(folder)) return open_folder(folder);
  if (s_.exists(folder) == false) return s_.show_not_found(folder);
  confirm_open(folder, then);
}

void DeepLinks::open_folder(const files::Url& folder) {
  // Checked again because the folder can vanish while the question is on screen; the broad branch
  // has not checked at all before this.
  if (s_.exists(folder) == false) return s_.show_not_found(folder);
  if (!s_.covered(folder)) return s_.choose_folder(folder);
  s_.present_folder(folder);
}

void DeepLinks::confirm_open(const files::Url& url, std::function<void()> then) {
  s_.confirm(confirm_open_title(url), url.path(), "Open\u2026", [then = std::move(then)](bool yes) {
    if (yes) then();
  });
}

// Three sources in order of weight: s_.is_directory() when it has an answer, the Url's own mark,
// then the extension. With "md" among document_extensions, a missing "/work/plan.md" is a document
// and a missing "/work/plan" a folder.
bool DeepLinks::is_folder(const files::Url& url) const {
  if (auto directory = s_.is_directory(url.path())) return *directory;
  if (url.is_directory()) return true;
  // A missing path without a document's extension is taken for a folder.
  return !s_.document_extensions.contains(extension_of(url.path()));
}

void DeepLinks::show(const files::DocumentPlace& place,
                     const std::optional<files::DocumentPlace>& from) {
  // A replacing place opens beside the tab that reached_from() names, with the way back supplied
  // by take_replaced(). When no tab is named, the ordinary steps below run.
  if (place.replaces && !from && s_.reached_from && s_.open_beside)
    if (const auto replaced = s_.reached_from(place)) {
      std::optional<files::DocumentPlace> way_back;
      if (s_.take_replaced) way_back = s_.take_replaced(place.url);
      if (s_.is_shown(place.url)) {
        s_.reveal(place.url, place.anchor, false, std::nullopt);
        return;
      }
      drop_expired();
      const std::string key = path_key(place.url);
      // Parked before the document is opened, so that registered() finds both even when the window
      // registers during the call.
      if (way_back) put(origins_, key, *way_back);
      if (place.anchor) put(anchors_, key, *place.anchor);
      s_.open_beside(place.url, *replaced, true);
      return;
    }
  if (s_.is_shown(place.url)) {
    s_.reveal(place.url, place.anchor, false, from);
    return;
  }
  drop_expired();
  const std::string key = path_key(place.url);
  if (from) put(origins_, key, *from);
  if (place.anchor) put(anchors_, key, *place.anchor);
  s_.open_document(place.url);
}

void DeepLinks::open_in_new_tab(const files::DocumentPlace& place, TabId beside) {
  if (s_.is_shown(place.url)) {
    s_.reveal(place.url, place.anchor, false, std::nullopt);
    return;
  }
  drop_expired();
  if (place.anchor) put(anchors_, path_key(place.url), *place.anchor);
  // Without a window to join, the document opens in its own.
  if (s_.open_beside)
    s_.open_beside(place.url, beside, false);
  else
    s_.open_document(place.url);
}

// Each value is erased as it is handed over, so a second window for the same file gets no anchor
// or origin unless new ones were put.
DeepLinks::Arrival DeepLinks::registered(const files::Url& file) {
  drop_expired();
  Arrival out;
  const std::string key = path_key(file);
  if (auto it = origins_.find(key); it != origins_.end()) {
    out.origin = std::move(it->second.value);
    origins_.erase(it);
  }
  if (auto it = anchors_.find(key); it != anchors_.end()) {
    out.anchor = std::move(it->second.value);
    anchors_.erase(it);
  }
  return out;
}

void DeepLinks::drop_expired() {
  const runtime::Duration oldest = s_.clock.now() - kWait;
  auto drop = [oldest](auto& map) {
    // An entry exactly kWait old stays. If kWait were 10 s and the clock at 25 s, one from 15 s
    // would be kept and one from 14 s dropped.
    std::erase_if(map, [oldest](const auto& entry) { return entry.second.since < oldest; });
  };
  drop(anchors_);
  drop(origins_);
}

template <typename T>
void DeepLinks::put(std::map<std::string, Waiting<T>>& map, const std::string& key, T value) {
  // Only a new key can push out the oldest entry; a known key is overwritten and its time renewed.
  // kMaxWaiting must be at least 1, as an empty map has no oldest entry to erase.
  if (!map.contains(key) && map.size() >= kMaxWaiting) {
    auto oldest = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
      return a.second.since < b.second.since;
    });
    map.erase(oldest);
  }
  map.insert_or_assign(key, Waiting<T>{std::move(value), s_.clock.now()});
}

}  // namespace quarnel::app::shell
