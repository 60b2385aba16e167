#include "quarnel/app/search_sidebar_view.hpp"

#include <gtkmm/button.h>
#include <pangomm/attrlist.h>

namespace quarnel::app {

namespace {

void set_accessible_label(Gtk::Widget& widget, const char* text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

// The excerpt with the matched characters in bold; attributes, not markup, so the text is
// never read as markup.
Gtk::Label* excerpt_label(const SearchHit& hit) {
    auto* label = Gtk::make_managed<Gtk::Label>(hit.excerpt);
    Pango::AttrList attrs;
    for (const auto& [from, to] : search_highlight::spans(hit)) {
        auto bold = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
        bold.set_start_index(static_cast<unsigned>(from));
        bold.set_end_index(static_cast<unsigned>(to));
        attrs.insert(bold);
    }
    label->set_attributes(attrs);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_lines(2);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

}  // namespace

SearchSidebarView::SearchSidebarView(FolderSearch& search, const Observable<std::int64_t>& revision, Executor& main,
                                     FolderSearchRun::Search run, ShowHit show_hit, bool shows_field)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), search_(search), show_hit_(std::move(show_hit)) {
    add_css_class("quarnel-search-sidebar");
    set_margin_top(4);
    field_.set_placeholder_text("Search folder");
    field_.set_margin_start(10);
    field_.set_margin_end(10);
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

    cut_.add_css_class("caption");
    cut_.add_css_class("dim-label");
    scroller_.set_child(list_);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(scroller_);

    subscriptions_.push_back(search_.results.subscribe([this] { show_results(); }));
    subscriptions_.push_back(search_.error.subscribe([this] { show_results(); }));
    subscriptions_.push_back(search_.options.subscribe([this] { show_options(); }));
    subscriptions_.push_back(search_.query.subscribe([this] {
        if (std::string(field_.get_text()) == search_.query.peek()) return;
        syncing_ = true;
        field_.set_text(search_.query.peek());
        syncing_ = false;
    }));
    show_options();
    show_results();
    run_ = std::make_unique<FolderSearchRun>(search_, revision, main, std::move(run));
    signal_map().connect([this] { focus_field(); });
}

void SearchSidebarView::focus_field() {
    if (field_.get_visible() && get_root()) field_.grab_focus();
}

void SearchSidebarView::show_options() {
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

    while (auto* child = list_.get_first_child()) list_.remove(*child);
    hit_rows_ = 0;
    const auto& results = search_.results.peek();
    if (!results) return;
    for (std::size_t f = 0; f < results->files.size(); ++f) {
        const auto& file = results->files[f];
        auto* header = Gtk::make_managed<Gtk::Label>(file.title);
        header->add_css_class("heading");
        header->set_xalign(0);
        header->set_margin_start(10);
        header->set_margin_top(6);
        list_.append(*header);
        for (std::size_t h = 0; h < file.hits.size(); ++h) {
            const auto& hit = file.hits[h];
            auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            if (!hit.section.empty()) {
                auto* section = Gtk::make_managed<Gtk::Label>(hit.section);
                section->add_css_class("caption");
                section->add_css_class("dim-label");
                section->set_xalign(0);
                section->set_ellipsize(Pango::EllipsizeMode::END);
                lines->append(*section);
            }
            lines->append(*excerpt_label(hit));
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_child(*lines);
            button->add_css_class("flat");
            // Positions, not copies: the rows are rebuilt with every new answer.
            button->signal_clicked().connect([this, f, h] {
                const auto& now = search_.results.peek();
                if (!show_hit_ || !now || f >= now->files.size() || h >= now->files[f].hits.size()) return;
                show_hit_(now->files[f], now->files[f].hits[h]);
            });
            list_.append(*button);
            ++hit_rows_;
        }
    }
    if (results->truncated) list_.append(cut_);
}

}  // namespace quarnel::app
