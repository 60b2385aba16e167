/*
 * Runs one folder's tab: it creates the folder model, builds the sidebar views and the document
 * column, and keeps them in step with the model. Choices made in the tree, the search or quick
 * open go into the model; its session then changes, and session_changed() takes down the old
 * document's views and builds new ones. show_tree() and show_content() redraw from the model's
 * present values, so they can be called at any time after construction. The first document waits
 * until the tree has been painted, which show_tree() tracks by row count. Callbacks that may
 * outlast the tab hold a weak pointer to alive_.
 */
#include "folder_tab.hpp"

#include "surface_bounds.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "folder_paint_stamp.hpp"
#include "surface_bounds.hpp"
#include "quarnel/app/changes_whats_new_view.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/live_file.hpp"
#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/preview_coordinator.hpp"

namespace quarnel::app::gtk {

namespace {

const char* tab_name(model::SidebarTab tab) {
  switch (tab) {
    case model::SidebarTab::files:
      return "files";
    case model::SidebarTab::search:
      return "search";
    case model::SidebarTab::outline:
      return "outline";
    case model::SidebarTab::changes:
      return "changes";
    case model::SidebarTab::notes:
      return "notes";
    case model::SidebarTab::issues:
      return "issues";
    default:
      // A tab without a name here reads as "files". The reverse lookup below is strict and gives
      // nullopt for an unknown name.
      return "files";
  }
}

std::optional<model::SidebarTab> tab_from_name(const std::string& name) {
  if (name == "files") return model::SidebarTab::files;
  if (name == "search") return model::SidebarTab::search;
  if (name == "outline") return model::SidebarTab::outline;
  if (name == "changes") return model::SidebarTab::changes;
  if (name == "notes") return model::SidebarTab::notes;
  if (name == "issues") return model::SidebarTab::issues;
  return std::nullopt;
}

}  // namespace

FolderTab::FolderTab(Context context, const model::FolderTarget& target)
    : c_(std::move(context)), target_(target) {
  DocumentWindowServices& d = c_.s.documents;
  model::FolderWindowServices services{c_.s.workspaces, d.defaults};
  services.history = c_.s.visits;
  services.copy_mirror = c_.s.copy_mirror;
  services.mark_copy_seen = c_.s.mark_copy_seen;
  services.copy_title = c_.s.copy_title;
  auto make_controller = [&d] {
    auto controller = std::make_shared<model::PreviewController>(model::PreviewController::Services{
        d.main, d.defaults, d.core, d.themes, d.desktop, in_mirror(d)});
    // Handed over as the base type the document factory asks for. session_changed casts the
    // controller back to PreviewController, so this has to go on making that type.
    return std::static_pointer_cast<model::DocumentPreview>(controller);
  };
  services.make_document =
      model::session_documents(d.documents, make_controller, d.history, d.defaults, c_.warm);
  model_ = model::FolderWindowModel::create(target, std::move(services));
  c_.s.registry.note_created(target.folder);
  new_tab_ = c_.s.registry.new_tab_opener(model_);

  // The document column: the dismissible page notice, the preview and the status bar.
  auto* warning = Gtk::make_managed<Gtk::Image>();
  warning->set_from_icon_name("dialog-warning-symbolic");
  warning->add_css_class("warning");
  notice_.append(*warning);
  notice_text_.set_lines(2);
  notice_text_.set_wrap(true);
  notice_text_.set_ellipsize(Pango::EllipsizeMode::END);
  notice_text_.set_hexpand(true);
  notice_text_.set_xalign(0);
  notice_.append(notice_text_);
  notice_dismiss_.set_icon_name("window-close-symbolic");
  notice_dismiss_.set_has_frame(false);
  notice_dismiss_.set_tooltip_text("Dismiss");
  // Clears the error in the model and leaves the widgets alone; the subscription to page_error
  // then runs show_content, which hides the notice.
  notice_dismiss_.signal_clicked().connect([this] { model_->page_error.set(std::nullopt); });
  notice_.append(notice_dismiss_);
  notice_.set_margin_start(12);
  notice_.set_margin_end(12);
  notice_.set_margin_top(6);
  notice_.set_margin_bottom(6);
  notice_.set_visible(false);
  document_.append(notice_);
  detail_slot_.set_vexpand(true);
  detail_slot_.set_hexpand(true);
  document_.append(detail_slot_);
  content_.add(document_, "document");

  // A libadwaita widget made through the C API, wrapped so that it can go into the gtkmm stack.
  // Its texts are set later through the C functions.
  placeholder_ = Glib::wrap(adw_status_page_new());
  content_.add(*placeholder_, "placeholder");
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_spinning(true);
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::Align::CENTER);
  spinner->set_valign(Gtk::Align::CENTER);
  loading_ = spinner;
  content_.add(*loading_, "loading");
  content_.set_hexpand(true);
  content_.set_vexpand(true);

