#pragma once
// What the files sidebar does with a row the reader picks, and what it shows above and
// instead of the tree. Pure decisions; the widget carries them out.

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/core_workspace.hpp"

namespace quarnel::app::model::files_sidebar {

struct Activation {
  enum class Kind { none, open_in_place, open_in_tab, open_external };
  Kind kind = Kind::none;
  std::string target;  // the page's path, or the link's URL
  friend bool operator==(const Activation&, const Activation&) = default;
};

// Sections open nothing; a missing page or one without a path neither; a link opens only
// with a web or mail scheme, whatever its case.
Activation activate(const core_api::TreeItem& item, bool new_tab, bool has_tab_opener);

// The symbolic icon of a row.
std::string_view row_icon(const core_api::TreeItem& item);

// The first navigation warning only.
std::optional<std::string> navigation_note(const std::optional<core_api::WorkspaceTree>& tree);
std::optional<std::string> truncation_note(const std::optional<core_api::WorkspaceTree>& tree);

enum class MainArea { tree, received_only, empty_folder };
// A folder not read yet shows the (empty) tree, not the empty-folder message.
MainArea main_area(const std::optional<core_api::WorkspaceTree>& tree, bool any_received);

inline constexpr std::string_view empty_folder_title =
    "No Markdown or AsciiDoc files in this folder";

}  // namespace quarnel::app::model::files_sidebar
