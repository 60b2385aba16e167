/*
 * Decides what a folder window shows in its content area, without touching the window. The
 * window's state is first reduced to one case, and that case is then turned into a placeholder
 * text and icon name, or into nothing when a document or the loading state needs none.
 */
#include "quarnel/app/folder_window_content.hpp"

namespace quarnel::app::model {

// The first match wins, so the order is the rule: an open document outranks an error that arrives
// later.
FolderContent folder_content(const FolderContentState& s) {
  if (s.has_session) return FolderContent::document;
  // A folder that went away reads as an error too; saying it is gone tells the reader it comes
  // back.
  if (s.gone) return FolderContent::gone;
  if (s.has_error) return FolderContent::cant_open;
  if (!s.has_tree) return FolderContent::loading;
  if (s.page_error) return FolderContent::cant_show;
  // A tree with files but no session yet counts as loading, so the empty-folder text does not
  // flash up before a page opens.
  return s.tree_empty ? FolderContent::empty_folder : FolderContent::loading;
}

std::optional<FolderPlaceholderText> folder_placeholder(FolderContent content) {
  switch (content) {
    case FolderContent::document:
    case FolderContent::loading:
      return std::nullopt;
    case FolderContent::cant_open:
      return FolderPlaceholderText{"Can't open this folder", "folder-visiting-symbolic"};
    case FolderContent::gone:
      return FolderPlaceholderText{"This folder is no longer there", "folder-visiting-symbolic"};
    case FolderContent::cant_show:
      return FolderPlaceholderText{"Can't show this page", "dialog-question-symbolic"};
    case FolderContent::empty_folder:
      return FolderPlaceholderText{"No Markdown or AsciiDoc files in this folder",
                                   "folder-symbolic"};
  }
  return std::nullopt;
}

}  // namespace quarnel::app::model
