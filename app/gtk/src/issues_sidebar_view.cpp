/*
 * Builds two sidebar lists of check issues: one for a single document, and one grouped by file
 * that shares a switcher with a page view. In both, show methods store the data first and then
 * build rows whose handlers keep only positions into that data, so rows and stored issues have to
 * be replaced together. Clicks and menu items come back through bounds-checked methods, which call
 * the owner's hooks if they are set. A stack or a visibility switch picks between the list and its
 * placeholder pages.
 */
#include "quarnel/app/issues_sidebar_view.hpp"

#include <adwaita.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/popover.h>

#include "notes_symbols.hpp"

namespace quarnel::app::gtk {

namespace {

// The page is made through the C API and wrapped, so callers hold a plain Gtk::Widget and must
// cast its gobj() back to AdwStatusPage to change the text later, as show() does with the
// description.
Gtk::Widget* status_page(const char* title, const char* symbol, const char* description) {
  auto* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page), title);
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), review_icon(symbol));
  adw_status_page_set_description(ADW_STATUS_PAGE(page), description);
  auto* widget = Glib::wrap(page);
  widget->add_css_class("compact");
  widget->set_vexpand(true);
  return widget;
}

// Appends a left-aligned, wrapping label and returns it for further styling. With lines at 0 the
// text may grow without limit; with 4, the fifth line is cut and the fourth ends in an ellipsis.
Gtk::Label& line(Gtk::Box& into, const std::string& text,
                 std::initializer_list<const char*> classes, int lines = 0) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(valid_text(text));
  label->set_xalign(0);
  label->set_wrap(true);
  // Breaking inside words lets a long path or URL wrap. The lists never scroll sideways, so an
  // unbreakable word would instead force the sidebar wider.
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  if (lines > 0) {
    label->set_lines(lines);
    label->set_ellipsize(Pango::EllipsizeMode::END);
  }
  for (const char* c : classes) label->add_css_class(c);
  into.append(*label);
  return *label;
}

Gtk::Image& severity_icon(Gtk::Box& into, const core_api::CheckIssue& issue) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(review_icon(model::issue_symbol(issue)));
  // Severities other than error all take the warning colour.
  icon->add_css_class(issue.severity == core_api::CheckIssueSeverity::error ? "error" : "warning");
  icon->set_valign(Gtk::Align::START);
  into.append(*icon);
  return *icon;
}

// Opens a one-off menu on the anchor, with one flat button per title, enabled flag and action. The
// popover is parented by hand, so it also has to be unparented by hand once it closes.
void popup_menu(Gtk::Widget& anchor,
                const std::vector<std::tuple<std::string, bool, std::function<void()>>>& items) {
  auto* popover = Gtk::make_managed<Gtk::Popover>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  for (const auto& [title, enabled, act] : items) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class("flat");
    button->set_sensitive(enabled);
    // The action is copied into the handler because the items vector is usually a temporary, gone
    // long before a button is clicked.
    button->signal_clicked().connect([popover, act = act] {
      popover->popdown();
      act();
    });
    box->append(*button);
  }
  popover->set_child(*box);
  popover->set_parent(anchor);
  // Unparenting waits for the idle loop: the popover is still emitting its closed signal here, and
  // a button's click handler may still have its action to run after popdown().
  popover->signal_closed().connect(
      [popover] { Glib::signal_idle().connect_once([popover] { popover->unparent(); }); });
  popover->popup();
}

}  // namespace

