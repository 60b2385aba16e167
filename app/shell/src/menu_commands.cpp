/*
 * Holds the menu bar as constant tables and answers questions about them. An entry can name an
 * action, a key and the Needs condition that enabled() tests against a MenuState, so the tables
 * never change with the window. A submenu is linked by name only: the parent entry carries a
 * string which submenu_items() turns into a list. item_for() follows the same links to find an
 * entry by its action, and favorites_menu() builds the texts and ids that depend on the reader's
 * favorites.
 */
#include "quarnel/app/menu_commands.hpp"

#include <array>

namespace quarnel::app::shell {

// Note and zoom flags count only together with s.document, so a MenuState without a document can
// leave them at any value.
bool enabled(Needs needs, const MenuState& s) {
  switch (needs) {
    case Needs::always:
      return true;
    case Needs::document:
      return s.document;
    case Needs::folder_window:
      return s.folder_window;
    case Needs::enclosing_folder:
      return s.document && s.document_has_path && !s.folder_window;
    case Needs::notes:
      return s.document && s.notes;
    case Needs::zoom_in:
      return s.document && s.can_zoom_in;
    case Needs::zoom_out:
      return s.document && s.can_zoom_out;
    case Needs::back:
      return s.document && s.can_go_back;
    case Needs::forward:
      return s.document && s.can_go_forward;
    case Needs::notes_writable:
      return s.document && !s.notes_read_only;
    // Stricter than notes_writable: presenting turns annotating off, while "Highlight for Agent"
    // stays on.
    case Needs::annotate:
      return s.document && !s.notes_read_only && !s.presenting;
    case Needs::selected_note:
      return s.document && s.selected_note && !s.presenting;
    case Needs::export_image:
      return s.document && !s.exporting_image;
    case Needs::export_section:
      return s.document && !s.exporting_image && s.current_section;
    // A folder window qualifies without any document; otherwise the document must have a path. A
    // document without a path is therefore no obstacle inside a folder window.
    case Needs::location:
      return s.folder_window || (s.document && s.document_has_path);
  }
  // Covers a value without a case above, whose entry then stays off. As the switch has no default,
  // a compiler can warn when a new Needs is not handled.
  return false;
}

namespace {

// Has neither title nor action; the empty action is what makes item_for() pass over it.
constexpr MenuItem kSeparator{};

// Fields are filled by position, so an entry that sets a late one has to write a value or {} for
// each one before it.
constexpr std::array kApplication{
    MenuItem{"About Quarnel Studio", "app.about"},
    MenuItem{"Copy Build Info", "shell.copy-build-info"},
    kSeparator,
    MenuItem{"Settings\u2026", "app.preferences", "<Control>comma"},
    kSeparator,
    MenuItem{"Quit", "app.quit", "<Control>q"},
};

// "recent-folders" has no list in submenu_items(), which answers with an empty one; "favorites"
// and "export-image" have theirs.
constexpr std::array kFile{
    MenuItem{"Open\u2026", "shell.open-file"},
    MenuItem{"Open Folder\u2026", "app.open-folder", "<Control><Alt>o"},
    MenuItem{"Open from Clipboard", "shell.open-from-clipboard"},
    MenuItem{"Open URL\u2026", "shell.open-url", "<Control>l"},
    MenuItem{"Open Recent Folder", {}, {}, Needs::always, {}, false, "recent-folders"},
    MenuItem{"Favorites", {}, {}, Needs::always, {}, false, "favorites"},
    MenuItem{"Open Enclosing Folder", "win.open-enclosing-folder", {}, Needs::enclosing_folder},
    MenuItem{"New Tab", "win.new-tab", "<Control>t", Needs::folder_window},
    MenuItem{"Open in Editor", "win.open-in-editor", "<Control><Alt>e", Needs::document},
    kSeparator,
    MenuItem{"Reload", "win.reload", "<Control>r", Needs::document, {}, false, {}, true},
    kSeparator,
    MenuItem{"Share Review\u2026", "win.share-review", {}, Needs::notes},
    MenuItem{"Export\u2026", "win.export", {}, Needs::document},
    MenuItem{"Export as Image", {}, {}, Needs::export_image, {}, false, "export-image"},
    MenuItem{"Print\u2026", "win.print", {}, Needs::document},
    MenuItem{"Open in E-book Reader\u2026", "shell.open-in-ebook-reader", {}, Needs::document},
    MenuItem{"Send to Other Devices\u2026", "shell.send-to-devices", {}, Needs::document},
    kSeparator,
    MenuItem{"Close Window", "win.close", "<Control>w", Needs::always, {}, false, {}, true},
};

// The submenu's one fixed item; the view lists the favorites around it. Its key is the
// window's own, taken in the bubble phase so a page keymap's Control+D keeps the page's.
constexpr std::array kFavorites{
    MenuItem{"Add to Favorites",
             "win.toggle-favorite",
             "<Control>d",
             Needs::location,
             {},
             false,
             {},
             true},
};

constexpr std::array kExportImage{
    MenuItem{"Visible Page\u2026", "win.export-image-visible", {}, Needs::export_image},
    MenuItem{"Current Section\u2026", "win.export-image-section", {}, Needs::export_section},
};

// Reached through the name "find" in kEdit. A change of that name must be made in submenu_items()
// as well, or the lookup comes back empty.
constexpr std::array kFind{
    MenuItem{"Find\u2026", "win.find", "<Control>f", Needs::document, {}, false, {}, true},
    MenuItem{"Find Next", "win.find-next", "<Control>g", Needs::document, {}, false, {}, true},
    MenuItem{"Find Previous",
             "win.find-previous",
             "<Control><Shift>g",
             Needs::document,
             {},
             false,
             {},
             true},
    kSeparator,
    MenuItem{"Use Selection for Find",
             "win.use-selection-for-find",
             "<Control>e",
             Needs::document,
             {},
             false,
             {},
             true},
};

// A document is enough to enable all of these. The condition does not tell whether the block at
// hand is code, a table or a diagram, so an action can be chosen for one that does not fit.
constexpr std::array kCopyBlock{
    MenuItem{"Section as Markdown", "win.copy-block-markdown", {}, Needs::document},
    MenuItem{"Section as Rich Text", "win.copy-block-rich", {}, Needs::document},
    MenuItem{"Code", "win.copy-block-code", {}, Needs::document},
    MenuItem{"Table as CSV", "win.copy-block-csv", {}, Needs::document},
    MenuItem{"Table as TSV", "win.copy-block-tsv", {}, Needs::document},
    MenuItem{"Diagram as SVG", "win.copy-block-svg", {}, Needs::document},
    MenuItem{"Diagram as PNG", "win.copy-block-png", {}, Needs::document},
};

// Shares its condition with the "Notes" entry of kEdit, so parent and children switch together.
constexpr std::array kNotes{
    MenuItem{"Accept", "win.accept-note", {}, Needs::selected_note},
    MenuItem{"Reopen\u2026", "win.reopen-note", {}, Needs::selected_note},
    MenuItem{"Delete Note", "win.delete-note", {}, Needs::selected_note},
};

constexpr std::array kEdit{
    MenuItem{"Find", {}, {}, Needs::document, {}, false, "find"},
    MenuItem{"Search Folder", "win.search-folder", "<Control><Shift>f", Needs::folder_window},
    MenuItem{"Highlight for Agent", "win.highlight-for-agent", "<Control><Shift>h",
             Needs::notes_writable},
    MenuItem{"Start Reading Aloud", "win.read-aloud", "<Control><Alt>r", Needs::document},
    MenuItem{"Copy Reference for Agent", "win.copy-reference-for-agent", "<Control><Alt>c",
             Needs::document},
    MenuItem{"Copy Annotations for Agent", "win.copy-annotations-for-agent", {}, Needs::notes},
    kSeparator,
    MenuItem{"Copy Block", {}, {}, Needs::document, {}, false, "copy-block"},
    MenuItem{"Annotate Block", "win.annotate-block", {}, Needs::annotate},
    MenuItem{"Notes", {}, {}, Needs::selected_note, {}, false, "notes"},
};

// The lists for "code" and "tables" come from code_toggles() and table_toggles(); "appearance" has
// none in submenu_items().
constexpr std::array kView{
    MenuItem{"Show Sidebar", "win.toggle-sidebar", "<Control><Alt>s", Needs::document},
    MenuItem{"Present", "win.present", "<Control><Alt>p", Needs::document},
    kSeparator,
    MenuItem{"Appearance", {}, {}, Needs::always, {}, false, "appearance"},
    MenuItem{"Code", {}, {}, Needs::always, {}, false, "code"},
    MenuItem{"Tables", {}, {}, Needs::always, {}, false, "tables"},
    kSeparator,
    MenuItem{"Clear Change Highlights", "win.clear-change-highlights", {}, Needs::document},
    kSeparator,
    MenuItem{"Actual Size", "win.zoom-reset", "<Control>0", Needs::document, {}, false, {}, true},
    MenuItem{"Zoom In", "win.zoom-in", "<Control>equal", Needs::zoom_in, {}, false, {}, true},
    MenuItem{"Zoom Out", "win.zoom-out", "<Control>minus", Needs::zoom_out, {}, false, {}, true},
};

constexpr std::array kGo{
    MenuItem{"Back", "win.back", "<Control>bracketleft", Needs::back, {}, false, {}, true},
    MenuItem{
        "Forward", "win.forward", "<Control>bracketright", Needs::forward, {}, false, {}, true},
    MenuItem{"Jump to Heading\u2026",
             "win.jump",
             "<Control><Shift>o",
             Needs::document,
             {},
             false,
             {},
             true},
};

// The key is named by the symbol it gives with Shift held: on a US layout, Shift and 1 give
// exclam.
constexpr std::array kWindow{
    MenuItem{"Start Window", "app.start-window", "<Control><Shift>exclam"},
    MenuItem{"Sent Copies", "shell.sent-copies"},
};

constexpr std::array kHelp{
    MenuItem{"Welcome to Quarnel Studio", "shell.welcome"},
    MenuItem{"What's New", "shell.whats-new"},
    kSeparator,
    MenuItem{"Connect an AI Agent\u2026", "shell.connect-agent"},
    kSeparator,
    MenuItem{"Report a Rendering Problem\u2026", "win.report-problem", {}, Needs::document},
    MenuItem{"Send Feedback\u2026", "shell.send-feedback"},
    kSeparator,
    MenuItem{"Acknowledgments", "shell.acknowledgments"},
};

// This is both the order menu_bar() gives and the order in which item_for() searches. A new table
// takes part only once it is listed here or returned by submenu_items().
constexpr std::array kMenus{
    Menu{"Quarnel Studio", kApplication},
    Menu{"File", kFile},
    Menu{"Edit", kEdit},
    Menu{"View", kView},
    Menu{"Go", kGo},
    Menu{"Window", kWindow},
    Menu{"Help", kHelp},
};

}  // namespace

// The "Tables" submenu's toggles, in their order.
std::span<const MenuItem> table_toggles() {
  // Static, because the returned span only points at the array; one local to the call would be
  // gone when the caller reads it.
  static constexpr std::array kTables{
      MenuItem{"Use Full Window for Wide Tables",
               "shell.tables-wide",
               {},
               Needs::always,
               "tables.wide",
               true},
      MenuItem{"Zebra Rows and Header Band",
               "shell.tables-zebra",
               {},
               Needs::always,
               "tables.zebra",
               true},
      MenuItem{"Highlight Row Under Pointer",
               "shell.tables-hover",
               {},
               Needs::always,
               "tables.hover",
               true},
      MenuItem{
          "Keep Header Visible", "shell.tables-sticky", {}, Needs::always, "tables.sticky", true},
      MenuItem{"Tint Yes / No / Unknown Cells",
               "shell.tables-tint",
               {},
               Needs::always,
               "tables.tint",
               false},
  };
  return kTables;
}

std::span<const MenuItem> code_toggles() {
  static constexpr std::array kCode{
      MenuItem{
          "Line Numbers", "shell.code-line-numbers", {}, Needs::always, "code.lineNumbers", false},
      MenuItem{"Wrap Lines", "shell.code-wrap", {}, Needs::always, "code.wrap", false},
  };
  return kCode;
}

std::span<const Menu> menu_bar() { return kMenus; }

// An unknown or empty name gives an empty span. item_for() leans on that, since it passes the
// submenu name of plain entries too.
std::span<const MenuItem> submenu_items(std::string_view name) {
  if (name == "find") return kFind;
  if (name == "copy-block") return kCopyBlock;
  if (name == "export-image") return kExportImage;
  if (name == "favorites") return kFavorites;
  if (name == "notes") return kNotes;
  if (name == "tables") return table_toggles();
  if (name == "code") return code_toggles();
  return {};
}

// Finds the first entry with this action, trying an entry's own action before those of its
// submenu. "win.find-next" matches nothing until the Edit menu, whose first entry has no action
// but names "find"; the second entry of that list is the one returned. Only one level of submenus
// is searched.
std::optional<MenuItem> item_for(std::string_view action) {
  for (const Menu& menu : kMenus)
    for (const MenuItem& item : menu.items) {
      // Separators and submenu parents have an empty action. Without this test an empty query
      // would return the first separator instead of nothing.
      if (!item.action.empty() && item.action == action) return item;
      for (const MenuItem& sub : submenu_items(item.submenu))
        if (!sub.action.empty() && sub.action == action) return sub;
    }
  return std::nullopt;
}

// Builds both lists in the order of favorites, so the same position means the same favorite in
// each. The id goes along because the shown text can differ between the two.
FavoritesMenu favorites_menu(const std::vector<FavoritesMenuRow>& favorites,
                             const std::optional<FavoritesMenuRow>& current) {
  FavoritesMenu out;
  out.open.reserve(favorites.size());
  out.remove.reserve(favorites.size());
  for (const FavoritesMenuRow& f : favorites) {
    // A favorite "Docs" kept offline reads "Docs (offline)" in the list to open and plain "Docs"
    // in the list to remove.
    out.open.push_back({f.keep_offline ? f.name + " (offline)" : f.name, f.id});
    out.remove.push_back({f.name, f.id});
  }
  out.toggle = current ? "Remove from Favorites" : "Add to Favorites";
  // Set only when the current place is a remote favorite; otherwise the field keeps its initial
  // value.
  if (current && current->remote) out.keep_offline = current->keep_offline;
  return out;
}

}  // namespace quarnel::app::shell
