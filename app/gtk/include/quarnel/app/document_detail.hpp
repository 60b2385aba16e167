#pragma once
// The column that shows one open document, the same in a document window and in a folder
// window's tab: the find bar, the notice bars and the compare bar above the preview; the zoom
// badge, the missing-file capsule and the failure and stopped views over it; the annotation
// popover, the review alerts and the gitignore offer; the status bar under it; and the window's
// toolbar items for it (the section pill and the compare menu), which the frame places in its
// header bar. It keeps almost nothing of its own: what it shows is the document's model and
// preview controller, and what the reader does goes back to them. A frame makes a fresh
// detail for every document it shows, and drops it before the document's behaviour.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/remote_source_bar.hpp"
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/compare_host.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_access.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_steps.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/find_bar.hpp"
#include "quarnel/app/folder_chooser_native.hpp"
#include "quarnel/app/notice_bars.hpp"
#include "quarnel/app/outline_popover_view.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_pane.hpp"
#include "quarnel/app/present_capsule_view.hpp"
#include "quarnel/app/rename_follower.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/status_bar_view.hpp"
#include "quarnel/app/book_building.hpp"
#include "quarnel/app/zoom_badge.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::gtk {

class DefaultViewerCard;

class AnnotationHost;
class ExportSheet;
class JumpToHeadingView;
class ReadAloudBar;
class ReportOfferBar;
class ReportSheet;
struct ReportServices;

// What every document column of the process shares; all of it outlives the windows.
struct DocumentWindowServices {
  core_api::CoreApi& core;
  runtime::Executor& main;
  runtime::BackgroundPool& pool;
  settings::DefaultsStore& defaults;
  model::DocumentServices& documents;
  model::ThemeCatalog& themes;
  model::PreviewDesktop& desktop;
  model::PreviewReader& reader;
  // The folders the reader granted, and what the preview's links may reach through them.
  files::FolderAccess* folders = nullptr;
  model::LinkAccess* links = nullptr;
  // The reader's reading history; none records or compares with earlier readings.
  model::ReadingHistoryAccess* history = nullptr;
  // The process's next and previous document steps; none steps nowhere.
  model::DocumentSteps* steps = nullptr;
  // The remote copies the preview's pages find files in and fetch missing images into.
  std::shared_ptr<page_bridge::RemoteMirrors> mirrors = {};
  // The copy holding a file and its service's client, for comparing with other versions.
  std::function<std::optional<model::MirrorCopy>(const files::Url&)> mirror_copy = {};
  model::ForgeFactory forge = {};
  // The reading history's reviews of requests: the commit last reviewed under a review
  // key, and recording one.
  std::function<std::optional<std::string>(const std::string& key)> reviewed = {};
  std::function<void(const std::string& key, const std::string& commit)> record_review = {};
  // The source bars of remote copies; without a registry no window shows one.
  RemoteSourceServices remote = {};
  // Where problem reports go; none offers and opens none.
  const ReportServices* reports = nullptr;
};

// Whether a file lies in one of the services' remote copies.
std::function<bool(const files::Url&)> in_mirror(const DocumentWindowServices& services);

// The window's title: the document's first top-level heading, else its file name.
std::string document_title(const std::vector<core_api::OutlineEntry>& outline,
                           const std::string& path);

// Where a finished sideways swipe goes: -1 back, +1 forward, 0 nowhere. `travel` is the
// gesture's summed horizontal scroll in surface pixels; a short one goes nowhere, and so
// does one towards a side with nothing to go to.
inline constexpr double kSwipeDistance = 120;
int swipe_direction(double travel, bool can_go_back, bool can_go_forward);

// The key that keys the status refresh: a new file, a new revision of it or the status bar
// switched on or off starts the wait again.
std::string status_refresh_key(const std::string& path, std::int64_t revision, bool shown);

