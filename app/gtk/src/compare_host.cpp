/*
 * Gives a document window its comparison controls: a menu of versions to compare with, a bar for
 * the running comparison, and one sheet at a time for picking a date, a branch or a commit. Menu
 * entries and sheets both end in compare() with a target, while the behaviour object publishes its
 * state through subscriptions that rebuild bar and menu. The behaviour also calls back into
 * sources() for the ordered places a file's older versions come from. The branch and history
 * sheets walk that same list until one source gives a final answer.
 */
#include "quarnel/app/compare_host.hpp"

#include <gtkmm/image.h>
#include <gtkmm/popover.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/first_open.hpp"
#include "quarnel/app/local_history.hpp"
#include "quarnel/app/mirror_versions.hpp"
#include "quarnel/app/request_versions.hpp"
#include "quarnel/app/version_bar.hpp"
#include "quarnel/app/version_target.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

using Item = model::CompareMenuItem::Kind;

namespace {

// Asks the sources one after another, each once the one before has answered, until an
// answer is final; without one the fallback is the answer.
template <class Result>
struct InTurn : std::enable_shared_from_this<InTurn<Result>> {
  // The order is the priority: an earlier source with a final answer keeps the later ones from
  // being asked.
  std::vector<std::shared_ptr<model::VersionSource>> list;
  std::function<void(model::VersionSource&, std::function<void(Result)>)> ask;
  std::function<bool(const Result&)> is_final;
  std::function<void(Result)> done;
  // Handed to done when the list runs out, so the caller gets an answer even if no source had one.
  Result fallback;

  // With two sources, a first answer that is not final leads to next(1), which asks the second. If
  // that one is not final either, next(2) is past the end and the fallback goes to done. An empty
  // list gets there at next(0).
  void next(std::size_t i) {
    if (i >= list.size()) {
      done(std::move(fallback));
      return;
    }
    // The pending answer holds the only reference to the run once ask_in_turn has returned.
    // Without it the run would be freed before a source that answers later could continue it.
    auto self = this->shared_from_this();
    ask(*list[i], [self, i](Result r) {
      if (self->is_final(r))
        self->done(std::move(r));
      else
        self->next(i + 1);
    });
  }
};

// Starts a run and lets go of it. done may be called before this returns, when the list is empty
// or the sources answer at once, so callers must be ready for the answer by then.
template <class Result>
void ask_in_turn(std::vector<std::shared_ptr<model::VersionSource>> list,
                 std::function<void(model::VersionSource&, std::function<void(Result)>)> ask,
                 std::function<bool(const Result&)> is_final, std::function<void(Result)> done,
                 Result fallback) {
  auto run = std::make_shared<InTurn<Result>>();
  run->list = std::move(list);
  run->ask = std::move(ask);
  run->is_final = std::move(is_final);
  run->done = std::move(done);
  run->fallback = std::move(fallback);
  run->next(0);
}

}  // namespace

// Used by both the visible bar and state_json(), so the two agree. Counts stay empty, rather than
// zero, where the comparison shows none.
CompareBarText compare_bar_text(const model::ActiveComparison& c) {
  CompareBarText text{model::compare_bar_title(c), std::nullopt, model::compare_bar_shows_next(c)};
  if (model::compare_bar_shows_counts(c)) text.counts = model::compare_bar_counts(c);
  return text;
}

