/*
 * Decides what a link or code reference in the document may lead to and opens it in the fitting
 * place. The core resolves the link against the document's path, a `LinkAccess` tells whether a
 * granted folder covers the target, and only then is the file itself looked at. Documents open in
 * a tab, in the window or through the platform; other files go through the link policy, which
 * decides between opening a file and just revealing it. Hovering follows the same checks but ends
 * in a preview shown by the page.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "quarnel/app/link_policy.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

namespace {

constexpr std::string_view kOutsideFolders =
    "This file is outside the folders Quarnel Studio can open.";

// Gives the extension without its dot, so "/docs/Guide.MD" gives "md". In "/notes.d/readme" the
// last dot comes before the last slash and belongs to a folder, so the result is empty.
std::string lower_extension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  return ext;
}

// A path with a NUL byte names a different file to every C call that sees it.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A folder or a FIFO with a document's name is no document: reading a FIFO never ends.
bool present_but_not_a_file(const std::string& path) {
  std::error_code ec;
  // `status` follows symbolic links, so a link to a folder counts as a folder. A missing path
  // gives false, which leaves a missing document to whoever opens it.
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

// --- the running app's link access ---

std::optional<files::Url> GrantedLinkAccess::folder_covering(const files::Url& target,
                                                             const files::Url& document) const {
  auto folder = folders_.folder_covering(target, document);
  if (!folder) return std::nullopt;
  std::error_code ec;
  // Resolves symbolic links and "..", and also works when the end of the path does not exist yet.
  // If the path cannot be resolved, the target counts as not covered.
  const auto real = std::filesystem::weakly_canonical(target.path(), ec);
  if (ec) return std::nullopt;
  if (real.string() == target.path()) return folder;
  // The real path must be covered as well, so a link inside a granted folder that points outside
  // it is refused. The folder returned is still the one covering the path as written.
  return folders_.folder_covering(files::Url::file(real.string()), document) ? folder
                                                                             : std::nullopt;
}

std::optional<files::Url> GrantedLinkAccess::openable_target(
    const files::Url& file, const std::vector<files::Url>& granted) const {
  return page_bridge::link_policy::openable_target(file, granted);
}

std::optional<files::Url> GrantedLinkAccess::code_ref_target(
    const std::string& reference, const std::string& document,
    const std::vector<files::Url>& granted) const {
  return page_bridge::link_policy::code_ref_target(reference, document, granted);
}

// --- links ---

bool PreviewBehaviour::is_document(const std::string& path) {
  // The list is fetched from the core and put in lower case once, then kept for the life of the
  // behaviour.
  if (!document_extensions_) {
    std::vector<std::string> list;
    for (auto ext : core_.document_extensions()) {
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      list.push_back(std::move(ext));
    }
    document_extensions_ = std::move(list);
  }
  const std::string ext = lower_extension(path);
  // A name without an extension is never a document, whatever the list holds.
  return !ext.empty() && std::find(document_extensions_->begin(), document_extensions_->end(),
                                   ext) != document_extensions_->end();
}

// Nothing is reported when a step fails, since hovering over a link is not a request to open it;
// the preview simply does not appear.
void PreviewBehaviour::preview_local_link(const std::string& href) {
  const auto& path = c_.document_path();
  if (!path || !links) return;
  const auto target = core_.resolve_local_target(*path, href);
  if (!target || has_nul(target->path)) return;
  const files::Url file = files::Url::file(target->path);
  if (!links->folder_covering(file, files::Url::file(*path)))
    return;  // nothing outside the granted folders
  // Tested before the read below, which could block for ever on a FIFO.
  if (present_but_not_a_file(target->path)) return;
  auto text = core_.read_document_text(target->path);
  const std::string html =
      text ? core_.link_preview_html(*text, target->anchor, target->path) : std::string();
  if (html.empty()) return;
  c_.call_page(page_bridge::PageCall(
      M::show_link_preview,
      {{"href", page_bridge::PageValue(href)}, {"html", page_bridge::PageValue(html)}}));
}

void PreviewBehaviour::open_local_link(const std::string& href) {
  // The null pointer means that no new tab is wanted.
  if (links) follow_local_link(href, *links, nullptr);
}

void PreviewBehaviour::open_local_link_in_new_tab(
    const std::string& href, LinkAccess& access,
    const std::function<void(const files::DocumentPlace&, const std::optional<files::Url>&)>&
        open_tab) {
  follow_local_link(href, access, &open_tab);
}

void PreviewBehaviour::follow_local_link(
    const std::string& href, LinkAccess& access,
    const std::function<void(const files::DocumentPlace&, const std::optional<files::Url>&)>*
        new_tab) {
  const auto& path = c_.document_path();
  if (!path) return;
  const auto target = core_.resolve_local_target(*path, href);
  if (!target || has_nul(target->path)) return;
  const files::Url file = files::Url::file(target->path);
  const files::Url document = files::Url::file(*path);
  // An uncovered target is not opened or examined. Publishing it in `link_needs_access` lets an
  // observer ask for access to it.
  if (!access.folder_covering(file, document)) {
    link_needs_access.set(file);
    return;
  }
  // A folder named like a document fails this test and goes on to the policy below, like any other
  // file.
  if (is_document(target->path) && !present_but_not_a_file(target->path)) {
    auto nav = navigator.lock();
    const auto window_folder = nav ? nav->folder_holding(file) : std::nullopt;
    // Two tests, as the pointer may be null and the function it points to may be empty.
    if (new_tab && *new_tab) {
      (*new_tab)(files::DocumentPlace{file, target->anchor, false}, window_folder);
      return;
    }
    // A value here implies that `nav` is set, because only the navigator supplies one.
    if (window_folder) {
      nav->open(file, target->anchor);
      return;
    }
    // The place being left goes along with the request, with its current section, so that the new
    // view can know where it was opened from.
    const files::DocumentPlace from{document, c_.current_section.peek(), false};
    page_bridge::platform::services().show(files::DocumentPlace{file, target->anchor, false},
                                           &from);
    return;
  }
  const auto granted = access.granted_folders();
  if (const auto openable = access.openable_target(file, granted)) {
    // From here on the policy's own result is used and not the link's path, since the two may
    // differ.
    const std::string ext = lower_extension(openable->path());
    if (ext == "html" || ext == "htm") {
      // An HTML file from a received folder is shown as a mockup together with that folder; one
      // from elsewhere is opened like any other file.
      if (const auto received = access.received_folder(*openable)) {
        page_bridge::platform::services().show_mockup(*received, *openable);
        return;
      }
    }
    page_bridge::platform::services().open_file(*openable);
    return;
  }
  // A file the policy refuses is shown in the file manager, never opened.
  page_bridge::platform::services().reveal({file});
}

void PreviewBehaviour::open_code_ref(const std::string& reference, std::int64_t line) {
  const auto& path = c_.document_path();
  if (!path) return;
  const std::string resolved = core_.resolve_code_ref(*path, reference);
  std::optional<files::Url> file;
  // Without link access no target is found, so the reference is treated as refused.
  if (links) file = links->code_ref_target(resolved, *path, links->granted_folders());
  if (file) {
    page_bridge::platform::services().open_in_editor(*file, line);
    return;
  }
  // The page gets the reference as it sent it, not the resolved path, so that it can find the link
  // it has to undo.
  c_.call_page(page_bridge::PageCall(
      M::unlink_code_ref,
      {{"path", page_bridge::PageValue(reference)}, {"line", page_bridge::PageValue(line)}}));
  c_.show_notice(std::string(kOutsideFolders));
}

void PreviewBehaviour::open_in_editor() {
  const auto& path = c_.document_path();
  if (!path) return;
  std::int64_t line = 1;
  if (const auto& section = c_.current_section.peek()) {
    const auto& outline = c_.outline();
    const auto it = std::find_if(outline.begin(), outline.end(),
                                 [&](const auto& e) { return e.id == *section; });
    if (it != outline.end())
      line = static_cast<std::int64_t>(std::min<std::uint64_t>(it->line, INT64_MAX));
  }
  page_bridge::platform::services().open_in_editor(files::Url::file(*path), line);
}

}  // namespace quarnel::app::model
