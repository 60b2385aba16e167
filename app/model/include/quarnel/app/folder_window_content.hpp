#pragma once
// What a folder window shows in its document column: the document, or the placeholder its
// state calls for. A shown document wins over everything else.

#include <optional>
#include <string>

namespace quarnel::app::model {

enum class FolderContent { document, cant_open, gone, loading, cant_show, empty_folder };

struct FolderContentState {
  bool has_session = false;
  bool has_error = false;  // the workspace could not be read
  bool gone = false;       // the folder went away while shown
  bool has_tree = false;
  bool tree_empty = false;
  bool page_error = false;
};

FolderContent folder_content(const FolderContentState& state);

struct FolderPlaceholderText {
  std::string title;
  std::string icon;  // a symbolic icon name
};
// None for the document and for loading, which shows a spinner.
std::optional<FolderPlaceholderText> folder_placeholder(FolderContent content);

}  // namespace quarnel::app::model