// Keeps a reference to the behaviour, which must outlive this host because the destructor still
// writes to it.
CompareHost::CompareHost(Gtk::Window* window, Services services, model::PreviewBehaviour& behaviour)
    : window_(window), s_(services), behaviour_(behaviour) {
  // Captures this host, so the destructor has to take it back.
  behaviour_.version_sources = [this](const files::Url& f) { return sources(f); };
  // The request menu entries and the review record need to know the copy a file is in.
  if (!behaviour_.mirror_containing) behaviour_.mirror_containing = s_.mirror_containing;
  // Filled in only where nothing is set yet, so a function installed earlier wins.
  if (!behaviour_.record_review) behaviour_.record_review = s_.record_review;

  menu_button_.set_icon_name("object-flip-horizontal-symbolic");
  menu_button_.set_tooltip_text("Compare");
  // The group's name is the prefix the menu entries use: "compare.date" finds the action "date" in
  // this group.
  menu_button_.insert_action_group("compare", actions_);
  // The menu is built when it first opens, and its targets asked for again each time it opens.
  on_first_open(menu_button_.gobj(), [this] {
    // Setting the model is what gives the button its popover, so the signal can be connected only
    // after this line.
    menu_button_.set_menu_model(menu_);
    if (auto* popover = menu_button_.get_popover())
      popover->signal_show().connect([this] { refresh_menu(); });
  });
  // One action serves every entry that names a version; the entry carries its target as an encoded
  // string. Text that does not decode is ignored.
  auto target = Gio::SimpleAction::create("target", Glib::VariantType("s"));
  target->signal_activate().connect([this](const Glib::VariantBase& v) {
    const auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get();
    if (auto t = model::decode_compare_target(text.raw())) compare(*t);
  });
  actions_->add_action(target);
  actions_->add_action("date", [this] { open_date_sheet(); });
  actions_->add_action("branch", [this] { open_branch_sheet(); });
  actions_->add_action("commit", [this] { open_history_sheet(); });
  // Only asks the behaviour to stop; bar and menu follow through the comparison's subscription.
  actions_->add_action("off", [this] { behaviour_.end_compare(); });

  bar_.add_css_class("toolbar");
  bar_.add_css_class("quarnel-notice-bar");
  bar_.set_margin_start(12);
  bar_.set_margin_end(12);
  bar_.set_margin_top(6);
  bar_.set_margin_bottom(6);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("object-flip-horizontal-symbolic");
  symbol->add_css_class("accent");
  bar_.append(*symbol);
  bar_title_.add_css_class("heading");
  bar_title_.set_single_line_mode(true);
  // Shortened in the middle, so both the start and the end of a long label stay visible.
  bar_title_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  bar_title_.set_xalign(0);
  bar_.append(bar_title_);
  bar_counts_.add_css_class("caption");
  bar_counts_.add_css_class("dim-label");
  bar_counts_.add_css_class("numeric");
  bar_counts_.set_hexpand(true);
  bar_counts_.set_xalign(0);
  bar_counts_.set_margin_end(8);
  bar_.append(bar_counts_);
  auto* next_content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  next_content->append(*Gtk::make_managed<Gtk::Label>("Next"));
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-down-symbolic");
  next_content->append(*chevron);
  next_.set_child(*next_content);
  next_.set_tooltip_text("Next Change");
  // The button's child is a box and not a plain label, so its name for screen readers is given
  // explicitly. The -1 ends the argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(next_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 Glib::ustring("Next Change").c_str(), -1);
  next_.signal_clicked().connect([this] { behaviour_.step_compare(1); });
  bar_.append(next_);
  gtk_accessible_update_property(GTK_ACCESSIBLE(done_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 Glib::ustring("Shows the document without comparing").c_str(), -1);
  done_.signal_clicked().connect([this] { behaviour_.end_compare(); });
  bar_.append(done_);

  // The subscriptions are kept in observers_, so clearing that list is what ends them. A change of
  // comparison touches both the bar and the menu; the two below touch the menu alone.
  observers_.push_back(behaviour_.comparison.subscribe([this] {
    rebuild_bar();
    rebuild_menu();
  }));
  observers_.push_back(behaviour_.compare_menu_targets.subscribe([this] { rebuild_menu(); }));
  observers_.push_back(
      behaviour_.compare_branches_on_request.subscribe([this] { rebuild_menu(); }));
  // The first fill is made here, so it does not depend on a subscription calling back at once.
  rebuild_bar();
  rebuild_menu();
}

// Undoes the ties to the behaviour, which lives on after this host.
CompareHost::~CompareHost() {
  *alive_ = false;
  // Left in place, this function would reach into a destroyed host the next time the behaviour
  // looked for versions.
  behaviour_.version_sources = nullptr;
  // Dropped before the widgets go, so no change can rebuild the bar or menu halfway through
  // destruction.
  observers_.clear();
  sheet_.reset();
}

// Empty when the session is gone, has no model yet, or the model has no file; the sheets then show
// an empty list.
std::optional<files::Url> CompareHost::file() const {
  auto session = behaviour_.session.lock();
  auto model = session ? session->model() : nullptr;
  if (!model) return std::nullopt;
  return model->file_url().peek();
}

// Builds the list in the order the sources are asked. A file outside any mirror gets last read,
// then Git. A mirrored file gets last read, then forge, with the request's versions between the
// two when the mirror belongs to a request.
std::vector<std::shared_ptr<model::VersionSource>> CompareHost::sources(const files::Url& f) const {
  auto last = std::make_shared<model::LastReadVersion>();
  // Without a session, a model or an earlier read nothing is filled in, but the source still takes
  // its place at the front.
  if (auto session = behaviour_.session.lock())
    if (auto model = session->model())
      if (const auto& read = model->last_read_on_open().peek()) {
        last->text = read->text;
        last->viewed_at = read->viewed_at;
      }
  last->enabled =
      s_.defaults.bool_for_key(settings::defaults::key::show_changes_since_last_read, true);
  // Passed as a function, so a source reads the clock when it needs the time and not when this
  // list is built.
  const auto now = [] { return std::chrono::system_clock::now(); };
  // With no lookup function the file counts as one outside any mirror.
  auto mirror = s_.mirror_containing ? s_.mirror_containing(f) : std::nullopt;
  if (!mirror)
    return {last, std::make_shared<model::GitVersions>(model::GitVersions::Services{
                      s_.core, s_.pool, s_.main, now, model::DateSettings{}})};
  // A remote copy's older versions come from its service, never from its folder.
  auto& cache = model::ForgeVersionCache::shared();
  // Shares its cache with the request source below, and with every other call, since the cache is
  // the shared one.
  auto forge = std::make_shared<model::ForgeVersions>(model::ForgeVersions::Services{
      mirror, s_.forge, cache, s_.pool, s_.main, now, model::DateSettings{}});
  if (!mirror->request) return {last, forge};
  auto request = std::make_shared<model::RequestVersions>(
      model::RequestVersions::Services{mirror, s_.forge, s_.reviewed, cache, s_.pool, s_.main});
  return {last, request, forge};
}

// Only starts the asking. New targets come back through the compare_menu_targets subscription,
// which rebuilds the menu even while it is open.
void CompareHost::refresh_menu() { behaviour_.refresh_compare_targets(); }

// Rebuilds the menu and titles_ side by side. titles_ is the flat form: one string for each
// top-level entry, "-" for a break between sections, and a trailing triangle for a submenu, whose
// own entries are not listed.
void CompareHost::rebuild_menu() {
  const auto model = behaviour_.compare_menu();
  // A new menu each time, handed to the popover whole: a menu changed in place leaves the
  // pages of its old submenus in the popover, and adding "Since" again clashes with them.
  menu_ = Gio::Menu::create();
  titles_.clear();
  const model::DateSettings dates;
  auto section = Gio::Menu::create();
  // Closes the current section, skipping an empty one so that no stray separator appears. It goes
  // on with a new object because the appended section stays linked to the menu.
  auto flush = [&] {
    if (section->get_n_items() > 0) menu_->append_section(section);
    section = Gio::Menu::create();
  };
  // With a target the entry activates "compare.target" with the encoded text and the action
  // argument is ignored; without one it activates the named action.
  auto entry = [&](const std::string& title, const std::string& action,
                   std::optional<model::CompareTarget> target) {
    auto item = Gio::MenuItem::create(title, "");
    if (target)
      item->set_action_and_target("compare.target", Glib::Variant<Glib::ustring>::create(
                                                        model::encode_compare_target(*target)));
    else
      item->set_detailed_action(action);
    section->append_item(item);
    titles_.push_back(title);
  };
  if (model.items.empty()) {
    // A label, not a button: an entry with no action shows greyed out.
    section->append_item(Gio::MenuItem::create(model::kNothingToCompare, "compare.nothing"));
    titles_.push_back(model::kNothingToCompare);
  }
  using K = model::CompareTarget::Kind;
  // Items come in the order the behaviour gives them; the cases only decide where sections break.
  // An again or request item must carry a target, as it is read without a check.
  for (const auto& item : model.items) {
    switch (item.kind) {
      case Item::again:
        entry("Again: " + model::menu_title(*item.target, dates), "", item.target);
        flush();
        titles_.push_back("-");
        break;
      case Item::request:
        entry(item.title, "", item.target);
        // The request as a whole ends its section; other targets listed as request items stay
        // together in the current one.
        if (item.target->kind == K::request) {
          flush();
          titles_.push_back("-");
        }
        break;
      // Each name becomes a branch target of its own, so picking one compares at once without
      // opening the branch sheet.
      case Item::branches: {
        auto sub = Gio::Menu::create();
        for (const auto& name : item.names) {
          auto b = Gio::MenuItem::create(name, "");
          b->set_action_and_target("compare.target",
                                   Glib::Variant<Glib::ustring>::create(
                                       model::encode_compare_target({K::branch, name, 0})));
          sub->append_item(b);
        }
        section->append_submenu("Branch", sub);
        titles_.push_back("Branch \u25B8");
        break;
      }
      case Item::last_read:
        entry("What I Last Read", "", model::CompareTarget{K::last_read, {}, 0});
        break;
      case Item::uncommitted:
        entry("Uncommitted Edits", "", model::CompareTarget{K::uncommitted, {}, 0});
        break;
      case Item::last_change:
        entry("Last Change to This File", "", model::CompareTarget{K::last_change, {}, 0});
        break;
      case Item::a_branch:
        entry("A Branch\u2026", "compare.branch", std::nullopt);
        break;
      case Item::since: {
        auto sub = Gio::Menu::create();
        // Computed as the menu is built, so "Today" is the day it is shown.
        for (const auto& choice : model::since_choices(std::chrono::system_clock::now(), dates)) {
          auto c = Gio::MenuItem::create(choice.title, "");
          // A choice with a date is turned into a fixed moment here. The one without a date leads
          // to the date sheet instead.
          if (choice.date) {
            model::CompareTarget t{K::since, {}, 0};
            t.moment = model::moment_of(*choice.date);
            c->set_action_and_target("compare.target", Glib::Variant<Glib::ustring>::create(
                                                           model::encode_compare_target(t)));
          } else {
            c->set_detailed_action("compare.date");
          }
          sub->append_item(c);
        }
        section->append_submenu("Since", sub);
        titles_.push_back("Since \u25B8");
        break;
      }
      case Item::a_commit:
        entry("A Commit\u2026", "compare.commit", std::nullopt);
        break;
      // Flushed first, so that turning the comparison off stands in a section of its own.
      case Item::off:
        flush();
        titles_.push_back("-");
        entry(model::kOffReadFresh, "compare.off", std::nullopt);
        break;
    }
  }
  // Appends what the last entries left open; without it they would be missing from the menu.
  flush();
  // Not opened yet, the menu is given its model when it first opens.
  if (auto* popover = menu_button_.get_popover(); popover && GTK_IS_POPOVER_MENU(popover->gobj()))
    gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(popover->gobj()), G_MENU_MODEL(menu_->gobj()));
}

