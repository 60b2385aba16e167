/*
 * Turns one sidebar row into what a click, an icon or a note should be. The functions are pure:
 * they read a tree item or the whole tree, share no state and need no call order. A click on a row
 * that can't be opened comes back as a default Activation.
 */
#include "quarnel/app/file_node_actions.hpp"

#include <cctype>

namespace quarnel::app::model::files_sidebar {

namespace {

std::optional<std::string> lowered_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool ok =
        std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

}  // namespace

Activation activate(const core_api::TreeItem& item, bool new_tab, bool has_tab_opener) {
  switch (item.kind) {
    case core_api::TreeItemKind::section:
      return {};
    case core_api::TreeItemKind::page:
      if (item.missing || !item.path || item.path->empty()) return {};
      return {new_tab && has_tab_opener ? Activation::Kind::open_in_tab
                                        : Activation::Kind::open_in_place,
              *item.path};
    case core_api::TreeItemKind::link: {
      if (!item.url) return {};
      const auto scheme = lowered_scheme(*item.url);
      // A list of allowed schemes: a link with another one, such as "file:", does nothing when
      // clicked.
      if (!scheme || (*scheme != "http" && *scheme != "https" && *scheme != "mailto")) return {};
      return {Activation::Kind::open_external, *item.url};
    }
  }
  return {};
}

std::string_view row_icon(const core_api::TreeItem& item) {
  switch (item.kind) {
    case core_api::TreeItemKind::section:
      return "folder-symbolic";
    case core_api::TreeItemKind::link:
      return "send-to-symbolic";
    case core_api::TreeItemKind::page:
      break;
  }
  // Checked before the warning, so a page that is both not downloaded and flagged shows the
  // download icon.
  if (!item.downloaded) return "folder-download-symbolic";
  if (item.warning) return "dialog-warning-symbolic";
  return "text-x-generic-symbolic";
}

std::optional<std::string> navigation_note(const std::optional<core_api::WorkspaceTree>& tree) {
  if (!tree || tree->warnings.empty()) return std::nullopt;
  return tree->warnings.front();
}

std::optional<std::string> truncation_note(const std::optional<core_api::WorkspaceTree>& tree) {
  if (!tree || !tree->truncated) return std::nullopt;
  return std::string("Showing the first 5,000 documents.");
}

MainArea main_area(const std::optional<core_api::WorkspaceTree>& tree, bool any_received) {
  // No tree yet counts as the tree area, so the empty states wait until a listing has arrived with
  // no items.
  if (!tree || !tree->items.empty()) return MainArea::tree;
  return any_received ? MainArea::received_only : MainArea::empty_folder;
}

}  // namespace quarnel::app::model::files_sidebar
