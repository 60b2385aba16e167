/*
 * Provides three modal sheets for picking the version to compare with, by date, by branch or by
 * commit, built on a shared frame with a cancel and a confirm button. However a pick is made, it
 * ends in the frame's choose(), which closes the window first and calls the compare hook last. The
 * branch and history sheets load through a callback into a state object and redraw list, overlay
 * and button from it. Their callbacks check a weak reference to alive_, because an answer may
 * arrive after the sheet is gone.
 */
#include "quarnel/app/compare_sheets.hpp"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/filterlistmodel.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <glibmm/datetime.h>

#include <chrono>

#include "quarnel/app/version_target.hpp"

namespace quarnel::app::gtk {

namespace {

// Returns the label so that a caller can adjust it, as the commit rows do to turn wrapping off.
Gtk::Label& caption(Gtk::Box& into, const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class("caption");
  label->add_css_class("dim-label");
  label->set_xalign(0);
  label->set_wrap(true);
  into.append(*label);
  return *label;
}

// The list with its status (a spinner or a sentence) centred over it.
Gtk::Overlay& list_with_status(Gtk::Box& into, Gtk::Widget& list, Gtk::Label& status,
                               Gtk::Spinner& spinner) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_child(list);
  scroller->set_vexpand(true);
  scroller->set_has_frame(true);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->set_child(*scroller);
  status.add_css_class("dim-label");
  status.set_justify(Gtk::Justification::CENTER);
  status.set_wrap(true);
  status.set_margin(12);
  status.set_halign(Gtk::Align::CENTER);
  status.set_valign(Gtk::Align::CENTER);
  // Lies over the list, so it must let clicks and scrolling through to the rows beneath.
  status.set_can_target(false);
  spinner.set_halign(Gtk::Align::CENTER);
  spinner.set_valign(Gtk::Align::CENTER);
  spinner.set_can_target(false);
  overlay->add_overlay(status);
  overlay->add_overlay(spinner);
  into.append(*overlay);
  return *overlay;
}

// GLib gives whole seconds and the microseconds apart, so both are added: 10 s and 250000 µs make
// 10.25 s after the epoch.
model::WallTime from_glib(const Glib::DateTime& t) {
  return model::WallTime(std::chrono::seconds(t.to_unix())) +
         std::chrono::microseconds(t.get_microsecond());
}

}  // namespace

// --- the frame ---

CompareSheetFrame::CompareSheetFrame(Gtk::Window* parent, const std::string& title, int width,
                                     int height, CompareSheetHooks hooks)
    : hooks_(std::move(hooks)) {
  window_.set_modal(true);
  if (parent) window_.set_transient_for(*parent);
  window_.set_title(title);
  window_.set_resizable(false);
  window_.set_default_size(width, height);
  // A height of -1 leaves the sheet as tall as its content; otherwise the given size is also the
  // minimum.
  if (height > 0)
    window_.set_size_request(width, height);
  else
    window_.set_size_request(width, -1);
  root_.set_margin(18);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->add_css_class("heading");
  heading->set_xalign(0);
  root_.append(*heading);
  // Left empty here; the derived sheets fill it from their constructors.
  content_.set_vexpand(true);
  root_.append(content_);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  row->set_halign(Gtk::Align::END);
  auto* cancel_button = Gtk::make_managed<Gtk::Button>("Cancel");
  cancel_button->signal_clicked().connect([this] { cancel(); });
  row->append(*cancel_button);
  compare_.add_css_class("suggested-action");
  // Looked up when clicked, by which time the derived sheet is complete, so its own confirm()
  // runs.
  compare_.signal_clicked().connect([this] { confirm(); });
  row->append(compare_);
  root_.append(*row);
  window_.set_child(root_);

  auto keys = Gtk::ShortcutController::create();
  // Captured, so Return confirms from the calendar and spin buttons as well.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // Binds a key without modifiers. Returning true ends the key's journey, so a Return that may not
  // confirm does not reach the focused widget either.
  auto add = [&](guint key, std::function<void()> run) {
    keys->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(key, Gdk::ModifierType(0)),
        Gtk::CallbackAction::create([run = std::move(run)](Gtk::Widget&, const Glib::VariantBase&) {
          run();
          return true;
        })));
  };
  add(GDK_KEY_Escape, [this] { cancel(); });
  // The shortcut bypasses the button, so a greyed button has to be respected by hand.
  add(GDK_KEY_Return, [this] {
    if (compare_.get_sensitive()) confirm();
  });
  add(GDK_KEY_KP_Enter, [this] {
    if (compare_.get_sensitive()) confirm();
  });
  window_.add_controller(keys);
  // The window is a member of this object, so GTK must not destroy it. Closing only hides it
  // through cancel(), true stops the default handling, and the final false connects the handler
  // ahead of that default.
  window_.signal_close_request().connect(
      [this] {
        cancel();
        return true;
      },
      false);
}