  FilesSidebarView::Actions actions;
  actions.open = [this](const std::string& path, bool new_tab) { open_file(path, new_tab); };
  actions.open_external = [this](const std::string& url) {
    if (c_.open_link) c_.open_link(url);
  };
  actions.has_tab_opener = true;
  actions.item_for = [this](const std::string& path) -> std::optional<core_api::TreeItem> {
    const auto& shared = model_->shared();
    // No separator is added between the two parts, so this counts on the path of a directory URL
    // ending in a slash.
    return shared->item(
        files::Url::file(files::Url::directory(shared->folder().path()).path() + path));
  };
  actions.open_received = [this](const files::ReceivedFile& file) {
    if (file.kind == files::ReceivedFile::Kind::mockup)
      page_bridge::platform::services().show_mockup(model_->shared()->folder(), file.url);
    else
      page_bridge::platform::services().preview_file(file.url);
  };
  files_ = std::make_unique<FilesSidebarView>(std::move(actions));
  const auto& shared = model_->shared();
  search_view_ = std::make_unique<SearchSidebarView>(
      search_, shared->revision(), d.main, model::FolderSearchRun::through(shared),
      [this](const core_api::SearchFile& file, const core_api::SearchHit& hit) {
        // Takes the search options as they are when the hit is picked.
        model_->show(hit, file, search_.options.peek());
      });
  outline_holder_.set_vexpand(true);
  review_ = std::make_unique<FolderReviewTabs>(
      model_, FolderReviewTabs::Services{d.core, d.main, d.defaults});

  // A new tree changes the rows and possibly the content too: the first one to arrive ends the
  // loading page, and an empty one has its own state.
  model_subs_.push_back(shared->tree().subscribe([this] {
    show_tree();
    show_content();
  }));
  model_subs_.push_back(shared->revision().subscribe([this] { show_tree(); }));
  // Follows the registry of copies: a refresh may bring the request's new files.
  request_ = std::make_unique<model::RequestSection>(
      d.main, shared->folder(), c_.s.mirror_containing, model::listed_documents(d.core),
      [this](const std::optional<model::RequestSection::Shown>& shown) { show_request(shown); });
  // A hit opens with the find bar holding what the search was for.
  model_subs_.push_back(
      search_.query.subscribe([this] { model_->search_query.set(search_.query.peek()); }));
  model_subs_.push_back(search_.results.subscribe([this] {
    // Results that were cleared have nothing to paint, so they leave the last stamp as it was.
    if (!search_.results.peek()) return;
    after_next_paint(*search_view_, [this, alive = std::weak_ptr<bool>(alive_),
                                     query = search_.query.peek()](std::int64_t at) {
      if (alive.expired()) return;
      search_painted_at_ = at;
      search_painted_query_ = query;
    });
  }));
  // Error, gone and page error are all inputs of show_content, which weighs them together, so each
  // change simply runs it again.
  model_subs_.push_back(shared->error().subscribe([this] { show_content(); }));
  model_subs_.push_back(shared->is_gone().subscribe([this] { show_content(); }));
  model_subs_.push_back(model_->page_error.subscribe([this] { show_content(); }));
  model_subs_.push_back(model_->session().subscribe([this] { session_changed(); }));
  model_subs_.push_back(model_->follow_newest.subscribe([this] {
    model_->follow_if_needed(true);
    if (on_follow) on_follow();
  }));
  model_subs_.push_back(model_->sidebar_tab.subscribe([this] {
    if (on_sidebar_tab) on_sidebar_tab(sidebar_tab_name());
  }));
  // Before session_changed on purpose: it sets the row count being waited for, which lets a
  // session that exists already hold back until the tree is painted.
  show_tree();
  session_changed();
}

