/*
 * Links the quick-open window to its model: typed text and keys go into the model as queries,
 * moves and opens, and the model's observable hits, selection and answers come back through
 * subscriptions that repaint the list. The list's own items are empty strings that only count
 * rows; the text of a row is read from the model's hits by position when it is bound. Therefore
 * positions_ must be brought to the length of the hits before rows are filled or a selection is
 * applied, which is the order show_hits() keeps.
 */
#include "quarnel/app/quick_open_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/signallistitemfactory.h>
#include <sigc++/adaptors/track_obj.h>

#include "folder_paint_stamp.hpp"

namespace quarnel::app::gtk {

QuickOpenView::QuickOpenView(Gtk::Window& parent, model::QuickOpenModel::Ask ask,
                             model::QuickOpenModel::OpenInPlace open,
                             model::QuickOpenModel::OpenInNewTab open_in_new_tab) {
  set_transient_for(parent);
  set_modal(true);
  set_decorated(false);
  set_default_size(520, -1);
  // Closing hides the window and keeps it, so the same view, model and subscriptions serve the
  // next time it is shown.
  set_hide_on_close(true);
  add_css_class("quarnel-quick-open");
  // Closing is deferred: the model may be in the middle of a call when it asks to close. The
  // deferred call is tracked: a sheet gone by then is not touched.
  model_ = std::make_unique<model::QuickOpenModel>(
      std::move(ask), std::move(open), std::move(open_in_new_tab), [this] {
        Glib::signal_idle().connect_once(sigc::track_object([this] { set_visible(false); }, *this));
      });

  field_.set_placeholder_text("Open page or heading");
  field_.signal_changed().connect([this] {
    // While syncing_ is set, a text change is not treated as typing: no new query goes to the
    // model and the timing fields keep their values.
    if (syncing_) return;
    typed_at_ = g_get_monotonic_time();
    // Zero means that no answer to this text has been painted yet; the answered() subscription
    // below fills both fields again.
    painted_at_ = 0;
    frame_interval_ = 0;
    model_->set_query(field_.get_text());
  });
  field_.signal_activate().connect([this] { model_->go_selected(false); });
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType state) {
        const bool control =
            (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
        // Return without Control falls through to the false at the end, so the field handles it
        // itself and emits activate, which opens in place.
        if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && control)
          model_->go_selected(true);
        else if (key == GDK_KEY_Down)
          model_->move(1);
        else if (key == GDK_KEY_Up)
          model_->move(-1);
        else if (key == GDK_KEY_Escape)
          model_->close();
        else
          return false;
        // Reports the key as handled, so that Up and Down move the model's selection and not the
        // cursor in the field.
        return true;
      },
      false);
  field_.add_controller(keys);

  positions_ = Gtk::StringList::create({});
  selection_ = Gtk::SingleSelection::create(positions_);
  // The model alone decides what is selected. With autoselect on, the list would pick a row by
  // itself, and without can_unselect the unselect_all() in show_selection() would do nothing.
  selection_->set_autoselect(false);
  selection_->set_can_unselect(true);
  auto factory = Gtk::SignalListItemFactory::create();
  // Setup builds the widgets for a list item, and bind fills them later, possibly many times.
  // bind_row() finds the labels by their order, primary first and title next, so this order must
  // not change.
  factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    auto* primary = Gtk::make_managed<Gtk::Label>();
    primary->set_xalign(0);
    primary->set_ellipsize(Pango::EllipsizeMode::END);
    lines->append(*primary);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->add_css_class("caption");
    title->add_css_class("dim-label");
    title->set_xalign(0);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    lines->append(*title);
    // The row's list item owns the row, so the gesture never outlives the item it reads.
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect(
        [this, c = click.get(), li = item->gobj()](int, double, double) {
          const bool control = (c->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                               Gdk::ModifierType::CONTROL_MASK;
          // The position is asked for at the click and not captured at setup, because the list
          // reuses an item for other rows as it scrolls or changes length.
          const guint position = gtk_list_item_get_position(li);
          if (position != GTK_INVALID_LIST_POSITION)
            model_->go(static_cast<std::size_t>(position), control);
        });
    lines->add_controller(click);
    item->set_child(*lines);
  });
  factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
    // bound_ holds plain pointers to the items now showing a row. Unbind takes them out again, so
    // show_hits() only walks items that are in use.
    bound_.insert(item.get());
    bind_row(*item);
  });
  factory->signal_unbind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bound_.erase(item.get()); });
  list_.set_factory(factory);
  list_.set_model(selection_);
  list_.add_css_class("navigation-sidebar");
  scroller_.set_child(list_);
  scroller_.set_min_content_height(280);
  scroller_.set_propagate_natural_height(true);

  box_.set_margin(12);
  box_.append(field_);
  box_.append(scroller_);
  set_child(box_);

  subscriptions_.push_back(model_->hits().subscribe([this] { show_hits(); }));
  subscriptions_.push_back(model_->selection().subscribe([this] { show_selection(); }));
  subscriptions_.push_back(model_->answered().subscribe([this] {
    // An answer to an older query is not timed: the user has typed on, and its paint would be
    // counted against the newer keystroke.
    if (model_->answered().peek() != model_->query().peek()) return;
    after_next_paint(list_, [this, alive = std::weak_ptr<bool>(alive_)](std::int64_t at) {
      if (alive.expired()) return;
      painted_at_ = at;
      frame_interval_ = frame_interval(list_);
    });
  }));
  show_hits();
  // Runs at every showing, since the window is reused, so typing can start at once.
  signal_show().connect([this] { field_.grab_focus(); });
}