CompareSheetFrame::~CompareSheetFrame() = default;

void CompareSheetFrame::cancel() {
  // Makes closing a one-time step: Escape, the button and the window's close request may all
  // arrive, but the closed hook runs once.
  if (!open_) return;
  open_ = false;
  window_.set_visible(false);
  if (hooks_.closed) hooks_.closed();
}

// Takes a pick at most once, and none after the sheet was closed. The target comes by reference,
// so callers must pass a local or a temporary and not something stored in the sheet.
void CompareSheetFrame::choose(const model::CompareTarget& target,
                               model::VersionSource::PickedFrom picked_from) {
  if (!open_) return;
  // Copied before cancel(), because the closed hook may let the owner destroy this sheet together
  // with hooks_.
  auto compare = hooks_.compare;
  cancel();
  // The hooks may drop this sheet; only copies are used from here on.
  if (compare) compare(target, std::move(picked_from));
}

// --- the date sheet ---

CompareDateSheet::CompareDateSheet(Gtk::Window* parent, model::WallTime now,
                                   const model::DateSettings& dates, CompareSheetHooks hooks)
    : CompareSheetFrame(parent, "Compare with the Document as of", 320, -1, std::move(hooks)),
      now_(now) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(calendar_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 Glib::ustring("Date").c_str(), -1);
  content_.append(calendar_);
  auto* time_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  // Hours run from 0 to 23 and minutes from 0 to 59. Both wrap round without a carry, so stepping
  // up from minute 59 gives 0 and leaves the hour as it is.
  for (auto [spin, top, label] :
       {std::tuple{&hour_, 23, "Hour"}, std::tuple{&minute_, 59, "Minute"}}) {
    spin->set_range(0, top);
    spin->set_increments(1, 5);
    spin->set_digits(0);
    spin->set_wrap(true);
    spin->set_numeric(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(spin->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   Glib::ustring(label).c_str(), -1);
    time_row->append(*spin);
    if (spin == &hour_) time_row->append(*Gtk::make_managed<Gtk::Label>(":"));
  }
  content_.append(*time_row);
  caption(content_, "Shows what changed since its last commit before then.");
  // Set before the signals are connected, so the half-set moments in between are not evaluated;
  // show_moment() calls changed() itself at the end.
  show_moment(model::day_before(now, dates));
  calendar_.signal_day_selected().connect([this] { changed(); });
  hour_.signal_value_changed().connect([this] { changed(); });
  minute_.signal_value_changed().connect([this] { changed(); });
}

// Spreads a moment over calendar, hour and minute in local time; fractions of a second are cut
// off.
void CompareDateSheet::show_moment(model::WallTime moment) {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
  const auto local = Glib::DateTime::create_now_local(secs);
  // There is no field for seconds, so they are kept aside and put back by chosen(). From 14:30:45,
  // changing the hour to 13 gives 13:30:45.
  seconds_ = local.get_second();
  calendar_.select_day(local);
  hour_.set_value(local.get_hour());
  minute_.set_value(local.get_minute());
  changed();
}

model::WallTime CompareDateSheet::chosen() {
  // Takes over a number that was typed but not yet committed; otherwise Return straight after
  // typing would use the old value.
  hour_.update();
  minute_.update();
  const auto day = calendar_.get_date();
  const auto local =
      Glib::DateTime::create_local(day.get_year(), day.get_month(), day.get_day_of_month(),
                                   hour_.get_value_as_int(), minute_.get_value_as_int(), seconds_);
  // When GLib cannot build a time from the fields, the opening time stands in for it.
  return local ? from_glib(local) : now_;
}

// The opening moment itself is allowed. If the sheet opened at 14:30:45, today at 14:30 passes and
// 14:31 greys the button.
void CompareDateSheet::changed() { compare_.set_sensitive(chosen() <= now_); }

