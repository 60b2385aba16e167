/*
 * Shows a folder search as a field, three option switches, an error line and a virtual list, all
 * bound to one shared FolderSearch. Edits in the widgets are written to its query and options, and
 * changes to its observables come back through the subscriptions, with syncing_ breaking the loop
 * between the two. Results are flattened into rows_, and the list model holds one empty string per
 * row, so a list position is an index into rows_. Binding and activation look the row up there and
 * then read the current results.
 */
#include "quarnel/app/search_sidebar_view.hpp"

#include <gtkmm/signallistitemfactory.h>
#include <pangomm/attrlist.h>

namespace quarnel::app::gtk {

namespace {

void set_accessible_label(Gtk::Widget& widget, const char* text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text,
                                 -1);
}

// The excerpt with the matched characters in bold; attributes, not markup, so the text is
// never read as markup.
void show_excerpt(Gtk::Label& label, const core_api::SearchHit& hit) {
  label.set_text(hit.excerpt);
  Pango::AttrList attrs;
  // Pango counts both indexes in UTF-8 bytes and leaves the end out: a span of 4 to 9 makes bytes
  // 4 through 8 bold.
  for (const auto& [from, to] : model::search_highlight::spans(hit)) {
    auto bold = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
    bold.set_start_index(static_cast<unsigned>(from));
    bold.set_end_index(static_cast<unsigned>(to));
    attrs.insert(bold);
  }
  label.set_attributes(attrs);
}

// One row's widgets, made once and rebound as the list scrolls: the file's title for a
// header, the section and the excerpt for a hit, the caption for the cut note.
struct RowWidgets {
  Gtk::Box* box;
  Gtk::Label* header;
  Gtk::Label* section;
  Gtk::Label* excerpt;
  Gtk::Label* cut;
};

Gtk::Label* row_label(Gtk::Box& box, std::initializer_list<const char*> classes) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  for (const char* c : classes) label->add_css_class(c);
  label->set_xalign(0);
  box.append(*label);
  return label;
}

// Finds the labels again by walking the box's children, so the order here must match the order in
// which the setup handler appends them: header, section, excerpt, cut. If a child is absent or of
// another type, every pointer comes back null, and callers need to test only box.
RowWidgets widgets_of(Gtk::Widget* child) {
  auto* box = dynamic_cast<Gtk::Box*>(child);
  if (!box) return {};
  auto* header = dynamic_cast<Gtk::Label*>(box->get_first_child());
  auto* section = header ? dynamic_cast<Gtk::Label*>(header->get_next_sibling()) : nullptr;
  auto* excerpt = section ? dynamic_cast<Gtk::Label*>(section->get_next_sibling()) : nullptr;
  auto* cut = excerpt ? dynamic_cast<Gtk::Label*>(excerpt->get_next_sibling()) : nullptr;
  if (!cut) return {};
  return {box, header, section, excerpt, cut};
}

}  // namespace

SearchSidebarView::SearchSidebarView(model::FolderSearch& search,
                                     const runtime::Observable<std::int64_t>& revision,
                                     runtime::Executor& main, model::FolderSearchRun::Search run,
                                     ShowHit show_hit, bool shows_field)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), search_(search), show_hit_(std::move(show_hit)) {
  add_css_class("quarnel-search-sidebar");
  set_margin_top(4);
  field_.set_placeholder_text("Search folder");
  field_.set_margin_start(10);
  field_.set_margin_end(10);
  // Set before the changed handler is connected, so the starting text is not written back to the
  // query.
  field_.set_text(search_.query.peek());
  field_.set_visible(shows_field);
  field_.signal_changed().connect([this] {
    if (!syncing_) search_.query.set(field_.get_text());
  });
  append(field_);

  const std::pair<Gtk::ToggleButton*, const char*> toggles[] = {
      {&case_, "Match Case"}, {&word_, "Whole Words"}, {&regex_, "Regular Expression"}};
  for (auto [toggle, name] : toggles) {
    toggle->set_tooltip_text(name);
    set_accessible_label(*toggle, name);
    toggle->add_css_class("flat");
    toggle->signal_toggled().connect([this] {
      if (syncing_) return;
      // The options are one value, so a click on one switch writes the state of all three.
      search_.options.set({case_.get_active(), word_.get_active(), regex_.get_active()});
    });
    switches_.append(*toggle);
  }
  switches_.set_margin_start(10);
  append(switches_);

  error_.add_css_class("caption");
  error_.add_css_class("error");
  error_.set_xalign(0);
  error_.set_wrap(true);
  error_.set_margin_start(10);
  error_.set_margin_end(10);
  append(error_);

  positions_ = Gtk::StringList::create({});
  auto factory = Gtk::SignalListItemFactory::create();
  // Setup makes all four labels for every list item, since the same item may later be bound to a
  // row of another kind. Only the cut note has fixed text and gets it here; bind_row fills in the
  // rest and chooses what is visible.
  factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* header = row_label(*box, {"heading"});
    header->set_margin_top(6);
    header->set_ellipsize(Pango::EllipsizeMode::END);
    auto* section = row_label(*box, {"caption", "dim-label"});
    section->set_ellipsize(Pango::EllipsizeMode::END);
    auto* excerpt = row_label(*box, {});
    excerpt->set_wrap(true);
    excerpt->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    excerpt->set_lines(2);
    excerpt->set_ellipsize(Pango::EllipsizeMode::END);
    auto* cut = row_label(*box, {"caption", "dim-label"});
    cut->set_text(std::string(SearchSidebarView::kCutNote));
    item->set_child(*box);
  });
  factory->signal_bind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bind_row(*item); });
  list_.set_factory(factory);
  list_.set_model(Gtk::NoSelection::create(positions_));
  list_.set_single_click_activate(true);
  list_.add_css_class("navigation-sidebar");
  list_.signal_activate().connect([this](guint position) { activate_row(position); });
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  // With no horizontal scrolling the list is held to the sidebar's width, which makes the excerpts
  // wrap and the titles ellipsize.
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);

  subscriptions_.push_back(search_.results.subscribe([this] { show_results(); }));
  subscriptions_.push_back(search_.error.subscribe([this] { show_results(); }));
  subscriptions_.push_back(search_.options.subscribe([this] { show_options(); }));
  subscriptions_.push_back(search_.query.subscribe([this] {
    // Typing in the field sets the query, which comes back here with the same text. Returning then
    // avoids replacing the field's text, and with it the cursor position, under the user's hands.
    if (std::string(field_.get_text()) == search_.query.peek()) return;
    syncing_ = true;
    field_.set_text(search_.query.peek());
    syncing_ = false;
  }));
  show_options();
  show_results();
  // Made last, so that anything the run publishes from its start on finds the subscriptions in
  // place and the list model created.
  run_ = std::make_unique<model::FolderSearchRun>(search_, revision, main, std::move(run));
  signal_map().connect([this] { focus_field(); });
}