QuickOpenView::~QuickOpenView() {
  *alive_ = false;
  // The window's own teardown comes after the members; the rows are unbound while the
  // set they leave still exists.
  list_.set_model({});
  bound_.clear();
}

// Makes the list as long as the hits, refills the bound rows, then applies the selection. With 5
// rows and 8 hits, 3 empty strings are added at 5; with 8 rows and 5 hits, 3 are removed from 5.
// With equal lengths the list model reports no change, which is why the bound rows are refilled by
// hand.
void QuickOpenView::show_hits() {
  const auto& hits = model_->hits().peek();
  // Only the difference in length is added or taken away; the rows on screen are bound
  // again in place, so typing a letter makes no widgets while the answer keeps its length.
  const guint had = positions_->get_n_items();
  const auto now = static_cast<guint>(hits.size());
  if (now > had)
    positions_->splice(had, 0, std::vector<Glib::ustring>(now - had));
  else if (now < had)
    positions_->splice(now, had - now, {});
  for (Gtk::ListItem* item : bound_) bind_row(*item);
  rows_ = hits.size();
  // Comes last because show_selection() rejects an index beyond the list: index 6 is refused while
  // there are 5 rows and accepted once there are 8.
  show_selection();
}

void QuickOpenView::bind_row(Gtk::ListItem& item) {
  const auto& hits = model_->hits().peek();
  const guint position = item.get_position();
  auto* lines = item.get_child();
  auto* primary = lines ? dynamic_cast<Gtk::Label*>(lines->get_first_child()) : nullptr;
  auto* title = primary ? dynamic_cast<Gtk::Label*>(primary->get_next_sibling()) : nullptr;
  // A row may still be bound to a position that the newest hits no longer reach; it is left as it
  // is.
  if (!title || position >= hits.size()) return;
  const core_api::QuickOpenHit& hit = hits[position];
  primary->set_text(model::QuickOpenModel::primary(hit));
  const auto secondary = model::QuickOpenModel::secondary(hit);
  title->set_text(secondary.value_or(""));
  // A hit without a second line hides the label, so the row takes no space for it.
  title->set_visible(secondary.has_value());
}

void QuickOpenView::show_selection() {
  const auto& selected = model_->selection().peek();
  if (!selected || *selected >= positions_->get_n_items()) {
    selection_->unselect_all();
    return;
  }
  const auto position = static_cast<guint>(*selected);
  selection_->set_selected(position);
  // Selecting a row does not scroll to it, so the list's own action brings it into view; "u" is
  // the type of its unsigned position argument.
  gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", position);
}

}  // namespace quarnel::app::gtk