FolderTab::~FolderTab() {
  *alive_ = false;
  // Takes the views out of the window's boxes first, while both still exist.
  detach_sidebar();
  window_removed();
  // Ends the model's callbacks before the views they call into are destroyed.
  model_subs_.clear();
  // The review views hold the document's controller and behaviour, so they go before the detail
  // and before shown_ lets go of the document.
  review_.reset();
  drop_detail();
  shown_.reset();
  quick_open_.reset();
  if (outline_) outline_holder_.remove(*outline_);
  outline_.reset();
}

std::string FolderTab::window_title() const {
  const std::string sub = model_->subtitle();
  // With the title "docs" and the subtitle "a.md" this gives the two joined by a dash; without a
  // subtitle it is just "docs".
  return sub.empty() ? model_->title() : model_->title() + " \u2014 " + sub;
}

std::string FolderTab::tab_title() const {
  const std::string sub = model_->subtitle();
  // A tab has little room, so the subtitle stands alone when there is one.
  return sub.empty() ? model_->title() : sub;
}

// --- the window's life ---

void FolderTab::window_shown(bool visible) {
  // Registers at the first call, even one that says the tab is hidden. A call after window_removed
  // registers again, but started_ stays set, so the model is started once in its life.
  if (!registered_) {
    registered_ = true;
    c_.s.registry.register_model(model_);
  }
  set_visible(visible);
  if (started_) return;
  started_ = true;
  model_->start();
}

void FolderTab::window_removed() {
  // Makes a second call harmless: the destructor calls this too, after the window may have done
  // so.
  if (!registered_) return;
  registered_ = false;
  model_->window_closed();
  c_.s.registry.unregister_model(model_.get());
  model_->shared()->set_active(false, model_);
}

void FolderTab::set_visible(bool visible) { model_->shared()->set_active(visible, model_); }

// --- the sidebar ---

void FolderTab::attach_sidebar(const SidebarSlots& slots) {
  // Comes before the files view so that the what's-new list stands above the tree.
  slots.files.append(review_->whats_new());
  slots.files.append(*files_);
  slots.search.append(*search_view_);
  slots.outline.append(outline_holder_);
  slots.changes.append(review_->changes());
  slots.notes.append(review_->notes());
  slots.issues.append(review_->issues());
  outline_slot_ = &slots.outline;
}

void FolderTab::detach_sidebar() {
  // The views belong to this object and the slots to the window. Taking them out keeps them alive,
  // with what they show, for a later attach_sidebar.
  std::vector<Gtk::Widget*> views{files_.get(), search_view_.get(), &outline_holder_};
  if (review_)
    views.insert(views.end(), {&review_->changes(), &review_->notes(), &review_->issues(),
                               &review_->whats_new()});
  for (Gtk::Widget* w : views)
    if (auto* parent = w->get_parent()) static_cast<Gtk::Box*>(parent)->remove(*w);
  outline_slot_ = nullptr;
}

void FolderTab::show_sidebar_tab(const std::string& name) {
  // An unknown name changes nothing.
  if (auto tab = tab_from_name(name)) model_->sidebar_tab.set(*tab);
}

std::string FolderTab::sidebar_tab_name() const { return tab_name(model_->sidebar_tab.peek()); }

namespace {

std::size_t count_rows(const std::vector<docfiles::FileNode>& nodes) {
  // Counts folders and files at every depth, open or closed. Two folders with three files each
  // give 2 + 3 + 3 = 8.
  std::size_t n = nodes.size();
  for (const auto& node : nodes) n += count_rows(node.children);
  return n;
}

}  // namespace