void SearchSidebarView::focus_field() {
  // The field can be hidden by shows_field, and a widget without a root has no window in which to
  // take focus.
  if (field_.get_visible() && get_root()) field_.grab_focus();
}

void SearchSidebarView::show_options() {
  // Each set_active that changes a switch emits toggled at once. Without the flag, going from all
  // off to case and word on would first write back case on with word still off, overwriting the
  // options being shown.
  syncing_ = true;
  const auto& o = search_.options.peek();
  case_.set_active(o.case_sensitive);
  word_.set_active(o.whole_word);
  regex_.set_active(o.regex);
  syncing_ = false;
}

void SearchSidebarView::show_results() {
  const auto& error = search_.error.peek();
  error_.set_text(error.value_or(""));
  error_.set_visible(error.has_value());

  // Positions only: a header, hit or the cut note is read from the answer when its row
  // comes on screen, so a thousand hits cost a thousand small records, not widgets.
  rows_.clear();
  hit_rows_ = 0;
  if (const auto& results = search_.results.peek()) {
    for (std::size_t f = 0; f < results->files.size(); ++f) {
      rows_.push_back({Row::Kind::header, f, 0});
      for (std::size_t h = 0; h < results->files[f].hits.size(); ++h)
        rows_.push_back({Row::Kind::hit, f, h});
      hit_rows_ += results->files[f].hits.size();
    }
    if (results->truncated) rows_.push_back({Row::Kind::cut, 0, 0});
  }
  // Replaces all the old items even when the count is unchanged, so rows on screen are bound again
  // and don't keep text from the previous answer.
  positions_->splice(0, positions_->get_n_items(), std::vector<Glib::ustring>(rows_.size()));
  scroller_.get_vadjustment()->set_value(0);
}

void SearchSidebarView::bind_row(Gtk::ListItem& item) {
  const RowWidgets w = widgets_of(item.get_child());
  const auto& results = search_.results.peek();
  const std::size_t position = item.get_position();
  // rows_ holds indexes into the results it was built from, while the results are read afresh
  // here, so both the position and the indexes are checked against what is there now. A cut row
  // refers to no file and skips the index check.
  if (!w.box || !results || position >= rows_.size()) return;
  const Row& row = rows_[position];
  const bool valid =
      row.kind == Row::Kind::cut ||
      (row.file < results->files.size() &&
       (row.kind == Row::Kind::header || row.hit < results->files[row.file].hits.size()));
  if (!valid) return;
  // Only hits react to a click; headers and the cut note are inert.
  item.set_activatable(row.kind == Row::Kind::hit);
  item.set_selectable(false);
  w.header->set_visible(row.kind == Row::Kind::header);
  w.cut->set_visible(row.kind == Row::Kind::cut);
  w.section->set_visible(false);
  w.excerpt->set_visible(row.kind == Row::Kind::hit);
  if (row.kind == Row::Kind::header) {
    w.header->set_text(results->files[row.file].title);
  } else if (row.kind == Row::Kind::hit) {
    const core_api::SearchHit& hit = results->files[row.file].hits[row.hit];
    w.section->set_visible(!hit.section.empty());
    w.section->set_text(hit.section);
    show_excerpt(*w.excerpt, hit);
  }
}

// Returns true if the position names a hit in the current results, even when no show_hit_ callback
// is set. Headers, the cut note, positions past the end and indexes the results no longer have
// give false.
bool SearchSidebarView::activate_row(std::size_t position) {
  const auto& now = search_.results.peek();
  if (position >= rows_.size() || rows_[position].kind != Row::Kind::hit || !now) return false;
  const Row row = rows_[position];
  if (row.file >= now->files.size() || row.hit >= now->files[row.file].hits.size()) return false;
  if (show_hit_) show_hit_(now->files[row.file], now->files[row.file].hits[row.hit]);
  return true;
}

}  // namespace quarnel::app::gtk