class DocumentDetail {
 public:
  // File > Reload: a copy's document is refreshed from its service, any other read again.
  void reload();
  enum class Frame { document_window, folder_window };
  struct Hooks {
    std::function<void(const std::string& uri)> open_link;
    std::function<void()> first_paint;
    // The title or the document's path changed.
    std::function<void()> title_changed;
    // The document asks for a sidebar tab (a mark clicked, the outline's menu, a note
    // selected); the frame brings it forward.
    std::function<void(model::SidebarTab)> show_sidebar_tab;
  };

  // `controller` and `behaviour` outlive the detail; `path` is the document's canonical path.
  DocumentDetail(GtkWindow* window, DocumentWindowServices services,
                 std::shared_ptr<model::PreviewController> controller,
                 model::PreviewBehaviour& behaviour, std::string path, Frame frame, Hooks hooks);
  ~DocumentDetail();
  DocumentDetail(const DocumentDetail&) = delete;
  DocumentDetail& operator=(const DocumentDetail&) = delete;

  // The document's model once its text is read: the detail follows the file from there,
  // renders and keeps the status fresh. The model is closed with the detail.
  void start(std::shared_ptr<model::DocumentModel> model);
  // What could not be shown instead of the document, or none.
  void set_failure(std::optional<std::string> failure);

  Gtk::Widget& widget() { return root_; }
  // The toolbar items: the pill in the middle of the header bar (hidden while the outline is
  // empty), the compare menu at its end (hidden without a file). The frame takes them out of
  // its header bar before it drops the detail.
  Gtk::Widget& pill() { return *pill_; }
  Gtk::Widget& compare_menu() { return compare_->menu_button(); }

  const std::string& path() const { return path_; }
  // The document's title; the file name until the outline has a top-level heading.
  const std::string& title() const { return title_; }
  bool has_outline() const;

  void open_find();
  void close_find();
  void retry_preview();
  // "next-document" and "prev-document" by a signed count; the result's message shows in the
  // page.
  void step_document(std::int64_t count);
  // The Jump to Heading sheet over the document's outline, brought forward when it is up.
  void open_jump_to_heading();
  JumpToHeadingView* jump_sheet() { return jump_.get(); }
  // The export sheet over the document as the column shows it; a window whose sheet is
  // shown or still exporting brings that one forward instead.
  void open_export();
  // The page as a book in `folder`, with the page's charts and the saved export choices;
  // the badge shows while it is built.
  void make_book(const std::filesystem::path& folder, book::Done done);
  // The badge alone, for a book of the whole folder this column's window makes.
  void show_book_badge(bool shown) { book_badge_.set_building(shown); }
  bool book_badge_shown() const { return book_badge_.get_visible(); }
  ExportSheet* export_sheet() { return export_sheet_.get(); }
  // The problem-report sheet while the controller holds one to show.
  ReportSheet* report_sheet() { return report_sheet_.get(); }
  // The document's typeset PDF through the print dialog.
  void print();
  void export_image(bool section);
  nlohmann::json export_state() const;
  void install_print_choices();
  // The keys of the document column, run on the detail `current` answers when pressed (none:
  // the key is left to others). Installed once on a frame's window, in the capture phase so
  // the page cannot swallow them.
  static void install_shortcuts(GtkWidget* window, std::function<DocumentDetail*()> current);

  model::PreviewController& controller() { return *controller_; }
  model::PreviewBehaviour& behaviour() { return behaviour_; }
  const std::shared_ptr<model::DocumentModel>& model() const { return model_; }
  PreviewPane& preview() { return *preview_; }
  // The annotation popover and the review alerts; none until the document is read.
  AnnotationHost* review() { return review_.get(); }
  const StatusBarView& status_bar() const { return status_; }
  const FindBar& find_bar() const { return find_bar_; }
  bool find_bar_shown() const { return find_revealer_.get_reveal_child(); }

  // The column's state as a JSON object, for the test interface; the same record in both
  // frames.
  nlohmann::json state() const;