void FolderTab::show_tree() {
  const auto& shared = model_->shared();
  const auto& nodes = shared->file_nodes();
  files_->show_tree(shared->tree().peek(), nodes);
  // The first paint of a tree of each size: a later revision of the same rows is no news.
  if (const std::size_t rows = count_rows(nodes);
      shared->tree().peek() && rows != tree_stamping_rows_) {
    // Stored when the stamp is asked for, while tree_painted_rows_ follows once the frame is
    // painted. With 40 rows the pair goes from 40 and 0 to 40 and 40, and session_changed reads
    // the difference as a tree not yet painted. Storing it here also keeps a second call from
    // asking for the same stamp.
    tree_stamping_rows_ = rows;
    after_next_paint(*files_, [this, alive = std::weak_ptr<bool>(alive_), rows](std::int64_t at) {
      if (alive.expired()) return;
      tree_painted_at_ = at;
      tree_painted_rows_ = rows;
      // Out of the frame clock's handler: the web view is made between frames.
      if (session_waits_for_tree_)
        c_.s.documents.main.post([this, alive = std::weak_ptr<bool>(alive_)] {
          // Tested again because time passes between the post and the call: the tab may be gone,
          // or the session no longer waiting.
          if (!alive.expired() && session_waits_for_tree_) session_changed();
        });
    });
    // A window that paints no frame (minimised at the start) still gets its document.
    tree_paint_wait_ = c_.s.documents.main.schedule_after(std::chrono::milliseconds(500), [this] {
      if (session_waits_for_tree_) session_changed();
    });
  }
  std::optional<std::string> current;
  if (shown_)
    if (auto item = shared->item(shown_->file_url())) current = item->id;
  files_->show_current(current);
  files_->enable_request_rows();
  // Once per revision, on the pool: the listing walks the folder.
  if (c_.s.received && received_revision_ != shared->revision().peek()) {
    // show_tree also runs when just the session changes; the remembered revision keeps that from
    // starting another listing.
    received_revision_ = shared->revision().peek();
    files_->list_received(*c_.s.received, shared->folder(), c_.s.documents.pool,
                          c_.s.documents.main);
  }
}

void FolderTab::show_request(const std::optional<model::RequestSection::Shown>& shown) {
  // nullopt takes the request's section out of the sidebar.
  if (!shown) return files_->show_request(std::nullopt);
  files_->show_request(
      FilesSidebarView::Request{shown->title, shown->changes, shown->files_capped});
}

void FolderTab::open_file(const std::string& path, bool new_tab) {
  const files::Url url = files::Url::file(path);
  // The new tab's opener gets the file and this tab keeps its document. Otherwise the model opens
  // it here and records the visit in the history.
  if (new_tab) {
    new_tab_(url);
    return;
  }
  model_->open(url, std::nullopt, std::nullopt, model::History::record);
}

bool FolderTab::pick_file_row(unsigned position, bool new_tab) {
  // Positions count from 0, so with five rows 4 is the last one accepted.
  if (position >= files_->rows().get_n_items()) return false;
  files_->pick(position, new_tab);
  return true;
}

// --- the document column ---

void FolderTab::show_content() {
  const auto& shared = model_->shared();
  const auto& tree = shared->tree().peek();
  // Gathers the facts and leaves the choice between them to folder_content, so the order of
  // precedence lives in one place.
  model::FolderContentState state;
  state.has_session = shown_ != nullptr;
  state.has_error = shared->error().peek().has_value();
  state.gone = shared->is_gone().peek();
  state.has_tree = tree.has_value();
  state.tree_empty = tree && tree->items.empty();
  state.page_error = model_->page_error.peek().has_value();
  const model::FolderContent kind = model::folder_content(state);
  // A page error stands above the document if there is one. With no document the notice stays
  // hidden, and the placeholder can give the error as its description.
  notice_.set_visible(shown_ && state.page_error);
  if (state.page_error) notice_text_.set_text(*model_->page_error.peek());
  content_kind_ = kind;
  if (kind == model::FolderContent::document) {
    content_.set_visible_child("document");
    return;
  }
  if (kind == model::FolderContent::loading) {
    content_.set_visible_child("loading");
    return;
  }
  // Dereferenced below without a test, so folder_placeholder has to have a text for every kind
  // except the two handled above.
  const auto text = model::folder_placeholder(kind);
  auto* page = ADW_STATUS_PAGE(placeholder_->gobj());
  adw_status_page_set_title(page, text->title.c_str());
  adw_status_page_set_icon_name(page, text->icon.c_str());
  std::string description;
  if (kind == model::FolderContent::cant_open) description = shared->error().peek().value_or("");
  if (kind == model::FolderContent::cant_show) description = model_->page_error.peek().value_or("");
  if (kind == model::FolderContent::gone) description = "It shows again when the folder is back.";
  // A null description removes the one left by an earlier placeholder.
  adw_status_page_set_description(page, description.empty() ? nullptr : description.c_str());
  content_.set_visible_child("placeholder");
}