void CompareDateSheet::confirm() {
  const model::WallTime at = chosen();
  // Checked again because reading the fields may have brought in typed text that the button's
  // state did not reflect.
  if (at > now_) return;
  model::CompareTarget target{model::CompareTarget::Kind::since, {}, 0};
  target.moment = model::moment_of(at);
  choose(target);
}

// --- the branch sheet ---

CompareBranchSheet::CompareBranchSheet(Gtk::Window* parent, Load load, CompareSheetHooks hooks)
    : CompareSheetFrame(parent, "Compare with a Branch", 420, 420, std::move(hooks)) {
  // Set as a GObject property by name, through the C interface.
  g_object_set(filter_.gobj(), "placeholder-text", "Filter", nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(filter_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 Glib::ustring("Filter branches").c_str(), -1);
  content_.append(filter_);
  // gtkmm 4.8 wraps no custom filter; the C one calls back into this sheet.
  GtkFilter* custom = GTK_FILTER(gtk_custom_filter_new(
      +[](gpointer item, gpointer self) -> gboolean {
        const char* name = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
        auto* sheet = static_cast<CompareBranchSheet*>(self);
        // Runs the shared filter rule on a list of one name: an empty result hides the row. The
        // visible rows thus follow the same rule as shown(), which decides the overlay.
        return !model::filter_branches({name ? name : ""}, sheet->filter_.get_text().raw(),
                                       model::DateSettings{})
                    .empty();
      },
      this, nullptr));
  // The models are chained: names_ holds all branches, filtered_ the matching ones, and selection_
  // the picked one, which is what the list view shows. Row positions therefore count matching
  // names, not all names.
  filtered_ = Gtk::FilterListModel::create(names_, Glib::wrap(custom));
  selection_ = Gtk::SingleSelection::create(filtered_);
  // Nothing is preselected, so the confirm button stays off until a name is picked.
  selection_->set_autoselect(false);
  selection_->set_can_unselect(true);
  auto factory = Gtk::SignalListItemFactory::create();
  factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    item->set_child(*label);
  });
  factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto string = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
    if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child()); label && string)
      label->set_text(string->get_string());
  });
  list_.set_model(selection_);
  list_.set_factory(factory);
  list_.signal_activate().connect([this](guint position) { activate(position); });
  // An empty selection is not copied into the state, which is why the button looks at the state
  // and not at the list.
  selection_->property_selected().signal_changed().connect([this] {
    auto item = std::dynamic_pointer_cast<Gtk::StringObject>(selection_->get_selected_item());
    // A selected name filtered out of view stays the selection.
    if (item) state_.selection = item->get_string().raw();
    compare_.set_sensitive(state_.selection.has_value());
  });
  // At once on every change: the search entry's own signal waits a moment first.
  filter_.signal_changed().connect([this] { refilter(); });
  list_with_status(content_, list_, status_, spinner_);
  compare_.set_sensitive(false);
  refilter();
  // The request goes out once all widgets are in place, since the answer may come at once, inside
  // this call. The weak reference covers the other case, an answer after the sheet was destroyed.
  std::weak_ptr<bool> alive = alive_;
  load([this, alive](model::VersionSource::Branches branches) {
    if (alive.expired()) return;
    loaded(std::move(branches));
  });
}

// Tells three outcomes apart: an error becomes the failure text, a list becomes the branches, and
// a missing list leaves the branches as they were.
void CompareBranchSheet::loaded(model::VersionSource::Branches branches) {
  state_.loading = false;
  if (!branches)
    state_.failure = branches.error().message;
  else if (*branches)
    state_.branches = **branches;
  std::vector<Glib::ustring> names(state_.branches.begin(), state_.branches.end());
  // Replaces all names in one step, so the view sees a single change instead of one for each name.
  names_->splice(0, names_->get_n_items(), names);
  refilter();
}

// Brings list, overlay and button in line with the filter text and the state; runs on each change
// of the text and after loading.
void CompareBranchSheet::refilter() {
  state_.filter = filter_.get_text().raw();
  // GTK cannot know that the custom filter reads the entry, so it has to be told. DIFFERENT makes
  // it test every name again, since the new text may both hide and reveal rows.
  if (auto f = filtered_->get_filter()) gtk_filter_changed(f->gobj(), GTK_FILTER_CHANGE_DIFFERENT);
  // Worked out apart from the list view, as the overlay depends on whether any name is left to
  // show.
  const auto names = shown();
  const auto overlay = state_.overlay(names);
  spinner_.set_visible(overlay == model::BranchSheetState::Overlay::progress);
  spinner_.set_spinning(overlay == model::BranchSheetState::Overlay::progress);
  const auto text = state_.overlay_text(overlay);
  status_.set_text(text);
  status_.set_visible(!text.empty());
  compare_.set_sensitive(state_.selection.has_value());
}

