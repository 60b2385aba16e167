#pragma once
// What a document window shows of its review notes: the annotation popover at a selected
// passage, the Notes, Changes and Issues tabs, the share sheet and the gitignore offer. It
// binds those widgets to the window's controller, behaviour and document model; the window
// only gives it a place.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/signal.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::model {
class DocumentModel;
class PreviewBehaviour;
class PreviewController;
class ReviewNotesWatch;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class AnnotationPopoverView;
class ChangesSidebarView;
class GitignoreOfferView;
class IssuesSidebarView;
class NotesSidebarView;
class ShareSheetHost;
class ShareSheetView;

class AnnotationHost {
 public:
  struct Services {
    core_api::CoreApi& core;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
  };
  AnnotationHost(GtkWindow* window, Gtk::Widget& preview,
                 std::shared_ptr<model::PreviewController> controller,
                 model::PreviewBehaviour& behaviour, std::shared_ptr<model::DocumentModel> model,
                 Services services);
  ~AnnotationHost();
  AnnotationHost(const AnnotationHost&) = delete;
  AnnotationHost& operator=(const AnnotationHost&) = delete;

  // The tabs; the window places them beside the preview and shows them when asked.
  Gtk::Widget& sidebar() { return sidebar_; }
  // The update-needed bar's place, above the preview.
  Gtk::Widget& update_slot() { return update_slot_; }
  bool update_bar_shown() const { return update_slot_.get_first_child() != nullptr; }
  void show_tab(const std::string& name);

  AnnotationPopoverView* popover() { return popover_; }
  NotesSidebarView& notes() { return *notes_; }
  IssuesSidebarView& issues() { return *issues_; }
  ChangesSidebarView& changes() { return *changes_; }
  ShareSheetView* share_sheet();
  void open_share_sheet();
  // For the test interface: a JSON object of what is shown.
  std::string state_json() const;

 private:
  void show_popover();
  void close_popover();
  void refresh_lists();
  void save_instruction();
  void refresh_update_bar();

  GtkWindow* window_;
  Gtk::Widget& preview_;
  std::shared_ptr<model::PreviewController> c_;
  model::PreviewBehaviour& b_;
  std::shared_ptr<model::DocumentModel> model_;
  Services s_;
  Gtk::Box sidebar_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box update_slot_{Gtk::Orientation::VERTICAL, 0};
  std::optional<std::string> update_shown_;
  Gtk::StackSwitcher switcher_;
  Gtk::Stack stack_;
  std::unique_ptr<NotesSidebarView> notes_;
  std::unique_ptr<ChangesSidebarView> changes_;
  std::unique_ptr<IssuesSidebarView> issues_;
  std::unique_ptr<GitignoreOfferView> gitignore_;
  std::unique_ptr<ShareSheetHost> share_;
  std::unique_ptr<model::ReviewNotesWatch> notes_watch_;
  AnnotationPopoverView* popover_ = nullptr;
  std::vector<runtime::Subscription> observers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