  // The keyboard to the page.
  void focus_page();

 private:
  void build();
  GtkWidget* failure_view();
  GtkWidget* stopped_view();
  void install_gestures();
  void show_report_offer();
  void show_report_sheet();
  void observe_controller();
  void observe_model();
  void watch_live_file();
  void missing_changed();
  void show_rendering();
  void show_pill();
  void show_status();
  void show_presenting();
  void show_waiting_updates();
  void hide_chrome(bool hidden);
  void schedule_status();
  void schedule_compare_targets();
  void watch_data_files();
  void set_title(std::string title);
  model::DocumentSteps::From step_origin() const;
  void show_step_result(const model::StepResult& result);
  void swipe_scrolled(double dx, double dy);
  void swipe_ended();

  DocumentWindowServices s_;
  GtkWindow* window_;
  std::shared_ptr<model::PreviewController> controller_;
  model::PreviewBehaviour& behaviour_;
  std::string path_;
  Frame frame_;
  Hooks hooks_;
  std::shared_ptr<model::DocumentModel> model_;
  // The folder-access bar's state and the panel it grants through; none without folders.
  NativeFolderChooser chooser_{[this] { return window_; }};
  std::unique_ptr<model::DocumentAccess> access_;
  std::unique_ptr<CompareHost> compare_;
  // A document window's own source bar, for a file of a copy; folder windows carry theirs.
  std::unique_ptr<RemoteSourceBarHost> source_bar_;
  std::unique_ptr<PreviewPane> preview_;
  std::unique_ptr<SectionPillView> pill_;
  std::unique_ptr<AnnotationHost> review_;
  std::unique_ptr<JumpToHeadingView> jump_;
  std::unique_ptr<ReadAloudBar> read_aloud_bar_;  // over the page while it is read aloud
  std::unique_ptr<ExportSheet> export_sheet_;
  std::unique_ptr<ReportOfferBar> offer_bar_;
  std::unique_ptr<ReportSheet> report_sheet_;
  std::unique_ptr<DefaultViewerCard> default_viewer_card_;  // on the Welcome document only

  GtkWidget* failure_view_ = nullptr;  // built when first shown
  GtkWidget* stopped_view_ = nullptr;
  Gtk::Box root_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box bars_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box update_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Revealer find_revealer_;
  FindBar find_bar_;
  NoticeBars notices_;
  Gtk::Overlay overlay_;
  ZoomBadge zoom_badge_;
  BookBuildingBadge book_badge_;
  Gtk::Box missing_capsule_{Gtk::Orientation::HORIZONTAL, 6};
  StatusBarView status_;
  // While presenting: the capsule that steps through headings, the count of changes held
  // back, and the window's bars this column took away (given back when presenting ends).
  std::unique_ptr<PresentCapsuleView> present_capsule_;
  Gtk::Button updates_capsule_;
  std::vector<GtkWidget*> hidden_chrome_;
  std::int64_t updates_waiting_ = 0;

  std::vector<runtime::Subscription> observers_;
  runtime::Subscription live_text_, live_missing_, live_revision_;
  runtime::Registration status_wait_;
  std::string status_key_;
  std::int64_t status_refreshes_ = 0;
  runtime::Registration compare_wait_;
  std::optional<std::string> compare_key_;
  std::int64_t compare_refreshes_ = 0;
  std::vector<runtime::Subscription> data_revisions_;
  std::optional<std::int64_t> data_revision_sum_;
  std::int64_t chart_refreshes_ = 0;
  runtime::Subscription waiting_step_;
  std::int64_t painted_at_ = 0;
  std::optional<FileIdentity> identity_;
  std::string title_;
  std::optional<std::string> failure_;
  bool painted_ = false;
  bool updating_find_field_ = false;
  struct SwipeState {
    bool decided = false;
    bool tracking = false;
    double travel = 0;
  };
  SwipeState swipe_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