std::vector<std::string> CompareBranchSheet::shown() const {
  return model::filter_branches(state_.branches, state_.filter, model::DateSettings{});
}

// Finds only names that pass the current filter; for any other name the selection stays as it was.
void CompareBranchSheet::select(const std::string& name) {
  for (guint i = 0; i < filtered_->get_n_items(); ++i)
    if (auto item = std::dynamic_pointer_cast<Gtk::StringObject>(filtered_->get_object(i));
        item && item->get_string().raw() == name)
      selection_->set_selected(i);
}

// Takes a position among the filtered rows. With "main" and "maintenance" left by the filter,
// index 1 is "maintenance" whatever its place in the full list. A position past the end yields no
// item and is ignored.
void CompareBranchSheet::activate(std::size_t index) {
  auto item = std::dynamic_pointer_cast<Gtk::StringObject>(
      filtered_->get_object(static_cast<guint>(index)));
  if (item)
    choose(model::CompareTarget{model::CompareTarget::Kind::branch, item->get_string().raw(), 0});
}

void CompareBranchSheet::confirm() {
  // Uses the stored name, so a pick that was filtered out of view since can still be confirmed.
  if (state_.selection)
    choose(model::CompareTarget{model::CompareTarget::Kind::branch, *state_.selection, 0});
}

// --- the history sheet ---

CompareHistorySheet::CompareHistorySheet(Gtk::Window* parent, Load load,
                                         const model::DateSettings& dates, CompareSheetHooks hooks)
    : CompareSheetFrame(parent, "Compare with a Commit", 480, 420, std::move(hooks)),
      load_(std::move(load)),
      dates_(dates) {
  list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
  // A single click only selects; comparing takes a double click, Return or the button.
  list_.set_activate_on_single_click(false);
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row && row->get_index() >= 0) activate(static_cast<std::size_t>(row->get_index()));
  });
  list_.signal_selected_rows_changed().connect([this] {
    // rebuild() removes and reselects rows, and the signals from that must not be taken for picks
    // by the user.
    if (rebuilding_) return;
    auto* row = list_.get_selected_row();
    // The row after the commits, with its button, has no commit behind it, so the index is checked
    // against their number.
    if (row && row->get_index() >= 0 &&
        static_cast<std::size_t>(row->get_index()) < state_.commits.size())
      state_.selection = state_.commits[static_cast<std::size_t>(row->get_index())].id;
    compare_.set_sensitive(state_.selection.has_value());
  });
  list_with_status(content_, list_, status_, spinner_);
  compare_.set_sensitive(false);
  run();
}

// Loads with the current limit, at first opening as well as for more commits or another try. The
// token goes back with the answer, so the state can tell which run it belongs to.
void CompareHistorySheet::run() {
  const auto token = state_.begin();
  // Draws the loading state before asking, as the answer may already come within the next call.
  rebuild();
  std::weak_ptr<bool> alive = alive_;
  load_(state_.limit, [this, alive, token](model::VersionSource::History history) {
    if (alive.expired()) return;
    // Folds a missing history into an empty list, so the state sees only an error or commits.
    core_api::CoreResult<std::vector<core_api::FileCommit>> result =
        std::vector<core_api::FileCommit>{};
    if (!history)
      result = std::unexpected(history.error());
    else if (*history)
      result = **history;
    state_.finish(token, result);
    rebuild();
  });
}