// Assembles the list, its footer, the empty page and the bottom bar once; show() later changes
// only rows, texts and visibility. Its first call at the end therefore needs the widgets made
// above it, empty_ in particular.
IssuesSidebarView::IssuesSidebarView(runtime::Executor& main, Hooks hooks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), hooks_(std::move(hooks)), notice_(main) {
  add_css_class("quarnel-issues-sidebar");
  list_.add_css_class("navigation-sidebar");
  // Rows are activated, not selected, so clicking the same row again still reports a choice.
  list_.set_selection_mode(Gtk::SelectionMode::NONE);
  // A row index of -1 turns into a huge size_t here, which the range check in choose() rejects.
  list_.signal_row_activated().connect(
      [this](Gtk::ListBoxRow* row) { choose(static_cast<std::size_t>(row->get_index())); });
  footer_.set_text(model::kIssuesLinksFooter);
  footer_.set_xalign(0);
  footer_.set_wrap(true);
  footer_.set_margin(8);
  footer_.add_css_class("caption");
  footer_.add_css_class("dim-label");
  content_.append(list_);
  content_.append(footer_);
  scroller_.set_child(content_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);

  empty_ = status_page(model::kNoIssuesTitle, "checkmark.circle", model::issue_checks_text(true));
  append(*empty_);

  bottom_.set_margin(8);
  bottom_.set_halign(Gtk::Align::CENTER);
  notice_label_.add_css_class("caption");
  notice_label_.add_css_class("dim-label");
  notice_label_.set_visible(false);
  bottom_.append(notice_label_);
  add_all_.signal_clicked().connect([this] { add_all(); });
  bottom_.append(add_all_);
  append(bottom_);

  // The notice label follows the notice's optional text: a value shows it, no value clears and
  // hides it.
  observers_.push_back(notice_.notice().subscribe([this] {
    const auto& text = notice_.notice().peek();
    notice_label_.set_text(text.value_or(""));
    notice_label_.set_visible(text.has_value());
  }));
  // Starts in the empty state: placeholder visible, list and bottom bar hidden, and adding notes
  // switched off.
  show({}, true, false, "");
}

