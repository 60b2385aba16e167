#include "quarnel/app/quick_open_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include "folder_paint_stamp.hpp"

namespace quarnel::app {

QuickOpenView::QuickOpenView(Gtk::Window& parent, QuickOpenModel::Ask ask, QuickOpenModel::OpenInPlace open,
                             QuickOpenModel::OpenInNewTab open_in_new_tab) {
    set_transient_for(parent);
    set_modal(true);
    set_decorated(false);
    set_default_size(520, -1);
    set_hide_on_close(true);
    add_css_class("quarnel-quick-open");
    // Closing is deferred: the model may be in the middle of a call when it asks to close.
    model_ = std::make_unique<QuickOpenModel>(std::move(ask), std::move(open), std::move(open_in_new_tab), [this] {
        Glib::signal_idle().connect_once([this] { set_visible(false); });
    });

    field_.set_placeholder_text("Open page or heading");
    field_.signal_changed().connect([this] {
        if (syncing_) return;
        typed_at_ = g_get_monotonic_time();
        painted_at_ = 0;
        model_->set_query(field_.get_text());
    });
    field_.signal_activate().connect([this] { model_->go_selected(false); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const bool control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
            if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && control) model_->go_selected(true);
            else if (key == GDK_KEY_Down) model_->move(1);
            else if (key == GDK_KEY_Up) model_->move(-1);
            else if (key == GDK_KEY_Escape) model_->close();
            else return false;
            return true;
        },
        false);
    field_.add_controller(keys);

    list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
    list_.add_css_class("navigation-sidebar");
    auto click = Gtk::GestureClick::create();
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_released().connect([this, c = click.get()](int, double, double y) {
        auto* row = list_.get_row_at_y(static_cast<int>(y));
        if (!row) return;
        const bool control = (c->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
        model_->go(static_cast<std::size_t>(row->get_index()), control);
    });
    list_.add_controller(click);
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
        if (model_->answered().peek() != model_->query().peek()) return;
        after_next_paint(list_, [this, alive = std::weak_ptr<bool>(alive_)](std::int64_t at) {
            if (!alive.expired()) painted_at_ = at;
        });
    }));
    show_hits();
    signal_show().connect([this] { field_.grab_focus(); });
}

void QuickOpenView::show_hits() {
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    rows_ = 0;
    for (const auto& hit : model_->hits().peek()) {
        auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        auto* primary = Gtk::make_managed<Gtk::Label>(QuickOpenModel::primary(hit));
        primary->set_xalign(0);
        primary->set_ellipsize(Pango::EllipsizeMode::END);
        lines->append(*primary);
        if (auto secondary = QuickOpenModel::secondary(hit)) {
            auto* title = Gtk::make_managed<Gtk::Label>(*secondary);
            title->add_css_class("caption");
            title->add_css_class("dim-label");
            title->set_xalign(0);
            title->set_ellipsize(Pango::EllipsizeMode::END);
            lines->append(*title);
        }
        list_.append(*lines);
        ++rows_;
    }
    show_selection();
}

void QuickOpenView::show_selection() {
    const auto& selected = model_->selection().peek();
    if (!selected) {
        list_.unselect_all();
        return;
    }
    if (auto* row = list_.get_row_at_index(static_cast<int>(*selected))) list_.select_row(*row);
}

}  // namespace quarnel::app