// Throws all rows away and builds them anew from the state. The selection lives there as a commit
// id, so it survives.
void CompareHistorySheet::rebuild() {
  rebuilding_ = true;
  while (auto* child = list_.get_row_at_index(0)) list_.remove(*child);
  std::optional<int> selected;
  for (std::size_t i = 0; i < state_.commits.size(); ++i) {
    const auto& c = state_.commits[i];
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    lines->set_margin(6);
    auto* summary = Gtk::make_managed<Gtk::Label>(c.summary);
    summary->set_xalign(0);
    summary->set_single_line_mode(true);
    summary->set_ellipsize(Pango::EllipsizeMode::END);
    lines->append(*summary);
    auto& detail = caption(*lines, model::commit_row_detail(c, dates_));
    detail.set_wrap(false);
    detail.add_css_class("numeric");
    list_.append(*lines);
    // Matched by id and not by position, so the same commit is selected again even if its row has
    // moved.
    if (state_.selection == c.id) selected = static_cast<int>(i);
  }
  const auto after = state_.after_rows();
  if (after != model::HistorySheetState::After::nothing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    box->set_margin(6);
    // After a failed load the reason stands above the button, below the commits that are already
    // there.
    if (after == model::HistorySheetState::After::try_again)
      caption(*box, state_.failure.value_or(std::string()));
    auto* button = Gtk::make_managed<Gtk::Button>(
        after == model::HistorySheetState::After::try_again ? "Try Again" : "Load More");
    button->set_halign(Gtk::Align::START);
    button->set_sensitive(!state_.loading);
    button->signal_clicked().connect([this] { press_after_rows(); });
    box->append(*button);
    list_.append(*box);
    // The extra row follows the commits, so its index equals their number: after 50 commits in
    // rows 0 to 49 it is row 50. It can be neither selected nor activated, which keeps it from
    // being taken for a commit.
    if (auto* row = list_.get_row_at_index(static_cast<int>(state_.commits.size()))) {
      row->set_activatable(false);
      row->set_selectable(false);
    }
  }
  // Done while the flag is still set, so that restoring the selection does not write it back to
  // the state.
  if (selected) list_.select_row(*list_.get_row_at_index(*selected));
  rebuilding_ = false;

  const auto overlay = state_.overlay();
  spinner_.set_visible(overlay == model::HistorySheetState::Overlay::progress);
  spinner_.set_spinning(overlay == model::HistorySheetState::Overlay::progress);
  // Stays empty for the other overlays, which hides the status label.
  std::string text;
  if (overlay == model::HistorySheetState::Overlay::failure)
    text = state_.failure.value_or(std::string());
  if (overlay == model::HistorySheetState::Overlay::empty)
    text = "No commits changed this document.";
  status_.set_text(text);
  status_.set_visible(!text.empty());
  compare_.set_sensitive(state_.selection.has_value());
}

// Gives the text of the button after the rows, or an empty string when there is none.
std::string CompareHistorySheet::after_rows() const {
  switch (state_.after_rows()) {
    case model::HistorySheetState::After::load_more:
      return "Load More";
    case model::HistorySheetState::After::try_again:
      return "Try Again";
    case model::HistorySheetState::After::nothing:
      break;
  }
  return {};
}

void CompareHistorySheet::press_after_rows() {
  const auto after = state_.after_rows();
  // Checked here as well as on the button, since the method can be called without it; a second
  // load must not start while one is under way.
  if (after == model::HistorySheetState::After::nothing || state_.loading) return;
  // Either step only prepares the state; run() then asks again with the limit found there.
  if (after == model::HistorySheetState::After::load_more)
    state_.load_more();
  else
    state_.try_again();
  run();
}

// Goes through the list's own selection, so the state is updated by the same handler as for a
// click. A row that does not exist is ignored.
void CompareHistorySheet::select(std::size_t row) {
  if (auto* r = list_.get_row_at_index(static_cast<int>(row))) list_.select_row(*r);
}

// The shown commits go along, so the comparison's label comes from them instead of another
// walk of the document's history.
void CompareHistorySheet::activate(std::size_t row) {
  // A row past the commits is ignored. The commits are copied into a shared list, because the
  // sheet and its state may be gone by the time the comparison uses them.
  if (row < state_.commits.size())
    choose(model::CompareTarget{model::CompareTarget::Kind::commit, state_.commits[row].id, 0},
           std::make_shared<const std::vector<core_api::FileCommit>>(state_.commits));
}

void CompareHistorySheet::confirm() {
  // Does nothing without a pick. The id is copied into the target before choose() closes the
  // sheet.
  if (state_.selection)
    choose(model::CompareTarget{model::CompareTarget::Kind::commit, *state_.selection, 0},
           std::make_shared<const std::vector<core_api::FileCommit>>(state_.commits));
}

}  // namespace quarnel::app::gtk
