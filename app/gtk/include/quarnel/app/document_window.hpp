#pragma once
// A window showing one document: its header, find bar, notices, the preview with the
// zoom badge and the missing-file, failure and stopped overlays. The document's model
// reads, follows and renders the file; its preview controller and behaviour drive the
// page; the window only shows their state and hands them what the reader does.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/paned.h>
#include <gtkmm/revealer.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/compare_host.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/document_access.hpp"
#include "quarnel/app/find_bar.hpp"
#include "quarnel/app/folder_chooser_native.hpp"
#include "quarnel/app/notice_bars.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_pane.hpp"
#include "quarnel/app/rename_follower.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/zoom_badge.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::model {
class DocumentSession;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class AnnotationHost;

// The window's title: the document's first top-level heading, else its file name.
std::string document_title(const std::vector<core_api::OutlineEntry>& outline,
                           const std::string& path);

// Where a finished sideways swipe goes: -1 back, +1 forward, 0 nowhere. `travel` is the
// gesture's summed horizontal scroll in surface pixels; a short one goes nowhere, and so
// does one towards a side with nothing to go to.
inline constexpr double kSwipeDistance = 120;
int swipe_direction(double travel, bool can_go_back, bool can_go_forward);

// What every document window of the process shares; all of it outlives the windows.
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
};

struct DocumentWindowHooks {
  std::function<void()> closed;  // the window is gone; the owner drops the object
  std::function<void(const std::string& uri)> open_link;
  std::function<void()> first_paint;
};

class DocumentWindow {
 public:
  DocumentWindow(GtkApplication* app, DocumentWindowServices services, std::string path,
                 DocumentWindowHooks hooks);
  ~DocumentWindow();
  DocumentWindow(const DocumentWindow&) = delete;
  DocumentWindow& operator=(const DocumentWindow&) = delete;

  void present();
  GtkWindow* gtk_window() const { return window_; }
  // The document's canonical path; follows a rename within its folder.
  const std::string& path() const { return path_; }
  std::string title() const { return title_; }

  void open_find();
  void close_find();
  void retry_preview();

  // The window's state as a JSON object, for the test interface.
  std::string state_json() const;
  PreviewPane& preview() { return *preview_; }
  // The review notes' popover, tabs and share sheet; none until the document is read.
  AnnotationHost* review() { return review_.get(); }

 private:
  void build();
  void install_shortcuts();
  void install_gestures();
  void observe_controller();
  void open_document();
  void start(std::string text);
  void observe_model();
  void watch_live_file();
  void missing_changed();
  void show_rendering();
  void set_failure(std::optional<std::string> failure);
  void set_title(std::string title);
  void swipe_scrolled(double dx, double dy);
  void swipe_ended();

  DocumentWindowServices s_;
  std::string path_;
  DocumentWindowHooks hooks_;
  std::shared_ptr<model::PreviewController> controller_;
  std::unique_ptr<model::PreviewBehaviour> behaviour_;
  std::unique_ptr<CompareHost> compare_;
  std::shared_ptr<model::DocumentSession> session_;
  std::shared_ptr<model::DocumentModel> model_;
  // The folder-access bar's state and the panel it grants through; none without folders.
  NativeFolderChooser chooser_{[this] { return window_; }};
  std::unique_ptr<model::DocumentAccess> access_;

  GtkWindow* window_ = nullptr;
  GtkWidget* window_title_ = nullptr;
  GtkWidget* failure_view_ = nullptr;
  GtkWidget* stopped_view_ = nullptr;

  Gtk::Box root_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Revealer find_revealer_;
  FindBar find_bar_;
  NoticeBars notices_;
  Gtk::Overlay overlay_;
  std::unique_ptr<PreviewPane> preview_;
  ZoomBadge zoom_badge_;
  Gtk::Box missing_capsule_{Gtk::Orientation::HORIZONTAL, 6};

  std::vector<runtime::Subscription> observers_;
  runtime::Subscription live_text_, live_missing_;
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
  // The review notes: popover, tabs beside the preview, share sheet and gitignore offer.
  Gtk::Paned review_paned_{Gtk::Orientation::HORIZONTAL};
  std::unique_ptr<AnnotationHost> review_;
};

}  // namespace quarnel::app::gtk