// Taken from the last rebuild and not from the popover, so it is right even before the menu was
// first opened.
std::vector<std::string> CompareHost::menu_titles() const { return titles_; }

// Without a comparison the bar is hidden and its old texts stay in the labels unseen; they are
// written again before it next shows.
void CompareHost::rebuild_bar() {
  const auto& c = behaviour_.comparison.peek();
  bar_.set_visible(c.has_value());
  if (!c) return;
  const auto text = compare_bar_text(*c);
  bar_title_.set_text(text.title);
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 Glib::ustring(text.title).c_str(), -1);
  // Cleared as well as hidden, so counts of an earlier comparison do not linger in the label.
  bar_counts_.set_text(text.counts.value_or(std::string()));
  bar_counts_.set_visible(text.counts.has_value());
  next_.set_visible(text.next);
}

// A snapshot of menu, sheet and bar as JSON text. With no sheet the title is an empty string, and
// with no comparison the bar is null.
std::string CompareHost::state_json() const {
  const auto& c = behaviour_.comparison.peek();
  const auto* popover = menu_button_.get_popover();
  nlohmann::json state = {{"menu", titles_},
                          {"menu_open", popover && popover->get_visible()},
                          {"button", surface_bounds(menu_button_)},
                          {"sheet", sheet_ ? sheet_->window().get_title().raw() : std::string()}};
  // The entry the keys are on while the menu is open, for tests that pick with the keys.
  std::string focused;
  if (popover && popover->get_visible())
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(popover->gobj())))
      for (GtkWidget* w = gtk_root_get_focus(root); w; w = gtk_widget_get_parent(w))
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(w), "text")) {
          // g_object_get hands out a copy of the string, which has to be freed here. The walk
          // started at the focused widget and climbs to the first one with a "text" property,
          // which need not be the focused widget itself.
          char* text = nullptr;
          g_object_get(w, "text", &text, nullptr);
          focused = text ? text : "";
          g_free(text);
          break;
        }
  state["menu_focus"] = focused;
  if (c) {
    const auto text = compare_bar_text(*c);
    state["bar"] = {
        {"title", text.title},
        {"counts", text.counts ? nlohmann::json(*text.counts) : nlohmann::json(nullptr)},
        {"next", text.next},
        {"changed", c->changed},
        {"removed", c->removed}};
  } else {
    state["bar"] = nullptr;
  }
  // Titles and branch names may hold bytes that are not valid UTF-8. The default handler would
  // throw on them; this one puts a replacement character in their place.
  return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The hooks can outlast the host, so each holds a weak reference to alive_ and does nothing once