void FolderTab::session_changed() {
  // The files tree paints before the document's web view is made: making and realising
  // a web view takes the main loop for longer than drawing the tree, and the tree is what
  // the reader picks from. The document follows in the next frame.
  session_waits_for_tree_ = tree_stamping_rows_ != 0 && tree_painted_rows_ != tree_stamping_rows_ &&
                            !shown_ && model_->session().peek() != nullptr;
  // At the start with 40 rows asked for and 0 painted, a waiting session returns here. The paint
  // callback posts another call, which finds 40 and 40 and goes on. Once a document is shown the
  // wait no longer applies, so changing documents is immediate.
  if (session_waits_for_tree_) return;
  tree_paint_wait_ = runtime::Registration();
  // The review views hold the old document's controller and behaviour: gone before it is.
  review_->show_document(nullptr, nullptr, nullptr);
  // The detail was built on the old document's controller and behaviour, so it goes while shown_
  // still holds that document.
  drop_detail();
  // Null when there is no session or when it is of another kind; both are then treated as having
  // no document.
  shown_ = std::dynamic_pointer_cast<model::SessionFolderDocument>(model_->session().peek());
  if (outline_) outline_holder_.remove(*outline_);
  outline_.reset();

  if (shown_) {
    DocumentDetail::Hooks hooks;
    // The tab's own callbacks are looked up when the hook runs, so one that is set after the
    // document was built is still called.
    hooks.open_link = [this](const std::string& uri) {
      if (c_.open_link) c_.open_link(uri);
    };
    hooks.first_paint = [this] {
      if (c_.document_painted) c_.document_painted();
    };
    hooks.title_changed = [this] {
      if (on_title) on_title();
    };
    // A tab the document asks for (the outline from its menu, notes from a mark) becomes the
    // window's.
    hooks.show_sidebar_tab = [this](model::SidebarTab tab) { model_->sidebar_tab.set(tab); };
    model::PreviewBehaviour& behaviour = shown_->behaviour();
    auto controller =
        std::static_pointer_cast<model::PreviewController>(shown_->session()->controller());
    detail_ = std::make_unique<DocumentDetail>(
        c_.window, c_.s.documents, controller, behaviour, shown_->file_url().path(),
        DocumentDetail::Frame::folder_window, std::move(hooks));
    detail_slot_.append(detail_->widget());
    // The pill and the compare menu belong to the detail but sit in slots of their own outside the
    // document column. drop_detail has to take out all three.
    pill_slot_.append(detail_->pill());
    items_slot_.append(detail_->compare_menu());
    const auto& model = shown_->session()->model();
    review_->show_document(controller, &behaviour, model);
    outline_ = std::make_unique<OutlineSidebarView>(OutlineSidebarView::Sources{
        model->outline(),
        controller->current_section,
        behaviour.outline_level_request,
        [this](const std::string& anchor) { shown_->behaviour().jump_to(anchor, true); },
        {}});
    // Started after the review lists and the outline are connected, so they are in place for
    // whatever the start brings about.
    detail_->start(model);
  } else {
    // Without a document the outline is built on the tab's own placeholder sources, so outline_ is
    // set after every completed run.
    outline_ = std::make_unique<OutlineSidebarView>(
        OutlineSidebarView::Sources{no_outline_, no_section_, no_request_, {}, {}});
  }
  outline_->set_vexpand(true);
  outline_holder_.append(*outline_);
  // Run again for the marked row, which depends on the document shown.
  show_tree();
  show_content();
  if (on_title) on_title();
}

void FolderTab::drop_detail() {
  // Does nothing without a detail, so callers need not check. The widgets leave their slots before
  // the detail that owns them is destroyed.
  if (!detail_) return;
  pill_slot_.remove(detail_->pill());
  items_slot_.remove(detail_->compare_menu());
  detail_slot_.remove(detail_->widget());
  detail_.reset();
}

void FolderTab::search_for(const std::string& query, bool regex) {
  model_->sidebar_tab.set(model::SidebarTab::search);
  // Starts from the present options, so case and whole-word settings survive. They are set before
  // the query, so whoever reacts to the new query finds the right regex flag.
  page_bridge::FindOptions options = search_.options.peek();
  options.regex = regex;
  search_.options.set(options);
  search_.query.set(query);
}

