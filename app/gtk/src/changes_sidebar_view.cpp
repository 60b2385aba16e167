/*
 * Draws two lists: the changes in a document, with a button to mark them as read, and the commits
 * not yet read. The change list is redrawn whole by show(), which switches between the list and a
 * page saying there is nothing. Row numbers tie its widgets to entries_, the copy kept for
 * choose(), which passes a line to a hook. The commit list is filled once, in its constructor.
 */
#include "quarnel/app/changes_sidebar_view.hpp"

#include <adwaita.h>
#include <gtkmm/image.h>

#include "notes_symbols.hpp"

namespace quarnel::app::gtk {

namespace {

// The lines argument sets both wrapping and length: 0 wraps without limit, 1 stays on one line and
// 3 wraps to three at most, the last two ending in an ellipsis when cut. GTK labels need valid
// UTF-8, hence valid_text().
Gtk::Label& line(Gtk::Box& into, const std::string& text,
                 std::initializer_list<const char*> classes, int lines = 0) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(valid_text(text));
  label->set_xalign(0);
  label->set_wrap(lines != 1);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  if (lines > 0) {
    label->set_lines(lines);
    label->set_ellipsize(Pango::EllipsizeMode::END);
  }
  for (const char* c : classes) label->add_css_class(c);
  into.append(*label);
  return *label;
}

}  // namespace

ChangesSidebarView::ChangesSidebarView(Hooks hooks, model::DateStyle style)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), hooks_(std::move(hooks)), style_(std::move(style)) {
  add_css_class("quarnel-changes-sidebar");
  title_.set_xalign(0);
  title_.add_css_class("heading");
  title_.set_margin(8);
  list_.add_css_class("navigation-sidebar");
  list_.set_selection_mode(Gtk::SelectionMode::NONE);
  list_.signal_row_activated().connect(
      [this](Gtk::ListBoxRow* row) { choose(static_cast<std::size_t>(row->get_index())); });
  content_.append(title_);
  content_.append(list_);
  scroller_.set_child(content_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);
  mark_.set_margin(8);
  mark_.signal_clicked().connect([this] {
    if (hooks_.mark_as_read) hooks_.mark_as_read();
  });
  append(mark_);

  auto* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page), model::kNoChangesTitle);
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), review_icon("checkmark.circle"));
  adw_status_page_set_description(ADW_STATUS_PAGE(page), model::kNoChangesDescription);
  empty_ = Glib::wrap(page);
  empty_->add_css_class("compact");
  empty_->set_vexpand(true);
  append(*empty_);
  // Comes last, because show() sets the visibility of empty_, which has to exist by then.
  show(std::nullopt);
}

void ChangesSidebarView::show(const std::optional<model::ChangeList>& list) {
  // No list and a list without entries look the same. Past the early return below, list must hold
  // a value, since nothing else could have filled entries_.
  entries_ = list ? list->entries : std::vector<model::ChangeEntry>{};
  while (auto* child = list_.get_first_child()) list_.remove(*child);
  const bool empty = entries_.empty();
  empty_->set_visible(empty);
  scroller_.set_visible(!empty);
  mark_.set_visible(!empty);
  if (empty) return;
  title_.set_text(model::change_list_title(*list, style_));
  // One box is appended per entry, in order, and the list box wraps it in a row, so row index and
  // entries_ index agree. An extra row here would shift the lines choose() jumps to.
  for (const auto& entry : entries_) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(review_icon(model::change_kind_symbol(entry.kind)));
    icon->add_css_class("accent");
    icon->set_valign(Gtk::Align::START);
    row->append(*icon);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    column->set_hexpand(true);
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line(*head, model::change_kind_label(entry.kind), {"caption", "heading"}, 1);
    if (!entry.section.empty()) line(*head, entry.section, {"caption", "dim-label"}, 1);
    column->append(*head);
    if (!entry.excerpt.empty()) line(*column, entry.excerpt, {}, 3);
    line(*column, model::change_line_text(entry), {"caption", "dim-label"});
    row->append(*column);
    list_.append(*row);
  }
}

// With three entries, row 2 goes to the start line of the third, and row 3 does nothing. A
// negative index, cast to an unsigned type, becomes huge and fails the same test.
void ChangesSidebarView::choose(std::size_t row) {
  if (row < entries_.size() && hooks_.show_line) hooks_.show_line(entries_[row].start_line);
}

UnreadCommitsListView::UnreadCommitsListView(const core_api::CommitsSince& commits,
                                             const model::DateStyle& style)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
  set_size_request(kWidth, kHeight);
  set_margin(8);
  // The total can exceed the commits listed: with 25 commits and a total of 40 the heading is made
  // from 40, the closing line from 25 and 40, and rows_ rises by 25.
  heading_.set_text(model::unread_commits_heading(commits.total));
  heading_.set_xalign(0);
  heading_.add_css_class("heading");
  append(heading_);
  for (const auto& commit : commits.commits) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    line(*row, commit.summary, {}, 2);
    line(*row, model::unread_commit_detail(commit, style), {"caption", "dim-label", "numeric"});
    list_.append(*row);
    ++rows_;
  }
  more_.set_text(model::unread_commits_more(commits.commits.size(), commits.total));
  more_.set_xalign(0);
  more_.add_css_class("caption");
  more_.add_css_class("dim-label");
  more_.set_visible(!more_.get_text().empty());
  // Part of the scrolled list, so it comes into view after the last commit; rows_ doesn't count
  // it.
  list_.append(more_);
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);
}

}  // namespace quarnel::app::gtk