// Replaces the whole content. The issues are stored before any row is built, because row i and its
// menu refer to issues_[i] for as long as the row exists.
void IssuesSidebarView::show(std::vector<core_api::CheckIssue> issues, bool check_links,
                             bool can_add, std::string file) {
  issues_ = std::move(issues);
  can_add_ = can_add;
  file_ = std::move(file);
  while (auto* child = list_.get_first_child()) list_.remove(*child);
  for (std::size_t i = 0; i < issues_.size(); ++i) {
    const auto& issue = issues_[i];
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_margin_top(2);
    row->set_margin_bottom(2);
    severity_icon(*row, issue);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    column->set_hexpand(true);
    line(*column, model::issue_severity_label(issue), {"caption", "heading"});
    // Messages stop at four lines so that one long issue doesn't push the others out of view.
    line(*column, issue.message, {}, 4);
    line(*column, model::issue_line_text(issue), {"caption", "dim-label"});
    row->append(*column);
    auto menu = Gtk::GestureClick::create();
    // Button 3 is the secondary button; the primary one is left to the list's row activation.
    menu->set_button(3);
    menu->signal_pressed().connect([this, row, i](int, double, double) { show_menu(*row, i); });
    row->add_controller(menu);
    list_.append(*row);
    // The list wraps an appended box in a ListBoxRow of its own. That row is what takes the focus,
    // so the accessible label and hint go on it and not on the box, and it can only be fetched
    // after the append.
    auto* list_row = list_.get_row_at_index(static_cast<int>(i));
    set_accessible(list_row->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL,
                   valid_text(model::issue_spoken(issue)));
    set_accessible(list_row->gobj(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                   std::string(model::kIssueRowHint));
  }
  const bool empty = issues_.empty();
  adw_status_page_set_description(ADW_STATUS_PAGE(empty_->gobj()),
                                  model::issue_checks_text(check_links));
  // The placeholder and the list with its bottom bar exclude each other: no issues shows only
  // empty_, one or more shows the scroller and the bar.
  empty_->set_visible(empty);
  scroller_.set_visible(!empty);
  bottom_.set_visible(!empty);
  // The footer appears only when links were left out of the check.
  footer_.set_visible(!check_links);
  add_all_.set_sensitive(can_add_);
  // The tooltip gives the reason when the button is greyed out, and otherwise says what it does.
  add_all_.set_tooltip_text(can_add_ ? model::kAddAllHelp : model::kAddAllRefused);
}

// Reports the line first and the selection second; either hook may be unset.
void IssuesSidebarView::choose(std::size_t row) {
  if (row >= issues_.size()) return;
  if (hooks_.show_line) hooks_.show_line(issues_[row].line);
  if (hooks_.on_select) hooks_.on_select();
}

// Saves a one-element list through the same notice_ path as add_all(). can_add_ is tested again
// because the menu item's enabled state dates from when the menu opened.
void IssuesSidebarView::add_as_note(std::size_t row) {
  if (row >= issues_.size() || !can_add_) return;
  notice_.save({issues_[row]}, hooks_.add);
}

// Copying doesn't depend on can_add_: it only needs a valid row and a copy hook.
void IssuesSidebarView::copy_issue(std::size_t row) {
  if (row < issues_.size() && hooks_.copy) hooks_.copy(model::issue_copy_text(file_, issues_[row]));
}

void IssuesSidebarView::add_all() {
  if (!can_add_ || issues_.empty()) return;
  notice_.save(issues_, hooks_.add);
}

// Both actions carry the row number, not the issue, so they read issues_ at the time of the click.
void IssuesSidebarView::show_menu(Gtk::Widget& anchor, std::size_t row) {
  popup_menu(anchor, {{"Add as Note", can_add_, [this, row] { add_as_note(row); }},
                      {"Copy Issue", true, [this, row] { copy_issue(row); }}});
}

// Sets up the page and folder switch over a stack of named children. A null page_view is allowed:
// an empty box takes the "page" slot and has_page_ is false, so the "no-page" child is shown in
// its place.
FolderIssuesView::FolderIssuesView(Gtk::Widget* page_view, Hooks hooks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), hooks_(std::move(hooks)) {
  picker_.add_css_class("linked");
  picker_.set_margin_start(10);
  picker_.set_margin_end(10);
  picker_.set_margin_bottom(6);
  picker_.set_homogeneous(true);
  set_accessible(picker_.gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string("Show issues for"));
  // Grouping the two toggles makes them exclusive: activating one releases the other.
  folder_.set_group(page_);
  picker_.append(page_);
  picker_.append(folder_);
  // Set before the handlers are connected, so the initial choice isn't reported through
  // scope_changed.
  page_.set_active(true);
  page_.signal_toggled().connect([this] {
    // A switch makes both buttons emit toggled. Only the one that became active acts, and nothing
    // happens while show_scope() itself is setting the buttons.
    if (syncing_ || !page_.get_active()) return;
    show_scope(Scope::page);
    if (hooks_.scope_changed) hooks_.scope_changed(Scope::page);
  });
  folder_.signal_toggled().connect([this] {
    if (syncing_ || !folder_.get_active()) return;
    show_scope(Scope::folder);
    if (hooks_.scope_changed) hooks_.scope_changed(Scope::folder);
  });
  append(picker_);

  no_page_ = status_page(model::kNoPageTitle, "doc", model::kNoPageDescription);
  has_page_ = page_view != nullptr;
  stack_.add(page_view ? *page_view : *Gtk::make_managed<Gtk::Box>(), "page");
  stack_.add(*no_page_, "no-page");
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  checking_.append(*spinner);
  checking_.append(*Gtk::make_managed<Gtk::Label>(model::kFolderChecking));
  checking_.set_valign(Gtk::Align::CENTER);
  checking_.set_vexpand(true);
  stack_.add(checking_, "checking");
  no_issues_ = status_page(model::kNoIssuesTitle, "checkmark.circle", model::kFolderNoIssues);
  stack_.add(*no_issues_, "no-issues");
  folder_scroller_.set_child(folder_list_);
  folder_scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  stack_.add(folder_scroller_, "folder");
  stack_.set_vexpand(true);
  append(stack_);
  // Comes last because a stack can only show a child that has already been added to it.
  show_scope(Scope::page);
}

// Moves the switch from code without calling scope_changed; only a user's click reports the
// change. The buttons must be set before show_folder(), which looks at folder_ to decide whether
// it may touch the stack.
void FolderIssuesView::show_scope(Scope scope) {
  syncing_ = true;
  page_.set_active(scope == Scope::page);
  folder_.set_active(scope == Scope::folder);
  syncing_ = false;
  if (scope == Scope::page)
    stack_.set_visible_child(has_page_ ? "page" : "no-page");
  else
    show_folder(files_);
}

// Remembers the state even while the folder list is showing, and show_scope() applies it when the
// user switches back.
void FolderIssuesView::set_has_page(bool has_page) {
  has_page_ = has_page;
  if (page_.get_active()) stack_.set_visible_child(has_page_ ? "page" : "no-page");
}

// Takes three states: no value means the check is still running, an empty list means it found
// nothing, and otherwise there is a section per file. The rows are rebuilt even while the page
// scope is showing, but the stack is then left alone.
void FolderIssuesView::show_folder(const std::optional<std::vector<core_api::FileIssues>>& files) {
  // An unchanged list leaves the view untouched.
  const bool same = files_ == files && !headers_.empty();
  // Stored before the rows are built, since their handlers look up section s and row i in files_.
  files_ = files;
  if (!same) {
    while (auto* child = folder_list_.get_first_child()) folder_list_.remove(*child);
    headers_.clear();
    for (std::size_t s = 0; files_ && s < files_->size(); ++s) {
      const auto& file = (*files_)[s];
      auto& header = line(folder_list_, model::folder_issues_header(file), {"heading"});
      // A header stays on one line and loses its middle when too long, which keeps both ends of
      // the text readable.
      header.set_wrap(false);
      header.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
      header.set_margin_start(8);
      header.set_margin_top(8);
      headers_.push_back(model::folder_issues_header(file));
      auto* rows = Gtk::make_managed<Gtk::ListBox>();
      rows->add_css_class("navigation-sidebar");
      rows->set_selection_mode(Gtk::SelectionMode::NONE);
      // Each file has its own ListBox, so row indexes restart at 0 per section: the third row of
      // the second file arrives as choose(1, 2).
      rows->signal_row_activated().connect([this, s](Gtk::ListBoxRow* row) {
        choose(s, static_cast<std::size_t>(row->get_index()));
      });
      for (std::size_t i = 0; i < file.issues.size(); ++i) {
        const auto& issue = file.issues[i];
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        severity_icon(*row, issue);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        line(*column, issue.message, {}, 3);
        line(*column, model::folder_issue_detail(issue), {"caption", "dim-label"});
        row->append(*column);
        auto menu = Gtk::GestureClick::create();
        menu->set_button(3);
        menu->signal_pressed().connect([this, row, s, i](int, double, double) {
          popup_menu(*row, {{"Copy Issue", true, [this, s, i] { copy_issue(s, i); }}});
        });
        row->add_controller(menu);
        rows->append(*row);
        auto* list_row = rows->get_row_at_index(static_cast<int>(i));
        set_accessible(list_row->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL,
                       valid_text(model::folder_issue_spoken(file, issue)));
        set_accessible(list_row->gobj(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                       std::string(model::kFolderIssueRowHint));
      }
      folder_list_.append(*rows);
    }
  }
  // With the page scope active, the new list stays hidden until show_scope() switches to it.
  if (!folder_.get_active()) return;
  if (!files_)
    stack_.set_visible_child("checking");
  else if (files_->empty())
    stack_.set_visible_child("no-issues");
  else
    stack_.set_visible_child("folder");
}

// Both positions are checked, the section first because the row check indexes with it.
void FolderIssuesView::choose(std::size_t section, std::size_t row) {
  if (!files_ || section >= files_->size() || row >= (*files_)[section].issues.size()) return;
  if (hooks_.open) hooks_.open((*files_)[section], (*files_)[section].issues[row]);
}

// The copied text names the section's own file, unlike the single-document list, which uses the
// file given to show().
void FolderIssuesView::copy_issue(std::size_t section, std::size_t row) {
  if (!files_ || section >= files_->size() || row >= (*files_)[section].issues.size()) return;
  const auto& file = (*files_)[section];
  if (hooks_.copy) hooks_.copy(model::issue_copy_text(file.rel, file.issues[row]));
}

}  // namespace quarnel::app::gtk