void FolderTab::search_folder() {
  model_->sidebar_tab.set(model::SidebarTab::search);
  // Raised each time, so the field takes the focus even when the tab was shown already.
  model_->search_request.set(model_->search_request.peek() + 1);
  if (search_view_) search_view_->focus_field();
  // If the document has been given the whole window, the sidebar is brought back, or the focused
  // field would be out of sight.
  if (detail_ &&
      detail_->controller().column_visibility.peek() == model::ColumnVisibility::detail_only)
    detail_->controller().column_visibility.set(model::ColumnVisibility::all);
}

bool FolderTab::show_search_hit(std::size_t file, std::size_t hit) {
  // Both indexes count from 0 and are checked against the present results; without results, or
  // past either end, the answer is false and nothing opens.
  const auto& results = search_.results.peek();
  if (!results || file >= results->files.size() || hit >= results->files[file].hits.size())
    return false;
  model_->show(results->files[file].hits[hit], results->files[file], search_.options.peek());
  return true;
}

void FolderTab::open_quick_open(Gtk::Window& parent) {
  // The view is kept while it is up, so asking again just presents the same one with what has been
  // typed.
  if (!quick_open_) {
    quick_open_ =
        std::make_unique<QuickOpenView>(parent, model::QuickOpenModel::through(model_),
                                        model::QuickOpenModel::opening_in(model_), new_tab_);
    std::weak_ptr<bool> alive = alive_;
    quick_open_->signal_hide().connect([this, alive] {
      // Dropped after the hide has finished: the sheet is still inside its own handler.
      Glib::signal_idle().connect_once([this, alive] {
        if (!alive.expired()) quick_open_.reset();
      });
    });
  }
  quick_open_->present();
}

namespace {

// Every row of the tree as the sidebar was given it, open or closed, indented by depth.
void all_rows(const std::vector<docfiles::FileNode>& nodes, std::size_t depth,
              std::vector<std::string>& out) {
  // A folder's row comes before the rows inside it. Each level adds two spaces, so a title at
  // depth 2 is indented by four.
  for (const auto& node : nodes) {
    out.push_back(std::string(depth * 2, ' ') + node.item.title);
    all_rows(node.children, depth + 1, out);
  }
}

}  // namespace

nlohmann::json FolderTab::sidebar_layout() const {
  nlohmann::json rows = nlohmann::json::array();
  // Pairs the text of each row label with its place, so a reader can find a row by its title and
  // point at it.
  for (const Gtk::Label* label : files_->row_labels())
    rows.push_back({{"text", label->get_text().raw()}, {"bounds", surface_bounds(*label)}});
  return {{"rows", rows}, {"search_field", surface_bounds(search_view_->field())}};
}

model::FolderTarget FolderTab::target() const {
  model::FolderTarget out{model_->shared()->folder(),
                          target_.page,
                          model_->follow_newest.peek(),
                          target_.tab,
                          std::nullopt,
                          std::nullopt};
  // Until a document is shown the page stays the one the tab was opened with. Following is read
  // from the model, so a change made since then is kept.
  if (shown_) out.page = shown_->file_url();
  return out;
}