// that has expired.
CompareSheetHooks CompareHost::sheet_hooks() {
  std::weak_ptr<bool> alive = alive_;
  return {
      [this, alive](const model::CompareTarget& t, model::VersionSource::PickedFrom picked_from) {
        if (!alive.expired()) compare(t, std::move(picked_from));
      },
      [this, alive] {
        // Dropped on the next turn of the loop: the sheet is still inside its own handler.
        s_.main.post([this, alive] {
          if (alive.expired()) return;
          // By now another sheet may have been opened in the same place. That one reports itself
          // open and is kept; only a closed sheet is dropped.
          if (sheet_ && !sheet_->is_open()) sheet_.reset();
        });
      }};
}

// Replacing the pointer destroys the sheet before it, so there is never more than one.
void CompareHost::show_sheet(std::unique_ptr<CompareSheetFrame> sheet) {
  sheet_ = std::move(sheet);
  sheet_->present();
}

// The current time is taken once, at opening, and stays the latest moment this sheet accepts.
void CompareHost::open_date_sheet() {
  show_sheet(std::make_unique<CompareDateSheet>(window_, std::chrono::system_clock::now(),
                                                model::DateSettings{}, sheet_hooks()));
}

void CompareHost::open_branch_sheet() {
  const auto f = file();
  auto list = f ? sources(*f) : std::vector<std::shared_ptr<model::VersionSource>>{};
  using B = model::VersionSource::Branches;
  // Captures the list and the file by value, so the sources stay alive until the last answer,
  // whatever happens to the host or its session meanwhile.
  auto load = [list, f](std::function<void(B)> done) {
    // No file is answered with an empty list and not with an error, so the sheet shows no failure.
    if (!f) return done(std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    // An error is final and so is a list, even an empty one. Only an answer without a value passes
    // the question to the next source: if last read has no value and Git returns two branches,
    // those two are shown.
    ask_in_turn<B>(
        list,
        [f = *f](model::VersionSource& source, std::function<void(B)> answer) {
          source.branches(f, std::move(answer));
        },
        [](const B& b) { return !b || b->has_value(); }, std::move(done),
        B(std::optional<std::vector<std::string>>(std::vector<std::string>{})));
  };
  show_sheet(std::make_unique<CompareBranchSheet>(window_, load, sheet_hooks()));
}

// Works as the branch sheet does, with the number of commits wanted passed along to each source.
void CompareHost::open_history_sheet() {
  const auto f = file();
  auto list = f ? sources(*f) : std::vector<std::shared_ptr<model::VersionSource>>{};
  using H = model::VersionSource::History;
  auto load = [list, f](std::int64_t limit, std::function<void(H)> done) {
    if (!f)
      return done(
          std::optional<std::vector<core_api::FileCommit>>(std::vector<core_api::FileCommit>{}));
    // An error from one source ends the walk here too, so a later source does not cover up the
    // failure.
    ask_in_turn<H>(
        list,
        [f = *f, limit](model::VersionSource& source, std::function<void(H)> answer) {
          source.history(f, limit, std::move(answer));
        },
        [](const H& h) { return !h || h->has_value(); }, std::move(done),
        H(std::optional<std::vector<core_api::FileCommit>>(std::vector<core_api::FileCommit>{})));
  };
  show_sheet(
      std::make_unique<CompareHistorySheet>(window_, load, model::DateSettings{}, sheet_hooks()));
}

}  // namespace quarnel::app::gtk