nlohmann::json FolderTab::state() const {
  const std::int64_t revision = model_->shared()->revision().peek();
  // Flattening the tree walks every node, so the rows are kept between calls and made again when
  // the folder's revision has moved.
  if (tree_rows_revision_ != revision) {
    tree_rows_.clear();
    all_rows(model_->shared()->file_nodes(), 0, tree_rows_);
    tree_rows_revision_ = revision;
  }
  const auto& tree = tree_rows_;
  nlohmann::json out{{"folder", model_->shared()->folder().path()},
                     {"title", tab_title()},
                     {"document", shown_ ? shown_->file_url().path() : ""},
                     {"files", files_->visible_rows()},
                     {"navigation_note", files_->navigation_note()},
                     {"cut_note", files_->cut_note()},
                     {"request", files_->request_lines()},
                     {"received", files_->received_rows()},
                     {"receivedBounds", files_->received_bounds()},
                     {"tree", tree},
                     {"outline", outline_ ? outline_->visible_rows() : std::vector<std::string>{}},
                     {"outline_drawn", outline_ ? outline_->drawn_rows() : nlohmann::json::array()},
                     {"sidebar", sidebar_tab_name()},
                     {"polling", model_->shared()->is_polling()},
                     {"content", content_.get_visible_child_name()},
                     {"search_rows", search_view_->hit_rows()},
                     {"quick_open_rows", quick_open_ && quick_open_->get_visible()
                                             ? static_cast<std::int64_t>(quick_open_->rows())
                                             : -1},
                     {"back", model_->back().peek().size()},
                     {"follow", model_->follow_newest.peek()},
                     {"pill", detail_ && detail_->pill().get_visible()}};
  if (detail_) {
    const Gtk::Label& branch = detail_->status_bar().branch_label();
    // The branch counts as shown when the label's parent is visible, so a text left in a hidden
    // item reads as empty.
    out["branch"] =
        branch.get_parent()->get_visible() ? std::string(branch.get_text()) : std::string();
    out["branch_tooltip"] = std::string(branch.get_parent()->get_tooltip_text());
    out["detail"] = detail_->state();
    // The tab's notices read as a document window's do, without reaching into its column.
    for (const char* key : {"notices", "notice", "previewSpot", "noticeButtons", "folderAccess"})
      out[key] = out["detail"][key];
  } else {
    // The same keys with empty values, so a reader finds them whether or not a document is shown.
    // The "detail" key itself is left out.
    out["branch"] = "";
    out["branch_tooltip"] = "";
    out["notices"] = nlohmann::json::array();
    out["notice"] = "";
    out["previewSpot"] = std::array<double, 4>{};
    out["noticeButtons"] = nlohmann::json::array();
    out["folderAccess"] = nlohmann::json::array();
  }
  nlohmann::json search{{"query", search_.query.peek()},
                        {"error", search_.error.peek().value_or("")}};
  // "files" and "truncated" appear just when there are results, which tells a search without hits,
  // with an empty list, from no results at all.
  if (const auto& results = search_.results.peek()) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : results->files)
      files.push_back({{"path", f.path}, {"hits", f.hits.size()}});
    search["files"] = files;
    search["truncated"] = results->truncated;
  }
  // Visible is the label's own flag and stays set in a sidebar tab that is not showing; mapped
  // adds that the label is really on screen.
  search["error_shown"] =
      search_view_->error_label().get_visible() && search_view_->error_label().get_mapped();
  out["search"] = search;
  // state_json returns text, so it is parsed back to nest as an object and not as one long string.
  out["review"] = nlohmann::json::parse(review_->state_json());
  // Times and row counts of the last stamped paints. The quick open entries read 0 while there is
  // no quick open view.
  out["painted"] = {{"tree_at", tree_painted_at_},
                    {"tree_rows", tree_painted_rows_},
                    {"search_at", search_painted_at_},
                    {"search_query", search_painted_query_},
                    {"quick_open_typed_at", quick_open_ ? quick_open_->typed_at() : 0},
                    {"quick_open_at", quick_open_ ? quick_open_->answer_painted_at() : 0},
                    {"quick_open_frame", quick_open_ ? quick_open_->painted_frame_interval() : 0}};
  if (const auto& shared = model_->shared()) {
    const docfiles::QueryStamps& asked = shared->last_quick_open();
    out["painted"]["quick_open_answer"] = {{"query", asked.query},
                                           {"asked_at", asked.asked_at},
                                           {"started_at", asked.started_at},
                                           {"ended_at", asked.ended_at},
                                           {"answered_at", asked.answered_at},
                                           {"beside_poll", asked.beside_poll}};
  }
  // Gives the page's own query next to the text in the bar's field, so that a difference between
  // the two can be seen.
  if (shown_ && detail_) {
    const page_bridge::PageFind& find = shown_->controller().find;
    out["find"] = {{"visible", find.is_visible.peek()},
                   {"query", find.query.peek()},
                   {"bar_shown", detail_->find_bar_shown()},
                   {"field", detail_->find_bar().query()}};
  }
  if (content_.get_visible_child_name() == "placeholder") {
    // The title can be null in the C API, and a JSON string cannot be built from that.
    const char* title = adw_status_page_get_title(ADW_STATUS_PAGE(placeholder_->gobj()));
    out["placeholder"] = title ? title : "";
  }
  return out;
}

}  // namespace quarnel::app::gtk
